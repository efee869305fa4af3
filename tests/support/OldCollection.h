#pragma once
// A collection as old disks and old taggers leave it: folder names in Windows-1251 bytes (beside
// UTF-8 ones), MP3 tags of old and buggy writers (tests/audio/make_real_files.py --old-writers),
// and albums whose first track by upper-case order is not the first by lower-case order.

#include "tests/support/AudioFiles.h"
#include "tests/support/Files.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScanTree.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace testsupport {

namespace oldcollection {
// "Кино", "Группа крови", "Актриса весна", "Без тегов" in Windows-1251 bytes.
inline const std::string kKino = "\xCA\xE8\xED\xEE";
inline const std::string kGruppaKrovi = "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8";
inline const std::string kAktrisa = "\xC0\xEA\xF2\xF0\xE8\xF1\xE0 \xE2\xE5\xF1\xED\xE0";
inline const std::string kUntagged = "\xC1\xE5\xE7 \xF2\xE5\xE3\xEE\xE2";
} // namespace oldcollection

// Makes the collection below the tree's root; false when a tool failed.
inline bool makeOldCollection(const Tree &tree)
{
    using namespace oldcollection;
    QTemporaryDir made;
    if (!runProgram(QStringLiteral(QUELMORO_PYTHON3),
                    {QStringLiteral(QUELMORO_SOURCE_DIR "/tests/audio/make_real_files.py"), made.path(),
                     QStringLiteral("--old-writers")}))
        return false;
    const auto track = [&](const char *name) { return readBytes(made.filePath(QString::fromLatin1(name))); };
    const auto album = [&](const std::string &folder) { tree.file(folder + "/pad.bin", 12 * kMB); };
    const auto put = [&](const std::string &file, const QByteArray &bytes) { tree.file(file, 0, bytes); };

    album(kKino + "/" + kGruppaKrovi);
    put(kKino + "/" + kGruppaKrovi + "/01.mp3", track("tag_v24_plain_sizes.mp3"));
    album(kKino + "/Звезда по имени Солнце");
    put(kKino + "/Звезда по имени Солнце/01.mp3", track("tag_v23_unsync.mp3"));
    album(kKino + "/" + kUntagged);
    album("ДДТ/" + kAktrisa);
    put("ДДТ/" + kAktrisa + "/01.mp3", track("tag_v24_unsync.mp3"));
    album("Aria/Compressed 2.3");
    put("Aria/Compressed 2.3/01.mp3", track("tag_v23_compressed.mp3"));
    album("Aria/Compressed 2.4");
    put("Aria/Compressed 2.4/01.mp3", track("tag_v24_compressed.mp3"));

    // The track the upper-case order puts first has the album's tags; the other one would give
    // another style and country.
    const Mp3Tags other{.genre = QStringLiteral("Intro"), .comment = QStringLiteral("Country: Nowhere"),
                        .year = QStringLiteral("2001")};
    album("Aria/Intro last");
    put("Aria/Intro last/Track 01.mp3", track("tag_v23_compressed.mp3"));
    album("Aria/Yo first");
    put("Aria/Yo first/Ёлка.mp3", track("tag_v24_compressed.mp3"));
    return makeMp3(tree.path("Aria/Intro last/_Intro.mp3"), other) && makeMp3(tree.path("Aria/Yo first/Альбом.mp3"), other);
}

// The rows the collection gives, in the list's order: the name, then the cells, with the year.
// `size` is the size cell of the albums with a track (12.0 MB), in the locale's form.
inline QStringList oldCollectionRows(const QString &size)
{
    const QString tagged = size + QStringLiteral("\t128\tRock\tRussia\t-\t1988");
    return {
        QStringLiteral("Aria  \\  Compressed 2.3\t") + tagged,
        QStringLiteral("Aria  \\  Compressed 2.4\t") + tagged,
        QStringLiteral("Aria  \\  Intro last\t") + tagged,
        QStringLiteral("Aria  \\  Yo first\t") + tagged,
        QStringLiteral("ДДТ  \\  Актриса весна\t") + tagged,
        QStringLiteral("Кино  \\  Без тегов\t12\t-\t-\t-\t-\t-"),   // 12 MB exactly
        QStringLiteral("Кино  \\  Группа крови\t") + tagged,
        QStringLiteral("Кино  \\  Звезда по имени Солнце\t") + tagged,
    };
}

} // namespace testsupport
