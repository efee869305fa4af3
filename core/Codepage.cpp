#include "core/Codepage.h"

#include "core/text/Cp1251.h"

QByteArray toCp1251(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t ch : text.toUcs4()) {
        const int byte = cp1251::fromUnicode(ch);
        out.append(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

QString fromCp1251(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(QChar(static_cast<char16_t>(cp1251::toUnicode(static_cast<unsigned char>(c)))));
    return out;
}
