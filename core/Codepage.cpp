/*
 * Converts text to and from Windows-1251 one character at a time. The encoders and fitsCp1251() go
 * through the same composing step, so a text that fits is encoded with no '?' and no reference put
 * in.
 */
#include "core/Codepage.h"

#include "core/text/Cp1251.h"

namespace core {

namespace {

// The code points of the text in composed form.
QList<uint> composedCharacters(QStringView text)
{
    // Whole code points, not UTF-16 units: an emoji stored as a surrogate pair counts once and
    // gives one '?', or one reference, instead of two.
    return text.toString().normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

QByteArray toCp1251(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t ch : composedCharacters(text)) {
        const int byte = core::text::cp1251::fromUnicode(ch);
        out.append(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

// An '&' already in the text is kept as it is, so markup passes through unchanged.
QByteArray toCp1251WithReferences(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t ch : composedCharacters(text)) {
        const int byte = core::text::cp1251::fromUnicode(ch);
        if (byte >= 0)
            out.append(static_cast<char>(byte));
        else
            out += "&#" + QByteArray::number(static_cast<uint>(ch)) + ';';
    }
    return out;
}

bool fitsCp1251(QStringView text)
{
    for (char32_t ch : composedCharacters(text))
        if (core::text::cp1251::fromUnicode(ch) < 0)
            return false;
    return true;
}

QString fromCp1251(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(QChar(static_cast<char16_t>(core::text::cp1251::toUnicode(static_cast<unsigned char>(c)))));
    return out;
}

} // namespace core
