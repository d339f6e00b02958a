/*
 * Builds a sound-curve table. jawParseDescription turns "curve" and "swapped" lines into a
 * jawDesc, and jawWrite writes it out with put32. The output is a count word, then three words per
 * curve (sound ID, data offset, zero), then each curve's count word followed by its sample bytes.
 * The optional entryCount, offset and count fields, and the swapped flag, override the values that
 * would otherwise be derived.
 */
#include "tools/lib/jawWriter.h"
#include "tools/lib/beBytes.h"

#include "core/str/xString.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace {

using beBytes::put32;

} // namespace

std::vector<uint8_t> jawWrite(const jawDesc& desc) {
    std::vector<uint8_t> out;
    put32(out, desc.entryCount.value_or(static_cast<uint32_t>(desc.curves.size())));
    // Offsets count from the first curve's count word, and each curve takes 4 + samples bytes;
    // curves with 3 and 5 samples get offsets 0 and 7.
    uint32_t at = 0;
    for (const jawCurveDesc& c : desc.curves) {
        put32(out, c.soundID);
        put32(out, c.offset.value_or(at));
        put32(out, 0);
        at += 4 + static_cast<uint32_t>(c.samples.size());
    }
    for (const jawCurveDesc& c : desc.curves) {
        uint32_t n = c.count.value_or(static_cast<uint32_t>(c.samples.size()));
        if (c.swapped)
            n = (n >> 24) | ((n >> 8) & 0xFF00u) | ((n << 8) & 0xFF0000u) | (n << 24);
        put32(out, n);
        out.insert(out.end(), c.samples.begin(), c.samples.end());
    }
    return out;
}

// Appends to desc and stops at the first line it cannot read.
bool jawParseDescription(const std::string& text, jawDesc* desc, std::string* error) {
    std::istringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        lineNo++;
        line = line.substr(0, line.find('#'));
        std::istringstream ls(line);
        std::string word;
        if (!(ls >> word))
            continue;
        if (word == "curve") {
            std::string name;
            // std::quoted lets a name in double quotes contain spaces; an unquoted name is read as
            // one word.
            if (!(ls >> std::quoted(name))) {
                *error = "line " + std::to_string(lineNo) + ": curve needs a sound name";
                return false;
            }
            jawCurveDesc c;
            char* end = nullptr;
            // A name that is entirely a number in base 0 form (decimal, 0x hex or leading-0 octal)
            // is used directly, so "0x10" gives 16. Any other name is hashed with xStrHash.
            const unsigned long id = std::strtoul(name.c_str(), &end, 0);
            c.soundID = *end == 0 ? static_cast<uint32_t>(id) : xStrHash(name.c_str());
            // Each sample keeps only its low 8 bits, so 300 becomes 44 and -1 becomes 255. Reading
            // stops at the first token that is not a number.
            for (long s; ls >> s;)
                c.samples.push_back(static_cast<uint8_t>(s));
            desc->curves.push_back(c);
        } else if (word == "swapped" && !desc->curves.empty()) {
            desc->curves.back().swapped = true;
        } else {
            *error = "line " + std::to_string(lineNo) + ": unknown statement " + word;
            return false;
        }
    }
    return true;
}
