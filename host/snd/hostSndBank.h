// The sound kit's sample-bank files ("FSB2" and "FSB3"), read from bytes in memory. All
// integers are little-endian. A bank is a header, a section of sample headers and the
// sample data:
//
//   header    "FSB2": magic, sample count, section size, data size (16 bytes)
//             "FSB3": the same, then version and bank flags (24 bytes)
//   section   one full sample header per sample (64 bytes, 80 for version 0x00030001, each
//             followed by 46 bytes of DSP-ADPCM decoder information per channel for
//             DSP-ADPCM banks; its first field says how long it is), or with bank flag bit 1
//             ("basic headers") a full header for the first sample and 8 bytes (length in
//             samples, data bytes, then the decoder information) for each later one
//   data      the samples' data one after the other, from 24 + section size when the version
//             field is nonzero, else 16 + section size
//
// Sample data: 16-bit PCM (two or more channels interleaved by sample), or DSP-ADPCM
// (hostSndAdpcm.h; channels interleaved by 8-byte frame, the first channel first).
//
// Nothing is trusted: every header, size field and data range is checked against the bytes
// the bank really has, and a bank that does not hold together is refused with a reason.
#pragma once

#include "host/snd/hostSndAdpcm.h"

#include <cstdint>

// Mode bits of a sample (and of the kit's open calls).
enum : uint32_t {
    SND_MODE_LOOP_OFF = 0x1,
    SND_MODE_LOOP_NORMAL = 0x2,
    SND_MODE_8BITS = 0x8,
    SND_MODE_16BITS = 0x10,
    SND_MODE_MONO = 0x20,
    SND_MODE_STEREO = 0x40,
    SND_MODE_HW3D = 0x1000,
    SND_MODE_FORCEMONO = 0x40000,
    SND_MODE_HW2D = 0x80000,
    SND_MODE_IMAADPCM = 0x400000,
    SND_MODE_VAG = 0x800000,
    SND_MODE_NONBLOCKING = 0x1000000,
    SND_MODE_GCADPCM = 0x2000000,
    SND_MODE_MULTICHANNEL = 0x4000000,
};

constexpr uint32_t SND_BANK_VERSION_3_0 = 0x00030000;
constexpr uint32_t SND_BANK_VERSION_3_1 = 0x00030001;
constexpr uint32_t SND_BANK_FLAG_SOUND_FILES = 0x1;
constexpr uint32_t SND_BANK_FLAG_BASIC_HEADERS = 0x2;

enum hostSndBankError {
    SND_BANK_OK = 0,
    SND_BANK_SHORT,     // fewer bytes than the header needs
    SND_BANK_MAGIC,     // neither "FSB2" nor "FSB3"
    SND_BANK_COUNT,     // sample count below 1
    SND_BANK_SECTION,   // the header section runs past the bank
    SND_BANK_HEADER,    // a sample header (or its size field) lies outside the section
    SND_BANK_CHANNELS,  // a channel count of 0 or more than SND_BANK_MAX_CHANNELS
    SND_BANK_DATA,      // sample data past the bank, or shorter than its length needs
    SND_BANK_KIND,      // VAG, IMA ADPCM, 8-bit or per-sample sound files: not read here
    SND_BANK_NOT_SINGLE // opened as one sample but holds several
};
const char* hostSndBankErrorText(hostSndBankError e);

enum hostSndDataKind : uint8_t { SND_DATA_PCM16, SND_DATA_ADPCM };

// The most channels a sample may have. More than two come with mode bit 0x4000000 ("several
// channels", which clears the hardware 2D and 3D bits); the kit folds them to stereo.
constexpr uint16_t SND_BANK_MAX_CHANNELS = 8;

// A bank's header, with the section it points at (inside the caller's bytes).
struct hostSndBank {
    bool fsb3;
    uint32_t count;
    uint32_t sectionSize;
    uint32_t dataSize;
    uint32_t version; // 0 for "FSB2"
    uint32_t flags;   // 0 for "FSB2"
    uint64_t dataStart;
    uint32_t fullHeaderSize; // 64, or 80 for version 0x00030001
    hostSndDataKind kind;    // decided by the first sample's mode
    const uint8_t* section;
    uint64_t available; // bytes of the bank that exist (header, section and data)
};

// One sample as its header describes it. A sample with a basic header takes mode,
// frequency, volume, pan, priority and channels from the first sample and loops over its
// whole length.
struct hostSndBankSample {
    char name[31]; // the header's 30 bytes, terminated
    uint32_t length;
    uint32_t dataBytes;
    uint64_t dataOffset;         // from the start of the bank
    uint32_t loopStart, loopEnd; // inclusive; kept inside the sample
    uint32_t mode;
    uint32_t frequency;
    uint16_t volume;
    int16_t pan;
    uint16_t priority;
    uint16_t channels;
    bool has3D; // version 0x00030001: distances and variations below are set
    float minDistance, maxDistance;
    uint32_t freqVariation;
    uint16_t volVariation;
    int16_t panVariation;
    hostSndAdpcmInfo adpcm[SND_BANK_MAX_CHANNELS]; // DSP-ADPCM banks: per channel
};

// Reads the header of a bank whose first `have` bytes are at `bytes` and whose whole size
// (header, section and data) is `available` (at least `have`). The section must be among
// the bytes given. Checks the header only; hostSndBankWalk checks the samples.
hostSndBankError hostSndBankOpen(const uint8_t* bytes, uint64_t have, uint64_t available,
                                 hostSndBank* bank);

// Bytes of a bank's header for the magic at `bytes` (16 or 24), 0 for a wrong magic.
uint32_t hostSndBankHeaderBytes(const uint8_t* bytes, uint64_t have);

// Walks every sample header in order, checking each and its data, and hands each sample to
// `fn` (may be null: the walk only checks). Stops at the first fault, or when `fn` answers
// false (then SND_BANK_OK).
typedef bool (*hostSndBankVisit)(void* ctx, uint32_t index, const hostSndBankSample& s);
hostSndBankError hostSndBankWalk(const hostSndBank& bank, hostSndBankVisit fn, void* ctx);

// Bytes a sample's data needs for its length (all channels).
uint64_t hostSndBankDataNeeded(hostSndDataKind kind, uint32_t length, uint16_t channels);
