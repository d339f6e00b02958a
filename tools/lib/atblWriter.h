// Writes animation-table assets ("ATBL", big-endian) in the layout the game reads in place
// (game/zAssetTypes.h): the header, the raw animations' ids, the file records, the state
// records, then each file's raw-index list and each state's effect records. Descriptions are
// plain records, so tests can also describe damaged data (counts, offsets and indices that
// point past what is there) and the writer puts it down as given.
//
// Text description, one statement a line ("#" starts a comment; numbers may be hex; names
// holding blanks are quoted):
//     kind NAME|0                   the creator's name (its hash is written) or 0
//     raw NAME                      a raw animation: the asset named (its id is the hash)
//     file FLAGS DURATION OFFSET W H I0 I1 ...
//                                   a file over a W x H grid of raws (indices into the raw
//                                   list, row by row); a negative offset keeps the whole raw
//     state NAME FILE SPEED [SUB COUNT]
//                                   a state record: the state whose id is the hash of NAME
//                                   gets file FILE (an index) as its main file, or with SUB
//                                   (a name, or 0) as a sub-state in a set of COUNT
//     effect START END FLAGS CALLBACK PARAM [u8 N | u32 N | hash NAME] ...
//                                   an effect of the last state, with its user data
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct atblFileDesc {
    uint32_t flags = 0;
    float duration = 0.0f;
    float timeOffset = -1.0f;
    uint16_t width = 1, height = 1;
    std::vector<uint32_t> raws;         // width x height raw indices
    std::optional<uint32_t> listOffset; // written instead of the list's offset
};

struct atblEffectDesc {
    float start = 0.0f, end = 0.0f;
    uint8_t flags = 1, callback = 0, param = 0;
    std::vector<uint8_t> user;
    std::optional<uint32_t> userSize; // written instead of the user data's size
};

struct atblStateDesc {
    uint32_t id = 0;
    uint32_t file = 0;
    float speed = 1.0f;
    uint32_t subState = 0, subCount = 0;
    std::vector<atblEffectDesc> effects;
    std::optional<uint32_t> effectCount, effectOffset; // written instead of the real ones
};

struct atblDesc {
    uint32_t kind = 0;
    std::vector<uint32_t> raws; // asset ids
    std::vector<atblFileDesc> files;
    std::vector<atblStateDesc> states;
    std::optional<uint32_t> rawCount, fileCount, stateCount; // written instead of the sizes
};

std::vector<uint8_t> atblWrite(const atblDesc& desc);
// False with "line N: message" in `error` for a statement it cannot read.
bool atblParseDescription(const std::string& text, atblDesc* desc, std::string* error);

// The user data of a sound effect: the sound group's id and its variant count.
std::vector<uint8_t> atblSoundUserData(uint32_t groupID, uint8_t variants);
