#pragma once

// What the sensor module is: its seven holding registers with their meanings, units and
// scaling, where the calibration parameters are written, the ranges a written value must
// keep, and the vendor's request that asks any module for its bus address.
//
// This is the one description of the module. The window's decoders, co2sim's register map,
// co2ctl and the trend read it here: no register number or scale is written anywhere else.
//
//   register  name         unit  scale   written at  factory value
//   0         co2          ppm   1       -           (measured)
//   1         temperature  °C    100     -           (measured)
//   2         humidity     %Rh   100     -           (measured)
//   3         illuminance  Lux   1       -           (measured)
//   4         coefficient  -     10000   0x0A04      10000 (1.0000)
//   5         offset       -     1       0x0A05      0
//   6         alarm        ppm   1       0x0A06      700

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <optional>

namespace module {

struct RegisterInfo
{
    quint16 address;
    const char *name;                    // as co2ctl and the recordings name it
    const char *unit;                    // empty for a pure number
    int decimals;                        // the register holds the value times 10^decimals
    std::optional<quint16> writeAddress; // where function 6 writes it; none for measurements
    quint16 factoryValue;                // a measurement's value in a fresh simulated module
};

inline constexpr std::array<RegisterInfo, 7> kRegisters{{
    {0, "co2", "ppm", 0, std::nullopt, 450},
    {1, "temperature", "°C", 2, std::nullopt, 2350},
    {2, "humidity", "%Rh", 2, std::nullopt, 4500},
    {3, "illuminance", "Lux", 0, std::nullopt, 300},
    {4, "coefficient", "", 4, 0x0A04, 10000},
    {5, "offset", "", 0, 0x0A05, 0},
    {6, "alarm", "ppm", 0, 0x0A06, 700},
}};

inline constexpr int kRegisterCount = int(kRegisters.size());

// The four measured quantities, registers 0-3 in this order.
enum class Quantity { Co2, Temperature, Humidity, Illuminance };
inline constexpr int kQuantityCount = 4;
inline constexpr std::array<Quantity, kQuantityCount> kQuantities{
    Quantity::Co2, Quantity::Temperature, Quantity::Humidity, Quantity::Illuminance};

// The three calibration parameters, registers 4-6 in this order.
enum class Parameter { Coefficient, Offset, Alarm };
inline constexpr int kParameterCount = 3;
inline constexpr std::array<Parameter, kParameterCount> kParameters{
    Parameter::Coefficient, Parameter::Offset, Parameter::Alarm};

constexpr const RegisterInfo &registerOf(Quantity q)
{
    return kRegisters[std::size_t(q)];
}
constexpr const RegisterInfo &registerOf(Parameter p)
{
    return kRegisters[kQuantityCount + std::size_t(p)];
}
// The quantity a register address holds, if it holds one.
constexpr std::optional<Quantity> quantityAt(quint32 address)
{
    if (address >= quint32(kQuantityCount))
        return std::nullopt;
    return kQuantities[address];
}

// The scale of a register: 1, 100 or 10000.
constexpr int scaleOf(const RegisterInfo &r)
{
    int scale = 1;
    for (int i = 0; i < r.decimals; ++i)
        scale *= 10;
    return scale;
}

// The Modbus functions the module answers.
inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kReadInputRegisters = 0x04;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;

// What a parameter write accepts. The typed value lies within +-kTypedValueLimit; the
// coefficient at most kCoefficientMax. A negative value goes out in 16-bit two's
// complement. kCoefficientHintMin is the lower end of the coefficient range the module's
// documentation gives; the window leaves it to the operator, co2ctl refuses below it.
// kAlarmHintMax is the top of the alarm's range in the same documentation (the window's hint
// "0-1400"): the window writes up to 65535, co2ctl refuses an alarm outside 0-1400.
inline constexpr float kTypedValueLimit = 65535.0f;
inline constexpr float kCoefficientMax = 5.0f;
inline constexpr double kCoefficientHintMin = 0.2;
inline constexpr double kAlarmHintMax = 1400;

// The vendor's address request: function 0x25 to station 250, answered by whichever module
// is on the line, whatever its own station, with FA 25 01 <station> and a CRC.
inline constexpr std::array<std::uint8_t, 8> kAddressRequest{0xFA, 0x25, 0x02, 0x00,
                                                             0x00, 0x01, 0x99, 0xFE};
inline constexpr std::uint8_t kAddressFunction = 0x25;
inline constexpr int kAddressAnswerLength = 6;
inline constexpr int kAddressAnswerStationIndex = 3;

// A station set with the module's switches; 0 is the broadcast address, which no module
// answers and every module obeys.
inline constexpr int kFirstStation = 1;
inline constexpr int kLastStation = 247;

} // namespace module
