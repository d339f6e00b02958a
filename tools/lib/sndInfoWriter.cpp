/*
 * Assembles a sound-info asset in one pass. Each bank description is first turned into bytes by
 * the sample-bank writer so that its length is known. The table size and every bank's offset are
 * then worked out into a layout, and only after that are the header, tables and banks appended.
 * sndInfoForge takes such an asset and rewrites one header or table field through sndInfoReadU32
 * and sndInfoPatchU32. Those two read 0 or write nothing when the four bytes would lie past the
 * end.
 */
#include "tools/lib/sndInfoWriter.h"
#include "tools/lib/beBytes.h"

#include <algorithm>

namespace {

constexpr uint32_t HEADER = 32;

using beBytes::put16;
using beBytes::put32;
void pad32(std::vector<uint8_t>& o) {
    while (o.size() % 32 != 0)
        o.push_back(0);
}

// The console's 96-byte DSP-ADPCM header.
void putDspHeader(std::vector<uint8_t>& o, const sndInfoStream& s) {
    put32(o, s.sampleCount);
    put32(o, (s.sampleCount + 13) / 14 * 16); // nibbles: 14 samples and a header byte per frame
    put32(o, s.sampleRate);
    put16(o, s.loop ? 1 : 0);
    put16(o, 0); // format: ADPCM
    put32(o, s.loop ? 2 : 0);
    // The loop end is the last nibble index. For example, 100 samples make 8 frames and 128
    // nibbles, so the loop end is 127.
    put32(o, (s.sampleCount + 13) / 14 * 16 - 1);
    put32(o, 2);
    for (int16_t c : s.adpcm.coef)
        put16(o, static_cast<uint16_t>(c));
    put16(o, s.adpcm.gain);
    put16(o, s.adpcm.predScale);
    put16(o, static_cast<uint16_t>(s.adpcm.hist1));
    put16(o, static_cast<uint16_t>(s.adpcm.hist2));
    put16(o, s.adpcm.loopPredScale);
    put16(o, static_cast<uint16_t>(s.adpcm.loopHist1));
    put16(o, static_cast<uint16_t>(s.adpcm.loopHist2));
    // Pads the header to the 96 bytes each stream record reserves before its sound id; the table
    // size below counts 100 bytes per stream record.
    o.insert(o.end(), 22, 0);
}

} // namespace

uint32_t sndInfoReadU32(const std::vector<uint8_t>& a, size_t at) {
    if (at + 4 > a.size())
        return 0;
    return static_cast<uint32_t>(a[at]) << 24 | static_cast<uint32_t>(a[at + 1]) << 16 |
           static_cast<uint32_t>(a[at + 2]) << 8 | a[at + 3];
}

void sndInfoPatchU32(std::vector<uint8_t>* a, size_t at, uint32_t v) {
    if (at + 4 > a->size())
        return;
    for (int i = 0; i < 4; i++)
        (*a)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

bool sndInfoWrite(const sndInfoDesc& d, std::vector<uint8_t>* out, std::string* error,
                  sndInfoLayout* layout) {
    // The bank and stream counts are stored as single bytes and the sound count as a 16-bit field,
    // so longer lists are refused here rather than truncated in the header.
    if (d.banks.size() > 255 || d.streams.size() > 255 || d.sounds.size() > 65535) {
        *error = "a sound-info asset holds at most 255 banks, 255 stream records and 65535 sounds";
        return false;
    }
    std::vector<std::vector<uint8_t>> banks;
    for (const sndBankDesc& b : d.banks) {
        std::vector<uint8_t> bytes;
        if (!sndBankWrite(b, &bytes, error))
            return false;
        banks.push_back(std::move(bytes));
    }
    std::vector<sndInfoSound> sounds = d.sounds;
    // Sorts a copy by unsigned id, leaving the caller's list untouched; stable_sort keeps sounds
    // with equal ids in the order given.
    std::stable_sort(sounds.begin(), sounds.end(),
                     [](const sndInfoSound& a, const sndInfoSound& b) { return a.id < b.id; });

    // The tables are rounded up to 32 bytes. For 2 banks, 3 sounds and 1 stream, 8 + 24 + 100 =
    // 132 is padded to 160, so bank 0 starts at 32 + 160 = 192.
    const uint32_t tableBytes = static_cast<uint32_t>(
        (banks.size() * 4 + sounds.size() * 8 + d.streams.size() * 100 + 31) / 32 * 32);
    sndInfoLayout l;
    l.tableBytes = tableBytes;
    uint32_t at = HEADER + tableBytes;
    for (const std::vector<uint8_t>& b : banks) {
        l.bankAt.push_back(at);
        l.bankBytes.push_back(static_cast<uint32_t>(b.size()));
        // Each bank starts on a 32-byte boundary: a 1000-byte bank at 192 puts the next one at 192
        // + 1024 = 1216.
        at += static_cast<uint32_t>((b.size() + 31) / 32 * 32);
    }
    // Measured from the end of the header and without the last bank's padding; with no banks it is
    // the end of the tables.
    l.bankDataEnd = banks.empty() ? tableBytes : l.bankAt.back() + l.bankBytes.back() - HEADER;

    std::vector<uint8_t>& o = *out;
    o.clear();
    put32(o, d.assetId);
    put32(o, l.bankDataEnd);
    for (int i = 0; i < 4; i++)
        put32(o, 0);
    put16(o, static_cast<uint16_t>(sounds.size()));
    put16(o, d.loadBank0 ? 1 : 0);
    put16(o, d.streamBuffer ? 1 : 0);
    o.push_back(static_cast<uint8_t>(banks.size()));
    o.push_back(static_cast<uint8_t>(d.streams.size()));
    for (uint32_t b : l.bankAt)
        put32(o, b - HEADER);
    for (const sndInfoSound& s : sounds) {
        put32(o, s.id);
        o.push_back(s.flags);
        o.push_back(s.sample);
        o.push_back(s.bank);
        // Each sound record is 8 bytes: id, flags, sample index, bank and one zero byte.
        // sndInfoForge relies on this layout when it walks the records.
        o.push_back(0);
    }
    for (const sndInfoStream& s : d.streams) {
        putDspHeader(o, s);
        put32(o, s.soundId);
    }
    pad32(o);
    for (const std::vector<uint8_t>& b : banks) {
        o.insert(o.end(), b.begin(), b.end());
        pad32(o);
    }
    // The asset ends with the bank data.
    o.resize(HEADER + l.bankDataEnd);
    if (layout)
        *layout = l;
    return true;
}

std::vector<uint8_t> sndInfoForge(const std::vector<uint8_t>& good, sndInfoFault fault) {
    std::vector<uint8_t> a = good;
    // An asset too short to hold a header is returned as it is, since every case below reads
    // header fields.
    if (a.size() < HEADER)
        return a;
    const uint32_t banks = a[SND_INFO_BANK_COUNT_AT];
    const uint32_t sounds =
        static_cast<uint32_t>(a[SND_INFO_SOUND_COUNT_AT]) << 8 | a[SND_INFO_SOUND_COUNT_AT + 1];
    const uint32_t dataEnd = sndInfoReadU32(a, SND_INFO_DATA_END_AT);
    switch (fault) {
    case SND_INFO_FAULT_SHORT:
        a.resize(20);
        break;
    case SND_INFO_FAULT_TABLES_PAST: {
        // Asks for one more sound than the whole asset could hold at 8 bytes each. A 4000-byte
        // asset gets 501 sounds, whose 4008 bytes of records alone run past its end. The value is
        // capped to fit the 16-bit field.
        const uint32_t n = static_cast<uint32_t>(a.size() / 8 + 1);
        const uint32_t count = n > 0xFFFF ? 0xFFFF : n;
        a[SND_INFO_SOUND_COUNT_AT] = static_cast<uint8_t>(count >> 8);
        a[SND_INFO_SOUND_COUNT_AT + 1] = static_cast<uint8_t>(count);
        break;
    }
    case SND_INFO_FAULT_BANK_PAST:
        // Only the last bank's table entry is moved, to 32 bytes past the bank-data end.
        if (banks > 0)
            sndInfoPatchU32(&a, SND_INFO_TABLES_AT + 4 * (banks - 1), dataEnd + 32);
        break;
    case SND_INFO_FAULT_DATA_END_PAST:
        sndInfoPatchU32(&a, SND_INFO_DATA_END_AT, static_cast<uint32_t>(a.size()));
        break;
    case SND_INFO_FAULT_BANKS_BACKWARDS:
        // Bank 1's offset becomes 32 less than bank 0's; an asset with fewer than two banks is
        // left as it is.
        if (banks >= 2)
            sndInfoPatchU32(&a, SND_INFO_TABLES_AT + 4, sndInfoReadU32(a, SND_INFO_TABLES_AT) - 32);
        break;
    case SND_INFO_FAULT_NO_BANKS:
        // The load flag is a big-endian 16-bit 1, so its high byte is cleared and its low byte
        // set.
        a[SND_INFO_LOAD_BANK0_AT] = 0;
        a[SND_INFO_LOAD_BANK0_AT + 1] = 1;
        a[SND_INFO_BANK_COUNT_AT] = 0;
        break;
    case SND_INFO_FAULT_BANK0_BROKEN:
        if (banks > 0) {
            // Bank 0's table entry plus the header length gives the bank's first byte; + 3 is the
            // fourth byte of its magic.
            const size_t at = HEADER + sndInfoReadU32(a, SND_INFO_TABLES_AT) + 3;
            if (at < a.size())
                a[at] = '9';
        }
        break;
    case SND_INFO_FAULT_MISSING_BANK: {
        const size_t records = SND_INFO_TABLES_AT + 4 * banks;
        // Sound records follow the bank offset table. The walk stops at the record count or at the
        // end of the asset, and only the first streamed sound's bank byte (record byte 6) is
        // changed.
        for (uint32_t i = 0; i < sounds && records + 8 * (i + 1) <= a.size(); i++) {
            uint8_t* r = &a[records + 8 * i];
            if (r[4] & SND_INFO_STREAMED) {
                r[6] = 200;
                break;
            }
        }
        break;
    }
    }
    return a;
}
