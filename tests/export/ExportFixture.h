#pragma once
// A temporary output folder with its own set.ini, and the Russian locale the lists are made for.

#include "core/Codepage.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/Files.h"
#include "tests/support/Locale.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QDate>
#include <QLocale>

class ExportFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + u'/';
    settings::SettingsFile settings{dir.filePath("set.ini")};
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};
    const QDate date{2026, 12, 22};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.write(settings::kSaveDir, folder);
    }

    static QByteArray cp(const QString &text) { return core::toCp1251(text); }
};

// "1234567890123..." of the given length: a cut at the wrong place shows in the digits.
inline QString digits(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'0' + (i + 1) % 10);
    return text;
}
