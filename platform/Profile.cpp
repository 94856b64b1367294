#include "platform/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The file the profile had before it took the application's name.
const QString kEarlierProfileFile = QStringLiteral("Velquarin.ini");

std::unique_ptr<QSettings> Profile()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("DADEZ"),
        QStringLiteral("Brantovelix"));
}
}

std::unique_ptr<QSettings> OpenProfile()
{
    static const QString path = Profile()->fileName();
    // A user's stored channel is not lost with the old name: the old file is taken over
    // while the new one is missing (a copy, so the old file stays for an older program).
    if (!QFileInfo::exists(path))
        QFile::copy(QFileInfo(path).dir().filePath(kEarlierProfileFile), path);
    return Profile();
}
