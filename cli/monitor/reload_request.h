#pragma once

// SIGHUP as a request to read the configuration again (systemctl reload sends it through the
// unit's ExecReload=). The handler only writes a byte to a pipe; the event loop reads the
// other end and emits reloadRequested(), so that the reload runs as any other event does.
// Where there is no SIGHUP (Windows), nothing ever asks.

#include <QObject>

class QSocketNotifier;

namespace monitor {

class ReloadRequest : public QObject
{
    Q_OBJECT

public:
    explicit ReloadRequest(QObject *parent = nullptr);
    ~ReloadRequest() override;

signals:
    void reloadRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace monitor
