#include "console.h"

#include <unistd.h>

namespace output {

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

} // namespace output
