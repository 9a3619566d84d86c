#include "console.h"

#include <io.h>

namespace output {

bool isTerminal(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

} // namespace output
