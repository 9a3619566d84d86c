#include "console.h"

namespace output {

Console::Console(std::FILE *out, std::FILE *err, bool errIsTerminal, bool quiet)
    : m_out(out)
    , m_err(err)
    , m_errIsTerminal(errIsTerminal)
    , m_quiet(quiet)
{}

void Console::row(const QByteArray &line)
{
    endProgress();
    std::fwrite(line.constData(), 1, size_t(line.size()), m_out);
    std::fflush(m_out);
}

void Console::error(const QString &text)
{
    toErr("co2ctl: " + text.toUtf8() + '\n');
}

void Console::note(const QString &text)
{
    if (!m_quiet)
        toErr(text.toUtf8() + '\n');
}

void Console::trace(const QString &text)
{
    toErr(text.toUtf8() + '\n');
}

void Console::progress(const QString &text)
{
    if (!m_errIsTerminal || m_quiet)
        return;
    // Back to the start of the line, the text, the rest of the line cleared.
    const QByteArray line = '\r' + text.toUtf8() + "\x1b[K";
    std::fwrite(line.constData(), 1, size_t(line.size()), m_err);
    std::fflush(m_err);
    m_progressShown = true;
}

void Console::endProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\x1b[K", m_err);
    std::fflush(m_err);
    m_progressShown = false;
}

void Console::toErr(const QByteArray &line)
{
    endProgress();
    std::fwrite(line.constData(), 1, size_t(line.size()), m_err);
    std::fflush(m_err);
}

} // namespace output
