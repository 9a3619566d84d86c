#pragma once

// The trend window, "趋势图 - co2tool": the four plots over a span of the history, with
// each series' last, minimum, maximum, mean and standard deviation over that span beside
// its plot, and the state of the recording. A window of its own beside the main window:
// closing it only hides it, and the history goes on filling meanwhile.
//
//   history --> TrendPlots (the plots) + statistics labels, a few times a second while shown
//   buttons --> span, pause, clear, save as PNG, recording (asked of the owner by signals)

#include "record/history.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace app {

class TrendPlots;

class TrendWindow : public QWidget
{
    Q_OBJECT

public:
    // How often the window draws again while shown and not paused: as often as the span
    // moves by a pixel column, within these bounds. More often would draw the same picture.
    static constexpr int kFastestRefreshMs = 250;
    static constexpr int kSlowestRefreshMs = 1000;

    // Now, in milliseconds since the epoch: where a span ends and what a pause holds. Tests
    // give a clock they move, so that a span's passing takes no waiting.
    using Clock = std::function<qint64()>;

    // clock: the system's when none is given.
    explicit TrendWindow(const record::History &history, Clock clock = {},
                         QWidget *parent = nullptr);
    ~TrendWindow() override;

    record::Span span() const { return m_span; }
    void setSpan(record::Span span);
    bool isPaused() const { return m_pausedAt.has_value(); }
    void setPaused(bool paused);
    // The time the plots and statistics show now.
    record::TimeRange shownRange() const;

    // The recording as the window shows it. linesWritten counts readings, not the header;
    // stopReason is the reason the last recording stopped by itself, if it did.
    struct RecordingState
    {
        bool recording = false;
        QString path;
        qint64 linesWritten = 0;
        QString stopReason;
    };
    // A change between recording and not shows at once; the count of lines with the next
    // drawing, not for every line.
    void showRecording(const RecordingState &state);

    // Draws the plots and statistics now, and how long that took in milliseconds.
    double refreshNow();

    TrendPlots &plots() { return *m_plots; }
    // The window's content as the operator sees it, for saving as a picture.
    QImage picture();

signals:
    void clearRequested();
    void savePictureRequested();
    void recordingToggleRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct StatisticsPanel
    {
        QLabel *last = nullptr;
        QLabel *minimum = nullptr;
        QLabel *maximum = nullptr;
        QLabel *mean = nullptr;
        QLabel *deviation = nullptr;
        QLabel *count = nullptr;
    };

    QWidget *makeToolBar();
    QWidget *makeStatisticsPanel(module::Quantity quantity);
    void showStatistics(const record::TimeRange &range);
    void showRangeText(const record::TimeRange &range);
    void applyRecordingState();
    void adaptRefreshInterval();

    const record::History &m_history;
    Clock m_clock;
    std::unique_ptr<TrendPlots> m_plots;
    std::array<StatisticsPanel, module::kQuantityCount> m_panels;
    QButtonGroup *m_spans = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_record = nullptr;
    QLabel *m_recording = nullptr;
    QLabel *m_rangeText = nullptr;
    QTimer m_refresh;

    RecordingState m_recordingState;
    bool m_recordingShown = false; // the label shows m_recordingState

    record::Span m_span = record::Span::TenMinutes;
    std::optional<qint64> m_pausedAt; // the end of the span shown while paused
};

} // namespace app
