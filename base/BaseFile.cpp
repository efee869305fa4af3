#include "base/BaseFile.h"

#include "core/AppFolders.h"
#include "core/Codepage.h"
#include "core/Errors.h"
#include "core/Locale.h"
#include "core/RowListModel.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QLocale>

#include <array>
#include <optional>

namespace base {

QString fileName(Target target)
{
    return target == Target::Genre ? QStringLiteral("genrebd.txt") : QStringLiteral("countrybd.txt");
}

QString presetName(Target target)
{
    return target == Target::Genre ? QStringLiteral("genrebd") : QStringLiteral("countrybd");
}

int cellOf(Target target)
{
    return target == Target::Genre ? core::cells::Style : core::cells::Country;
}

QString pathIn(const QString &folder, Target target)
{
    return QDir(folder).filePath(fileName(target));
}

QString readPath(Target target)
{
    return core::appfolders::readablePath(fileName(target));
}

QString saveFolder()
{
    const QString folder = core::appfolders::stateFolder();
    core::appfolders::prepareToWrite(pathIn(folder, Target::Genre));
    return folder;
}

Entry parseLine(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return {QByteArray(), line.toByteArray()};
    return {lowerCp1251(line.first(equals)), line.sliced(equals + 1).toByteArray()};
}

namespace {

// The lower-case byte of every code page byte under one locale, or -1 where lowering does not
// give one byte. Code page characters lower one by one, without context, so a table per byte
// gives what lowering the whole text gives.
struct LowerTable {
    QLocale locale;
    std::array<int, 256> lower{};

    LowerTable() : locale(QLocale())
    {
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QByteArray lowered = core::toCp1251(core::locale::lower(core::fromCp1251(QByteArrayView(&c, 1))));
            lower[byte] = lowered.size() == 1 ? static_cast<unsigned char>(lowered[0]) : -1;
        }
    }
};

const LowerTable &lowerTable()
{
    // Built once per locale: a base of many lines lowers every key.
    thread_local std::optional<LowerTable> table;
    if (!table || table->locale != QLocale())
        table.emplace();
    return *table;
}

} // namespace

QByteArray lowerCp1251(QByteArrayView text)
{
    const LowerTable &table = lowerTable();
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int lowered = table.lower[static_cast<unsigned char>(text[i])];
        if (lowered < 0)
            return core::toCp1251(core::locale::lower(core::fromCp1251(text)));
        result[i] = static_cast<char>(lowered);
    }
    return result;
}

QString readSeparator(const settings::SettingsFile &settings)
{
    return settings.read(settings::kSeparatorGroupAlbum);
}

QByteArray groupKey(const QString &caption, const QString &separator)
{
    // An empty separator occurs nowhere: a caption without a separator has no group.
    const qsizetype at = separator.isEmpty() ? -1 : caption.indexOf(separator);
    if (at < 0)
        return {};
    // The same lowering as a key read from a base, so that a saved key always matches its group.
    return lowerCp1251(core::toCp1251(caption.first(at)));
}

bool groupKeyIsExact(const QString &caption, const QString &separator)
{
    const qsizetype at = separator.isEmpty() ? -1 : caption.indexOf(separator);
    return at < 0 || core::fitsCp1251(QStringView(caption).first(at));
}

} // namespace base
