#include "report_page.h"

#include "sample_stats.h"

#include "module/registers.h"

#include <QLocale>

#include <cmath>

namespace report {

namespace {

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString cellOf(const QStringList &columns, const record::Row &row, const QString &column)
{
    const qsizetype i = columns.indexOf(column);
    return i < 0 ? QString() : row.value(i).text;
}

const QStringList kParameterColumns{QStringLiteral("coefficient"), QStringLiteral("offset"),
                                    QStringLiteral("alarm")};
const QStringList kReadingColumns{QStringLiteral("co2_ppm"), QStringLiteral("temperature_c"),
                                  QStringLiteral("humidity_rh"), QStringLiteral("illuminance_lux")};

// The page's look: a plain document in the owner's hands, on screen as on A4 paper.
const char kStyle[] = R"(
@page { size: A4 portrait; margin: 14mm 12mm 16mm 12mm;
  @bottom-right { content: "Page " counter(page) " of " counter(pages);
    font-family: "DejaVu Sans", Arial, sans-serif; font-size: 7.5pt; color: #777; } }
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
.verdict { font-size: 11pt; font-weight: 700; padding: 2mm 4mm; border-radius: 1.5mm;
  white-space: nowrap; }
.verdict.pass { color: #1b5e20; background: #e8f5e9; border: 1px solid #a5d6a7; }
.verdict.fail { color: #8b0000; background: #fdecea; border: 1px solid #f5b7b1; }
table.facts { border-collapse: collapse; margin-bottom: 4mm; width: 100%; }
table.facts th { text-align: left; font-weight: 600; color: #555; padding: 0.6mm 3mm 0.6mm 0;
  width: 22mm; vertical-align: top; }
table.facts td { padding: 0.6mm 6mm 0.6mm 0; vertical-align: top; }
h2 { font-size: 11pt; color: #1f4e79; margin: 5mm 0 2mm 0; }
p.note { color: #555; margin: 0 0 2mm 0; }
table.stations { width: 100%; border-collapse: collapse; }
table.stations thead { display: table-header-group; }
table.stations th { background: #eef2f7; color: #1b1f23; font-weight: 600; text-align: left;
  padding: 1.4mm 1mm; border-bottom: 1px solid #8a9bb0; vertical-align: bottom;
  font-size: 8pt; }
table.stations td { padding: 1.4mm 1mm; border-bottom: 1px solid #d8dde3; vertical-align: top; }
table.stations tr { break-inside: avoid; page-break-inside: avoid; }
table.stations tr.failed td { background: #fff5f5; }
th.num, td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.station { font-weight: 700; white-space: nowrap; }
.unit { display: block; font-weight: 400; color: #555; }
td.label { min-width: 26mm; }
td.resultcell { min-width: 19mm; }
.where { display: block; font-weight: 400; color: #666; font-size: 7.5pt; }
td.label { font-weight: 600; }
.spread { display: block; color: #666; font-size: 7.5pt; }
.result { font-weight: 700; }
.result.pass { color: #1b5e20; }
.result.fail { color: #a40000; }
.reason { display: block; font-weight: 400; color: #a40000; font-size: 7.5pt; }
.empty { color: #999; }
td.plot { padding-top: 0.8mm; padding-bottom: 0.4mm; }
td.plot svg { display: block; }
.plotcaption { display: block; color: #666; font-size: 7pt; white-space: nowrap; }
.signatures { display: flex; gap: 12mm; margin-top: 9mm; break-inside: avoid;
  page-break-inside: avoid; }
.signatures > div { flex: 1; }
.signatures h3 { font-size: 9.5pt; margin: 0 0 1mm 0; }
.signline { border-bottom: 1px solid #1b1f23; height: 11mm; }
.signcaption { color: #666; font-size: 7.5pt; margin-top: 0.8mm; }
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

QString numberText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The decimals and unit of a survey column's values.
int decimalsOf(const QString &column)
{
    const qsizetype i = kReadingColumns.indexOf(column);
    if (i >= 0)
        return module::kRegisters[std::size_t(i)].decimals;
    const qsizetype p = kParameterColumns.indexOf(column);
    return p >= 0 ? module::kRegisters[std::size_t(module::kQuantityCount + p)].decimals : 0;
}

QString boundsText(const Check &c)
{
    if (!c.min.isEmpty() && c.min == c.max)
        return esc(c.min);
    if (c.max.isEmpty())
        return QStringLiteral("at least %1").arg(esc(c.min));
    if (c.min.isEmpty())
        return QStringLiteral("at most %1").arg(esc(c.max));
    return QStringLiteral("%1 to %2").arg(esc(c.min), esc(c.max));
}

QString resultCell(const QStringList &columns, const record::Row &row, bool hasResult)
{
    const QString error = cellOf(columns, row, QStringLiteral("error"));
    if (hasResult) {
        const QString result = cellOf(columns, row, QStringLiteral("result"));
        if (result == QLatin1String("pass"))
            return QStringLiteral("<span class=\"result pass\">pass</span>");
        QString reason = result;
        if (reason.startsWith(QLatin1String("fail: ")))
            reason = reason.mid(6);
        return QStringLiteral("<span class=\"result fail\">fail</span><span class=\"reason\">%1"
                              "</span>")
            .arg(esc(reason));
    }
    if (error.isEmpty())
        return QStringLiteral("<span class=\"result pass\">read</span>");
    return QStringLiteral("<span class=\"result fail\">%1</span>").arg(esc(error));
}

// A column's head in the table: the name, and the unit under it, so that the columns of
// numbers stay narrow.
QString headerOf(const QString &column)
{
    static const QHash<QString, std::pair<QString, QString>> heads{
        {QStringLiteral("coefficient"), {QStringLiteral("Coeffi&#173;cient"), QString()}},
        {QStringLiteral("offset"), {QStringLiteral("Offset"), QString()}},
        {QStringLiteral("alarm"), {QStringLiteral("Alarm"), QStringLiteral("ppm")}},
        {QStringLiteral("co2_ppm"), {QStringLiteral("CO\u2082"), QStringLiteral("ppm")}},
        {QStringLiteral("temperature_c"), {QStringLiteral("Temp."), QStringLiteral("\u00b0C")}},
        {QStringLiteral("humidity_rh"), {QStringLiteral("Humidity"), QStringLiteral("%Rh")}},
        {QStringLiteral("illuminance_lux"), {QStringLiteral("Light"), QStringLiteral("Lux")}},
    };
    const auto head = heads.value(column, {esc(column), QString()});
    return head.second.isEmpty()
               ? head.first
               : QStringLiteral("%1<span class=\"unit\">%2</span>").arg(head.first, head.second);
}

QString valueCell(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("<td class=\"num empty\">&#8211;</td>");
    return QStringLiteral("<td class=\"num\">%1</td>").arg(esc(text));
}

QString stationRow(const ReportInput &in, int index, bool hasLabels, bool hasResult, bool plots)
{
    const record::Row &row = in.rows[index];
    const auto cell = [&](const QString &c) { return cellOf(in.columns, row, c); };
    const bool ok = passed(in.columns, row);
    QString html = QStringLiteral("<tr class=\"%1\">").arg(ok ? "passed" : "failed");
    QString where = cell(QStringLiteral("port"));
    if (!cell(QStringLiteral("baud")).isEmpty())
        where += QStringLiteral(" at ") + cell(QStringLiteral("baud"));
    html += QStringLiteral("<td class=\"station\">%1<span class=\"where\">%2</span></td>")
                .arg(esc(cell(QStringLiteral("station"))), esc(where));
    if (hasLabels)
        html += QStringLiteral("<td class=\"label\">%1</td>")
                    .arg(esc(cell(QStringLiteral("label"))));
    for (const QString &c : kParameterColumns)
        html += valueCell(cell(c));
    const Samples samples = in.samplesOf.value(index);
    for (int q = 0; q < kReadingColumns.size(); ++q) {
        const QString text = cell(kReadingColumns[q]);
        const SampleStats s = statsOf(samples[std::size_t(q)]);
        if (text.isEmpty() || s.count < 2) {
            html += valueCell(text);
            continue;
        }
        const int decimals = qMax(1, decimalsOf(kReadingColumns[q]));
        html += QStringLiteral("<td class=\"num\">%1<span class=\"spread\">&#177; %2</span></td>")
                    .arg(esc(text), numberText(s.sd, decimals));
    }
    if (plots) {
        const QList<double> &co2 = samples[0];
        html += co2.size() < 2 ? QStringLiteral("<td class=\"plot empty\">&#8211;</td>")
                               : QStringLiteral("<td class=\"plot\">%1</td>")
                                     .arg(samplePlot(co2, decimalsOf(kReadingColumns[0]),
                                                     QStringLiteral("ppm")));
    }
    html += QStringLiteral("<td class=\"resultcell\">%1</td></tr>\n")
                .arg(resultCell(in.columns, row, hasResult));
    return html;
}

QString stationsText(const ReportInput &in)
{
    int missing = 0;
    for (const record::Row &row : in.rows)
        missing += cellOf(in.columns, row, QStringLiteral("error")) == QLatin1String("missing");
    if (missing == 0)
        return QString::number(in.rows.size());
    return QStringLiteral("%1 (%2 did not answer)").arg(in.rows.size()).arg(missing);
}

} // namespace

bool passed(const QStringList &columns, const record::Row &row)
{
    if (columns.contains(QStringLiteral("result")))
        return cellOf(columns, row, QStringLiteral("result")) == QLatin1String("pass");
    return cellOf(columns, row, QStringLiteral("error")).isEmpty();
}

QList<int> reportOrder(const QStringList &columns, const QList<record::Row> &rows)
{
    QList<int> failed, ok;
    for (int i = 0; i < rows.size(); ++i)
        (passed(columns, rows[i]) ? ok : failed) << i;
    return failed + ok;
}

QString captionOf(const QString &column)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("coefficient"), QStringLiteral("Coefficient")},
        {QStringLiteral("offset"), QStringLiteral("Offset")},
        {QStringLiteral("alarm"), QStringLiteral("Alarm (ppm)")},
        {QStringLiteral("co2_ppm"), QStringLiteral("CO\u2082 (ppm)")},
        {QStringLiteral("temperature_c"), QStringLiteral("Temperature (\u00b0C)")},
        {QStringLiteral("humidity_rh"), QStringLiteral("Humidity (%Rh)")},
        {QStringLiteral("illuminance_lux"), QStringLiteral("Illuminance (Lux)")},
    };
    return captions.value(column, column);
}

QString samplePlot(const QList<double> &values, int decimals, const QString &unit)
{
    const SampleStats s = statsOf(values);
    constexpr double width = 92, height = 28, pad = 3;
    // The scale: min to max with a margin, never narrower than the readings' last digit, so
    // that a steady sensor draws a flat line rather than magnified noise.
    const double step = std::pow(10.0, -decimals);
    const double span = qMax(s.max - s.min, 4 * step);
    const double low = (s.min + s.max) / 2 - span * 0.6;
    const double high = (s.min + s.max) / 2 + span * 0.6;
    const auto x = [&](int i) {
        return s.count < 2 ? width / 2 : pad + (width - 2 * pad) * i / (s.count - 1);
    };
    const auto y = [&](double v) { return pad + (height - 2 * pad) * (high - v) / (high - low); };
    const auto n = [](double v) { return QString::number(v, 'f', 1); };

    QString points;
    for (int i = 0; i < s.count; ++i)
        points += QStringLiteral("%1,%2 ").arg(n(x(i)), n(y(values[i])));
    const double bandTop = y(qMin(s.mean + s.sd, high));
    const double bandBottom = y(qMax(s.mean - s.sd, low));
    QString svg
        = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                         "viewBox=\"0 0 %1 %2\" role=\"img\"><title>%3 readings, mean %4 %5, "
                         "standard deviation %6</title>")
              .arg(n(width), n(height))
              .arg(s.count)
              .arg(numberText(s.mean, decimals), esc(unit), numberText(s.sd, decimals + 1));
    svg += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#f7f9fb\" "
                          "stroke=\"#d8dde3\" stroke-width=\"0.5\"/>")
               .arg(n(width), n(height));
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#dbe7f3\"/>")
               .arg(n(pad), n(bandTop), n(width - 2 * pad), n(qMax(0.5, bandBottom - bandTop)));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#1f4e79\" "
                          "stroke-width=\"0.8\" stroke-dasharray=\"2,1.5\"/>")
               .arg(n(pad), n(y(s.mean)), n(width - pad));
    svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"#c0392b\" "
                          "stroke-width=\"1.2\" stroke-linejoin=\"round\"/>")
               .arg(points.trimmed());
    for (int i = 0; i < s.count && s.count <= 30; ++i)
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"1.3\" fill=\"#c0392b\"/>")
                   .arg(n(x(i)), n(y(values[i])));
    svg += QStringLiteral("</svg>");
    svg += QStringLiteral("<span class=\"plotcaption\">%1 readings, %2&#8211;%3</span>")
               .arg(s.count)
               .arg(numberText(s.min, decimals), numberText(s.max, decimals));
    return svg;
}

QString reportPage(const ReportInput &in)
{
    const bool hasLabels = in.columns.contains(QStringLiteral("label"));
    const bool hasResult = in.columns.contains(QStringLiteral("result"));
    const bool plots = in.samples > 1;
    const QList<int> order = reportOrder(in.columns, in.rows);
    int failures = 0;
    for (const record::Row &row : in.rows)
        failures += passed(in.columns, row) ? 0 : 1;

    const QString title = in.site.isEmpty()
                              ? QStringLiteral("Commissioning report")
                              : QStringLiteral("Commissioning report: %1").arg(esc(in.site));
    QString html;
    html
        += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                          "<meta name=\"generator\" content=\"co2ctl %1\"/>\n<title>%2</title>\n"
                          "<style>%3</style>\n</head>\n<body>\n<div class=\"sheet\">\n")
               .arg(esc(in.version), title, QString::fromUtf8(kStyle));

    // What the owner reads first: which building, when, by whom, and whether it all passed.
    QString verdict;
    if (in.rows.isEmpty())
        verdict = QStringLiteral("<div class=\"verdict fail\">No module</div>");
    else if (failures == 0)
        verdict
            = QStringLiteral("<div class=\"verdict pass\">All %1 passed</div>").arg(in.rows.size());
    else
        verdict = QStringLiteral("<div class=\"verdict fail\">%1 of %2 failed</div>")
                      .arg(failures)
                      .arg(in.rows.size());
    html += QStringLiteral("<header><div><h1>Commissioning report</h1><div class=\"subtitle\">"
                           "CO\u2082 sensor modules on Modbus RTU</div></div>%1</header>\n")
                .arg(verdict);

    const auto fact = [](const QString &name, const QString &value) {
        return QStringLiteral("<th>%1</th><td>%2</td>")
            .arg(name,
                 value.isEmpty() ? QStringLiteral("<span class=\"empty\">&#8211;</span>") : value);
    };
    html += QStringLiteral("<table class=\"facts\"><tbody>\n");
    html += QStringLiteral("<tr>%1%2</tr>\n")
                .arg(fact(QStringLiteral("Site"), esc(in.site)),
                     fact(QStringLiteral("Date"), esc(dateText(in.time))));
    html += QStringLiteral("<tr>%1%2</tr>\n")
                .arg(fact(QStringLiteral("Operator"), esc(in.operatorName)),
                     fact(QStringLiteral("Port"), esc(in.ports)));
    QString readings = in.samples > 1 ? QStringLiteral("%1 a module, %2 s apart")
                                            .arg(in.samples)
                                            .arg(in.intervalMs / 1000.0)
                                      : QStringLiteral("one a module");
    html += QStringLiteral("<tr>%1%2</tr>\n")
                .arg(fact(QStringLiteral("Stations"), stationsText(in)),
                     fact(QStringLiteral("Readings"), readings));
    html += QStringLiteral("</tbody></table>\n");

    if (!in.checks.isEmpty()) {
        QStringList checks;
        for (const Check &c : in.checks)
            checks << QStringLiteral("%1 %2").arg(esc(captionOf(c.column)), boundsText(c));
        html += QStringLiteral("<p class=\"note\"><strong>Expected:</strong> %1.</p>\n")
                    .arg(checks.join(QStringLiteral("; ")));
    }

    html += QStringLiteral("<h2>Stations</h2>\n");
    if (failures > 0)
        html += QStringLiteral("<p class=\"note\">Failures first, then the stations that passed, "
                               "each in the order of the survey.</p>\n");
    html += QStringLiteral("<table class=\"stations\"><thead><tr><th>Station</th>");
    if (hasLabels)
        html += QStringLiteral("<th>Label</th>");
    for (const QString &c : kParameterColumns + kReadingColumns)
        html += QStringLiteral("<th class=\"num\">%1</th>").arg(headerOf(c));
    if (plots)
        html += QStringLiteral("<th>CO\u2082 readings<span class=\"unit\">ppm</span></th>");
    html += QStringLiteral("<th>Result</th></tr></thead>\n<tbody>\n");
    for (const int i : order)
        html += stationRow(in, i, hasLabels, hasResult, plots);
    html += QStringLiteral("</tbody></table>\n");

    html += QStringLiteral("<div class=\"signatures\">\n"
                           "<div><h3>Commissioned by</h3><div class=\"signline\"></div>"
                           "<div class=\"signcaption\">Name, date, signature</div></div>\n"
                           "<div><h3>Accepted by the owner</h3><div class=\"signline\"></div>"
                           "<div class=\"signcaption\">Name, date, signature</div></div>\n"
                           "</div>\n");
    html += QStringLiteral("<footer><span>Made by co2ctl %1 from a survey of the bus.</span>"
                           "<span>%2</span></footer>\n")
                .arg(esc(in.version), esc(in.site));
    html += QStringLiteral("</div>\n</body>\n</html>\n");
    return html;
}

} // namespace report
