#pragma once

// The entry chosen in a drop-down list whose text the operator may also type into.
//
// An entry counts as chosen from the moment it is picked (by the operator or by the program)
// until the operator edits the list's text: a typed text stands for no entry, whatever it
// reads, until an entry is picked again. Qt's combo box keeps its current index while its
// text is edited, so the window asks this, not currentIndex(), which entry is chosen.

#include <QObject>

class QComboBox;

namespace app {

class ListChoice : public QObject
{
    Q_OBJECT

public:
    // Watches an editable list; it is the list's child and lives as long as the list.
    explicit ListChoice(QComboBox *list);

    // The chosen entry's position, or -1 for none.
    int position() const;

private:
    QComboBox *m_list;
    bool m_typed = false;
};

} // namespace app
