#include "text_table.h"

#include "module/registers.h"
#include "record/reading.h"

#include <QHash>

namespace output {

namespace {

QString withUnit(const module::RegisterInfo &r)
{
    const QString name = QString::fromUtf8(r.name);
    return *r.unit ? QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(r.unit)) : name;
}

// The time column always holds "2026-12-16T09:15:02.125+01:00".
constexpr int kTimeWidth = 29;

} // namespace

TableColumn tableColumn(const QString &key)
{
    // The measurements as the reading rows name them, in register order.
    const QStringList reading = record::readingColumns();
    for (const module::Quantity q : module::kQuantities) {
        if (key == reading.value(3 + int(q)))
            return {withUnit(module::registerOf(q)), true, 0};
    }
    for (const module::Parameter p : module::kParameters) {
        if (key == QLatin1String(module::registerOf(p).name))
            return {withUnit(module::registerOf(p)), true, 0};
    }
    if (key == QLatin1String("time"))
        return {key, false, kTimeWidth};
    if (key == QLatin1String("found_by"))
        return {QStringLiteral("found by"), false, 0};
    if (key == QLatin1String("by_id"))
        return {QStringLiteral("by id"), false, 0};
    if (key == QLatin1String("serial"))
        return {QStringLiteral("serial number"), false, 0};
    if (key == QLatin1String("old_value"))
        return {QStringLiteral("old value"), true, 0};
    if (key == QLatin1String("vid_pid"))
        return {QStringLiteral("vid:pid"), false, 9};
    if (key == QLatin1String("port"))
        return {key, false, 5};
    // doctor's rows, printed as each check ends: its names and results line up.
    if (key == QLatin1String("check"))
        return {key, false, 10};
    if (key == QLatin1String("result"))
        return {key, false, 7};
    // assess's figures.
    static const QHash<QString, QString> assessed{
        {QStringLiteral("baseline_ppm"), QStringLiteral("baseline (ppm)")},
        {QStringLiteral("deviation_ppm"), QStringLiteral("deviation (ppm)")},
        {QStringLiteral("ach_per_h"), QStringLiteral("air changes (/h)")},
        {QStringLiteral("hours"), QStringLiteral("hours")},
        {QStringLiteral("hours_above_1000"), QStringLiteral("h > 1000")},
        {QStringLiteral("hours_above_1400"), QStringLiteral("h > 1400")},
        {QStringLiteral("category_i_share"), QStringLiteral("cat. I")},
        {QStringLiteral("category_ii_share"), QStringLiteral("cat. II")},
        {QStringLiteral("category_iii_share"), QStringLiteral("cat. III")},
        {QStringLiteral("category_iv_share"), QStringLiteral("cat. IV")},
        {QStringLiteral("bus_median_ppm"), QStringLiteral("bus median (ppm)")},
        {QStringLiteral("bus_deviation_ppm"), QStringLiteral("from bus (ppm)")},
        {QStringLiteral("days"), QStringLiteral("days")},
        {QStringLiteral("decays"), QStringLiteral("decays")},
    };
    if (const auto it = assessed.constFind(key); it != assessed.constEnd())
        return {*it, true, 0};
    const bool number = key == QLatin1String("station") || key == QLatin1String("baud")
                        || key == QLatin1String("value") || key == QLatin1String("register");
    return {key, number, 0};
}

QString tableLine(const QList<TableColumn> &columns, const QStringList &cells, int gap)
{
    QString line;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TableColumn &c = columns[i];
        const QString cell = cells.value(i);
        const int width = qMax(c.width, int(c.caption.size()));
        if (i > 0)
            line += QString(gap, QLatin1Char(' '));
        line += c.number ? cell.rightJustified(width) : cell.leftJustified(width);
    }
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

QString tableHeader(const QList<TableColumn> &columns, int gap)
{
    QStringList captions;
    for (const TableColumn &c : columns)
        captions << c.caption;
    return tableLine(columns, captions, gap);
}

QList<TableColumn> fittedColumns(QList<TableColumn> columns, const QList<record::Row> &rows)
{
    for (TableColumn &c : columns)
        c.width = int(c.caption.size());
    for (const record::Row &row : rows) {
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
            columns[i].width = qMax(columns[i].width, int(row[i].text.size()));
    }
    return columns;
}

QString tableCellText(const QString &text)
{
    if (text == QLatin1String("exception 10"))
        return text + QStringLiteral(" (the gateway got no answer from the station: no path)");
    if (text == QLatin1String("exception 11"))
        return text + QStringLiteral(" (the gateway got no answer from the station)");
    return text;
}

} // namespace output
