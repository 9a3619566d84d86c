/*
 * Shows each message in a modal box and counts the boxes that are open.
 */
#include "message_box_notifier.h"

#include <QMessageBox>

namespace app {

void MessageBoxNotifier::notify(const QString &text, const QString &title, NoticeIcon icon)
{
    QMessageBox box(icon == NoticeIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? QString::fromUtf16(kApplicationTitle) : title, text,
                    QMessageBox::Ok, m_window);
    // A count, since exec()'s event loop may open a second box inside the first.
    ++m_open;
    box.exec();
    --m_open;
}

} // namespace app
