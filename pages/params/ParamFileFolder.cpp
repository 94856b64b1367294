/*
 * Picks the start folder for parameter-file dialogs from a profile key, falling back to the
 * documents folder and then the home folder. It also stores the folder of each chosen file under
 * that same key.
 */
#include "pages/params/ParamFileFolder.h"

#include "platform/Profile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kKey = QStringLiteral("Files/ParamFolder");
}

QString ParamFileFolder()
{
    const QString last = OpenProfile()->value(kKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberParamFileFolder(const QString& filePath)
{
    OpenProfile()->setValue(kKey, QFileInfo(filePath).absolutePath());
}
