#pragma once
// Files written whole or not at all, and the removal of what an interrupted write left behind.

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <string_view>

namespace core {

// What to do when the target exists but the user may not write it.
enum class ReadOnlyFile {
    Refuse,  // report it and leave it: the user made it read-only for a reason
    Replace, // the folder decides, as for a file one may rename over
};

// Writes bytes to path so that the path afterwards holds either all of them or exactly what it
// held before: a temporary file in the target's folder takes the bytes (every write checked),
// reaches the disk, and is renamed over the target; then the folder reaches the disk too. A link
// is followed to the file it names. A replaced file keeps its mode (and its owner where the user
// may give it); a new file gets 0666 less the umask, as any created file.
// Throws CommandError "Не удаётся записать файл "path": reason"; the temporary file is gone then.
void writeFileWhole(const QString &path, QByteArrayView bytes, ReadOnlyFile readOnly = ReadOnlyFile::Refuse);

// The temporary files of writeFileWhole: ".quelmoro-" six letters or digits, "-", the target's name
// (cut to fit a file name), ".tmp". Hidden beside the target, and recognisable as ours alone.
bool isWriteTemporaryName(std::string_view name);

// The names this program gives to what it leaves in a folder for a while.
struct Leftovers {
    bool (*isOurs)(std::string_view name) = nullptr;
    // For folders of ours: the file this program puts first into each, marking it as made here,
    // and the names of the other files it puts inside. Without a marker only files are ours;
    // with one only folders are, as a file or a folder of the user's may well have a name like ours.
    const char *marker = nullptr;
    bool (*mayHold)(std::string_view name) = nullptr;
};

// Removes what this program left in folder and no longer needs: entries with names of ours, that
// belong to the current user and are older than maxAge. A regular file is removed; a folder only
// when it holds the marker and every other entry in it is a regular file with a name it may hold,
// all of them the user's and older than maxAge. Links are never followed nor removed. Silent: a
// leftover that cannot be removed stays for the next time.
void removeStaleEntries(const QString &folder, const Leftovers &ours,
                        std::chrono::seconds maxAge = std::chrono::hours(24));

// Puts the marker of Leftovers into a folder this program has just made; false when it cannot.
bool markAsOurs(const QString &folder, const char *marker);

// The reason shown after a file name for a failed write, from the system's error number.
QString writeFailureReason(int error);

} // namespace core
