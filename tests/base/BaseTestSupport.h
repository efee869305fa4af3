#pragma once
// Helpers shared by the base tests, in the library and through quelmoro-cli: music rows, code page
// literals, a tagged collection, and the Russian locale.

#include "core/Codepage.h"
#include "core/RowListModel.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Locale.h"
#include "tests/support/ScanTree.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

// Group and album joined by the default separator, as the scan makes captions.
inline QString caption(const QString &group, const QString &album = QStringLiteral("Album"))
{
    return group + QStringLiteral("  \\  ") + album;
}

// A music row with the cells the scan writes: size, bitrate, style, country, reserved.
inline core::MusicRow musicRow(const QString &name, const QString &style, const QString &country = QStringLiteral("-"))
{
    return {name, {QStringLiteral("100"), QStringLiteral("192"), style, country, QStringLiteral("-")}};
}

// UTF-8 text of a test as the code page bytes a base holds.
inline QByteArray cp(const char *utf8)
{
    return core::toCp1251(QString::fromUtf8(utf8));
}

// Albums of three groups with genre and country in their MP3 tags, and a compilation; false when an
// MP3 could not be made.
inline bool makeCollection(const testsupport::Tree &tree)
{
    const struct {
        const char *folder;
        testsupport::Mp3Tags tags;
    } albums[] = {
        {"The Beatles/Abbey Road", {.genre = "Rock", .comment = "Country: UK"}},
        {"The Beatles/Help", {.genre = "Pop", .comment = "Country: UK"}},
        {"Кино/Группа крови", {.genre = "Rock", .comment = "Country: USSR"}},
        {"Miles Davis/Kind of Blue", {.genre = "Jazz", .comment = "Country: US"}},
        {"VA/Hits", {.genre = "Pop", .comment = "Country: Various"}},
    };
    for (const auto &album : albums) {
        if (!testsupport::makeMp3(tree.path(std::string(album.folder) + "/01.mp3"), album.tags))
            return false;
        tree.file(std::string(album.folder) + "/pad.bin", 12 * testsupport::kMB);
    }
    return true;
}

using testsupport::RussianLocale;
