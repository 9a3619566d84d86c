// The trend and the recording, as the main window reaches them: a reading of every
// measurement reply, a context menu on the window's background and frames, Ctrl+T and
// Ctrl+R. Nothing of the window's own controls changes.

#include "frmmain.h"
#include "record/reply_reading.h"
#include "trend/trend_controller.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

namespace app {

namespace {

constexpr QKeyCombination kTrendKey = Qt::CTRL | Qt::Key_T;
constexpr QKeyCombination kRecordKey = Qt::CTRL | Qt::Key_R;

} // namespace

void frmMain::wireTrend()
{
    m_trend = std::make_unique<TrendController>(m_notifier, this);

    // The values come by register meaning from the request's start register, whatever
    // the start field says by the time the reply arrives.
    connect(&m_link, &comlink::SerialLink::measurementReplyTaken, this,
            [this](const QByteArray &reply, const comlink::LinkRequest &request, bool trusted) {
                emit measurementReplied(
                    record::readingOfReply(reply, request.frame, m_trend->now(),
                                           QStringLiteral("COM%1").arg(CommNum)),
                    trusted);
            });
    connect(this, &frmMain::measurementReplied, m_trend.get(), &TrendController::take);

    auto *trendKey = new QShortcut(kTrendKey, this);
    connect(trendKey, &QShortcut::activated, m_trend.get(), &TrendController::showTrendWindow);
    auto *recordKey = new QShortcut(kRecordKey, this);
    connect(recordKey, &QShortcut::activated, m_trend.get(), &TrendController::toggleRecording);
}

void frmMain::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [menu](const QString &text, QKeyCombination key) {
        QAction *action = menu->addAction(text);
        // Shown beside the text, and a key of the open menu only: the window's shortcuts
        // above serve while it is closed.
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    connect(add(QStringLiteral("趋势图"), kTrendKey), &QAction::triggered, m_trend.get(),
            &TrendController::showTrendWindow);
    connect(add(m_trend->isRecording() ? QStringLiteral("停止记录") : QStringLiteral("开始记录…"),
                kRecordKey),
            &QAction::triggered, m_trend.get(), &TrendController::toggleRecording);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace app
