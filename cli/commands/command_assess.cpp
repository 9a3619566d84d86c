// assess: which sensor has drifted and how well each room is aired, from readings a building
// keeps already. The readings come from a source (files of reading rows, or Prometheus) into
// the floor's history, a minute a bin; the rules (cli/assess/) make a row a station; the
// rows go out in --format, and with --report as one HTML page.
//
// Exit status: 1 when a station's verdict is calibrate (so that cron mails only when there is
// work), else 0; 2 a usage error or a bad --labels file; 3 an input that could not be read,
// whatever the rest gave.

#include "assess/assessment_page.h"
#include "assess/csv_reading_file.h"
#include "assess/prometheus_source.h"
#include "assess/reading_rows.h"
#include "assess/station_assessment.h"
#include "command_support.h"
#include "commissioning_files.h"
#include "output/console.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QUrl>

#include <memory>

using namespace cli;
using namespace output;

namespace commands {

int runAssess(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    std::optional<commissioning::LabelFile> labels;
    if (!inv.labelsFile.isEmpty()) {
        labels = readLabelFile(context, inv.labelsFile);
        if (!labels)
            return ExitUsage;
    }
    QSaveFile reportFile(inv.reportFile);
    if (!openReportFile(context, reportFile))
        return ExitUsage;

    std::vector<std::unique_ptr<assess::ReadingSource>> sources;
    if (!inv.prometheusUrl.isEmpty()) {
        sources.push_back(std::make_unique<assess::PrometheusSource>(
            QUrl(inv.prometheusUrl), inv.days, QDateTime::currentDateTime()));
    } else {
        for (const QString &file : inv.files)
            sources.push_back(std::make_unique<assess::CsvReadingFile>(file));
    }

    int status = ExitOk;
    assess::FloorHistory floor(inv.days);
    QStringList names, unreadable;
    qint64 skipped = 0;
    for (const auto &source : sources) {
        names << source->name();
        const auto failure
            = source->readInto(floor, [&](const QString &text) { context.console.error(text); });
        skipped += source->skipped();
        if (failure) {
            context.console.error(QStringLiteral("assess: %1: %2").arg(source->name(), *failure));
            unreadable << source->name();
            status = ExitPort;
        }
    }
    if (floor.stations().empty() || !floor.newestUtcMs()) {
        context.console.error(QStringLiteral("assess: no readings to assess in %1")
                                  .arg(names.join(QStringLiteral(", "))));
        return ExitPort;
    }

    // The window ends on the local day of the newest reading.
    assess::Settings settings;
    settings.reference = inv.reference;
    settings.days = inv.days;
    settings.tolerance = {inv.toleranceOk, inv.toleranceWatch};
    const qint64 newestMinute = assess::floorDiv(*floor.newestUtcMs(), 60'000);
    const auto window = assess::windowEndingOn(
        assess::floorDiv(newestMinute + floor.newestOffset(), assess::kMinutesADay), inv.days);

    QList<assess::StationAssessment> stations;
    for (const auto &entry : floor.stations()) {
        const commissioning::StationLabel *label
            = labels ? labels->find(entry->key.port, QString(), entry->key.station) : nullptr;
        stations << assess::assessStation(entry->key, label ? label->label : entry->label,
                                          label && label->neverEmpty, entry->history.points(),
                                          window, settings);
    }
    assess::compareWithBuses(stations, settings);
    assess::sortByStation(stations);

    const auto writer = rowWriter(context, false);
    writer->begin(assess::assessmentColumns());
    for (const assess::StationAssessment &s : std::as_const(stations)) {
        writer->write(assess::assessmentRow(s));
        if (s.drift.verdict == assess::Verdict::Calibrate)
            status = worseStatus(status, ExitDevice);
    }
    writer->end();

    if (!inv.reportFile.isEmpty()) {
        assess::PageInput page;
        page.version = QCoreApplication::applicationVersion();
        page.time = QDateTime::currentDateTime();
        page.sources = names;
        page.settings = settings;
        int y, m, d;
        assess::civilFromDays(window.firstDay, y, m, d);
        page.firstDay = QDate(y, m, d);
        assess::civilFromDays(window.lastDay, y, m, d);
        page.lastDay = QDate(y, m, d);
        page.rows = floor.rows();
        page.gapRows = floor.gapRows();
        page.repeatedRows = floor.repeatedRows();
        page.olderRows = floor.olderRows();
        page.skippedLines = skipped;
        page.unreadable = unreadable;
        page.stations = stations;
        reportFile.write(assess::assessmentPage(page).toUtf8());
        if (!reportFile.commit()) {
            context.console.error(
                QStringLiteral("--report %1: %2").arg(inv.reportFile, reportFile.errorString()));
            status = ExitPort;
        }
    }
    return status;
}

} // namespace commands
