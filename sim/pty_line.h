#pragma once

// The module's end of the serial line: the master side of a pseudo-terminal. Programs
// open its slave side (or a symbolic link to it) as if it were a serial port.
//
// The line keeps a slave descriptor of its own open all the time. Without it, the master
// reads an error (a hang-up) whenever the last program closes the port, and the line
// would be dead for the next one that opens it. Hanging up on purpose closes both.

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace sim {

class PtyLine : public QObject
{
    Q_OBJECT

public:
    explicit PtyLine(QObject *parent = nullptr);
    ~PtyLine() override;

    // Creates the terminal, raw (no echo, no line editing, no CR/LF translation).
    bool open(QString *error);
    // Makes path a symbolic link to the terminal, replacing an old link but no other file,
    // and making its folder when missing.
    bool linkAs(const QString &path, QString *error);

    bool isOpen() const { return m_master >= 0; }
    QString terminalPath() const { return m_terminal; }

    // Bytes that have arrived and not yet been announced by bytesArrived.
    QByteArray readPending();
    // Writes what the terminal takes now; bytes a full input queue refuses are lost, as
    // on a line where nobody listens.
    void write(QByteArrayView bytes);
    // Bytes written to the line that the program on the other side has not read yet.
    qsizetype unreadByPeer() const;
    // The rate the program on the other side has set the terminal to; 0 when closed.
    int baudRate() const;

    // The adapter is pulled: the terminal closes and its link goes away.
    void hangUp();

signals:
    void bytesArrived(const QByteArray &bytes);

private:
    void onReadable();
    void removeLink();

    int m_master = -1;
    int m_slave = -1;
    QString m_terminal;
    QString m_link;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace sim
