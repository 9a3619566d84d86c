#include "byte_line.h"

#include "line_address.h"
#include "line_log.h"
#include "rfc2217_line.h"
#include "serial_line.h"
#include "tcp_line.h"

#include <QTimer>

namespace line {

Q_LOGGING_CATEGORY(lcLine, "co2.line", QtWarningMsg)

ByteLine::~ByteLine() = default;

namespace {

// A stand-in for a port that cannot exist: every open fails with the reason. Callers check an
// address before they make its line; this keeps a mistake from becoming a crash.
class RefusedLine final : public ByteLine
{
public:
    RefusedLine(QString name, QString reason, QObject *parent)
        : ByteLine(parent)
        , m_name(std::move(name))
        , m_reason(std::move(reason))
    {}

    void open(const LineOptions &) override
    {
        QTimer::singleShot(0, this, [this] { emit openFailed(m_reason); });
    }
    void close() override {}
    bool isOpen() const override { return false; }
    bool setsRate() const override { return false; }
    qint64 write(const QByteArray &) override { return -1; }
    QByteArray readAll() override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    void discardInput() override {}
    QString describe() const override { return m_name; }

private:
    QString m_name;
    QString m_reason;
};

} // namespace

std::unique_ptr<ByteLine> makeByteLine(const QString &deviceOrAddress, QObject *parent)
{
    QString error;
    const auto address = parseLineAddress(deviceOrAddress, &error);
    if (!address)
        return std::make_unique<RefusedLine>(deviceOrAddress, error, parent);
    switch (address->kind) {
    case LineAddress::Kind::Serial:
        break;
    case LineAddress::Kind::ModbusTcp:
    case LineAddress::Kind::RtuOverTcp:
        return std::make_unique<TcpLine>(*address, systemResolver(), parent);
    case LineAddress::Kind::Rfc2217:
        return std::make_unique<Rfc2217Line>(
            *address, std::make_unique<TcpLine>(*address, systemResolver()), parent);
    }
    return std::make_unique<SerialLine>(address->device, parent);
}

} // namespace line
