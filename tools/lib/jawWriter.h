// Writes lip-sync curve assets ("JAW ", big-endian) in the layout the engine reads in place
// (core/anim/xJaw.h). Descriptions are plain records, so tests can also describe damaged data
// (an entry count or a curve offset or count that does not fit) and the writer puts it down
// as given.
//
// Text description, one statement a line ("#" starts a comment):
//     curve NAME S0 S1 ...     the curve of the sound whose id is the hash of NAME (quoted
//                              when it holds blanks; or a number: "curve 0x1234 ..."),
//                              samples 0..255 at 60 a second
//     swapped                  the last curve's count is written in the other byte order
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct jawCurveDesc {
    uint32_t soundID = 0;
    std::vector<uint8_t> samples;
    bool swapped = false;
    std::optional<uint32_t> count;  // written instead of the sample count
    std::optional<uint32_t> offset; // written instead of the curve's offset
};

struct jawDesc {
    std::vector<jawCurveDesc> curves;
    std::optional<uint32_t> entryCount; // written instead of the number of curves
};

std::vector<uint8_t> jawWrite(const jawDesc& desc);
// False with "line N: message" in `error` for a statement it does not know.
bool jawParseDescription(const std::string& text, jawDesc* desc, std::string* error);
