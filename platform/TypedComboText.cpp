#include "platform/TypedComboText.h"

#include <QComboBox>

void KeepTypedText(QComboBox* combo)
{
    combo->setCompleter(nullptr);
}
