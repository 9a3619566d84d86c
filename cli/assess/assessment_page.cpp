#include "assessment_page.h"

#include <QLocale>

#include <cmath>

namespace assess {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString n1(double v)
{
    return QString::number(v, 'f', 1);
}

QString signedPpm(double v)
{
    const qint64 r = qRound64(v);
    return r > 0   ? QStringLiteral("+%1").arg(r)
           : r < 0 ? QStringLiteral("&#8722;%1").arg(-r)
                   : QStringLiteral("0");
}

// The commissioning report's look: a plain document, on screen as on A4 paper.
const char kStyle[] = R"(
@page { size: A4 portrait; margin: 14mm 12mm 16mm 12mm; }
* { box-sizing: border-box; }
html { background: #e9ecef; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif;
  font-size: 9pt; line-height: 1.35; color: #1b1f23; margin: 0; }
.sheet { background: #fff; width: 210mm; min-height: 297mm; margin: 8mm auto; padding: 14mm 12mm; }
@media print {
  html { background: #fff; }
  .sheet { width: auto; min-height: 0; margin: 0; padding: 0; }
}
header { display: flex; justify-content: space-between; align-items: flex-end;
  border-bottom: 2px solid #1f4e79; padding-bottom: 3mm; margin-bottom: 4mm; }
h1 { font-size: 17pt; margin: 0; color: #1f4e79; font-weight: 700; }
.subtitle { color: #555; margin-top: 1mm; }
.summary { font-size: 11pt; font-weight: 700; padding: 2mm 4mm; border-radius: 1.5mm;
  white-space: nowrap; }
.summary.pass { color: #1b5e20; background: #e8f5e9; border: 1px solid #a5d6a7; }
.summary.fail { color: #8b0000; background: #fdecea; border: 1px solid #f5b7b1; }
table.facts { border-collapse: collapse; margin-bottom: 3mm; width: 100%; }
table.facts th { text-align: left; font-weight: 600; color: #555; padding: 0.6mm 3mm 0.6mm 0;
  width: 24mm; vertical-align: top; }
table.facts td { padding: 0.6mm 6mm 0.6mm 0; vertical-align: top; }
h2 { font-size: 11pt; color: #1f4e79; margin: 5mm 0 2mm 0; }
p.note { color: #555; margin: 0 0 2mm 0; }
ul.assumptions { color: #333; margin: 0 0 2mm 0; padding-left: 5mm; }
ul.assumptions li { margin: 0.4mm 0; }
table.stations { width: 100%; border-collapse: collapse; }
table.stations thead { display: table-header-group; }
table.stations th { background: #eef2f7; font-weight: 600; text-align: left;
  padding: 1.4mm 1mm; border-bottom: 1px solid #8a9bb0; vertical-align: bottom; font-size: 8pt; }
table.stations td { padding: 1.4mm 1mm; border-bottom: 1px solid #d8dde3; vertical-align: top; }
table.stations tr { break-inside: avoid; page-break-inside: avoid; }
tr.calibrate td { background: #fff5f5; }
tr.watch td { background: #fffaf0; }
td.station { width: 44mm; }
.name { font-weight: 700; }
.where { display: block; color: #666; font-size: 7.5pt; }
.verdict { display: inline-block; font-weight: 700; padding: 0.3mm 1.6mm; border-radius: 1mm;
  margin: 0.8mm 0; font-size: 8pt; }
.verdict.calibrate { color: #fff; background: #b71c1c; }
.verdict.watch { color: #5d4000; background: #ffd54f; }
.verdict.unknown { color: #333; background: #e0e0e0; }
.verdict.ok { color: #1b5e20; background: #c8e6c9; }
.figure { display: block; font-size: 7.5pt; color: #333; }
.reason { display: block; color: #666; font-size: 7pt; margin-top: 0.6mm; }
td.plot svg { display: block; }
.plotcaption { display: block; color: #666; font-size: 7pt; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.bar { display: flex; width: 30mm; height: 3.2mm; border: 0.5px solid #b0b8c0; margin-top: 0.6mm; }
.bar span { display: block; height: 100%; }
.cat1 { background: #2e7d32; } .cat2 { background: #9ccc65; }
.cat3 { background: #ffb300; } .cat4 { background: #c62828; }
.legend { font-size: 7pt; color: #555; }
.legend i { display: inline-block; width: 2.4mm; height: 2.4mm; margin: 0 0.6mm 0 1.6mm;
  vertical-align: -0.3mm; }
.empty { color: #999; }
footer { margin-top: 8mm; padding-top: 2mm; border-top: 1px solid #d8dde3; color: #777;
  font-size: 7.5pt; display: flex; justify-content: space-between; }
)";

QString dateText(const QDateTime &time)
{
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    const int minutes = time.offsetFromUtc() / 60;
    return english.toString(time, QStringLiteral("d MMMM yyyy, HH:mm"))
           + QStringLiteral(" (UTC%1%2:%3)")
                 .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
                 .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
}

QString dayText(const QDate &day)
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom)
        .toString(day, QStringLiteral("ddd d MMM yyyy"));
}

QString categoryBar(const Exposure &e)
{
    if (e.hours <= 0)
        return QStringLiteral("<span class=\"empty\">&#8211;</span>");
    QString bar = QStringLiteral("<div class=\"bar\" title=\"EN 16798-1 categories I-IV\">");
    QStringList shares;
    const char *names[] = {"I", "II", "III", "IV"};
    for (int c = 0; c < kCategoryCount; ++c) {
        const double share = *e.share(c);
        bar += QStringLiteral("<span class=\"cat%1\" style=\"width:%2%\"></span>")
                   .arg(c + 1)
                   .arg(n1(100 * share));
        shares << QStringLiteral("%1 %2%").arg(QLatin1String(names[c])).arg(qRound(100 * share));
    }
    return bar
           + QStringLiteral("</div><span class=\"plotcaption\">%1</span>")
                 .arg(shares.join(QStringLiteral(", ")));
}

QString stationRow(const StationAssessment &s, const Settings &settings)
{
    const QString verdict = verdictName(s.drift.verdict);
    QString html = QStringLiteral("<tr class=\"%1\">").arg(verdict);
    html += QStringLiteral("<td class=\"station\"><span class=\"name\">Station %1</span>")
                .arg(s.key.station);
    if (!s.label.isEmpty())
        html += QStringLiteral(" %1").arg(esc(s.label));
    html += QStringLiteral("<span class=\"where\">bus %1</span>").arg(esc(s.key.port));
    html += QStringLiteral("<span class=\"verdict %1\">%1</span>").arg(verdict);
    if (s.drift.baseline) {
        html += QStringLiteral("<span class=\"figure\">baseline %1 ppm: %2 ppm from the reference")
                    .arg(qRound(*s.drift.baseline))
                    .arg(signedPpm(*s.drift.deviation));
        if (s.busMedian)
            html += QStringLiteral(", %1 from its bus (median %2 of %3 others)")
                        .arg(signedPpm(*s.drift.baseline - *s.busMedian))
                        .arg(qRound(*s.busMedian))
                        .arg(s.busPeers);
        html += QStringLiteral("</span>");
    }
    if (!s.reason.isEmpty())
        html += QStringLiteral("<span class=\"reason\">%1</span>").arg(esc(s.reason));
    html += QStringLiteral("</td>");
    html += QStringLiteral("<td class=\"plot\">%1</td>").arg(lowsPlot(s, settings.reference));
    html += QStringLiteral("<td class=\"plot\">%1</td>").arg(decaysPlot(s));
    html += QStringLiteral("<td class=\"num\">%1 h<span class=\"figure\">&gt; 1000: %2 h</span>"
                           "<span class=\"figure\">&gt; 1400: %3 h</span></td>")
                .arg(n1(s.exposure.hours), n1(s.exposure.hoursAbove1000),
                     n1(s.exposure.hoursAbove1400));
    html += QStringLiteral("<td>%1</td></tr>\n").arg(categoryBar(s.exposure));
    return html;
}

} // namespace

QString lowsPlot(const StationAssessment &s, double reference)
{
    constexpr double width = 132, height = 50, left = 4, right = 4, top = 4, bottom = 4;
    if (s.lows.isEmpty())
        return QStringLiteral("<span class=\"empty\">no day with 12 hours of readings</span>");
    double low = reference, high = reference;
    for (const DailyLow &l : s.lows) {
        low = qMin(low, l.ppm);
        high = qMax(high, l.ppm);
    }
    if (s.busMedian) {
        low = qMin(low, *s.busMedian);
        high = qMax(high, *s.busMedian);
    }
    // At least 100 ppm tall, so that a steady floor looks steady.
    const double mid = (low + high) / 2;
    const double span = qMax(100.0, (high - low) * 1.2);
    low = mid - span / 2;
    high = mid + span / 2;
    const qint64 firstDay = s.lows.first().day;
    const qint64 days = qMax<qint64>(1, s.lows.last().day - firstDay);
    const auto x = [&](qint64 day) {
        return s.lows.size() < 2 ? width / 2
                                 : left + (width - left - right) * double(day - firstDay) / days;
    };
    const auto y
        = [&](double v) { return top + (height - top - bottom) * (high - v) / (high - low); };
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%2\" viewBox=\"0 0 %1 %2\" role=\"img\"><title>daily "
                                 "lows of %3 days against the reference %4 ppm</title>")
                      .arg(n1(width), n1(height))
                      .arg(s.lows.size())
                      .arg(qRound(reference));
    svg += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#f7f9fb\" "
                          "stroke=\"#d8dde3\" stroke-width=\"0.5\"/>")
               .arg(n1(width), n1(height));
    const auto hline = [&](double v, const char *colour, const char *dash) {
        return QStringLiteral("<line x1=\"0\" y1=\"%1\" x2=\"%2\" y2=\"%1\" stroke=\"%3\" "
                              "stroke-width=\"0.9\" stroke-dasharray=\"%4\"/>")
            .arg(n1(y(v)), n1(width), QLatin1String(colour), QLatin1String(dash));
    };
    svg += hline(reference, "#2e7d32", "3,2");
    // The reference's value beside its line, above or below it, wherever the lows are not.
    const bool lowsAbove = !s.drift.baseline || *s.drift.baseline >= reference;
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"6\" fill=\"#2e7d32\" "
                          "text-anchor=\"end\">%3</text>")
               .arg(n1(width - 2), n1(y(reference) + (lowsAbove ? 6.5 : -2)))
               .arg(qRound(reference));
    if (s.busMedian)
        svg += hline(*s.busMedian, "#6d7a88", "1.5,1.5");
    if (s.drift.baseline)
        svg += hline(*s.drift.baseline, "#1f4e79", "none");
    QString points;
    for (const DailyLow &l : s.lows)
        points += QStringLiteral("%1,%2 ").arg(n1(x(l.day)), n1(y(l.ppm)));
    svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"#c0392b\" "
                          "stroke-width=\"0.8\"/>")
               .arg(points.trimmed());
    for (const DailyLow &l : s.lows)
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"1.6\" fill=\"#c0392b\"/>")
                   .arg(n1(x(l.day)), n1(y(l.ppm)));
    svg += QStringLiteral("</svg>");
    double lo = s.lows.first().ppm, hi = lo;
    for (const DailyLow &l : s.lows) {
        lo = qMin(lo, l.ppm);
        hi = qMax(hi, l.ppm);
    }
    return svg
           + QStringLiteral("<span class=\"plotcaption\">%1 lows, %2&#8211;%3 ppm</span>")
                 .arg(s.lows.size())
                 .arg(qRound(lo))
                 .arg(qRound(hi));
}

QString decaysPlot(const StationAssessment &s)
{
    constexpr double width = 132, height = 50, pad = 4;
    QList<const Decay *> clean;
    double longest = 30, highest = 200;
    for (const Decay &d : s.decays) {
        if (!d.clean)
            continue;
        clean << &d;
        longest = qMax(longest, d.minutes.back());
        highest = qMax(highest, d.startExcess);
    }
    if (clean.isEmpty())
        return QStringLiteral("<span class=\"empty\">no clean decay</span>");
    longest = qMin(longest, 480.0);
    const double logLow = std::log(kDecayFloorPpm * 0.8), logHigh = std::log(highest * 1.1);
    const auto x = [&](double minutes) {
        return pad + (width - 2 * pad) * qMin(minutes, longest) / longest;
    };
    const auto y = [&](double logExcess) {
        return pad + (height - 2 * pad) * (logHigh - logExcess) / (logHigh - logLow);
    };
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%2\" viewBox=\"0 0 %1 %2\" role=\"img\"><title>%3 "
                                 "decays of the excess CO2, logarithmic, over %4 minutes</title>")
                      .arg(n1(width), n1(height))
                      .arg(clean.size())
                      .arg(qRound(longest));
    svg += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#f7f9fb\" "
                          "stroke=\"#d8dde3\" stroke-width=\"0.5\"/>")
               .arg(n1(width), n1(height));
    for (const Decay *d : std::as_const(clean)) {
        // The readings, thinned to 40 a decay, and the fitted line over them.
        QString points;
        const std::size_t stride = qMax<std::size_t>(1, d->minutes.size() / 40);
        for (std::size_t i = 0; i < d->minutes.size(); i += stride) {
            if (d->minutes[i] > longest)
                break;
            points += QStringLiteral("%1,%2 ").arg(n1(x(d->minutes[i])),
                                                   n1(y(std::log(d->excess[i]))));
        }
        svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"#9aa7b4\" "
                              "stroke-width=\"0.7\"/>")
                   .arg(points.trimmed());
        const double end = qMin(d->minutes.back(), longest);
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"#c0392b\" "
                              "stroke-width=\"0.9\"/>")
                   .arg(n1(x(0)), n1(y(d->fit.intercept)), n1(x(end)),
                        n1(y(d->fit.intercept + d->fit.slope * end)));
    }
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"6\" fill=\"#666\" "
                          "text-anchor=\"end\">%3 min</text>")
               .arg(n1(width - 2), n1(height - 2))
               .arg(qRound(longest));
    svg += QStringLiteral("</svg>");
    return svg
           + QStringLiteral("<span class=\"plotcaption\">%1 decay%2: %3 air changes/h</span>")
                 .arg(clean.size())
                 .arg(clean.size() == 1 ? "" : "s")
                 .arg(QString::number(s.achPerHour.value_or(0), 'f', 2));
}

QString assessmentPage(const PageInput &in)
{
    const QList<int> order = actionOrder(in.stations);
    int toCalibrate = 0, toWatch = 0, unknown = 0;
    for (const StationAssessment &s : in.stations) {
        toCalibrate += s.drift.verdict == Verdict::Calibrate;
        toWatch += s.drift.verdict == Verdict::Watch;
        unknown += s.drift.verdict == Verdict::Unknown;
    }
    QString html;
    html
        += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                          "<meta name=\"generator\" content=\"co2ctl %1\"/>\n<title>Sensor drift "
                          "and ventilation</title>\n<style>%2</style>\n</head>\n<body>\n"
                          "<div class=\"sheet\">\n")
               .arg(esc(in.version), QString::fromUtf8(kStyle));
    QString summary;
    if (in.stations.isEmpty())
        summary = QStringLiteral("<div class=\"summary fail\">No station</div>");
    else if (toCalibrate + toWatch == 0)
        summary = QStringLiteral("<div class=\"summary pass\">No sensor to calibrate</div>");
    else
        summary = QStringLiteral("<div class=\"summary fail\">%1 to calibrate, %2 to watch</div>")
                      .arg(toCalibrate)
                      .arg(toWatch);
    html += QStringLiteral("<header><div><h1>Sensor drift and ventilation</h1><div "
                           "class=\"subtitle\">CO\u2082 sensor modules: which has drifted, how "
                           "well each room is aired</div></div>%1</header>\n")
                .arg(summary);

    const auto fact = [](const QString &name, const QString &value) {
        return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(name, value);
    };
    html += QStringLiteral("<table class=\"facts\"><tbody>\n");
    html += fact(QStringLiteral("Window"),
                 QStringLiteral("%1 to %2 (%3 days, the building's local time)")
                     .arg(dayText(in.firstDay), dayText(in.lastDay))
                     .arg(in.settings.days));
    html += fact(QStringLiteral("Reference"),
                 QStringLiteral("%1 ppm outdoor air; ok within &#177;%2 ppm, watch within "
                                "&#177;%3 ppm, calibrate beyond")
                     .arg(n1(in.settings.reference).remove(QStringLiteral(".0")))
                     .arg(qRound(in.settings.tolerance.ok))
                     .arg(qRound(in.settings.tolerance.watch)));
    QStringList sources;
    for (const QString &s : in.sources)
        sources << esc(s);
    html += fact(QStringLiteral("Input"), sources.join(QStringLiteral(", ")));
    html += fact(QStringLiteral("Stations"),
                 QStringLiteral("%1: %2 to calibrate, %3 to watch, %4 unknown, %5 ok")
                     .arg(in.stations.size())
                     .arg(toCalibrate)
                     .arg(toWatch)
                     .arg(unknown)
                     .arg(in.stations.size() - toCalibrate - toWatch - unknown));
    html += fact(
        QStringLiteral("Readings"),
        QStringLiteral("%1 rows taken in, %2 of them good").arg(in.rows).arg(in.rows - in.gapRows));
    QStringList left;
    left << QStringLiteral("%1 rows with an error (gaps)").arg(in.gapRows)
         << QStringLiteral("%1 rows repeated in files that overlap").arg(in.repeatedRows)
         << QStringLiteral("%1 rows before the window").arg(in.olderRows)
         << QStringLiteral("%1 lines that were no reading rows").arg(in.skippedLines);
    for (const QString &u : in.unreadable)
        left << QStringLiteral("%1, which could not be read").arg(esc(u));
    html += fact(QStringLiteral("Left out"), left.join(QStringLiteral("; ")));
    html += fact(QStringLiteral("Assessed"), esc(dateText(in.time)));
    html += QStringLiteral("</tbody></table>\n");

    html += QStringLiteral(
        "<h2>Assumptions</h2>\n<ul class=\"assumptions\">\n"
        "<li>A day&#8217;s <strong>low</strong> is its lowest 15-minute mean, on days whose good "
        "readings cover 12 hours; the <strong>baseline</strong> is the median of the "
        "window&#8217;s "
        "lows. An empty room aired at night falls to outdoor air, so the baseline less the "
        "reference is the sensor&#8217;s drift.</li>\n"
        "<li>Fewer than 3 lows, lows that wander more than 40 ppm around their median (no floor), "
        "or a room marked never-empty: <strong>unknown</strong>.</li>\n"
        "<li>With 3 or more other stations on its bus, a station is also compared with their "
        "median baseline: a whole bus that reads high points at the reference or at nights "
        "that do not air the building, one station apart from its bus at the sensor.</li>\n"
        "<li>The <strong>air change rate</strong> is the median of the clean decays: falls "
        "starting 200 ppm or more above the station&#8217;s own baseline, fitted as a straight "
        "line through the logarithm of the excess (from 90&#8201;% of the peak&#8217;s excess "
        "down to 50 ppm), clean with 8 minutes of readings over 15 minutes or more, the "
        "excess at least halved and R&#178; of 0.95 or more.</li>\n"
        "<li>Hours above 1000 and 1400 ppm are as read; the EN 16798-1 categories by the CO&#8322; "
        "above the reference: I up to 550 ppm, II up to 800, III up to 1350, IV beyond.</li>\n"
        "</ul>\n");

    html += QStringLiteral("<h2>Stations</h2>\n<p class=\"note\">In the order of what needs "
                           "doing: calibrate, watch, unknown, ok.<br/><span class=\"legend\">Lows: "
                           "<i style=\"background:#2e7d32\"></i>reference <i "
                           "style=\"background:#6d7a88\"></i>bus median <i "
                           "style=\"background:#1f4e79\"></i>baseline. Categories: <i "
                           "class=\"cat1\"></i>I <i class=\"cat2\"></i>II <i "
                           "class=\"cat3\"></i>III <i class=\"cat4\"></i>IV</span></p>\n");
    html += QStringLiteral("<table class=\"stations\"><thead><tr><th>Station</th><th>Daily "
                           "lows</th><th>Decays (log excess)</th><th class=\"num\">Hours</th>"
                           "<th>Categories</th></tr></thead>\n<tbody>\n");
    for (const int i : order)
        html += stationRow(in.stations[i], in.settings);
    html += QStringLiteral("</tbody></table>\n");
    html += QStringLiteral(
                "<footer><span>Made by co2ctl %1 assess.</span><span>%2</span></footer>\n")
                .arg(esc(in.version), esc(dateText(in.time)));
    html += QStringLiteral("</div>\n</body>\n</html>\n");
    return html;
}

} // namespace assess
