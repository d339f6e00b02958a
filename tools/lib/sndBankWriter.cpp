/*
 * Builds sound banks from PCM samples, written little-endian. encode turns each sample into its
 * data bytes (interleaved PCM, or ADPCM frames from dspAdpcmEncode) together with the per-channel
 * coding state and the decoded samples. sndBankWrite checks the description, encodes every sample
 * and builds the sample-header section. It then writes the main header, the section and the data
 * in sample order. sndBankExpected runs the same encoding to give the samples a reader should
 * decode, and sndBankForge damages a good bank's bytes in one chosen way.
 */
#include "tools/lib/sndBankWriter.h"

#include "tools/lib/dspAdpcmEncoder.h"

#include <cstring>

namespace {

void put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, static_cast<uint16_t>(v));
    put16(o, static_cast<uint16_t>(v >> 16));
}
void putF(std::vector<uint8_t>& o, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(o, u);
}

// Sixteen coefficients followed by seven state halfwords, each little-endian.
void putInfo(std::vector<uint8_t>& o, const hostSndAdpcmInfo& a) {
    for (int i = 0; i < 16; i++)
        put16(o, static_cast<uint16_t>(a.coef[i]));
    put16(o, a.gain);
    put16(o, a.predScale);
    put16(o, static_cast<uint16_t>(a.hist1));
    put16(o, static_cast<uint16_t>(a.hist2));
    put16(o, a.loopPredScale);
    put16(o, static_cast<uint16_t>(a.loopHist1));
    put16(o, static_cast<uint16_t>(a.loopHist2));
}

struct encodedSample {
    std::vector<uint8_t> data;
    hostSndAdpcmInfo info[2];
    std::vector<int16_t> decoded[2];
};

uint32_t loopStartOf(const sndBankSample& s, bool basic) {
    return (s.loop && !basic) ? s.loopStart : 0;
}

encodedSample encode(const sndBankSample& s, bool adpcm, bool basic) {
    encodedSample e{};
    // A non-empty right side makes the sample stereo; sndBankWrite requires both sides to have the
    // same length.
    int channels = s.right.empty() ? 1 : 2;
    const std::vector<int16_t>* side[2] = {&s.left, &s.right};
    if (!adpcm) {
        // PCM: samples are interleaved left then right at each index, so the decoded result is the
        // input itself.
        for (size_t i = 0; i < s.left.size(); i++)
            for (int c = 0; c < channels; c++)
                put16(e.data, static_cast<uint16_t>((*side[c])[i]));
        for (int c = 0; c < channels; c++)
            e.decoded[c] = *side[c];
        return e;
    }
    dspEncoded enc[2];
    for (int c = 0; c < channels; c++) {
        // Later samples under basic headers are encoded with loop start 0, as their headers carry
        // only length and size.
        enc[c] = dspAdpcmEncode(side[c]->data(), side[c]->size(), loopStartOf(s, basic));
        e.info[c] = enc[c].info;
        e.decoded[c] = enc[c].decoded;
    }
    // Stereo: the channels' frames take turns, left first.
    size_t frames = enc[0].bytes.size() / DSP_FRAME_BYTES;
    // The frame count is taken from the left channel's bytes.
    for (size_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++)
            e.data.insert(e.data.end(), enc[c].bytes.begin() + f * DSP_FRAME_BYTES,
                          enc[c].bytes.begin() + (f + 1) * DSP_FRAME_BYTES);
    return e;
}

} // namespace

bool sndBankWrite(const sndBankDesc& d, std::vector<uint8_t>* out, std::string* error) {
    if (d.samples.empty()) {
        *error = "a bank needs at least one sample";
        return false;
    }
    if (!d.fsb2 && d.version != SND_BANK_VERSION_3_0 && d.version != SND_BANK_VERSION_3_1) {
        *error = "\"FSB3\" banks are written with version 0x00030000 or 0x00030001";
        return false;
    }
    // Only the non-fsb2 layout has a flags word, so basic headers apply only there.
    const bool basic = !d.fsb2 && d.basicHeaders;
    const uint32_t version = d.fsb2 ? 0 : d.version;
    // A full header is 64 bytes, or 80 with version 3.1's distance fields, plus the ADPCM state
    // for each channel when adpcm is set.
    const uint32_t fixed = version == SND_BANK_VERSION_3_1 ? 80 : 64;
    const size_t firstChannels = d.samples[0].right.empty() ? 1 : 2;
    for (const sndBankSample& s : d.samples) {
        if (!s.right.empty() && s.right.size() != s.left.size()) {
            *error = "sample '" + s.name + "': its two sides differ in length";
            return false;
        }
        // Basic headers carry no channel count, so every sample must match the first sample's
        // channels.
        if (basic && (s.right.empty() ? 1u : 2u) != firstChannels) {
            *error = "basic headers need every sample to have the first one's channels";
            return false;
        }
    }
    std::vector<encodedSample> enc;
    for (size_t i = 0; i < d.samples.size(); i++)
        enc.push_back(encode(d.samples[i], d.adpcm, basic && i > 0));

    std::vector<uint8_t> section;
    for (size_t i = 0; i < d.samples.size(); i++) {
        const sndBankSample& s = d.samples[i];
        const encodedSample& e = enc[i];
        int channels = s.right.empty() ? 1 : 2;
        uint32_t length = static_cast<uint32_t>(s.left.size());
        // Under basic headers only the first sample gets a full header; the rest give just length,
        // data size and, with ADPCM, their coding state.
        if (basic && i > 0) {
            put32(section, length);
            put32(section, static_cast<uint32_t>(e.data.size()));
            if (d.adpcm)
                for (int c = 0; c < channels; c++)
                    putInfo(section, e.info[c]);
            continue;
        }
        uint32_t size = fixed + (d.adpcm ? DSP_INFO_BYTES * channels : 0);
        put16(section, static_cast<uint16_t>(size));
        char name[30] = {};
        // Names are cut at 30 bytes, so a name of 30 bytes or more has no terminating zero.
        std::memcpy(name, s.name.data(), s.name.size() < 30 ? s.name.size() : 30);
        section.insert(section.end(), name, name + 30);
        put32(section, length);
        put32(section, static_cast<uint32_t>(e.data.size()));
        // A zero loop end means the last sample; for example, a length of 1000 gives 999.
        uint32_t loopEnd = s.loopEnd == 0 && length > 0 ? length - 1 : s.loopEnd;
        put32(section, s.loop ? s.loopStart : 0);
        // Without a loop, the fields still span the whole sample, from 0 to length - 1.
        put32(section, s.loop ? loopEnd : (length > 0 ? length - 1 : 0));
        uint32_t mode = (s.loop ? SND_MODE_LOOP_NORMAL : SND_MODE_LOOP_OFF) |
                        (channels == 2 ? SND_MODE_STEREO : SND_MODE_MONO) |
                        (d.adpcm ? SND_MODE_GCADPCM : SND_MODE_16BITS) | s.extraMode;
        put32(section, mode);
        put32(section, s.frequency);
        put16(section, s.volume);
        put16(section, static_cast<uint16_t>(s.pan));
        put16(section, s.priority);
        put16(section, static_cast<uint16_t>(channels));
        if (fixed == 80) {
            putF(section, s.minDistance);
            putF(section, s.maxDistance);
            put32(section, 0);
            put16(section, 0);
            put16(section, 0);
        }
        if (d.adpcm)
            for (int c = 0; c < channels; c++)
                putInfo(section, e.info[c]);
    }
    uint32_t dataSize = 0;
    for (const encodedSample& e : enc)
        dataSize += static_cast<uint32_t>(e.data.size());

    out->clear();
    const char* magic = d.fsb2 ? "FSB2" : "FSB3";
    out->insert(out->end(), magic, magic + 4);
    // Main header: magic, sample count, section size and data size, 16 bytes; the non-fsb2 form
    // adds version and flags for 24 bytes.
    put32(*out, static_cast<uint32_t>(d.samples.size()));
    put32(*out, static_cast<uint32_t>(section.size()));
    put32(*out, dataSize);
    if (!d.fsb2) {
        put32(*out, version);
        put32(*out, basic ? SND_BANK_FLAG_BASIC_HEADERS : 0);
    }
    out->insert(out->end(), section.begin(), section.end());
    for (const encodedSample& e : enc)
        out->insert(out->end(), e.data.begin(), e.data.end());
    return true;
}

std::vector<std::vector<std::vector<int16_t>>> sndBankExpected(const sndBankDesc& d) {
    std::vector<std::vector<std::vector<int16_t>>> all;
    const bool basic = !d.fsb2 && d.basicHeaders;
    for (size_t i = 0; i < d.samples.size(); i++) {
        // Uses the same basic-header choice as sndBankWrite, so the loop context, and with it the
        // decoded samples, match what was written.
        encodedSample e = encode(d.samples[i], d.adpcm, basic && i > 0);
        std::vector<std::vector<int16_t>> chans;
        chans.push_back(e.decoded[0]);
        if (!d.samples[i].right.empty())
            chans.push_back(e.decoded[1]);
        all.push_back(chans);
    }
    return all;
}

// Little-endian like the writer; a field that would run past the end is left untouched.
void sndBankPatchU16(std::vector<uint8_t>* bank, size_t at, uint16_t v) {
    if (at + 2 > bank->size())
        return;
    (*bank)[at] = static_cast<uint8_t>(v);
    (*bank)[at + 1] = static_cast<uint8_t>(v >> 8);
}

void sndBankPatchU32(std::vector<uint8_t>* bank, size_t at, uint32_t v) {
    sndBankPatchU16(bank, at, static_cast<uint16_t>(v));
    sndBankPatchU16(bank, at + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t sndBankReadU32(const std::vector<uint8_t>& b, size_t at) {
    // Reads past the end give 0 instead of failing.
    if (at + 4 > b.size())
        return 0;
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<uint8_t> sndBankForge(const std::vector<uint8_t>& good, sndBankFault fault) {
    std::vector<uint8_t> b = good;
    // A bank too short for a main header is returned unchanged.
    if (b.size() < 24)
        return b;
    // Mirrors the writer's main header size, so the first sample header sits right after it.
    size_t header = std::memcmp(b.data(), "FSB3", 4) == 0 ? 24 : 16;
    uint32_t section = sndBankReadU32(b, SND_BANK_SECTION_AT);
    size_t first = header; // the first sample header
    switch (fault) {
    case SND_FAULT_MAGIC:
        b[3] = '4';
        break;
    case SND_FAULT_COUNT_ZERO:
        sndBankPatchU32(&b, SND_BANK_COUNT_AT, 0);
        break;
    case SND_FAULT_SECTION_PAST:
        sndBankPatchU32(&b, SND_BANK_SECTION_AT, static_cast<uint32_t>(b.size()));
        break;
    case SND_FAULT_HEADER_SIZE:
        // Sets a declared header size two bytes larger than the whole section.
        sndBankPatchU16(&b, first, static_cast<uint16_t>(section + 2));
        break;
    case SND_FAULT_HEADER_TINY:
        sndBankPatchU16(&b, first, 8);
        break;
    case SND_FAULT_DATA_PAST:
        b.resize(b.size() - 1);
        break;
    case SND_FAULT_VAG:
        // first + 48 is the mode word: the size (2 bytes), the name (30 bytes) and four 32-bit
        // fields come before it.
        sndBankPatchU32(&b, first + 48, sndBankReadU32(b, first + 48) | SND_MODE_VAG);
        break;
    case SND_FAULT_IMA:
        sndBankPatchU32(&b, first + 48, sndBankReadU32(b, first + 48) | SND_MODE_IMAADPCM);
        break;
    case SND_FAULT_SHORT_DATA:
        // first + 32 is the length, raised by 64 so the header claims more samples than its data
        // holds.
        sndBankPatchU32(&b, first + 32, sndBankReadU32(b, first + 32) + 64);
        break;
    }
    return b;
}
