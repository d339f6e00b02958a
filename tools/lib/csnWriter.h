// Writes cutscene tables of contents ("CTOC") and cutscene files, big-endian, in the layouts
// the streaming code reads in place (platform/model/iCutscene.h). Descriptions are plain
// records with override fields, so tests can also put down damaged data (counts, sizes and
// offsets that do not match the bytes) exactly as given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct csnRecordDesc {
    uint32_t type = 1; // kind in the low 28 bits
    uint32_t assetID = 0;
    std::vector<uint8_t> bytes;
    int64_t sizeOverride = -1; // >= 0: the size written in the TOC instead of the real one
};

struct csnEntryDesc {
    uint32_t type = 2;
    uint32_t id = 0;
    std::vector<uint8_t> data;
    int64_t sizeOverride = -1; // >= 0: the data size written in the entry header
};

struct csnChunkDesc {
    float start = 0.0f, end = 1.0f;
    int64_t number = -1; // < 0: the chunk's index
    std::vector<csnEntryDesc> entries;
    int64_t countOverride = -1; // >= 0: the entry count written in the header
};

struct csnVisTrackDesc {
    uint16_t model = 0, atomic = 0, first = 0, last = 0;
    std::vector<uint32_t> words; // shorter than the frame span needs: padded with ones
};

struct csnCutDesc {
    float time = 0.0f;
    int32_t model = -1;
};

struct csnDesc {
    uint32_t assetID = 0;
    std::array<std::array<uint32_t, 2>, 21> sound = {}; // left, right sound id per language
    std::vector<csnRecordDesc> records;
    std::vector<csnChunkDesc> chunks;
    std::vector<csnVisTrackDesc> visTracks;
    std::vector<csnCutDesc> cuts;
    // >= 0: written in the TOC entry in place of the value the data gives.
    int64_t recordCountOverride = -1, chunkCountOverride = -1, maxRecordOverride = -1;
    int64_t bufferAOverride = -1, bufferBOverride = -1, entrySizeOverride = -1;
    int64_t visCountOverride = -1, visWordsOverride = -1, cutCountOverride = -1;
    // Added to chunk offset i + 1 (indexes past the end are ignored).
    std::vector<int64_t> offsetShift;
};

constexpr uint32_t CSN_TOC_HEADER_SIZE = 0x830;
constexpr uint32_t CSN_SECTOR = 2048;

// One chunk: its 16-byte header and its entries, each padded to 16 bytes.
std::vector<uint8_t> csnWriteChunk(const csnChunkDesc& chunk, uint32_t index);
// One TOC entry as it stands in the CTOC and at the start of the cutscene file.
std::vector<uint8_t> csnWriteTocEntry(const csnDesc& csn);
// A CTOC asset: the entry count, then the entries.
std::vector<uint8_t> csnWriteCtoc(const std::vector<csnDesc>& csns);
// The cutscene asset: the TOC entry padded to 2048 bytes, each record padded to 2048 bytes,
// then the chunks back to back.
std::vector<uint8_t> csnWriteFile(const csnDesc& csn);

// Reads a cutscene description. One directive per line; "#" starts a comment; names are
// hashed with xStrHash; FILE paths are relative to `baseDir`, or "$GEN/NAME" in `genDir`.
//
//     cutscene NAME                 the cutscene asset's name (its id is the name's hash)
//     sound LANG LEFT RIGHT         the soundtrack row of a language: sound names, "-" for none
//     record KIND NAME FILE         a data record (kind 1 a model file, 6 raw weight curves)
//     chunk START END               starts a time chunk (seconds); entries below go into it
//     anim MODEL LIMIT X Y Z FILE   a model animation: bone limit, root offset, SKB data
//     camera FIRST LAST EX EY EZ FX FY FZ TX TY TZ APERTURE FOCAL
//                                   a camera track with one key per frame FIRST..LAST, the
//                                   eye moving from E to F while it looks at T
//     audio SOUND FILE              an audio block of the named sound (raw stream data)
//     entry TYPE ID FILE            any entry, its id a number (morph keys, blend shapes)
//     vis MODEL ATOMIC FIRST LAST WORD...   a visibility track
//     cut TIME MODEL                a cut (model -1: the whole picture)
//
// False with a message naming the line for a description it cannot read.
bool csnParseDescription(const std::string& text, const std::string& baseDir,
                         const std::string& genDir, csnDesc* out, std::string* error);
