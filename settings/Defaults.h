#pragma once

#include <QString>

namespace settings {

class SettingsFile;

// The default output folder: the user's home folder with a final separator.
QString defaultSaveDir();
// save_dir as the exports read it.
QString saveDir(const SettingsFile &file);

} // namespace settings
