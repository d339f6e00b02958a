// Utility start-up and small helpers.
#pragma once

#include <cstdint>

void xUtilStartup();
void xUtilShutdown();

// Four-character codes (asset types, scene ids) as 32-bit numbers, first character in the
// top byte.
constexpr uint32_t xFourCC(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// The code of up to four characters of a text; a shorter text is padded with zero bytes.
uint32_t xFourCCFromText(const char* text);
