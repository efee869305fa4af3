#pragma once
// Descriptions of video compression codes.

#include <QString>

#include <cstdint>

namespace video {

// The description of a four-character compression code, compared in lower case with trailing
// blanks ignored; "Unknown Codec" for a code the table lacks.
QString codecDescription(const QString &code);

// The code as the table keys it: lower case, trailing blanks and NULs removed.
QString normalizedCodecKey(const QString &code);

// A stored code as text: the bitmap kinds 0 to 3 by name (rgb, rle8, rle4, bitfields), any other
// value as its four bytes, least significant first.
QString fourccText(std::uint32_t tag);

} // namespace video
