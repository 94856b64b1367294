#pragma once

class QComboBox;

// Makes the combo editable, keeping what the user types: nothing typed is added to the list,
// and Qt's inline completer, which fills a typed prefix up from the list ("v1" becomes "V1000"
// before Enter is pressed, so what went out was not what was typed), goes; the list still
// drops down.
void KeepTypedText(QComboBox* combo);
