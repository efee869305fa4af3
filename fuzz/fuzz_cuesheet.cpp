#include "audio/CueSheet.h"
#include "core/text/Utf.h"
#include "fuzz/FuzzFile.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::CueSheet sheet;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (const bool cut : {false, true}) {
        sheet.LoadBytes(bytes, cut);
        // Whatever the encoding of the sheet, its remarks come out as UTF-8.
        if (!core::text::utf::isValidUtf8(sheet.Genre) || !core::text::utf::isValidUtf8(sheet.Date))
            __builtin_trap();
    }
    sheet.LoadFile(writeFuzzInput(data, size));
    return 0;
}
