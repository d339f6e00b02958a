// The ROM font: the console copies it out of its boot ROM into a buffer the program gives,
// and answers where each character's glyph lies on the font's sheet.
#include "host/os/hostOS.h"

#include <cstring>

namespace {

constexpr uint32_t WIDTHS_AT = 64;
constexpr uint32_t SHEET_AT = 512;

const OSFontHeader* sFont = nullptr; // the font OSInitFont loaded

// The font lives in the console's memory: after a power-on none is loaded.
void forget() {
    sFont = nullptr;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forget);

} // namespace

uint16_t OSGetFontEncode() {
    return OS_FONT_ENCODE_ANSI;
}

bool OSInitFont(OSFontHeader* font) {
    const hostRomFont rom = hostGetRomFont();
    const uint32_t count = uint32_t(rom.header->lastChar - rom.header->firstChar + 1);
    static_assert(sizeof(OSFontHeader) <= WIDTHS_AT, "the header overlaps the widths");
    if (!font || WIDTHS_AT + count > SHEET_AT ||
        SHEET_AT + rom.header->sheetSize > OS_FONT_SIZE_ANSI)
        return false;
    uint8_t* base = reinterpret_cast<uint8_t*>(font);
    *font = *rom.header;
    font->widthTable = WIDTHS_AT;
    font->sheetImage = SHEET_AT;
    std::memcpy(base + WIDTHS_AT, rom.widths, count);
    std::memcpy(base + SHEET_AT, rom.sheet, rom.header->sheetSize);
    sFont = font;
    return true;
}

const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y,
                             int32_t* width) {
    if (!sFont || !string)
        return nullptr;
    const OSFontHeader& h = *sFont;
    uint32_t code = static_cast<uint8_t>(*string);
    if (code < h.firstChar || code > h.lastChar)
        code = h.invalChar;
    const uint32_t index = code - h.firstChar;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(sFont);
    if (image)
        *image = const_cast<uint8_t*>(base + h.sheetImage);
    if (x)
        *x = int32_t(index % h.sheetColumn * h.cellWidth);
    if (y)
        *y = int32_t(index / h.sheetColumn * h.cellHeight);
    if (width)
        *width = base[h.widthTable + index];
    return string + 1;
}
