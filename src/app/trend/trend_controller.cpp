/*
 * Routes readings into the history and, while a recording runs, into the recorder, and carries out
 * what the trend window asks for. The window is created on first use and reads the same history
 * and clock; it changes neither history nor recording itself, but sends signals that come back
 * here. The recorder's state is pushed to the window before recordingChanged goes out, so
 * listeners find both in step.
 */
#include "trend_controller.h"

#include "notifier.h"
#include "trend_window.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTimer>

namespace app {

namespace {

// Falls back to the home folder when the platform names no documents folder or the named one does
// not exist.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

TrendController::TrendController(Notifier &notifier, QWidget *dialogParent)
    : m_notifier(notifier)
    , m_dialogParent(dialogParent)
{
    m_clock = &QDateTime::currentMSecsSinceEpoch;
    // The parent is read when the dialog opens, not now: if that widget is gone by then, the
    // QPointer gives null and the dialog has no parent.
    m_choosePath = [this](const QString &title, const QString &suggested, const QString &filter) {
        return QFileDialog::getSaveFileName(m_dialogParent, title, suggested, filter);
    };
}

TrendController::~TrendController() = default;

QDateTime TrendController::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_clock());
}

QString TrendController::suggestedRecordingPath(const QDateTime &now)
{
    // The quoted parts of the format are literal text, so their letters are not read as date
    // fields: 14:07:09 ends the name in "-140709.csv".
    return QDir(documentsFolder())
        .filePath(now.toString(QStringLiteral("'co2-'yyyyMMdd-HHmmss'.csv'")));
}

void TrendController::take(const record::Reading &reading, bool decoded)
{
    // The history comes first, so a reading whose write fails below is still in the plots.
    if (decoded)
        m_history.append(reading.time.toMSecsSinceEpoch(), reading.measurement);
    if (!m_recorder.isRecording())
        return;
    if (const auto error = m_recorder.write(reading)) {
        // Set before updateRecordingShown(), which hands it to the window. The later message gets
        // copies of path, count and reason, so a recording started in the meantime cannot change
        // what it says.
        m_stopReason = *error;
        updateRecordingShown();
        emit recordingChanged(false);
        // Queued: the reply that failed is still being handled by the link.
        QTimer::singleShot(0, this,
                           [this, path = m_recorder.path(), lines = m_recorder.linesWritten(),
                            reason = *error] { reportStoppedRecording(path, lines, reason); });
        return;
    }
    updateRecordingShown();
}

void TrendController::reportStoppedRecording(const QString &path, qint64 lines,
                                             const QString &reason)
{
    m_notifier.notify(QStringLiteral("记录已停止：无法写入 %1（%2）。\n已写入的 %3 行保留在文件中，"
                                     "趋势图中的读数不受影响。")
                          .arg(QDir::toNativeSeparators(path), reason)
                          .arg(lines),
                      {}, NoticeIcon::Exclamation);
}

void TrendController::showTrendWindow()
{
    if (!m_window) {
        // The lambda asks m_clock on every call, so a clock set later also reaches a window
        // already open. The window refers to m_history, which is declared before it and therefore
        // outlives it.
        m_window = std::make_unique<TrendWindow>(m_history, [this] { return m_clock(); });
        connect(m_window.get(), &TrendWindow::clearRequested, this, &TrendController::clearHistory);
        connect(m_window.get(), &TrendWindow::savePictureRequested, this,
                &TrendController::savePicture);
        connect(m_window.get(), &TrendWindow::recordingToggleRequested, this,
                &TrendController::toggleRecording);
        // A recording may have begun before there was a window to show it.
        updateRecordingShown();
    }
    m_window->show();
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void TrendController::toggleRecording()
{
    if (isRecording())
        stopRecording();
    else
        startRecording();
}

void TrendController::startRecording()
{
    if (isRecording())
        return;
    const QString path = m_choosePath(QStringLiteral("开始记录"), suggestedRecordingPath(now()),
                                      QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    // Cleared only once a path is chosen: cancelling the dialog leaves the last failure on
    // display.
    m_stopReason.clear();
    if (const auto error = m_recorder.start(path)) {
        updateRecordingShown();
        m_notifier.notify(
            QStringLiteral("无法开始记录：%1（%2）").arg(QDir::toNativeSeparators(path), *error),
            {}, NoticeIcon::Exclamation);
        return;
    }
    updateRecordingShown();
    emit recordingChanged(true);
}

void TrendController::stopRecording()
{
    if (!isRecording())
        return;
    m_recorder.stop();
    updateRecordingShown();
    emit recordingChanged(false);
}

void TrendController::clearHistory()
{
    m_history.clear();
    // Redrawn at once, because a paused window's timer would leave the old points standing.
    if (m_window)
        m_window->refreshNow();
}

void TrendController::savePicture()
{
    if (!m_window)
        return;
    // Taken before the dialog opens, so the picture shows the moment of the request, not of the
    // answer.
    const QImage picture = m_window->picture();
    const QString suggested
        = QDir(documentsFolder())
              .filePath(now().toString(QStringLiteral("'co2-trend-'yyyyMMdd-HHmmss'.png'")));
    const QString path
        = m_choosePath(QStringLiteral("保存为 PNG"), suggested, QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
    } else {
        // The format is given explicitly, so a file name without ".png" still gets a PNG.
        QImageWriter writer(&file, "png");
        if (!writer.write(picture))
            error
                = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    }
    if (!error.isEmpty()) {
        file.remove();
        m_notifier.notify(
            QStringLiteral("无法保存图片：%1（%2）").arg(QDir::toNativeSeparators(path), error), {},
            NoticeIcon::Exclamation);
    }
}

void TrendController::updateRecordingShown()
{
    // Nothing is lost without a window: showTrendWindow() calls this again once it has made one.
    if (!m_window)
        return;
    m_window->showRecording(
        {m_recorder.isRecording(), m_recorder.path(), m_recorder.linesWritten(), m_stopReason});
}

} // namespace app
