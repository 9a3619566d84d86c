#include "mqtt_client.h"

#include "backoff.h"
#include "monitor_log.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace monitor {

namespace {

constexpr int kKeepAliveSeconds = 30;
// A broker that takes longer than this to accept a connection is taken for away.
constexpr int kAnswerMs = 10000;

// QoS 1 messages sent and not yet acknowledged, at most (about 200 kB of states).
constexpr int kInFlight = 1000;

// The system's certificate authorities, beside ca_file.
constexpr char kSystemCaPath[] = "/etc/ssl/certs";

void initLibrary()
{
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    Q_UNUSED(done);
}

QString errorText(int rc, int error = errno)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(error));
    if (rc == MOSQ_ERR_EAI)
        return QStringLiteral("the name could not be looked up");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

// The library's connect call on a thread of its own. The client may be gone before the call
// returns (a stop while a name server does not answer): then the call's thread destroys the
// library's object when it is done, and tells no one.
struct MqttClient::ConnectCall
{
    std::mutex mutex;
    mosquitto *mosq = nullptr;
    MqttClient *client = nullptr; // null once the client is gone
};

MqttClient::MqttClient(const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    initLibrary();
    m_mosq = mosquitto_new(settings.clientId.toUtf8().constData(), true, this);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Each state is a small packet that should leave at once, not wait for the broker's
    // acknowledgement of the last one (Nagle's algorithm with delayed ACKs costs up to 40 ms).
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // QoS 1 messages in flight at once, each waiting for its acknowledgement. The library's
    // 20 hold a round of thousands of states back for hundreds of round trips, and the rest
    // queue in the library meanwhile.
    mosquitto_int_option(m_mosq, MOSQ_OPT_SEND_MAXIMUM, kInFlight);
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    if (!settings.will.topic.isEmpty()) {
        const QByteArray will = settings.will.topic.toUtf8();
        mosquitto_will_set(m_mosq, will.constData(), int(settings.will.payload.size()),
                           settings.will.payload.constData(), kQos, settings.will.retain);
    }
    if (!settings.username.isEmpty())
        mosquitto_username_pw_set(m_mosq, settings.username.toUtf8().constData(),
                                  settings.password.isNull() ? nullptr
                                                             : settings.password.constData());
    if (settings.broker.tls) {
        const QByteArray caFile = QFile::encodeName(settings.caFile);
        mosquitto_tls_set(m_mosq, caFile.isEmpty() ? nullptr : caFile.constData(), kSystemCaPath,
                          nullptr, nullptr, nullptr);
    }
    m_misc.setInterval(1000);
    connect(&m_misc, &QTimer::timeout, this, [this] {
        if (!m_attempting)
            return;
        afterIo(mosquitto_loop_misc(m_mosq), "keep-alive");
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::attempt);
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (!m_attempting || m_connected)
            return;
        mosquitto_disconnect(m_mosq);
        lost(QStringLiteral("%1: no answer in %2 s")
                 .arg(m_settings.broker.text())
                 .arg(kAnswerMs / 1000),
             false);
    });
}

MqttClient::~MqttClient()
{
    dropSocket();
    if (m_call) {
        const std::lock_guard lock(m_call->mutex);
        if (m_call->mosq) {
            m_call->client = nullptr; // the call's thread destroys the object
            return;
        }
    }
    mosquitto_destroy(m_mosq);
}

void MqttClient::start()
{
    attempt();
}

void MqttClient::attempt()
{
    if (m_closing || m_attempting || m_call)
        return;
    qCDebug(lcMqtt) << "connecting to" << m_settings.broker.text();
    auto call = std::make_shared<ConnectCall>();
    call->mosq = m_mosq;
    call->client = this;
    m_call = call;
    const QByteArray host = m_settings.broker.host.toUtf8();
    const int port = m_settings.broker.port;
    std::thread([call, host, port] {
        const int rc
            = mosquitto_connect_async(call->mosq, host.constData(), port, kKeepAliveSeconds);
        const int error = errno;
        const std::lock_guard lock(call->mutex);
        if (!call->client) {
            mosquitto_destroy(call->mosq);
            call->mosq = nullptr;
            return;
        }
        call->mosq = nullptr;
        // Queued to the client's thread; dropped there if the client is deleted meanwhile.
        QMetaObject::invokeMethod(
            call->client, [client = call->client, rc, error] { client->connectCalled(rc, error); },
            Qt::QueuedConnection);
    }).detach();
}

void MqttClient::connectCalled(int rc, int error)
{
    m_call.reset();
    if (m_closing) {
        if (rc == MOSQ_ERR_SUCCESS)
            mosquitto_disconnect(m_mosq);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        // Refused at once (a closed port on this machine), or the name did not resolve.
        lost(QStringLiteral("%1: %2").arg(m_settings.broker.text(), errorText(rc, error)),
             rc == MOSQ_ERR_TLS);
        return;
    }
    m_attempting = true;
    m_answerTimer.start(kAnswerMs);
    watchSocket();
}

void MqttClient::watchSocket()
{
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0)
        return;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this,
            [this] { afterIo(mosquitto_loop_read(m_mosq, 1), "read"); });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this,
            [this] { afterIo(mosquitto_loop_write(m_mosq, 1), "write"); });
    updateWriteNotifier();
    m_misc.start();
}

void MqttClient::dropSocket()
{
    // The library has closed the descriptor, or is about to: the notifiers go at once (a
    // notifier on a closed descriptor makes the event loop spin), deleted later since this
    // may run inside one of their own signals.
    for (QSocketNotifier *n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_misc.stop();
}

void MqttClient::updateWriteNotifier()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::afterIo(int rc, const char *what)
{
    if (rc == MOSQ_ERR_SUCCESS) {
        updateWriteNotifier();
        return;
    }
    if (!m_attempting)
        return; // the disconnect callback has dealt with it
    qCDebug(lcMqtt) << what << "failed:" << errorText(rc);
    mosquitto_disconnect(m_mosq);
    lost(QStringLiteral("%1: %2").arg(m_settings.broker.text(), errorText(rc)), rc == MOSQ_ERR_TLS);
}

void MqttClient::lost(const QString &reason, bool refusal)
{
    const bool wasConnected = m_connected;
    m_connected = false;
    m_attempting = false;
    m_unacknowledged.clear();
    m_answerTimer.stop();
    dropSocket();
    if (m_closing)
        return;
    m_pauseMs = nextPauseMs(m_pauseMs, m_settings.longestPauseMs);
    const int pause = jitteredPauseMs(m_pauseMs, QRandomGenerator::global()->generateDouble());
    qCDebug(lcMqtt) << (wasConnected ? "connection lost:" : "connection failed:") << reason
                    << "- next attempt in" << pause << "ms";
    m_retry.start(pause);
    QMetaObject::invokeMethod(
        this,
        [this, reason, refusal] {
            if (refusal)
                emit refused(reason);
            else
                emit connectionLost(reason);
        },
        Qt::QueuedConnection);
}

bool MqttClient::publish(const Message &message)
{
    if (!m_connected)
        return false;
    int mid = 0;
    const QByteArray topic = message.topic.toUtf8();
    const int rc = mosquitto_publish(m_mosq, &mid, topic.constData(), int(message.payload.size()),
                                     message.payload.constData(), kQos, message.retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        qCWarning(lcMqtt) << "publish to" << message.topic << "failed:" << errorText(rc);
        return false;
    }
    m_unacknowledged.insert(mid);
    qCDebug(lcMqtt) << "published" << message.topic << message.payload.size() << "bytes, mid"
                    << mid;
    updateWriteNotifier();
    return true;
}

void MqttClient::disconnectCleanly(int waitMs)
{
    m_retry.stop();
    if (m_connected && !m_unacknowledged.isEmpty()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [this, &loop] {
            if (!m_connected || m_unacknowledged.isEmpty())
                loop.quit();
        });
        limit.start(waitMs);
        check.start(5);
        loop.exec();
    }
    m_closing = true;
    if (m_attempting) {
        mosquitto_disconnect(m_mosq);
        // The DISCONNECT packet out before the socket closes.
        QElapsedTimer clock;
        clock.start();
        while (mosquitto_want_write(m_mosq) && clock.elapsed() < 1000) {
            if (mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    m_connected = false;
    m_attempting = false;
    dropSocket();
}

void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    if (rc != 0) {
        // The disconnect callback follows, and with it the next attempt.
        const QString reason = QStringLiteral("%1 refused the connection: %2")
                                   .arg(client->m_settings.broker.text(),
                                        QString::fromUtf8(mosquitto_connack_string(rc)));
        qCDebug(lcMqtt).noquote() << reason; // the monitor says it, once
        client->m_refusal = reason;
        return;
    }
    qCDebug(lcMqtt) << "connected to" << client->m_settings.broker.text();
    client->m_connected = true;
    client->m_pauseMs = 0;
    for (const QString &topic : client->m_settings.subscriptions)
        mosquitto_subscribe(client->m_mosq, nullptr, topic.toUtf8().constData(), kQos);
    QMetaObject::invokeMethod(
        client, [client] { emit client->connected(); }, Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client->m_attempting)
        return;
    QString reason = client->m_refusal;
    client->m_refusal.clear();
    const bool refusal = !reason.isEmpty() || rc == MOSQ_ERR_TLS;
    if (!refusal)
        reason = QStringLiteral("%1: %2").arg(
            client->m_settings.broker.text(),
            rc == MOSQ_ERR_CONN_LOST ? QStringLiteral("the connection was lost") : errorText(rc));
    client->lost(reason, refusal);
}

void MqttClient::onPublish(mosquitto *, void *self, int mid)
{
    static_cast<MqttClient *>(self)->m_unacknowledged.remove(mid);
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        client, [client, topic, payload] { emit client->messageArrived(topic, payload); },
        Qt::QueuedConnection);
}

void MqttClient::onLog(mosquitto *, void *, int level, const char *text)
{
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        qCDebug(lcMqtt) << "libmosquitto:" << text;
}

} // namespace monitor
