#include "pty_line.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// The module's end of the line, seen by a program that has the terminal open.
class tst_sim_pty_line : public QObject
{
    Q_OBJECT

private slots:
    // A hang-up waits until the program has read the last reply, so bytes just written must
    // count as unread at once: the kernel hands them to the terminal a little later, on a
    // busy machine milliseconds later, and a hang-up in between loses the reply.
    void bytesJustWrittenCountAsUnread()
    {
        sim::PtyLine line;
        QString error;
        QVERIFY2(line.open(&error), qPrintable(error));
        const int peer = ::open(QFile::encodeName(line.terminalPath()).constData(),
                                O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(peer >= 0);
        const QByteArray reply = QByteArray::fromHex("010308019A09C4177000649ADE");
        // The hand-over usually wins the race; many rounds make a lost one show.
        for (int round = 0; round < 2000; ++round) {
            line.write(reply);
            QCOMPARE(line.unreadByPeer(), reply.size());
            char buffer[64];
            QCOMPARE(::read(peer, buffer, sizeof buffer), ssize_t(reply.size()));
            QCOMPARE(line.unreadByPeer(), 0);
        }
        ::close(peer);
    }

    // --link into a folder that does not exist yet (an installed tool's settings folder
    // before its first save) makes the folder; a file where a folder should be is refused
    // with a message and nothing is made.
    void linkMakesItsFolder()
    {
        QTemporaryDir dir;
        sim::PtyLine line;
        QString error;
        QVERIFY2(line.open(&error), qPrintable(error));

        const QString link = dir.filePath(QStringLiteral(".config/co2tool/COM4"));
        QVERIFY2(line.linkAs(link, &error), qPrintable(error));
        QCOMPARE(QFile::symLinkTarget(link), line.terminalPath());

        QFile(dir.filePath(QStringLiteral("blocked"))).open(QIODevice::WriteOnly);
        const QString blocked = dir.filePath(QStringLiteral("blocked/co2tool/COM4"));
        QVERIFY(!line.linkAs(blocked, &error));
        QVERIFY2(error.contains(dir.filePath(QStringLiteral("blocked/co2tool"))),
                 qPrintable(error));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("blocked"))).isFile());
    }
};

QTEST_MAIN(tst_sim_pty_line)
#include "tst_sim_pty_line.moc"
