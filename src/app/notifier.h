#pragma once

// How handlers show their modal messages. The application's notifier opens a message box;
// tests record what would have been shown.

#include <QString>

namespace app {

enum class NoticeIcon { None, Exclamation };

class Notifier
{
public:
    virtual ~Notifier() = default;

    // Shows text with an OK button and returns once it is closed. An empty title stands for
    // the application's title.
    virtual void notify(const QString &text, const QString &title = {},
                        NoticeIcon icon = NoticeIcon::None)
        = 0;

    // True while a message is open. Its nested event loop still delivers timer ticks and
    // port events; handlers that must not run then ask this first.
    virtual bool isShowing() const = 0;
};

} // namespace app
