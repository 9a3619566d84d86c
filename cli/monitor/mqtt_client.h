#pragma once

// An MQTT connection through libmosquitto, driven from the Qt event loop on this thread:
// the library's socket under two QSocketNotifiers (read; write while the library has bytes
// to send) and a one-second timer for its keep-alive, rather than the library's own thread.
// One thread means no locks between the pollers and the publisher, and the reconnection is
// ours to pace: 1 s after a loss, doubling to 10 s (or the longest pause set), less a random
// part (backoff.h), where the library's own loop would wait 1, 4, 9... seconds.
//
// Nothing here blocks the thread: the library's connect call, which looks the broker's name up
// with getaddrinfo() and may wait for a slow or absent name server as long as the system's
// resolver lets it, runs on a thread of its own; the TCP connect and the TLS handshake then go
// on under the notifiers. The name goes to the library as it is, so that TLS checks the
// broker's certificate against it.
//
// Messages go out at QoS 1 while connected; publish() refuses them otherwise, and the
// caller keeps what it wants sent on return. The broker's last will is set at connect.

#include "monitor_config.h"
#include "mqtt_messages.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

namespace monitor {

class MqttClient : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        BrokerAddress broker;
        QString clientId;
        QString username;
        QByteArray password;
        QString caFile;
        Message will;              // no topic: none
        QStringList subscriptions; // subscribed again after each connect
        int longestPauseMs = 10000;
    };

    explicit MqttClient(const Settings &settings, QObject *parent = nullptr);
    ~MqttClient() override;

    // The first connection attempt; later ones follow by themselves after a loss.
    void start();
    bool isConnected() const { return m_connected; }
    // Sends message at QoS 1; false when not connected (nothing is sent).
    bool publish(const Message &message);
    // Waits (the event loop running) until the broker has acknowledged every message sent
    // so far, or waitMs passed; then disconnects, so that the broker drops the last will.
    void disconnectCleanly(int waitMs);

    // The pause before the next attempt, for tests and messages.
    int pauseMs() const { return m_pauseMs; }

signals:
    void connected();
    // A connection attempt or a connection ended; reason for people.
    void connectionLost(const QString &reason);
    // The broker answered the login with a refusal (bad user name or password, not
    // authorised, client id rejected), or its certificate was not accepted.
    void refused(const QString &reason);
    void messageArrived(const QString &topic, const QByteArray &payload);

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    struct ConnectCall;

    void attempt();
    void connectCalled(int rc, int error);
    void watchSocket();
    void dropSocket();
    void lost(const QString &reason, bool refusal);
    void afterIo(int rc, const char *what);
    void updateWriteNotifier();

    Settings m_settings;
    mosquitto *m_mosq = nullptr;
    // The connect call under way on its thread, which owns the library's object while it
    // runs; none: no call under way.
    std::shared_ptr<ConnectCall> m_call;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_misc;
    QTimer m_retry;
    QTimer m_answerTimer; // a connection attempt that gets no CONNACK in time is given up
    bool m_connected = false;
    bool m_attempting = false; // a socket is open, connected or not yet
    bool m_closing = false;    // disconnectCleanly() is under way
    int m_pauseMs = 0;
    QSet<int> m_unacknowledged; // message ids sent and not yet acknowledged
    QString m_refusal;          // why the broker refused the login under way
};

} // namespace monitor
