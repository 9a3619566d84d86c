#pragma once

// A recording of readings into a CSV file: the header, then one line per reading, each
// handed to the operating system as soon as it is made (no buffer in the program), so that
// a crash of the tool or a pulled adapter loses no finished line. A write that fails ends
// the recording with the file cut back to its last whole line.
//
// The operating system keeps written lines in its cache for up to half a minute before they
// reach the disk, and a power cut loses them. So the file is synced (fdatasync) at most a
// second after a line is written, and at stop: one sync a second while lines come, none
// while they do not, whatever the polling rate.

#include "reading.h"

#include <QFile>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace record {

class CsvRecorder
{
public:
    CsvRecorder();
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder &) = delete;
    CsvRecorder &operator=(const CsvRecorder &) = delete;

    // Creates path, or empties it, and writes the header. Ends a recording under way first.
    // The reason when the file cannot be made or written.
    [[nodiscard]] std::optional<QString> start(const QString &path);
    // Appends reading as one line. When that fails the recording stops and the reason comes
    // back; the file keeps every line written before.
    [[nodiscard]] std::optional<QString> write(const Reading &reading);
    void stop();

    bool isRecording() const { return m_file.isOpen(); }
    // The file of the recording under way or of the last one.
    QString path() const { return m_path; }
    // Lines of readings written to it, the header not counted.
    qint64 linesWritten() const { return m_lines; }

    // The longest a written line waits for its sync (needs the event loop).
    static constexpr int kSyncDelayMs = 1000;
    // For tests and the benchmark: another delay, and what a sync does (by default
    // syncFileData on the file's descriptor).
    void setSyncDelay(int ms) { m_syncTimer.setInterval(ms); }
    void setSyncer(std::function<void(QFile &)> syncer) { m_syncer = std::move(syncer); }

private:
    // Writes bytes whole or not at all: a part that reached the file is cut off again.
    std::optional<QString> writeWhole(const QByteArray &bytes);
    void sync();

    QFile m_file;
    QString m_path;
    qint64 m_lines = 0;
    QTimer m_syncTimer;
    std::function<void(QFile &)> m_syncer;
};

// Asks the system to put the file's data on the disk now (fdatasync, or its like).
void syncFileData(QFile &file);

} // namespace record
