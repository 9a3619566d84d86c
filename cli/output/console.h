#pragma once

// co2ctl's two streams: rows on stdout, everything for people on stderr (errors, one line
// each and "co2ctl: " first; notes such as summaries; the trace; progress, only on a
// terminal, on a line of its own that the next line of any kind replaces). Every line is
// written whole and flushed, so that a log that is read while it grows, or cut short, holds
// whole lines. Quiet (--quiet), stderr has the errors alone, and the trace when asked for.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace output {

class Console
{
public:
    Console(std::FILE *out, std::FILE *err, bool errIsTerminal, bool quiet = false);

    void row(const QByteArray &line);
    void error(const QString &text); // "co2ctl: text"
    void note(const QString &text);  // text as it is; not when quiet
    void trace(const QString &text); // text as it is
    void progress(const QString &text);
    void endProgress();
    // The width of the terminal the rows go to; 0 for a file or a pipe.
    int rowColumns() const;

private:
    void toErr(const QByteArray &line);

    std::FILE *m_out;
    std::FILE *m_err;
    bool m_errIsTerminal;
    bool m_quiet;
    bool m_progressShown = false;
};

bool isTerminal(std::FILE *stream);

// The width of the terminal or console stream goes to, in characters; 0 when it is none or
// does not say.
int terminalColumns(std::FILE *stream);

// Writes UTF-8 text to stream, whole, and flushes it. A Windows console is given the text in
// UTF-16 (WriteConsoleW), which it shows right whatever its code page (437 shows the UTF-8
// of "°C" as "┬░C"); files and pipes get the UTF-8 bytes as they are, as on Linux.
void writeText(std::FILE *stream, const QByteArray &utf8);

// Makes stream pass bytes as they are written. Rows end as their format says (CSV with CR LF):
// Windows' C library would otherwise make every LF a CR LF, and CSV rows end in CR CR LF.
// Nothing to do on Linux.
void writeBytesAsTheyAre(std::FILE *stream);

} // namespace output
