/*
 * Shows four plots with their statistics beside them, and keeps them moving with a timer that runs
 * only while the window is shown. Each full redraw goes through refreshNow(), which works out one
 * time range and gives it to plots, statistics and range text alike, so that they agree. Pausing
 * freezes the end of that range while the history goes on growing. Clearing, saving and recording
 * are only requested by signals; the recording's state comes back through showRecording().
 */
#include "trend_window.h"

#include "program_icon.h"
#include "trend_plot.h"
#include "trend_plots.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

using module::Quantity;
using record::Span;

namespace {

constexpr int kPanelWidth = 176;

// The decimals of a quantity's register, as its readings show them. A mean and a deviation
// show one more: the settling an operator looks for lies below a reading's last digit.
int decimalsOf(Quantity q)
{
    return module::registerOf(q).decimals;
}

// Fixed notation keeps trailing zeros and never turns to an exponent: 21.5 with two decimals is
// "21.50", so a value's width stays steady as it changes.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Large counts in groups of three digits: 12,345.
QString grouped(qint64 n)
{
    // Commas go in from the right, so the positions still to come on the left do not shift:
    // 1234567 becomes "1234,567" at 4, then "1,234,567" at 1. With three digits or fewer the loop
    // does not run. Meant for counts of zero or more, as a minus sign would be taken for a digit.
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

} // namespace

// An empty clock falls back to the system's time. The order below matters: applyRecordingState()
// writes to the tool bar's record button and the status label, and adaptRefreshInterval() measures
// a plot, so all of these must exist first.
TrendWindow::TrendWindow(const record::History &history, Clock clock, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
    , m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentMSecsSinceEpoch))
{
    setWindowTitle(QStringLiteral("趋势图 - co2tool"));
    setWindowIcon(programIcon());
    // A window beside the main one: closing the main window ends the program even while
    // this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The window is not visible yet, so Qt holds the resize event back until it is first shown;
    // resizeEvent() needs m_plots, which is made further down.
    resize(1040, 760);
    setMinimumSize(720, 560);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);
    root->addWidget(makeToolBar());

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    m_plots = std::make_unique<TrendPlots>(history, this);
    for (const Quantity q : module::kQuantities) {
        // The quantity's enum value is its grid row, as it is its index in m_panels.
        const int row = int(q);
        grid->addWidget(m_plots->plot(q), row, 0);
        grid->addWidget(makeStatisticsPanel(q), row, 1);
        grid->setRowStretch(row, 1);
    }
    // Extra width goes to the plots alone; the panels have a fixed width.
    grid->setColumnStretch(0, 1);
    root->addLayout(grid, 1);

    auto *status = new QHBoxLayout;
    m_recording = new QLabel(this);
    // Lets the operator select and copy the file's path.
    m_recording->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_rangeText = new QLabel(this);
    m_rangeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = m_rangeText->palette();
    grey.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    m_rangeText->setPalette(grey);
    status->addWidget(m_recording, 1);
    status->addWidget(m_rangeText);
    root->addLayout(status);
    applyRecordingState();

    // Emits the same signal as the record button, so both take one path through the owner of the
    // recording.
    auto *record = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(record, &QShortcut::activated, this, &TrendWindow::recordingToggleRequested);

    adaptRefreshInterval();
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        // Line counts that showRecording() put off are written in both branches, so they keep up
        // during a pause too.
        if (isPaused()) {
            showRangeText(shownRange()); // the plots stand still; the count goes on
            applyRecordingState();
        } else {
            refreshNow();
        }
    });
}

TrendWindow::~TrendWindow() = default;

QWidget *TrendWindow::makeToolBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    row->addWidget(new QLabel(QStringLiteral("时间跨度："), bar));
    m_spans = new QButtonGroup(bar);
    // The enum value doubles as the button's id, which the click handler turns back into a Span.
    const std::array<std::pair<Span, const char16_t *>, 4> spans{{
        {Span::OneMinute, u"1 分钟"},
        {Span::TenMinutes, u"10 分钟"},
        {Span::OneHour, u"1 小时"},
        {Span::All, u"全部"},
    }};
    for (const auto &[span, text] : spans) {
        auto *button = new QPushButton(QString::fromUtf16(text), bar);
        button->setCheckable(true);
        button->setChecked(span == m_span);
        m_spans->addButton(button, int(span));
        row->addWidget(button);
    }
    // idClicked comes from clicks only, so the setChecked() in setSpan() does not call back into
    // it.
    connect(m_spans, &QButtonGroup::idClicked, this, [this](int id) { setSpan(Span(id)); });

    row->addSpacing(16);
    m_pause = new QPushButton(QStringLiteral("暂停"), bar);
    m_pause->setCheckable(true);
    m_pause->setToolTip(QStringLiteral("画面停住，读数照常记入"));
    connect(m_pause, &QPushButton::toggled, this, &TrendWindow::setPaused);
    row->addWidget(m_pause);

    auto *clear = new QPushButton(QStringLiteral("清除"), bar);
    clear->setToolTip(QStringLiteral("清除趋势图中的全部读数（不影响记录文件）"));
    connect(clear, &QPushButton::clicked, this, &TrendWindow::clearRequested);
    row->addWidget(clear);

    auto *save = new QPushButton(QStringLiteral("保存为 PNG…"), bar);
    connect(save, &QPushButton::clicked, this, &TrendWindow::savePictureRequested);
    row->addWidget(save);

    row->addStretch(1);
    m_record = new QPushButton(QStringLiteral("开始记录…"), bar);
    m_record->setToolTip(QStringLiteral("Ctrl+R"));
    connect(m_record, &QPushButton::clicked, this, &TrendWindow::recordingToggleRequested);
    row->addWidget(m_record);
    return bar;
}

QWidget *TrendWindow::makeStatisticsPanel(Quantity q)
{
    auto *panel = new QFrame(this);
    panel->setFixedWidth(kPanelWidth);
    panel->setFrameShape(QFrame::StyledPanel);
    // Without this the panel would not paint the white background set in its palette.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);

    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);

    auto *title = new QLabel(
        QStringLiteral("<b>%1</b>&nbsp;&nbsp;%2").arg(TrendPlots::nameOf(q), TrendPlots::unitOf(q)),
        panel);
    QPalette colour = title->palette();
    colour.setColor(QPalette::WindowText, TrendPlots::colourOf(q));
    title->setPalette(colour);
    grid->addWidget(title, 0, 0, 1, 2);

    StatisticsPanel &p = m_panels[std::size_t(q)];
    // Each row pairs a caption with the address of a label pointer in the panel; the loop creates
    // the label and stores it there for showStatistics() to fill.
    const std::array<std::pair<const char16_t *, QLabel **>, 6> rows{{
        {u"最新", &p.last},
        {u"最小", &p.minimum},
        {u"最大", &p.maximum},
        {u"平均", &p.mean},
        {u"标准差", &p.deviation},
        {u"读数个数", &p.count},
    }};
    // Row 0 holds the title. After the six rows r is 7, and the stretch on that empty row keeps
    // the others together at the top.
    int r = 1;
    for (const auto &[name, value] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf16(name), panel), r, 0);
        *value = new QLabel(panel);
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(*value, r, 1);
        ++r;
    }
    grid->setRowStretch(r, 1);
    return panel;
}

void TrendWindow::setSpan(Span span)
{
    // Set first, because both the refresh interval and the redraw take their range from it. While
    // paused, the new span still ends at the moment of the pause.
    m_span = span;
    adaptRefreshInterval();
    if (QAbstractButton *button = m_spans->button(int(span)))
        button->setChecked(true);
    refreshNow();
}

void TrendWindow::setPaused(bool paused)
{
    // Also ends the round trip from setChecked() below: it emits toggled, which calls here again,
    // but m_pausedAt already matches by then.
    if (paused == isPaused())
        return;
    // Only the instant is kept, not the range, so another span can still be chosen during a pause.
    if (paused)
        m_pausedAt = m_clock();
    else
        m_pausedAt.reset();
    m_pause->setChecked(paused);
    m_pause->setText(paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    refreshNow();
}

// Unless paused, each call asks the clock anew and may give a later end. Code that needs one
// consistent range must call this once and pass the result on.
record::TimeRange TrendWindow::shownRange() const
{
    return record::spanRange(m_span, m_pausedAt.value_or(m_clock()), m_history);
}

// Returns how long the refresh took in milliseconds, with fractions: 2,500,000 ns gives 2.5.
// Painting is not included, as the plots only schedule it.
double TrendWindow::refreshNow()
{
    QElapsedTimer timer;
    timer.start();
    const record::TimeRange range = shownRange();
    m_plots->draw(range);
    showStatistics(range);
    showRangeText(range);
    applyRecordingState();
    return double(timer.nsecsElapsed()) / 1e6;
}

void TrendWindow::showRangeText(const record::TimeRange &range)
{
    const auto at = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The count is that of the whole history, not of the range shown, which is why it can rise
    // during a pause.
    m_rangeText->setText(QStringLiteral("%1%2 至 %3 · 趋势图中共 %4 个读数")
                             .arg(isPaused() ? QStringLiteral("已暂停 · ") : QString(),
                                  at(range.fromMs), at(range.toMs), grouped(m_history.size())));
}

void TrendWindow::showStatistics(const record::TimeRange &range)
{
    for (const Quantity q : module::kQuantities) {
        const StatisticsPanel &p = m_panels[std::size_t(q)];
        // Worked out by the history over the range itself, not from the decimated points of the
        // plots.
        const record::SeriesStatistics st = m_history.statistics(q, range);
        const int d = decimalsOf(q);
        const QString none = QStringLiteral("—");
        p.count->setText(grouped(st.count));
        // With no readings the other fields of the result mean nothing, so dashes replace whatever
        // the labels showed before.
        if (st.count == 0) {
            for (QLabel *label : {p.last, p.minimum, p.maximum, p.mean, p.deviation})
                label->setText(none);
            continue;
        }
        p.last->setText(number(st.last, d));
        p.minimum->setText(number(st.minimum, d));
        p.maximum->setText(number(st.maximum, d));
        p.mean->setText(number(st.mean, d + 1));
        // The deviation can be absent even where there are readings, and then gets a dash of its
        // own.
        p.deviation->setText(st.standardDeviation ? number(*st.standardDeviation, d + 1) : none);
    }
}

void TrendWindow::showRecording(const RecordingState &state)
{
    // The line count is left out on purpose: going from 10 to 11 lines waits for the next timer
    // tick, while a start, a stop or a new path shows at once.
    const bool changed = state.recording != m_recordingState.recording
                         || state.path != m_recordingState.path
                         || state.stopReason != m_recordingState.stopReason;
    m_recordingState = state;
    m_recordingShown = false;
    // With the timer stopped no tick would come to show the new count, so it is applied now.
    if (changed || !m_refresh.isActive())
        applyRecordingState();
}

void TrendWindow::applyRecordingState()
{
    // Spares the labels and palettes a rewrite on every tick when nothing new has come in.
    if (m_recordingShown)
        return;
    m_recordingShown = true;
    const RecordingState &state = m_recordingState;
    const QString path = QDir::toNativeSeparators(state.path);
    QString text;
    QColor colour = palette().color(QPalette::WindowText);
    // The order decides the text: a running recording first, then one that failed, then one that
    // ended normally, known by the path it left behind. Only with none of these was nothing
    // recorded yet.
    if (state.recording) {
        text = QStringLiteral("● 正在记录：%1　已写 %2 行").arg(path, grouped(state.linesWritten));
        colour = QColor(0xC6, 0x28, 0x28);
    } else if (!state.stopReason.isEmpty()) {
        text = QStringLiteral("记录已停止，写入失败：%1（%2，已写 %3 行）")
                   .arg(state.stopReason, path, grouped(state.linesWritten));
        colour = QColor(0xC6, 0x28, 0x28);
    } else if (!state.path.isEmpty()) {
        text = QStringLiteral("记录已结束：%1　共 %2 行").arg(path, grouped(state.linesWritten));
    } else {
        text = QStringLiteral("未在记录（Ctrl+R 开始记录）");
    }
    m_recording->setText(text);
    QPalette p = m_recording->palette();
    p.setColor(QPalette::WindowText, colour);
    m_recording->setPalette(p);
    m_record->setText(state.recording ? QStringLiteral("停止记录") : QStringLiteral("开始记录…"));
}

QImage TrendWindow::picture()
{
    // Renders the whole window, so the tool bar and the statistics are in the picture along with
    // the plots.
    return grab().toImage();
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Draws before the timer starts, so the window does not open on old or empty plots for the
    // length of one interval.
    refreshNow();
    m_refresh.start();
}

void TrendWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adaptRefreshInterval();
    // The plots' columns changed: decimated again for the new width.
    if (isVisible())
        refreshNow();
}

// One refresh for each pixel column's worth of time, since redrawing sooner would hardly move the
// line. Ten minutes across 800 columns is 600,000 / 800 = 750 ms, before the limits are applied.
// One plot stands for all four, as they share their width and left edge. Must run again whenever
// the span or the width changes.
void TrendWindow::adaptRefreshInterval()
{
    const record::TimeRange range = shownRange();
    const int columns = std::max(1, m_plots->view(Quantity::Co2).plotAreaWidth());
    m_refresh.setInterval(int(std::clamp<qint64>((range.toMs - range.fromMs) / columns,
                                                 kFastestRefreshMs, kSlowestRefreshMs)));
}

void TrendWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Readings still reach the history while the window is hidden; showEvent() catches up with
    // them.
    m_refresh.stop();
}

} // namespace app
