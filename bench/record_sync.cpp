// co2recordsync: what syncing a recording costs. A CsvRecorder takes a reading every 50 ms
// (the window polling at its fastest usual period), in turns with and without the sync that
// puts its lines on the disk at most a second after they are written; the process's CPU time
// (user + system, getrusage) for each turn.
//
//   co2recordsync [--seconds N] [--turns N] [--dir DIR]    (default 10 s, 2 turns each, /tmp)

#include "modbus/frame.h"
#include "record/csv_recorder.h"
#include "record/reply_reading.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU in % of a core while recording a reading every 50 ms for seconds.
double turn(const QString &path, bool sync, int seconds)
{
    record::CsvRecorder recorder;
    int syncs = 0;
    recorder.setSyncer([&](QFile &file) {
        if (sync) {
            record::syncFileData(file);
            ++syncs;
        }
    });
    if (const auto error = recorder.start(path)) {
        std::fprintf(stderr, "co2recordsync: %s\n", qPrintable(*error));
        std::exit(1);
    }
    const QByteArray reply = modbus::withCrc(QByteArray::fromHex("010308019A09C4177000 64"));
    const auto request = modbus::makeFrame(1, 3, 0, 4);
    QTimer tick;
    tick.setInterval(50);
    tick.setTimerType(Qt::PreciseTimer);
    tick.callOnTimeout([&] {
        (void)recorder.write(record::readingOfReply(reply, request, QDateTime::currentDateTime(),
                                                    QStringLiteral("COM4")));
    });
    const double before = cpuMs();
    QElapsedTimer clock;
    clock.start();
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    recorder.stop();
    const double share = 100.0 * (cpuMs() - before) / double(clock.elapsed());
    std::printf("  %-28s %6.3f %%   (%lld lines, %d syncs)\n",
                sync ? "with a sync a second" : "without", share, recorder.linesWritten(), syncs);
    return share;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"seconds", "Seconds a turn.", "N", "10"});
    parser.addOption({"turns", "Turns of each.", "N", "2"});
    parser.addOption({"dir", "Folder of the recording (a real disk, not tmpfs, to mean anything).",
                      "DIR", QDir::tempPath()});
    parser.process(app);
    const int seconds = parser.value("seconds").toInt();
    const int turns = parser.value("turns").toInt();
    QTemporaryDir dir(parser.value("dir") + "/co2recordsync-XXXXXX");
    std::printf("recording a reading every 50 ms, CPU of this process (%% of a core), %d s a turn\n",
                seconds);
    double with = 0, without = 0;
    for (int i = 0; i < turns; ++i) {
        without += turn(dir.filePath("without.csv"), false, seconds);
        with += turn(dir.filePath("with.csv"), true, seconds);
    }
    std::printf("mean: without %.3f %%, with %.3f %%\n", without / turns, with / turns);
    return 0;
}
