// Writes the sound kit's sample banks ("FSB2" and "FSB3", little-endian; the layout is in
// host/snd/hostSndBank.h): full or basic sample headers, versions 0x00030000 and 0x00030001,
// 16-bit PCM or DSP-ADPCM data (encoded with our own encoder, dspAdpcmEncoder.h), mono or
// stereo. Tests build their banks with it; it also forges the faults a damaged bank might
// carry, so that tests can show the reader refusing them.
#pragma once

#include "host/snd/hostSndBank.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sndBankSample {
    std::string name;           // at most 30 bytes are written
    std::vector<int16_t> left;  // the sound (the only channel when `right` is empty)
    std::vector<int16_t> right; // stereo: as long as `left`
    uint32_t frequency = 32000;
    uint16_t volume = 255;
    int16_t pan = 128;
    uint16_t priority = 128;
    bool loop = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;     // inclusive; 0 with loop: the last sample
    uint32_t extraMode = 0;   // mode bits added as they are (SND_MODE_HW3D ...)
    float minDistance = 1.0f; // version 0x00030001 only
    float maxDistance = 10000.0f;
};

struct sndBankDesc {
    bool fsb2 = false;
    uint32_t version = SND_BANK_VERSION_3_0; // "FSB3" only
    bool basicHeaders = false;               // "FSB3" only: samples 1 on get basic headers
    bool adpcm = true;                       // else 16-bit PCM
    std::vector<sndBankSample> samples;
};

// The bank's bytes; false with a message when the description cannot be written (no
// samples, a stereo sample whose sides differ in length, basic headers over samples of
// different channel counts).
bool sndBankWrite(const sndBankDesc& desc, std::vector<uint8_t>* out, std::string* error);

// What the reader will decode for each channel of each sample (the PCM as it is, or what
// the encoder's output decodes to): [sample][channel].
std::vector<std::vector<std::vector<int16_t>>> sndBankExpected(const sndBankDesc& desc);

// Faults for tests, each made from a good bank.
enum sndBankFault {
    SND_FAULT_MAGIC,        // "FSB4"
    SND_FAULT_COUNT_ZERO,   // sample count 0
    SND_FAULT_SECTION_PAST, // the header section longer than the bank
    SND_FAULT_HEADER_SIZE,  // the first sample header's size field past the section
    SND_FAULT_HEADER_TINY,  // the first sample header's size field below a header
    SND_FAULT_DATA_PAST,    // the last sample's data run past the end (bank cut short)
    SND_FAULT_VAG,          // the first sample's mode says VAG
    SND_FAULT_IMA,          // the first sample's mode says IMA ADPCM
    SND_FAULT_SHORT_DATA,   // a sample's data length too short for its length in samples
};
std::vector<uint8_t> sndBankForge(const std::vector<uint8_t>& good, sndBankFault fault);

// Where a bank's fields lie.
constexpr size_t SND_BANK_COUNT_AT = 4;
constexpr size_t SND_BANK_SECTION_AT = 8;
constexpr size_t SND_BANK_DATA_SIZE_AT = 12;
constexpr size_t SND_BANK_VERSION_AT = 16;
constexpr size_t SND_BANK_FLAGS_AT = 20;
void sndBankPatchU16(std::vector<uint8_t>* bank, size_t at, uint16_t v);
void sndBankPatchU32(std::vector<uint8_t>* bank, size_t at, uint32_t v);
uint32_t sndBankReadU32(const std::vector<uint8_t>& bank, size_t at);
