#pragma once

#include <QString>

// Where the parameter-file dialogs start: the folder a parameter file was last saved to or
// loaded from, kept in the profile, and before that (or once that folder is gone) the
// user's documents folder; never the folder of the installed program.
QString ParamFileFolder();
// Keeps the folder of a chosen parameter file for the next dialog.
void RememberParamFileFolder(const QString& filePath);
