// Writes sound-group records (big-endian; the layout is xSndGroupHeader and xSndGroupEntry in
// core/snd/xSndMgr.h): a 32-byte head and 16 bytes per entry. Tests build their groups with
// it, and it forges the faults a damaged record might carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct sndGroupEntryDesc {
    uint32_t soundId = 0;
    float volume = 1.0f;
    float pitchLower = 0.0f; // semitones; 100.0 in either bound: no pitch change
    float pitchUpper = 0.0f;
};

struct sndGroupDesc {
    uint32_t id = 0; // the asset's id (the hash of its name)
    int8_t maxVoices = 10;
    uint8_t priority = 128;
    uint8_t flags = 0; // bit 0 loop, bit 1 environmental stream
    uint8_t category = 0;
    uint8_t choiceRule = 0;
    uint8_t magic = 'B';
    float innerRadius = 25.0f;
    float outerRadius = 100.0f;
    std::vector<sndGroupEntryDesc> entries; // at most 255
};

std::vector<uint8_t> sndGroupWrite(const sndGroupDesc& desc);

// Faults for tests, each made from a good record.
enum sndGroupFault {
    SND_GROUP_FAULT_MAGIC,        // byte 0x13 is not 'B'
    SND_GROUP_FAULT_ENTRIES_PAST, // the entry count names one entry more than the record holds
    SND_GROUP_FAULT_SHORT,        // the record cut inside its head
};
std::vector<uint8_t> sndGroupForge(const std::vector<uint8_t>& good, sndGroupFault fault);

// Where the head's fields lie.
constexpr size_t SND_GROUP_STATE_AT = 0x08;
constexpr size_t SND_GROUP_COUNT_AT = 0x0C;
constexpr size_t SND_GROUP_COUNTER_AT = 0x0D;
constexpr size_t SND_GROUP_MAGIC_AT = 0x13;
constexpr size_t SND_GROUP_NAME_AT = 0x1C;
constexpr size_t SND_GROUP_ENTRIES_AT = 0x20;
