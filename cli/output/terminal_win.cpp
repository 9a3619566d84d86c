#include "console.h"

#include <fcntl.h>
#include <io.h>

namespace output {

bool isTerminal(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

void writeBytesAsTheyAre(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace output
