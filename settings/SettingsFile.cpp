/*
 * Reads and changes single key=value lines of an ini file. Nothing is cached: each read or write
 * loads the file again, so a change made on disk in between is seen. Reads end in storedValue and
 * writes in writeBytes, and both find their line through locate, so they agree on which one is the
 * key's. The typed calls and those taking a Setting only convert values and supply defaults. A
 * write edits the loaded bytes around one key and puts the whole content back, which leaves other
 * lines, comments and unknown keys as they were.
 */
#include "settings/SettingsFile.h"

#include "core/AppFolders.h"
#include "core/Codepage.h"
#include "core/Errors.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"
#include "core/Lines.h"
#include "settings/Keys.h"

#include <QDir>
#include <QList>

#include <limits>
#include <optional>

namespace settings {
namespace {

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The result points into the bytes given, so it may be used only as long as they live and stay
// unchanged.
QByteArrayView trimmedBlanks(QByteArrayView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Section and key names match without regard to letter case.
bool sameName(QByteArrayView a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a section header line, or an empty view when the line is not one.
std::optional<QByteArrayView> sectionName(QByteArrayView line)
{
    line = trimmedBlanks(line);
    if (!line.startsWith('['))
        return std::nullopt;
    // A header with no closing bracket runs to the end of its line: "[options" and "[options]"
    // both give "options". What follows the bracket is ignored.
    qsizetype close = line.indexOf(']');
    return trimmedBlanks(line.sliced(1, (close < 0 ? line.size() : close) - 1));
}

// Where a section and a key stand in the file.
struct KeyLocation {
    qsizetype sectionLine = -1;   // index of the section header
    qsizetype keyLine = -1;       // index of the key's line in that section
    qsizetype lastContent = -1;   // last non-blank line of the section (header included)
};

// Only the first section of the name is searched, as the next header ends the loop, and the first
// of duplicate keys wins. An index stays -1 for what was not found; a keyLine that is set implies
// a sectionLine.
KeyLocation locate(const QByteArray &content, const QList<core::LineSpan> &lines, const QByteArray &section,
                   const QByteArray &key)
{
    KeyLocation place;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView text(content.constData() + lines[i].begin, lines[i].end - lines[i].begin);
        if (const auto name = sectionName(text)) {
            if (inSection)
                break;
            if (sameName(*name, section)) {
                inSection = true;
                place.sectionLine = place.lastContent = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move lastContent, so a key added later goes right below the section's
        // last text and the blank lines before the next header stay there.
        if (!trimmedBlanks(text).isEmpty())
            place.lastContent = i;
        const qsizetype equals = text.indexOf('=');
        if (equals >= 0 && place.keyLine < 0 && sameName(trimmedBlanks(text.first(equals)), key))
            place.keyLine = i;
    }
    return place;
}

// The bytes of a key's value by the reading rules; nothing when the key is missing.
std::optional<QByteArray> storedValue(const QString &path, const QString &section, const QString &key)
{
    const QByteArray content = core::readFileIfAny(path);
    const QList<core::LineSpan> lines = core::lineSpans(content, core::LoneCr::IsText);
    const KeyLocation place = locate(content, lines, core::toCp1251(section), core::toCp1251(key));
    if (place.keyLine < 0)
        return std::nullopt;

    const core::LineSpan &line = lines[place.keyLine];
    const QByteArrayView text(content.constData() + line.begin, line.end - line.begin);
    // The first "=" divides key from value, so "a=b=c" has the value "b=c".
    QByteArrayView value = trimmedBlanks(text.sliced(text.indexOf('=') + 1));
    // One pair of equal quotes is taken off after the trimming, so blanks inside them survive: a
    // stored " | " in quotes keeps both its spaces. The size check keeps a lone quote from being
    // taken for a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    // The limit counts bytes, after the quotes are gone. The value is copied because the view
    // points into content, which ends with this function.
    return value.first(std::min<qsizetype>(value.size(), SettingsFile::kMaxValueLength)).toByteArray();
}

} // namespace

SettingsFile::SettingsFile(QString path) : path_(std::move(path)) {}

QString SettingsFile::defaultPath()
{
    return QDir(core::appfolders::stateFolder()).filePath(QStringLiteral("set.ini"));
}

QString SettingsFile::unreadableReason() const
{
    const int error = core::readFileUnlessMissing(path_).error;
    return error == 0 ? QString() : core::systemErrorText(error);
}

// The default stands in for a missing key only; a key stored with nothing after its "=" reads as
// empty text.
QString SettingsFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<QByteArray> value = storedValue(path_, section, key);
    return value ? core::fromCp1251(*value) : defaultValue;
}

QByteArray SettingsFile::readBytes(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    return storedValue(path_, section, key).value_or(defaultValue);
}

// Takes decimal digits with an optional sign, or hexadecimal ones after "$" or "0x". The two do
// not combine: "-$10" is refused, as "$" is no decimal digit. On failure value is left untouched,
// which callers use to keep their fallback.
bool SettingsFile::parseInteger(const QString &text, int &value)
{
    const QString trimmed = text.trimmed();
    int base = 10;
    QStringView digits(trimmed);
    bool negative = false;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.sliced(1);
    } else if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
        base = 16;
        digits = digits.sliced(2);
    } else if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    // The digit limit keeps the sum below far within 64 bits, so it cannot overflow before the
    // range check. Leading zeros count too: eleven decimal digits are refused whatever their
    // value.
    if (digits.isEmpty() || digits.size() > (base == 16 ? 8 : 10))
        return false;
    qint64 result = 0;
    for (QChar c : digits) {
        // isDigit also accepts the digits of other scripts, hence the bound of 128.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                        : base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f' ? c.toLower().unicode() - 'a' + 10
                        : -1;
        if (digit < 0)
            return false;
        result = result * base + digit;
    }
    if (base == 16) {
        // Hexadecimal digits are the 32 bits as written, so $FFFFFFFF is -1.
        value = static_cast<int>(static_cast<quint32>(result));
        return true;
    }
    // The sign is applied before the range check, so -2147483648 passes while 2147483648 does not.
    if (negative)
        result = -result;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(result);
    return true;
}

// A missing key, an empty value and text that is no number all give the default, since empty text
// does not parse.
int SettingsFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = 0;
    return parseInteger(readString(section, key, QString()), value) ? value : defaultValue;
}

// Any number but 0 is true, so "2" and "-1" are on; a word such as "yes" gives the default.
bool SettingsFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void SettingsFile::writeString(const QString &section, const QString &key, const QString &value)
{
    writeBytes(section, key, core::toCp1251(value));
}

void SettingsFile::writeBytes(const QString &section, const QString &key, const QByteArray &value)
{
    core::appfolders::prepareToWrite(path_);
    core::FileContent read = core::readFileUnlessMissing(path_);
    // Going on after a failed read would treat the file as empty and replace every setting in it
    // with this one key.
    if (read.error != 0)
        core::throwCannotWrite(path_, QStringLiteral("файл не читается (%1) и оставлен как есть")
                                          .arg(core::systemErrorText(read.error)));
    QByteArray &content = read.bytes;
    const QList<core::LineSpan> lines = core::lineSpans(content, core::LoneCr::IsText);
    const QByteArray sectionBytes = core::toCp1251(section);
    const QByteArray keyBytes = core::toCp1251(key);
    const QByteArray keyLine = keyBytes + '=' + value;
    const KeyLocation place = locate(content, lines, sectionBytes, keyBytes);

    if (place.keyLine >= 0) {
        const core::LineSpan &line = lines[place.keyLine];
        // The span replaced stops before the line end, so the line keeps the one it had. The old
        // spelling of the key and any quotes around the value go with the old text.
        content.replace(line.begin, line.end - line.begin, keyLine);
    } else if (place.sectionLine >= 0) {
        const core::LineSpan &after = lines[place.lastContent];
        QByteArray insert = keyLine + "\r\n";
        // With "[options]" as the whole file and no line end, the new key would otherwise join the
        // header as "[options]a=1".
        if (after.next == after.end) // the section's last line had no line end
            insert.prepend("\r\n");
        content.insert(after.next, insert);
    } else {
        // The last line is ended first, so that the new header starts a line of its own; an empty
        // file starts directly with the header.
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += "\r\n";
        content += '[' + sectionBytes + "]\r\n" + keyLine + "\r\n";
    }

    // Written whole or not at all, so a failure never leaves half a settings file; a read-only
    // set.ini is refused.
    core::writeFileWhole(path_, content);
}

void SettingsFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString SettingsFile::read(const Setting &setting) const
{
    return readString(kOptionsSection, setting.key, QString::fromUtf8(setting.defaultValue));
}

int SettingsFile::readInteger(const Setting &setting) const
{
    int fallback = 0;
    // A default that does not parse leaves fallback at 0.
    parseInteger(QString::fromUtf8(setting.defaultValue), fallback);
    return readInteger(kOptionsSection, setting.key, fallback);
}

bool SettingsFile::readBool(const Setting &setting) const
{
    return readBool(kOptionsSection, setting.key, setting.defaultValue[0] == '1');
}

// Separators are stored in quotes because their outer blanks would be trimmed off on reading.
void SettingsFile::write(const Setting &setting, const QString &value)
{
    writeString(kOptionsSection, setting.key, setting.kind == SettingKind::QuotedText ? quoteSeparator(value) : value);
}

void SettingsFile::writeBool(const Setting &setting, bool value)
{
    writeBool(kOptionsSection, setting.key, value);
}

// A quote is added only on a side that lacks one, so text already in quotes is not quoted twice.
QString quoteSeparator(const QString &value)
{
    // An empty separator is stored as an empty quoted text, which reads back empty.
    if (value.isEmpty())
        return QStringLiteral("\"\"");
    QString quoted = value;
    if (!quoted.startsWith(u'"'))
        quoted.prepend(u'"');
    if (!quoted.endsWith(u'"'))
        quoted.append(u'"');
    return quoted;
}

} // namespace settings
