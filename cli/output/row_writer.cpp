#include "row_writer.h"

#include "text_table.h"

#include <algorithm>

namespace output {

namespace {

class CsvWriter : public RowWriter
{
public:
    explicit CsvWriter(Sink sink)
        : m_sink(std::move(sink))
    {}
    void begin(const QStringList &columns) override { m_sink(record::csvHeader(columns)); }
    void write(const record::Row &row) override { m_sink(record::csvRow(row)); }

private:
    Sink m_sink;
};

class JsonWriter : public RowWriter
{
public:
    explicit JsonWriter(Sink sink)
        : m_sink(std::move(sink))
    {}
    void begin(const QStringList &columns) override { m_columns = columns; }
    void write(const record::Row &row) override { m_sink(record::jsonLine(m_columns, row)); }

private:
    Sink m_sink;
    QStringList m_columns;
};

class TableWriter : public RowWriter
{
public:
    TableWriter(Sink sink, bool streaming, int terminalColumns)
        : m_sink(std::move(sink))
        , m_streaming(streaming)
        , m_terminalColumns(terminalColumns)
    {}

    void begin(const QStringList &columns) override
    {
        for (const QString &key : columns)
            m_columns << tableColumn(key);
    }
    // Streaming, the first row sets the widths (with the columns' usual ones): the rows of a
    // read differ in their values, not in their port or the length of their time.
    void write(const record::Row &row) override
    {
        if (!m_streaming) {
            m_rows << row;
            return;
        }
        if (!m_headed) {
            m_columns = widened(m_columns, row);
            fitGap(m_columns);
            line(tableHeader(m_columns, m_gap));
            m_headed = true;
        }
        line(tableLine(m_columns, texts(row), m_gap));
    }
    void end() override
    {
        if (m_streaming) {
            if (!m_headed) {
                fitGap(m_columns);
                line(tableHeader(m_columns, m_gap));
            }
            return;
        }
        const QList<TableColumn> fitted = fittedColumns(m_columns, m_rows);
        fitGap(fitted);
        line(tableHeader(fitted, m_gap));
        for (const record::Row &row : std::as_const(m_rows))
            line(tableLine(fitted, texts(row), m_gap));
        m_rows.clear();
    }

private:
    // A console wraps a line that reaches its last column: one blank between the columns
    // where two would take a row there. The error column is counted as wide as its longest
    // usual word, "disconnected", which the first rows rarely hold.
    void fitGap(const QList<TableColumn> &columns)
    {
        if (m_terminalColumns <= 0)
            return;
        qsizetype width = 2 * (columns.size() - 1);
        for (const TableColumn &c : columns) {
            const bool error = c.caption == QLatin1String("error");
            width += std::max({qsizetype(c.width), c.caption.size(), error ? qsizetype(12) : 0});
        }
        if (width >= m_terminalColumns)
            m_gap = 1;
    }
    static QList<TableColumn> widened(QList<TableColumn> columns, const record::Row &row)
    {
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
            columns[i].width = qMax(columns[i].width, int(tableCellText(row[i].text).size()));
        return columns;
    }
    static QStringList texts(const record::Row &row)
    {
        QStringList cells;
        for (const record::Cell &c : row)
            cells << tableCellText(c.text);
        return cells;
    }
    void line(const QString &text) { m_sink(text.toUtf8() + '\n'); }

    Sink m_sink;
    bool m_streaming = false;
    int m_terminalColumns = 0;
    int m_gap = 2;
    bool m_headed = false;
    QList<TableColumn> m_columns;
    QList<record::Row> m_rows;
};

} // namespace

std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, RowWriter::Sink sink, bool streaming,
                                         int columns)
{
    switch (format) {
    case OutputFormat::Csv:
        return std::make_unique<CsvWriter>(std::move(sink));
    case OutputFormat::Json:
        return std::make_unique<JsonWriter>(std::move(sink));
    case OutputFormat::Table:
        break;
    }
    return std::make_unique<TableWriter>(std::move(sink), streaming, columns);
}

} // namespace output
