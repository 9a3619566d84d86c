/*
 * Sends rows to one stream and messages to the other, and wipes a showing progress line before
 * either. m_progressShown links the methods: progress sets it, endProgress clears it.
 */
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
    // Rows and progress may share one terminal, so the wipe is needed although the row goes to the
    // other stream.
    endProgress();
    writeText(m_out, line);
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
    writeText(m_err, line);
    m_progressShown = true;
}

void Console::endProgress()
{
    // Without a terminal the flag is never set, so no escape codes reach a log file.
    if (!m_progressShown)
        return;
    writeText(m_err, "\r\x1b[K");
    m_progressShown = false;
}

int Console::rowColumns() const
{
    return terminalColumns(m_out);
}

void Console::toErr(const QByteArray &line)
{
    endProgress();
    writeText(m_err, line);
}

} // namespace output
