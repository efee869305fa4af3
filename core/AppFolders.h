#pragma once
// Where the program's own files are.
//
// A portable program folder (the build's application folder, or a copy of it anywhere the user
// can write) keeps everything side by side: the templates it ships, set.ini and the two bases.
// An installed program (bin/quelmoro with its shipped files in share/quelmoro/) or one in a folder
// the user cannot write keeps set.ini and the bases in $XDG_CONFIG_HOME/quelmoro/
// (~/.config/quelmoro/), made when first written to.

#include <QString>

namespace core::appfolders {

// The folder of the running executable.
QString programFolder();

// The same rules on a given program folder, for the tests and the tools that know theirs.
// Shipped files: the program folder when it holds the templates, else ../share/quelmoro beside it
// when that holds them, else the program folder.
QString dataFolderOf(const QString &programFolder);
// set.ini and the bases: the program folder when it is portable (its shipped files lie in it) and
// writable, else the user's configuration folder.
QString stateFolderOf(const QString &programFolder);

QString dataFolder();  // of the running program
QString stateFolder(); // of the running program
// $XDG_CONFIG_HOME/quelmoro, or ~/.config/quelmoro.
QString userConfigFolder();

// A file of the user's state to read: `name` in the state folder when it is there, else the one
// shipped with the program, else the state folder's (which then reads as missing).
QString readablePath(const QString &name);

// Makes the folder of `path` when it is the user's configuration folder and does not exist yet;
// other folders are the user's choice and are never made. A failure shows at the write that follows.
void prepareToWrite(const QString &path);

} // namespace core::appfolders
