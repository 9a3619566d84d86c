#include "csv_recorder.h"

namespace record {

CsvRecorder::CsvRecorder()
    : m_syncer(syncFileData)
{
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(kSyncDelayMs);
    m_syncTimer.callOnTimeout([this] { sync(); });
}

CsvRecorder::~CsvRecorder()
{
    stop();
}

void CsvRecorder::sync()
{
    m_syncTimer.stop();
    if (m_file.isOpen())
        m_syncer(m_file);
}

std::optional<QString> CsvRecorder::start(const QString &path)
{
    stop();
    m_path = path;
    m_lines = 0;
    m_file.setFileName(path);
    // Unbuffered: every write goes to the operating system at once.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return m_file.errorString();
    return writeWhole(csvHeader(readingColumns()));
}

std::optional<QString> CsvRecorder::write(const Reading &reading)
{
    if (!isRecording())
        return std::nullopt;
    const auto error = writeWhole(csvRow(readingRow(reading)));
    if (!error) {
        ++m_lines;
        // The first line since the last sync starts the wait; later ones join it.
        if (!m_syncTimer.isActive())
            m_syncTimer.start();
    }
    return error;
}

void CsvRecorder::stop()
{
    if (m_file.isOpen()) {
        sync();
        m_file.close();
    }
    m_syncTimer.stop();
}

std::optional<QString> CsvRecorder::writeWhole(const QByteArray &bytes)
{
    const qint64 before = m_file.pos();
    qint64 done = 0;
    QString reason;
    while (done < bytes.size()) {
        const qint64 n = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            reason = m_file.errorString();
            break;
        }
        // A short write (the disk filled up on the way) is tried again for the rest, which
        // then fails with the reason.
        done += n;
    }
    if (done == bytes.size())
        return std::nullopt;
    if (done > 0)
        m_file.resize(before);
    sync(); // the whole lines before, as far as the disk still takes them
    m_file.close();
    return reason;
}

} // namespace record
