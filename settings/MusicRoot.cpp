/*
 * Keeps one folder path under two keys and decides on reading which of them counts. A write always
 * sets the code page key, and fills the UTF-8 key only for a path that the conversion there and
 * back would change. Reading shortens the UTF-8 path again and compares, so both directions depend
 * on the same shortening.
 */
#include "settings/MusicRoot.h"

#include "core/Codepage.h"
#include "settings/Keys.h"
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

QString musicRootInCodePage(const QString &root)
{
    if (heldExactly(root))
        return root;
    for (qsizetype slash = root.size() - 1; slash >= 0; --slash) {
        if (root[slash] != u'/')
            continue;
        // For "/a/♫/b" the cuts tried are "/a/♫/", then "/a/", which is returned.
        const QString folder = root.left(slash + 1);
        if (heldExactly(folder))
            return folder;
    }
    return QString();
}

QString readMusicRoot(const SettingsFile &file)
{
    const QString inCodePage = file.read(kMusicRoot);
    const QByteArray utf8 = file.readBytes(kOptionsSection, kMusicRootUtf8.key, QByteArray());
    if (utf8.isEmpty())
        return inCodePage;
    const QString root = QString::fromUtf8(utf8);
    return root.toUtf8() == utf8 && musicRootInCodePage(root) == inCodePage ? root : inCodePage;
}

void writeMusicRoot(SettingsFile &file, const QString &root)
{
    file.write(kMusicRoot, musicRootInCodePage(root));
    // The UTF-8 key is emptied only where it holds something, so a file without it gains no empty
    // line.
    if (!heldExactly(root))
        file.writeBytes(kOptionsSection, kMusicRootUtf8.key, root.toUtf8());
    else if (!file.readBytes(kOptionsSection, kMusicRootUtf8.key, QByteArray()).isEmpty())
        file.writeBytes(kOptionsSection, kMusicRootUtf8.key, QByteArray());
}

} // namespace settings
