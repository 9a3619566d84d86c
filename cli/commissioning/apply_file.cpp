/*
 * Turns the text of a parameter file into a list of planned writes, or into the errors that refuse
 * it. CsvTable splits the text into rows, and each row becomes either a PlannedWrite or one
 * FileError holding the first thing wrong with it. One bad row refuses the whole file, so a caller
 * gets a complete list in file order or no write at all.
 */
#include "apply_file.h"

#include "commands/parameter_value.h"

using namespace commands;
using namespace output;

namespace commissioning {

std::variant<QList<PlannedWrite>, FileErrors> parseApplyFile(const QByteArray &text)
{
    const auto table = CsvTable::from(
        text, {QStringLiteral("station"), QStringLiteral("parameter"), QStringLiteral("value")});
    if (const auto *errors = std::get_if<FileErrors>(&table))
        return *errors;
    const CsvTable &t = std::get<CsvTable>(table);
    QList<PlannedWrite> writes;
    FileErrors errors;
    // The write a row asks for, or what is wrong with it.
    const auto planned = [&](const CsvRecord &row) -> std::variant<PlannedWrite, QString> {
        PlannedWrite w;
        w.line = row.line;
        const QString station = t.field(row, QStringLiteral("station"));
        const auto n = stationNumber(station);
        if (!n)
            return QStringLiteral("station \"%1\" is not 1-247").arg(station);
        w.station = *n;
        const QString name = t.field(row, QStringLiteral("parameter"));
        const auto parameter = parameterNamed(name);
        if (!parameter)
            return QStringLiteral("\"%1\" is not coefficient, offset or alarm").arg(name);
        w.parameter = *parameter;
        w.value = t.numberField(row, QStringLiteral("value"));
        // w.value stays text, so a refusal can quote it; the checked number goes into
        // registerValue.
        const auto value = checkedParameterValue(w.parameter, w.value);
        if (const auto *refusal = std::get_if<ParameterValueRefusal>(&value))
            return refusalText(*refusal, name, w.value);
        w.registerValue = std::get<quint16>(value);
        return w;
    };
    for (const CsvRecord &row : t.rows()) {
        const auto w = planned(row);
        if (const auto *why = std::get_if<QString>(&w))
            errors << FileError{row.line, *why};
        else
            writes << std::get<PlannedWrite>(w);
    }
    errors = inLineOrder(t.errors() + errors);
    if (!errors.isEmpty())
        return errors;
    if (writes.isEmpty())
        return FileErrors{{0, QStringLiteral("no line to write")}};
    return writes;
}

} // namespace commissioning
