#pragma once

// The rate that "保存设置" applies.

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// The selected entry of the rate list, or, with none selected (a stored rate that is no
// entry, or a typed text), the list's text when it names one of the entries. Nothing
// otherwise: no rate is guessed behind the operator's back.
std::optional<qint16> chosenRate(const QStringList &entries, int selected, const QString &text);

} // namespace app
