/*
 * Reads the bounds that a bus's survey rows should keep, and judges rows against them. parse takes
 * the file through CsvTable and returns an ExpectFile, or the errors in line order if a line is
 * bad. firstFailure looks cells up by column name, tests the row's error first and then the
 * expectations in file order; result turns its answer into pass or fail text. A file with just a
 * header gives no expectations, so a row then fails by its error alone.
 */
#include "expect_file.h"

#include "module/registers.h"

#include <QRegularExpression>

namespace commissioning {

namespace {

std::optional<double> numberOf(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

} // namespace

QStringList checkableColumns()
{
    QStringList names;
    for (const module::Parameter p : module::kParameters)
        names << QString::fromLatin1(module::registerOf(p).name);
    return names
           + QStringList{QStringLiteral("co2_ppm"), QStringLiteral("temperature_c"),
                         QStringLiteral("humidity_rh"), QStringLiteral("illuminance_lux")};
}

std::variant<ExpectFile, FileErrors> ExpectFile::parse(const QByteArray &text)
{
    const auto table = CsvTable::from(
        text, {QStringLiteral("name"), QStringLiteral("min"), QStringLiteral("max")});
    if (const auto *errors = std::get_if<FileErrors>(&table))
        return *errors;
    const CsvTable &t = std::get<CsvTable>(table);
    const QStringList names = checkableColumns();
    ExpectFile file;
    FileErrors errors;
    // The first thing wrong with a row, or nothing.
    const auto check = [&](const CsvRecord &row, Expectation &e) -> std::optional<QString> {
        e.line = row.line;
        e.name = t.field(row, QStringLiteral("name"));
        if (!names.contains(e.name))
            return QStringLiteral("\"%1\" is not one of %2")
                .arg(e.name, names.join(QStringLiteral(", ")));
        e.minText = t.numberField(row, QStringLiteral("min"));
        e.maxText = t.numberField(row, QStringLiteral("max"));
        if (e.minText.isEmpty() && e.maxText.isEmpty())
            return QStringLiteral("%1 has neither min nor max").arg(e.name);
        // bound points at the optional inside e, so the parsed number lands in the Expectation. An
        // empty text leaves it unset, which means no bound on that side.
        for (const auto &[bound, text, which] :
             {std::tuple{&e.min, e.minText, QStringLiteral("min")},
              std::tuple{&e.max, e.maxText, QStringLiteral("max")}}) {
            if (text.isEmpty())
                continue;
            *bound = numberOf(text);
            if (!*bound)
                return QStringLiteral("%1's %2 \"%3\" is not a number").arg(e.name, which, text);
        }
        if (e.min && e.max && *e.min > *e.max)
            return QStringLiteral("%1's min %2 is above its max %3")
                .arg(e.name, e.minText, e.maxText);
        for (const Expectation &before : std::as_const(file.m_expectations)) {
            if (before.name == e.name)
                return QStringLiteral("%1 is expected on line %2 already")
                    .arg(e.name)
                    .arg(before.line);
        }
        return std::nullopt;
    };
    for (const CsvRecord &row : t.rows()) {
        Expectation e;
        if (const auto why = check(row, e))
            errors << FileError{row.line, *why};
        else
            file.m_expectations << e;
    }
    errors = inLineOrder(t.errors() + errors);
    if (!errors.isEmpty())
        return errors;
    return file;
}

QString ExpectFile::firstFailure(const QStringList &columns, const record::Row &row) const
{
    const auto cell = [&](const QString &name) {
        const qsizetype i = columns.indexOf(name);
        return i < 0 ? QString() : row.value(i).text;
    };
    const QString error = cell(QStringLiteral("error"));
    if (!error.isEmpty())
        return error;
    for (const Expectation &e : m_expectations) {
        // A column the survey lacks gives an empty cell, which is no number, so it fails as not
        // read instead of passing unseen.
        const QString text = cell(e.name);
        const auto value = numberOf(text);
        if (!value)
            return QStringLiteral("%1 not read").arg(e.name);
        // Must come before the two bound tests: with min and max both 800, a value of 700 gives
        // "alarm 700, not 800", where the next test would say below 800.
        if (e.min && e.max && *e.min == *e.max && *value != *e.min)
            return QStringLiteral("%1 %2, not %3").arg(e.name, text, e.minText);
        if (e.min && *value < *e.min)
            return QStringLiteral("%1 %2 below %3").arg(e.name, text, e.minText);
        if (e.max && *value > *e.max)
            return QStringLiteral("%1 %2 above %3").arg(e.name, text, e.maxText);
    }
    return {};
}

QString ExpectFile::result(const QStringList &columns, const record::Row &row) const
{
    const QString failure = firstFailure(columns, row);
    return failure.isEmpty() ? QStringLiteral("pass") : QStringLiteral("fail: ") + failure;
}

} // namespace commissioning
