/*
 * Splits a folder between two settings keys and joins it again. Writing stores the path cut down
 * to what the code page holds and, if that lost something, the whole path as UTF-8. Reading cuts
 * the UTF-8 path down by the same function and uses it only when the result equals the first key,
 * so both directions depend on folderInCodePage giving the same answer.
 */
#include "settings/StoredFolder.h"

#include "core/Codepage.h"
#include "settings/SettingsFile.h"

namespace settings {
namespace {

// Exactly: a name in decomposed letters fits the code page, but would come back composed, which
// is another folder.
bool heldExactly(const QString &text)
{
    return core::fromCp1251(core::toCp1251(text)) == text;
}

} // namespace

QString folderInCodePage(const QString &folder)
{
    if (heldExactly(folder))
        return folder;
    // For "/music/音楽/live" the cuts tried are "/music/音楽/" and then "/music/", which is returned.
    for (qsizetype slash = folder.size() - 1; slash >= 0; --slash) {
        if (folder[slash] != u'/')
            continue;
        const QString above = folder.left(slash + 1);
        if (heldExactly(above))
            return above;
    }
    return QString();
}

QString readFolder(const SettingsFile &file, const FolderKeys &keys)
{
    const QString inCodePage = file.read(keys.inCodePage);
    const QByteArray utf8 = file.readBytes(kOptionsSection, keys.utf8.key, QByteArray());
    if (utf8.isEmpty())
        return inCodePage;
    const QString folder = QString::fromUtf8(utf8);
    // Bytes that are not valid UTF-8 decode to replacement characters and do not encode back to
    // themselves, so they give the first key.
    return folder.toUtf8() == utf8 && folderInCodePage(folder) == inCodePage ? folder : inCodePage;
}

void writeFolder(SettingsFile &file, const FolderKeys &keys, const QString &folder)
{
    file.write(keys.inCodePage, folderInCodePage(folder));
    // The old UTF-8 value has to be emptied: after "/music/音楽", choosing "/music/" leaves the
    // first key as it was, and reading would still return the old folder.
    if (!heldExactly(folder))
        file.writeBytes(kOptionsSection, keys.utf8.key, folder.toUtf8());
    else if (!file.readBytes(kOptionsSection, keys.utf8.key, QByteArray()).isEmpty())
        file.writeBytes(kOptionsSection, keys.utf8.key, QByteArray());
}

} // namespace settings
