/*
 * Makes a combo editable while keeping the typed text as typed.
 */
#include "platform/TypedComboText.h"

#include <QComboBox>

void KeepTypedText(QComboBox* combo)
{
    combo->setEditable(true); // makes a new completer
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Must follow setEditable, which installs the completer removed here.
    combo->setCompleter(nullptr);
}
