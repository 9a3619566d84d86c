#pragma once

#include "notifier.h"

#include <QPointer>
#include <QWidget>

namespace app {

// The title of message boxes that give none of their own.
inline const char16_t kApplicationTitle[] = u"co2tool";

// Shows messages as modal QMessageBox dialogs over the window.
class MessageBoxNotifier final : public Notifier
{
public:
    void setWindow(QWidget *window) { m_window = window; }

    void notify(const QString &text, const QString &title, NoticeIcon icon) override;
    bool isShowing() const override { return m_open > 0; }

private:
    QPointer<QWidget> m_window;
    int m_open = 0;
};

} // namespace app
