/*
 * Pins down how a small settings file with a port number and a baud rate is parsed and replaced,
 * and how a rate is picked from a list selection or typed text. Each table function fills rows,
 * and Qt Test runs the test of the matching name once per row. Every file test works in its own
 * temporary directory, so none sees another's file. Bytes are written and read back by two helpers
 * that bypass the code under test, which keeps line ends and leftovers visible.
 */
#include "file_size_limit.h"
#include "ports/comm_settings.h"
#include "rate_choice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// comm.set read and written through the file, and the rate that a save takes.
class tst_comm_settings : public QObject
{
    Q_OBJECT

    enum class Place { File, Missing, Directory };

private slots:
    // The file counts as a whole or not at all: one bad number gives port 0 and rate 9600, so
    // "4,19200baud" does not keep port 4.
    void readCommSet_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("commNum");
        QTest::addColumn<int>("commRate");

        const auto file = [](const char *name, const QByteArray &content, int num, int rate) {
            QTest::newRow(name) << Place::File << content << num << rate;
        };
        file("one line", "4,19200\r\n", 4, 19200);
        file("two lines", "4\r\n19200\r\n", 4, 19200);
        file("line feeds only", "4\n19200\n", 4, 19200);
        file("no line end", "4,19200", 4, 19200);
        file("blanks around the numbers", " 4 , 19200 \r\n", 4, 19200);
        file("a third number", "4,19200,7\r\n", 4, 19200);
        file("further lines", "4,19200\r\nCOM9 at 4800\r\n", 4, 19200);
        // Numbers that fit are handed back unjudged: rate 0, rate 2400 and port 20 must not turn
        // into the fallback.
        file("rate 0, made 9600 by start-up", "4,0\r\n", 4, 0);
        file("rate 2400, no entry of the rate list", "4,2400\r\n", 4, 2400);
        file("port with no entry in the port list", "20,9600\r\n", 20, 9600);
        file("largest 16-bit rate", "4,32767\r\n", 4, 32767);
        file("garbage", "COM4 at 19200\r\n", 0, 9600);
        file("one number", "4\r\n", 0, 9600);
        file("empty", "", 0, 9600);
        file("rate followed by letters", "4,19200baud\r\n", 0, 9600);
        file("fraction", "4.5,19200\r\n", 0, 9600);
        file("port past 16 bits", "40000,9600\r\n", 0, 9600);
        // 38400 is above 32767; cut down to a signed 16-bit value it would come back as -27136, so
        // the fallback is expected.
        file("rate past 16 bits", "4,38400\r\n", 0, 9600);
        file("rate far past 32 bits", "4,99999999999\r\n", 0, 9600);
        // Content goes unused in these two rows, but a row must give a value for every column.
        QTest::newRow("missing: the first start") << Place::Missing << QByteArray() << 0 << 9600;
        QTest::newRow("unreadable: a directory") << Place::Directory << QByteArray() << 0 << 9600;
    }
    void readCommSet()
    {
        QFETCH(Place, place);
        QFETCH(QByteArray, content);
        QFETCH(int, commNum);
        QFETCH(int, commRate);

        QTemporaryDir dir;
        const QString path = ports::commSetPath(dir.path());
        // Place::Missing matches neither branch, so nothing exists at the path when it is read.
        if (place == Place::File)
            writeBytes(path, content);
        else if (place == Place::Directory)
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("comm.set")));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ports::readCommSet(path),
                 (ports::CommSettings{qint16(commNum), qint16(commRate)}));
    }

    void writeReplacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = ports::commSetPath(dir.path());
        // The old content is 26 bytes and the new 9, so writing over it without truncating would
        // leave a tail.
        writeBytes(path, "16,14400\r\nsomething more\r\n");
        QCOMPARE(ports::writeCommSet(path, {10, 9600}), std::nullopt);
        QCOMPARE(readBytes(path), QByteArray("10,9600\r\n"));
    }

    // A write that fails half-way (a full disk) leaves the old file as it was.
    void failedWriteKeepsTheOldFile()
    {
#ifndef Q_OS_UNIX
        QSKIP("a full disk is played with a POSIX file size limit");
#else
        QTemporaryDir dir;
        const QString path = ports::commSetPath(dir.path());
        writeBytes(path, "4,19200\r\n");
        std::optional<QString> error;
        {
            // The new text needs 9 bytes, so a limit of 4 stops it part-way. The block ends the
            // limit before the checks, whose output may itself go to a file.
            FileSizeLimit limit(4);
            error = ports::writeCommSet(path, {10, 9600});
        }
        QVERIFY(error);
        qDebug() << "reason:" << *error;
        QVERIFY(!error->isEmpty());
        QCOMPARE(readBytes(path), QByteArray("4,19200\r\n"));
        // A visible temporary file left behind by the failed write would appear here as a second
        // entry.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("comm.set")});
#endif
    }

    // An index of -1 means no selection, and only then does the text count. It is matched as text
    // with outer blanks ignored: " 14400 " is found, while "09600" is not, though the number is
    // equal.
    void chosenRate_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rate"); // 0: none

        QTest::newRow("selected entry") << 1 << QStringLiteral("9600") << 9600;
        QTest::newRow("selected entry wins over the text") << 3 << QStringLiteral("4800") << 19200;
        QTest::newRow("no entry, the window's text") << -1 << QStringLiteral("19200") << 19200;
        QTest::newRow("no entry, typed rate") << -1 << QStringLiteral("9600") << 9600;
        QTest::newRow("no entry, typed with blanks") << -1 << QStringLiteral(" 14400 ") << 14400;
        QTest::newRow("no entry, first entry's text") << -1 << QStringLiteral("4800") << 4800;
        QTest::newRow("no entry, a rate not offered") << -1 << QStringLiteral("2400") << 0;
        QTest::newRow("no entry, leading zero") << -1 << QStringLiteral("09600") << 0;
        QTest::newRow("no entry, letters") << -1 << QStringLiteral("abc") << 0;
        QTest::newRow("no entry, empty") << -1 << QString() << 0;
    }
    void chosenRate()
    {
        QFETCH(int, selected);
        QFETCH(QString, text);
        QFETCH(int, rate);
        // The order matters, as the rows select by index: 1 is 9600 and 3 is 19200.
        const QStringList entries{QStringLiteral("4800"), QStringLiteral("9600"),
                                  QStringLiteral("14400"), QStringLiteral("19200")};
        const auto chosen = app::chosenRate(entries, selected, text);
        QCOMPARE(chosen.value_or(0), rate);
    }

private:
    // Opened without text mode, so "\r\n" lands unchanged on every platform. The file closes on
    // return, before the tested code opens it.
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // The marker keeps a file that cannot be opened distinct from an empty one.
    static QByteArray readBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

QTEST_MAIN(tst_comm_settings)
#include "tst_comm_settings.moc"
