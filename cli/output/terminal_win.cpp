#include "console.h"

#include <QString>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace output {

namespace {

// The console behind stream, or nothing when it goes to a file or a pipe.
HANDLE consoleOf(std::FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

} // namespace

bool isTerminal(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

int terminalColumns(std::FILE *stream)
{
    const HANDLE console = consoleOf(stream);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console || !::GetConsoleScreenBufferInfo(console, &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void writeText(std::FILE *stream, const QByteArray &utf8)
{
    const HANDLE console = consoleOf(stream);
    if (!console) {
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
        std::fflush(stream);
        return;
    }
    // What the C library holds goes first; then the text as the console's own characters.
    std::fflush(stream);
    const std::wstring text = QString::fromUtf8(utf8).toStdWString();
    const wchar_t *at = text.data();
    auto left = DWORD(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!::WriteConsoleW(console, at, left, &written, nullptr) || written == 0)
            return;
        at += written;
        left -= written;
    }
}

void writeBytesAsTheyAre(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace output
