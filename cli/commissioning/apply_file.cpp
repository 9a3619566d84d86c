#include "apply_file.h"

#include "commands/parameter_value.h"

using namespace commands;
using namespace output;

namespace commissioning {

std::variant<QList<PlannedWrite>, FileError> parseApplyFile(const QByteArray &text)
{
    const auto table = CsvTable::from(
        text, {QStringLiteral("station"), QStringLiteral("parameter"), QStringLiteral("value")});
    if (const auto *error = std::get_if<FileError>(&table))
        return *error;
    const CsvTable &t = std::get<CsvTable>(table);
    QList<PlannedWrite> writes;
    for (const CsvRecord &row : t.rows()) {
        PlannedWrite w;
        w.line = row.line;
        const QString station = t.field(row, QStringLiteral("station"));
        const auto n = stationNumber(station);
        if (!n)
            return FileError{row.line, QStringLiteral("station \"%1\" is not 1-247").arg(station)};
        w.station = *n;
        const QString name = t.field(row, QStringLiteral("parameter"));
        const auto parameter = parameterNamed(name);
        if (!parameter)
            return FileError{
                row.line, QStringLiteral("\"%1\" is not coefficient, offset or alarm").arg(name)};
        w.parameter = *parameter;
        w.value = t.field(row, QStringLiteral("value"));
        const auto value = checkedParameterValue(w.parameter, w.value);
        if (const auto *refusal = std::get_if<ParameterValueRefusal>(&value))
            return FileError{row.line, refusalText(*refusal, name, w.value)};
        w.registerValue = std::get<quint16>(value);
        writes << w;
    }
    if (writes.isEmpty())
        return FileError{0, QStringLiteral("no line to write")};
    return writes;
}

} // namespace commissioning
