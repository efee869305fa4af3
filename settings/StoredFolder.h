#pragma once
// The two folders set.ini remembers, the music root and the video folder. The file is in the
// code page, which cannot hold every folder name ("Музыка ♫", "音楽", a name in decomposed letters
// as macOS writes them). Such a folder is kept whole in a second key as UTF-8 (mp3dir_utf8,
// videodir_utf8); the first key then holds the deepest folder of its path that the code page
// holds, so an older copy of the program, which reads that key only, opens its folder chooser
// near the folder instead of at one that does not exist.

#include "settings/Keys.h"

#include <QString>

namespace settings {

class SettingsFile;

struct FolderKeys {
    Setting inCodePage;
    Setting utf8;
};
inline constexpr FolderKeys kMusicRootKeys{kMusicRoot, kMusicRootUtf8};
inline constexpr FolderKeys kVideoFolderKeys{kVideoFolder, kVideoFolderUtf8};

// The UTF-8 key where it is there and the first key is still what was written with it (an older
// copy of the program may have changed that key since); the first key otherwise.
QString readFolder(const SettingsFile &file, const FolderKeys &keys);
void writeFolder(SettingsFile &file, const FolderKeys &keys, const QString &folder);

// What the first key holds for a folder: the folder itself when the code page holds it exactly,
// else the deepest folder of its path that it does, with a final "/".
QString folderInCodePage(const QString &folder);

} // namespace settings
