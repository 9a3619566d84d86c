#pragma once

// What the main window's context menu and shortcuts reach: the trend window over the
// history of decoded measurements, and the recording of every measurement reply into a
// CSV file. The main window hands over each reading and nothing else:
//
//   frmMain --(reading, decoded)--> take() --> history (decoded replies) --> TrendWindow
//                                          --> CsvRecorder (every reply, while recording)
//
// A recording that cannot go on stops and says why once, in a message box of the window's
// notifier (no polling tick runs while it is open); the history keeps its readings.

#include "record/csv_recorder.h"
#include "record/history.h"
#include "record/reading.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace app {

class Notifier;
class TrendWindow;

class TrendController : public QObject
{
    Q_OBJECT

public:
    // Asks the operator where to save: the path, or an empty text when they cancel. Tests
    // answer in place of the dialog.
    using SavePathChooser = std::function<QString(
        const QString &title, const QString &suggestedPath, const QString &filter)>;

    // dialogParent: the window the save dialogs belong to.
    TrendController(Notifier &notifier, QWidget *dialogParent);
    ~TrendController() override;

    // A measurement reply as the window took it. decoded: its CRC was good and the window
    // decoded it, so its quantities go into the history; every reply is recorded.
    void take(const record::Reading &reading, bool decoded);

    // Opens the trend window, or brings it to the front.
    void showTrendWindow();
    // Starts a recording (after the save dialog) or stops the one under way.
    void toggleRecording();
    void startRecording();
    void stopRecording();
    bool isRecording() const { return m_recorder.isRecording(); }

    const record::History &history() const { return m_history; }
    const record::CsvRecorder &recorder() const { return m_recorder; }
    // Nothing until the window was first opened.
    TrendWindow *trendWindow() const { return m_window.get(); }

    void setSavePathChooser(SavePathChooser chooser) { m_choosePath = std::move(chooser); }

    // Now, in milliseconds since the epoch: the time a reading is stamped with, where the
    // trend's spans end, the time in suggested file names. Tests set a clock they move; the
    // trend window, once open, asks this one.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const;

    // co2-YYYYMMDD-HHMMSS.csv in the user's documents folder.
    static QString suggestedRecordingPath(const QDateTime &now);

signals:
    // A recording started or stopped.
    void recordingChanged(bool recording);

private:
    void savePicture();
    void clearHistory();
    void updateRecordingShown();
    // The message for a recording that stopped by itself, once the reply that failed has
    // been handled: the box's event loop does not run inside the link's receive handler.
    void reportStoppedRecording(const QString &path, qint64 lines, const QString &reason);

    Notifier &m_notifier;
    QPointer<QWidget> m_dialogParent;
    SavePathChooser m_choosePath;
    Clock m_clock;
    record::History m_history;
    record::CsvRecorder m_recorder;
    QString m_stopReason; // why the last recording stopped by itself
    std::unique_ptr<TrendWindow> m_window;
};

} // namespace app
