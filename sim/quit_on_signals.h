#pragma once

// Ends the event loop on SIGTERM, SIGINT or SIGHUP, so that the program cleans up (its
// link) as on a normal exit. The handler only writes a byte to a socket; the event loop
// reads it and quits.

#include <QObject>

class QSocketNotifier;

class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};
