#pragma once
// Helpers shared by the base tests: music rows, code page literals, and the Russian locale.

#include "core/Codepage.h"
#include "core/RowListModel.h"
#include "tests/support/Locale.h"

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

using testsupport::RussianLocale;
