#include "measurement.h"

#include <algorithm>

namespace module {

double scaledValue(const RegisterInfo &r, quint16 raw)
{
    return double(raw) / scaleOf(r);
}

QString fixedPointText(quint16 raw, int decimals)
{
    if (decimals <= 0)
        return QString::number(raw);
    int scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Integers only: no floating-point division that could print 0.99999.
    return QStringLiteral("%1.%2")
        .arg(raw / scale)
        .arg(raw % scale, decimals, 10, QLatin1Char('0'));
}

QString scaledText(const RegisterInfo &r, quint16 raw)
{
    return fixedPointText(raw, r.decimals);
}

std::optional<double> Measurement::valueOf(Quantity q) const
{
    const auto r = rawOf(q);
    return r ? std::optional<double>(scaledValue(registerOf(q), *r)) : std::nullopt;
}

QString Measurement::textOf(Quantity q) const
{
    const auto r = rawOf(q);
    return r ? scaledText(registerOf(q), *r) : QString();
}

bool Measurement::isEmpty() const
{
    return std::none_of(raw.begin(), raw.end(), [](const auto &v) { return v.has_value(); });
}

Measurement measurementFrom(quint32 start, const QList<quint16> &values)
{
    Measurement m;
    for (qsizetype k = 0; k < values.size(); ++k) {
        if (const auto q = quantityAt(start + quint32(k)))
            m.raw[std::size_t(*q)] = values[k];
    }
    return m;
}

} // namespace module
