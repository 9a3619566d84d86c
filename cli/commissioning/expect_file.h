#pragma once

// What a commissioned bus should show: a CSV file with a header line and the columns name,
// min and max, one line a value of the survey's rows, checked in the file's order:
//
//   name,min,max
//   alarm,800,800                  the parameter every module must have
//   co2_ppm,350,2000               a plausible reading indoors
//   temperature_c,5,40
//
// name is a survey column: coefficient, offset, alarm, co2_ppm, temperature_c, humidity_rh,
// illuminance_lux. min and max are inclusive; one of them may be left empty (no bound on
// that side). A row passes when it has no error and every value lies within its bounds; a
// failing row says its first reason.

#include "csv_records.h"

#include "record/table_rows.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace commissioning {

struct Expectation
{
    QString name;
    std::optional<double> min;
    std::optional<double> max;
    QString minText; // as written, for the reason
    QString maxText;
    int line = 0;
};

class ExpectFile
{
public:
    static std::variant<ExpectFile, FileErrors> parse(const QByteArray &text);

    const QList<Expectation> &expectations() const { return m_expectations; }

    // The first reason the row (of columns) fails: its error ("timeout", "missing"), or a
    // value out of bounds ("alarm 700, not 800", "co2_ppm 2450 above 2000", "humidity_rh not
    // read"); empty when it passes.
    QString firstFailure(const QStringList &columns, const record::Row &row) const;
    // "pass" or "fail: <the first reason>".
    QString result(const QStringList &columns, const record::Row &row) const;

private:
    QList<Expectation> m_expectations;
};

// The survey columns an expectation may name.
QStringList checkableColumns();

} // namespace commissioning
