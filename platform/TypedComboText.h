#pragma once

class QComboBox;

// An editable combo keeps what the user types. Qt gives an editable combo an inline
// completer that fills a typed prefix up from the list ("v1" becomes "V1000" before Enter is
// pressed), so what went out was not what was typed; the completer goes, the list still drops
// down. Call after setEditable(true), which makes a new completer.
void KeepTypedText(QComboBox* combo);
