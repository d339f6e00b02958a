/*
 * Parses a sample bank held in memory: hostSndBankOpen checks the magic and fixed header, finds
 * the header section and where sample data starts, and takes one data kind for the whole bank from
 * the first sample header. hostSndBankWalk then reads the section, count, flags and kind that Open
 * filled in, and goes through the sample headers in order. Each header is either a full header or,
 * after the first, a basic one that copies the first sample and replaces its length, data size and
 * decoder information. Each sample's data directly follows the one before it, and is checked
 * against the available bytes before the visitor sees it. All fields are little-endian.
 */
#include "host/snd/hostSndBank.h"

#include <cstring>

namespace {

// Built from the bytes least significant first, so the result does not depend on the host's byte
// order.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// memcpy gives the float the same 32 bits without breaking aliasing rules.
float leFloat(const uint8_t* p) {
    uint32_t u = le32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Reads 23 16-bit values, DSP_INFO_BYTES in all: the 16 coefficients, then gain, predScale, the
// two history samples and the loop context, in the order of hostSndAdpcmInfo.
void readAdpcmInfo(const uint8_t* p, hostSndAdpcmInfo& a) {
    for (int i = 0; i < 16; i++)
        a.coef[i] = static_cast<int16_t>(le16(p + 2 * i));
    a.gain = le16(p + 32);
    a.predScale = le16(p + 34);
    a.hist1 = static_cast<int16_t>(le16(p + 36));
    a.hist2 = static_cast<int16_t>(le16(p + 38));
    a.loopPredScale = le16(p + 40);
    a.loopHist1 = static_cast<int16_t>(le16(p + 42));
    a.loopHist2 = static_cast<int16_t>(le16(p + 44));
}

// The sound-files flag is tested first, so it rejects a bank even when its mode says GC ADPCM. A
// mode with both the ADPCM and 16-bit bits set counts as ADPCM, and any mode with neither is
// rejected.
hostSndBankError dataKind(uint32_t mode, uint32_t bankFlags, hostSndDataKind* kind) {
    if (bankFlags & SND_BANK_FLAG_SOUND_FILES)
        return SND_BANK_KIND;
    if (mode & (SND_MODE_VAG | SND_MODE_IMAADPCM))
        return SND_BANK_KIND;
    if (mode & SND_MODE_GCADPCM) {
        *kind = SND_DATA_ADPCM;
        return SND_BANK_OK;
    }
    if (mode & SND_MODE_16BITS) {
        *kind = SND_DATA_PCM16;
        return SND_BANK_OK;
    }
    return SND_BANK_KIND;
}

// The full header at `p` (already checked to lie in the section, `size` bytes long).
hostSndBankError readFullHeader(const hostSndBank& b, const uint8_t* p, uint32_t size,
                                hostSndBankSample& s) {
    s = hostSndBankSample{};
    // The name takes 30 bytes and is always terminated at index 30, whether or not the file ends
    // it earlier.
    std::memcpy(s.name, p + 2, 30);
    s.name[30] = '\0';
    s.length = le32(p + 32);
    s.dataBytes = le32(p + 36);
    s.loopStart = le32(p + 40);
    s.loopEnd = le32(p + 44);
    s.mode = le32(p + 48);
    s.frequency = le32(p + 52);
    s.volume = le16(p + 56);
    s.pan = static_cast<int16_t>(le16(p + 58));
    s.priority = le16(p + 60);
    s.channels = le16(p + 62);
    // This is checked before the channel count bounds the loop that reads decoder information
    // below.
    if (s.channels < 1 || s.channels > SND_BANK_MAX_CHANNELS)
        return SND_BANK_CHANNELS;
    // 80-byte headers carry the 3D fields at bytes 64 to 79; a 64-byte header keeps the defaults
    // set by the reset above.
    if (b.fullHeaderSize == 80) {
        s.has3D = true;
        s.minDistance = leFloat(p + 64);
        s.maxDistance = leFloat(p + 68);
        s.freqVariation = le32(p + 72);
        s.volVariation = le16(p + 76);
        s.panVariation = static_cast<int16_t>(le16(p + 78));
    }
    if (s.mode & SND_MODE_MULTICHANNEL)
        s.mode &= ~(SND_MODE_HW2D | SND_MODE_HW3D);
    if (b.kind == SND_DATA_ADPCM) {
        // One 46-byte block per channel follows the full header. The sum is taken in 64 bits; for
        // example, with 2 channels, 64 + 92 = 156 must not exceed size.
        if (static_cast<uint64_t>(b.fullHeaderSize) + DSP_INFO_BYTES * s.channels > size)
            return SND_BANK_HEADER;
        for (int c = 0; c < s.channels; c++)
            readAdpcmInfo(p + b.fullHeaderSize + DSP_INFO_BYTES * c, s.adpcm[c]);
    }
    return SND_BANK_OK;
}

} // namespace

const char* hostSndBankErrorText(hostSndBankError e) {
    switch (e) {
    case SND_BANK_OK:
        return "no fault";
    case SND_BANK_SHORT:
        return "shorter than its header";
    case SND_BANK_MAGIC:
        return "not a sample bank (wrong magic)";
    case SND_BANK_COUNT:
        return "holds no sample";
    case SND_BANK_SECTION:
        return "its header section runs past its end";
    case SND_BANK_HEADER:
        return "a sample header lies outside the header section";
    case SND_BANK_CHANNELS:
        return "a sample has no channel or more than eight";
    case SND_BANK_DATA:
        return "sample data run past its end";
    case SND_BANK_KIND:
        return "its data kind is not supported (VAG, IMA ADPCM, 8-bit or sound files)";
    case SND_BANK_NOT_SINGLE:
        return "opened as one sample but holds more than one";
    }
    return "unknown fault";
}

uint32_t hostSndBankHeaderBytes(const uint8_t* bytes, uint64_t have) {
    // The magic selects the fixed header length: FSB3 adds the version and flags, 24 bytes against
    // 16.
    if (have < 4)
        return 0;
    if (std::memcmp(bytes, "FSB3", 4) == 0)
        return 24;
    if (std::memcmp(bytes, "FSB2", 4) == 0)
        return 16;
    return 0;
}

// ADPCM rounds each channel up to whole 8-byte frames: a length of 15 needs 2 frames, so 16 bytes
// a channel. PCM16 takes 2 bytes a sample a channel.
uint64_t hostSndBankDataNeeded(hostSndDataKind kind, uint32_t length, uint16_t channels) {
    if (kind == SND_DATA_ADPCM)
        return hostSndAdpcmBytes(length) * channels;
    return static_cast<uint64_t>(length) * 2 * channels;
}

hostSndBankError hostSndBankOpen(const uint8_t* bytes, uint64_t have, uint64_t available,
                                 hostSndBank* bank) {
    *bank = hostSndBank{};
    // Nothing past the available bytes is read, even if the caller claims to have more.
    if (available < have)
        have = available;
    if (have < 4)
        return SND_BANK_SHORT;
    uint32_t headerBytes = hostSndBankHeaderBytes(bytes, have);
    if (headerBytes == 0)
        return SND_BANK_MAGIC;
    if (have < headerBytes)
        return SND_BANK_SHORT;
    hostSndBank& b = *bank;
    b.fsb3 = headerBytes == 24;
    b.count = le32(bytes + 4);
    b.sectionSize = le32(bytes + 8);
    b.dataSize = le32(bytes + 12);
    if (b.fsb3) {
        b.version = le32(bytes + 16);
        b.flags = le32(bytes + 20);
    }
    b.available = available;
    if (b.count < 1)
        return SND_BANK_COUNT;
    if (static_cast<uint64_t>(headerBytes) + b.sectionSize > have)
        return SND_BANK_SECTION;
    b.section = bytes + headerBytes;
    b.dataStart = (b.version != 0 ? 24u : 16u) + static_cast<uint64_t>(b.sectionSize);
    // Only version 3.1 has 80-byte full headers, which carry the 3D fields.
    b.fullHeaderSize = b.version == SND_BANK_VERSION_3_1 ? 80 : 64;
    // The first header decides the data kind of the whole bank.
    if (b.sectionSize < b.fullHeaderSize)
        return SND_BANK_HEADER;
    // Offset 48 of the first full header holds its mode.
    return dataKind(le32(b.section + 48), b.flags, &b.kind);
}

hostSndBankError hostSndBankWalk(const hostSndBank& b, hostSndBankVisit fn, void* ctx) {
    const uint64_t section = b.sectionSize;
    const bool basic = (b.flags & SND_BANK_FLAG_BASIC_HEADERS) != 0;
    uint64_t pos = 0;
    uint64_t dataPos = b.dataStart;
    uint64_t basicExtra = 0; // decoder information after each basic header
    hostSndBankSample first{};
    for (uint32_t i = 0; i < b.count; i++) {
        hostSndBankSample s;
        // The first sample always has a full header; basic headers can only follow it.
        if (i == 0 || !basic) {
            if (pos + 2 > section)
                return SND_BANK_HEADER;
            uint32_t size = le16(b.section + pos);
            if (size < b.fullHeaderSize || pos + size > section)
                return SND_BANK_HEADER;
            hostSndBankError e = readFullHeader(b, b.section + pos, size, s);
            if (e != SND_BANK_OK)
                return e;
            if (i == 0) {
                first = s;
                if (b.kind == SND_DATA_ADPCM)
                    basicExtra = size - b.fullHeaderSize;
            }
            pos += size;
        } else {
            // A basic header is its length and data size, 4 bytes each, followed by basicExtra
            // bytes.
            if (pos + 8 + basicExtra > section)
                return SND_BANK_HEADER;
            s = first;
            s.length = le32(b.section + pos);
            s.dataBytes = le32(b.section + pos + 4);
            s.loopStart = 0;
            // A basic sample loops over its whole length.
            s.loopEnd = s.length > 0 ? s.length - 1 : 0;
            if (b.kind == SND_DATA_ADPCM) {
                if (basicExtra < static_cast<uint64_t>(DSP_INFO_BYTES) * s.channels)
                    return SND_BANK_HEADER;
                for (int c = 0; c < s.channels; c++)
                    readAdpcmInfo(b.section + pos + 8 + DSP_INFO_BYTES * c, s.adpcm[c]);
            }
            pos += 8 + basicExtra;
        }
        s.dataOffset = dataPos;
        // The data must lie within the available bytes and be large enough to decode; for example,
        // ADPCM stereo of length 28 needs 2 frames times 2 channels, so 32 bytes.
        if (dataPos + s.dataBytes > b.available ||
            hostSndBankDataNeeded(b.kind, s.length, s.channels) > s.dataBytes)
            return SND_BANK_DATA;
        dataPos += s.dataBytes;
        // Loop points past the end would play bytes that are not the sample's.
        if (s.length == 0) {
            s.loopStart = s.loopEnd = 0;
        } else {
            if (s.loopEnd >= s.length)
                s.loopEnd = s.length - 1;
            if (s.loopStart > s.loopEnd)
                s.loopStart = 0;
        }
        // A visitor that returns false ends the walk early, still with SND_BANK_OK.
        if (fn && !fn(ctx, i, s))
            return SND_BANK_OK;
    }
    return SND_BANK_OK;
}
