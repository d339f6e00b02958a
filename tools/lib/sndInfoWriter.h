// Writes sound-info assets ("SNDI", big-endian; the layout is in platform/snd/iSnd.h): the
// 32-byte header, the bank offset table, the sound records sorted by id (unsigned), the
// stream records, padding to 32 bytes, then the banks: bank 0 a sample bank of the sounds
// played from memory and every further bank the one-sample bank of a streamed sound, all
// written by the sample-bank writer (sndBankWriter.h), each starting on a 32-byte boundary.
// Tests and the demo build their sound-info assets with it; it also forges the faults a
// damaged asset might carry.
#pragma once

#include "host/snd/hostSndAdpcm.h"
#include "tools/lib/sndBankWriter.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t { SND_INFO_LOOP = 0x1, SND_INFO_STREAMED = 0x2 };

struct sndInfoSound {
    uint32_t id = 0;
    uint8_t flags = 0;  // SND_INFO_*
    uint8_t sample = 0; // in bank 0
    uint8_t bank = 0;   // a streamed sound's bank
};

// An external stream: what the cutscene player feeds; the record carries the DSP-ADPCM
// header its data decode with.
struct sndInfoStream {
    uint32_t soundId = 0;
    uint32_t sampleCount = 0;
    uint32_t sampleRate = 32000;
    bool loop = false;
    hostSndAdpcmInfo adpcm{};
};

struct sndInfoDesc {
    uint32_t assetId = 0;
    bool loadBank0 = true;     // header 0x1A
    bool streamBuffer = false; // header 0x1C
    // Banks in order (bank 0 first); none is fine for an asset of stream records only.
    std::vector<sndBankDesc> banks;
    std::vector<sndInfoSound> sounds;
    std::vector<sndInfoStream> streams;
};

// Where the writer put things (offsets from the start of the asset).
struct sndInfoLayout {
    uint32_t tableBytes = 0;         // after the header, padded to 32
    std::vector<uint32_t> bankAt;    // each bank's offset from the start of the asset
    std::vector<uint32_t> bankBytes; // each bank's length (without padding)
    uint32_t bankDataEnd = 0;        // as written: from the end of the header
};

// The asset's bytes; false with a message when the description cannot be written (more than
// 255 banks or stream records, more than 65535 sounds, a bank the bank writer refuses).
bool sndInfoWrite(const sndInfoDesc& desc, std::vector<uint8_t>* out, std::string* error,
                  sndInfoLayout* layout = nullptr);

// Faults for tests, each made from a good asset of at least two banks (see each).
enum sndInfoFault {
    SND_INFO_FAULT_SHORT,           // cut inside the header
    SND_INFO_FAULT_TABLES_PAST,     // a sound count whose tables run past the asset
    SND_INFO_FAULT_BANK_PAST,       // the last bank's offset past the bank-data end
    SND_INFO_FAULT_DATA_END_PAST,   // the bank-data end past the asset
    SND_INFO_FAULT_BANKS_BACKWARDS, // bank 1 placed before bank 0
    SND_INFO_FAULT_NO_BANKS,        // bank 0 to load, but a bank count of 0
    SND_INFO_FAULT_BANK0_BROKEN,    // bank 0's magic spoiled (the kit refuses the bank)
    SND_INFO_FAULT_MISSING_BANK,    // the first streamed sound names bank 200
};
std::vector<uint8_t> sndInfoForge(const std::vector<uint8_t>& good, sndInfoFault fault);

// Where the header's fields lie.
constexpr size_t SND_INFO_DATA_END_AT = 0x04;
constexpr size_t SND_INFO_SOUND_COUNT_AT = 0x18;
constexpr size_t SND_INFO_LOAD_BANK0_AT = 0x1A;
constexpr size_t SND_INFO_STREAM_BUFFER_AT = 0x1C;
constexpr size_t SND_INFO_BANK_COUNT_AT = 0x1E;
constexpr size_t SND_INFO_STREAM_COUNT_AT = 0x1F;
constexpr size_t SND_INFO_TABLES_AT = 0x20;
uint32_t sndInfoReadU32(const std::vector<uint8_t>& asset, size_t at);
void sndInfoPatchU32(std::vector<uint8_t>* asset, size_t at, uint32_t v);
