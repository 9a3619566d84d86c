#pragma once

// A file of reading rows (co2ctl read and log, the window's recording) as a reading source.
// Read in large blocks and cut into lines without a copy, so that hundreds of megabytes go
// through at the disk's pace; a line that is not a row is named as FILE:LINE: why (the first
// kShownProblems of a file, then how many more) and passed over.

#include "reading_source.h"

namespace assess {

class CsvReadingFile : public ReadingSource
{
public:
    explicit CsvReadingFile(QString path);

    QString name() const override { return m_path; }
    std::optional<QString> readInto(FloorHistory &floor, const Problem &problem) override;
    qint64 skipped() const override { return m_skipped; }

    static constexpr int kShownProblems = 20;

private:
    void passOver(qint64 line, const QString &why, const Problem &problem);

    QString m_path;
    qint64 m_skipped = 0;
};

} // namespace assess
