/*
 * Offers each request to every module and merges their replies into what the line carries.
 */
#include "module_bus.h"

#include "request_handling.h"

namespace sim {

ModuleBus::ModuleBus(const QList<quint8> &stations)
{
    // A station listed twice still gets one register map.
    for (const quint8 station : stations)
        m_modules.try_emplace(station);
}

QList<quint8> ModuleBus::stations() const
{
    QList<quint8> list;
    for (const auto &[station, registers] : m_modules)
        list.append(station);
    return list;
}

std::optional<QByteArray> ModuleBus::answer(QByteArrayView request)
{
    QList<QByteArray> answers;
    for (auto &[station, registers] : m_modules) {
        if (const auto reply = answerRequest(request, registers, station))
            answers.append(*reply);
    }
    if (answers.isEmpty())
        return std::nullopt;
    return answers.size() == 1 ? answers.first() : collide(answers);
}

QByteArray collide(const QList<QByteArray> &answers)
{
    QByteArray line;
    for (const QByteArray &answer : answers) {
        // 0xFF leaves the other operand of an AND unchanged, so the tail of a longer answer
        // survives whole. Where answers overlap, 0x03 and 0x05 give 0x01.
        if (answer.size() > line.size())
            line.append(answer.size() - line.size(), char(0xFF));
        for (qsizetype i = 0; i < answer.size(); ++i)
            line[i] = char(quint8(line[i]) & quint8(answer[i]));
    }
    return line;
}

} // namespace sim
