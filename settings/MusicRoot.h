#pragma once
// The music root in set.ini. The file is in the code page, which cannot hold every folder name
// ("Музыка ♫", "音楽", a name in decomposed letters as macOS writes them). Such a root is kept
// whole in a second key, mp3dir_utf8, as UTF-8; mp3dir then holds the deepest folder of its path
// that the code page holds, so an older copy of the program, which reads mp3dir only, opens its
// folder chooser near the root instead of at a folder that does not exist.

#include <QString>

namespace settings {

class SettingsFile;

// mp3dir_utf8 where it is there and mp3dir is still what was written with it (an older copy of
// the program may have changed mp3dir since); mp3dir otherwise.
QString readMusicRoot(const SettingsFile &file);
void writeMusicRoot(SettingsFile &file, const QString &root);

// What mp3dir holds for a root: the root itself when the code page holds it exactly, else the
// deepest folder of its path that it does, with a final "/".
QString musicRootInCodePage(const QString &root);

} // namespace settings
