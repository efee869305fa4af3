#include "core/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace core::appfolders {

namespace {

// One of the templates stands for all the shipped files.
const QString kShippedMarker = QStringLiteral("mp3blank.htm");

bool holdsShippedFiles(const QString &folder)
{
    return QFileInfo::exists(QDir(folder).filePath(kShippedMarker));
}

} // namespace

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString dataFolderOf(const QString &programFolder)
{
    if (holdsShippedFiles(programFolder))
        return programFolder;
    const QString shared = QDir::cleanPath(programFolder + QStringLiteral("/../share/quelmoro"));
    if (holdsShippedFiles(shared))
        return shared;
    return programFolder;
}

QString stateFolderOf(const QString &programFolder)
{
    // An installed program's bin/ is no place for a user's settings, even when it can be
    // written (root, or a prefix in the home folder).
    const bool portable = dataFolderOf(programFolder) == programFolder;
    if (portable && QFileInfo(programFolder).isWritable())
        return programFolder;
    return userConfigFolder();
}

QString dataFolder()
{
    return dataFolderOf(programFolder());
}

QString stateFolder()
{
    return stateFolderOf(programFolder());
}

QString userConfigFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("quelmoro"));
}

QString readablePath(const QString &name)
{
    const QString own = QDir(stateFolder()).filePath(name);
    if (QFileInfo::exists(own))
        return own;
    const QString shipped = QDir(dataFolder()).filePath(name);
    return QFileInfo::exists(shipped) ? shipped : own;
}

void prepareToWrite(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == QDir::cleanPath(userConfigFolder()) && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
}

} // namespace core::appfolders
