#include "list_choice.h"

#include <QComboBox>
#include <QLineEdit>

namespace app {

ListChoice::ListChoice(QComboBox *list)
    : QObject(list)
    , m_list(list)
{
    // textEdited comes from the operator's edits only (typing, pasting, cutting, undoing,
    // dropping), never from the text that picking an entry puts in the field.
    if (QLineEdit *edit = list->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    // Picking the entry that is already current changes no index but is a choice all the
    // same; the window connects its own activated handlers after this one, so they see it.
    connect(list, &QComboBox::activated, this, [this] { m_typed = false; });
    connect(list, &QComboBox::currentIndexChanged, this, [this] { m_typed = false; });
}

int ListChoice::position() const
{
    return m_typed ? -1 : m_list->currentIndex();
}

} // namespace app
