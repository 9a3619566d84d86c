// getaddrinfo() for tests, preloaded (LD_PRELOAD) into a program under test: a name under
// .unanswered.test (RFC 6761 keeps .test for this) waits for ever, as the system's resolver
// does while a name server does not answer; every other name goes to the system's own
// getaddrinfo(). No made-up name ever reaches a name server.
//
// When the variable UNANSWERED_LOOKUP_MARK names a file, the file is made as the wait
// begins, so that a test knows the look-up is under way.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res)
{
    static const char suffix[] = ".unanswered.test";
    const std::size_t length = node ? std::strlen(node) : 0;
    if (length >= sizeof suffix - 1
        && std::strcmp(node + length - (sizeof suffix - 1), suffix) == 0) {
        if (const char *mark = std::getenv("UNANSWERED_LOOKUP_MARK")) {
            if (std::FILE *f = std::fopen(mark, "w"))
                std::fclose(f);
        }
        for (;;)
            ::pause();
    }
    using Real = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}
