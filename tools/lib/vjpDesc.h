// Reads the text description of a pack (the format is documented in tools/vjpack.cpp)
// into the writer's pack record.
#pragma once

#include "tools/lib/vjpWriter.h"

#include <string>
#include <vector>

// Parses `text`; files named by the description are read relative to `baseDir`, those
// named "$GEN/NAME" from `genDir` (data written by other tools at build time). "include
// PATTERN" lines take in other descriptions. On failure returns false with "line N:
// message" (or "FILE line N: message" for an included file) in `error`. `files` (when
// given) receives every file the description reads, for build dependencies.
bool vjpParseDescription(const std::string& text, const std::string& baseDir, vjpPack* pack,
                         std::string* error, std::vector<std::string>* files = nullptr,
                         const std::string& genDir = "");

// The four-character code of a type name of up to four characters, padded with blanks
// ("SND" gives "SND "); false for an empty or longer name.
bool vjpTypeFromName(const std::string& name, uint32_t* type);
