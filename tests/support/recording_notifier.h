#pragma once

#include "notifier.h"

#include <QList>

#include <functional>

// Records every message instead of showing it. A test can make a message stay "open" for a
// while (onNotify runs while isShowing() is true), as an operator who reads it slowly.
class RecordingNotifier final : public app::Notifier
{
public:
    struct Notice
    {
        QString text;
        QString title;
        app::NoticeIcon icon;
    };

    void notify(const QString &text, const QString &title, app::NoticeIcon icon) override;
    bool isShowing() const override { return m_open > 0; }

    QList<Notice> notices;
    std::function<void()> onNotify;

    QStringList texts() const;

private:
    int m_open = 0;
};
