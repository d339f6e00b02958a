/*
 * Keeps the utility start count, a CRC table built on first need, and seven static buffers for
 * code text. The CRC routines build the table themselves, so they work even before xUtilStartup.
 * Tag text comes from spellTag, which reads a code one byte at a time from either end.
 */
#include "core/util/xUtil.h"

#include "core/math/xRand.h"

namespace {

int sStartCount = 0;

uint32_t sCrcTable[256];
bool sCrcTableNeeded = true;

void buildCrcTable() {
    if (!sCrcTableNeeded)
        return;
    for (uint32_t i = 0; i < 256; i++) {
        // Each entry is the CRC of byte i alone: it is shifted into the top byte, then run through
        // eight MSB-first polynomial steps.
        uint32_t v = i << 24;
        for (int bit = 0; bit < 8; bit++)
            v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : (v << 1);
        sCrcTable[i] = v;
    }
    sCrcTableNeeded = false;
}

char sTagText[7][10];

char printable(uint32_t byte) {
    return (byte >= 0x20 && byte <= 0x7E) ? static_cast<char>(byte) : '?';
}

void spellTag(char* out, uint32_t code, bool reversed) {
    for (int i = 0; i < 4; i++) {
        // Normal order takes the top byte first (shifts 24, 16, 8, 0); reversed order takes the
        // low byte first.
        int shift = reversed ? 8 * i : 24 - 8 * i;
        out[i] = printable((code >> shift) & 0xFF);
    }
}

} // namespace

int xUtilStartup() {
    if (sStartCount++ == 0)
        buildCrcTable();
    return sStartCount;
}

int xUtilShutdown() {
    return --sStartCount;
}

unsigned int xUtil_crc_init() {
    buildCrcTable();
    return 0xFFFFFFFFu;
}

unsigned int xUtil_crc_update(unsigned int crc, const char* data, int length) {
    if (length < 1)
        return crc;
    buildCrcTable();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    for (int i = 0; i < length; i++)
        crc = (crc << 8) ^ sCrcTable[(crc >> 24) ^ p[i]];
    return crc;
}

int xUtil_yesno(float p) {
    if (p == 0.0f)
        return 0;
    if (p == 1.0f)
        return 1;
    // The draw is scaled in single precision, as the tuning values were chosen against.
    float r = static_cast<float>(xrand_GenRandInt32()) * 0x1p-32f;
    return r <= p ? 1 : 0;
}

char* xUtil_idtag2string(unsigned int code, int slot) {
    if (slot < 0 || slot > 6)
        slot = 0;
    char* out = sTagText[slot];
    if (slot <= 3) {
        spellTag(out, code, false);
        out[4] = '\0';
    } else if (slot <= 5) {
        spellTag(out, code, true);
        out[4] = '\0';
    } else {
        spellTag(out, code, false);
        out[4] = '/';
        spellTag(out + 5, code, true);
        out[9] = '\0';
    }
    return out;
}

uint32_t xFourCCFromText(const char* text) {
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t c = (text && *text) ? static_cast<uint8_t>(*text++) : 0;
        code = (code << 8) | c;
    }
    return code;
}
