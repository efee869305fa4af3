#pragma once
// The settings file set.ini: INI syntax, Windows-1251, CR LF. Every read and write goes to the
// file at once, so several objects on one file see each other's writes.

#include <QString>

namespace settings {

struct Setting;

class SettingsFile {
public:
    static constexpr int kMaxValueLength = 2047;

    explicit SettingsFile(QString path);
    // set.ini in the state folder of the running program (core/AppFolders.h).
    static QString defaultPath();

    const QString &path() const { return path_; }

    // The reason, in the program's words, when the file exists but cannot be read ("нет доступа");
    // empty when it can be read or is not there yet. Such a file is never written (see below).
    QString unreadableReason() const;

    // Reading never fails: a missing file, section or key gives the default.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "$", "0x" or "0X"; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // A whole number; any number but 0 is on.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Writes key=value as given; throws CommandError naming the file when it cannot be written, or
    // when it exists but cannot be read: rewriting it from nothing would lose every other key.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value);

    // The same, on one use of a key from the table in settings/Keys.h.
    QString read(const Setting &setting) const;
    int readInteger(const Setting &setting) const;
    bool readBool(const Setting &setting) const;
    void write(const Setting &setting, const QString &value);
    void writeBool(const Setting &setting, bool value);

    // The value's bytes as the file holds them, by the same rules, for a value that is not in
    // the code page.
    QByteArray readBytes(const QString &section, const QString &key, const QByteArray &defaultValue) const;
    void writeBytes(const QString &section, const QString &key, const QByteArray &value);

    // Parses a whole number by the file's rules.
    static bool parseInteger(const QString &text, int &value);

private:
    QString path_;
};

// The quoting of the two separator keys: a double quote before unless the value begins with
// one, and after unless it ends with one. Reading removes the pair again.
QString quoteSeparator(const QString &value);

} // namespace settings
