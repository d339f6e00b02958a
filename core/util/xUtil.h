// Utility start-up and small helpers: CRC-32, a weighted coin toss, and four-character
// codes as numbers and as printable text.
#pragma once

#include <cstdint>

// Reference-counted; the first start builds the CRC table. Both return the new count.
int xUtilStartup();
int xUtilShutdown();

// CRC-32 with the polynomial 0x04C11DB7, most significant bit first, no reflection and no
// final exclusive-or (the save data's check). The initial value is the caller's.
// Builds the table when needed and returns the usual initial value, all bits set (-1).
unsigned int xUtil_crc_init();
// Continues crc over length bytes; a length below 1 returns crc unchanged.
unsigned int xUtil_crc_update(unsigned int crc, const char* data, int length);

// 1 with probability p: never draws for p of exactly 0 or 1.
int xUtil_yesno(float p);

// The code as text in one of 7 static buffers (a result lasts until its slot is used
// again); bytes outside 0x20..0x7E print as '?'. Slots 0-3: normal spelling ("MODL");
// 4-5: reversed, for codes stored little-endian; 6: both, "ABCD/DCBA". Any other slot is
// treated as slot 0.
char* xUtil_idtag2string(unsigned int code, int slot);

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
