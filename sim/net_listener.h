#pragma once

// A serial server or Modbus TCP gateway in front of the simulated modules: it listens on
// one address in one form, takes its clients' requests in the order they come and puts them
// on its line one at a time, as the box's one serial port does.
//
//   NetSession --NetRequest--> queue --> SimulatedModules --chunks--> PacedWriter
//     rtu+tcp, rfc2217: --bytes as they cross the line--> the asking client
//     tcp: the reply gathered --mbapFromRtu--> the asking client; no good reply within the
//          gateway's time-out: exception 11 instead; unit 0: nothing; a unit it has no route
//          for: exception 10 at once
//
// The network faults (a lost or late reply, a connection closed after N requests, one
// client at a time) are the box's own, apart from the modules' faults.

#include "listen_address.h"
#include "net_faults.h"
#include "net_session.h"
#include "paced_writer.h"
#include "sim_options.h"
#include "simulated_modules.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <optional>

namespace sim {

class NetListener : public QObject
{
    Q_OBJECT

public:
    NetListener(const ListenAddress &address, const SimOptions &options, SimulatedModules &modules,
                QObject *parent = nullptr);

    // Starts listening. False with *error (the address and the system's reason) on failure.
    bool start(QString *error);
    // The address clients connect to, with the port in use: "tcp://127.0.0.1:40312".
    QString address() const;

private:
    struct Job
    {
        QPointer<NetSession> session;
        NetRequest request;
    };

    void onNewConnection();
    void enqueue(NetSession *session, const NetRequest &request);
    void startNext();
    void onLineBytes(QByteArrayView bytes);
    void onReplySent();
    void onGatewayTimeout();
    void deliver(const QByteArray &mbapReply);
    void finishJob();
    qint64 requestOnLineNs(qsizetype bytes) const;

    ListenAddress m_address;
    const SimOptions &m_options;
    SimulatedModules &m_modules;
    QTcpServer m_server;
    QList<NetSession *> m_sessions;
    QList<Job> m_queue;
    std::optional<Job> m_current;
    PacedWriter m_writer;
    bool m_lineBusy = false; // a reply of the current job is still crossing the line
    ReplyFate m_fate;        // of the reply crossing the line (rtu+tcp, rfc2217)
    QByteArray m_gathered;   // of the reply crossing the line (tcp)
    QTimer m_gatewayTimer;
    bool m_gatewayGaveUp = false;
    int m_replies = 0; // the box's replies, counted from 1 for its faults
};

} // namespace sim
