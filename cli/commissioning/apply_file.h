#pragma once

// The parameters to write to a bus, a CSV file with a header line and the columns station,
// parameter and value, written in the file's order. param get's rows are such a file (its
// other columns, time, port and register, are passed over), so that
//
//   co2ctl -p COM5 -s 1-15 param get > before.csv
//   co2ctl -p COM5 param apply before.csv
//
// puts a bus back as it was. Every line is checked before anything is sent, with param
// set's rules (each bad line said): a value is taken as typed, so an offset of -20 and one of 65516 (the
// register's two's complement, as older param get files show it) write the same register.

#include "csv_records.h"

#include "module/registers.h"

#include <QList>
#include <QString>

namespace commissioning {

struct PlannedWrite
{
    int line = 0;
    int station = 0;
    module::Parameter parameter = module::Parameter::Alarm;
    QString value;           // as written in the file
    quint16 registerValue{}; // what goes out
};

std::variant<QList<PlannedWrite>, FileErrors> parseApplyFile(const QByteArray &text);

} // namespace commissioning
