/*
 * Turns a text description into an animation-table asset: atblParseDescription fills an atblDesc
 * statement by statement, and atblWrite lays it out in one pass after computing where each file's
 * raw-index list and each state's effects will fall. Overrides replace the counts, offsets and
 * sizes that get written but never move the layout, which always follows the real vector sizes.
 */
#include "tools/lib/atblWriter.h"
#include "tools/lib/beBytes.h"

#include "core/str/xString.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

using beBytes::put16;
using beBytes::put32;
using beBytes::putF;

// A number, or the hash of a name.
uint32_t idOf(const std::string& s) {
    // Only a non-empty string that parses to its end is taken as a number, so "0x10" gives 16
    // while "walk" or "12a" gives the hash of the text.
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    return !s.empty() && *end == 0 ? static_cast<uint32_t>(v) : xStrHash(s.c_str());
}

// The same test as idOf without the hash fallback; the value is stored even when the result is
// false.
bool number(const std::string& s, unsigned long* v) {
    char* end = nullptr;
    *v = std::strtoul(s.c_str(), &end, 0);
    return !s.empty() && *end == 0;
}

} // namespace

// Five bytes: the group id big-endian, then the variant count.
std::vector<uint8_t> atblSoundUserData(uint32_t groupID, uint8_t variants) {
    std::vector<uint8_t> v;
    put32(v, groupID);
    v.push_back(variants);
    return v;
}

std::vector<uint8_t> atblWrite(const atblDesc& d) {
    const uint32_t r = static_cast<uint32_t>(d.raws.size());
    const uint32_t f = static_cast<uint32_t>(d.files.size());
    const uint32_t s = static_cast<uint32_t>(d.states.size());
    // Lists and effects follow the state records.
    uint32_t at = 0x14 + 4 * r + 32 * f + 28 * s;
    std::vector<uint32_t> listAt, effectAt;
    for (const atblFileDesc& file : d.files) {
        listAt.push_back(at);
        at += 4 * static_cast<uint32_t>(file.raws.size());
    }
    for (const atblStateDesc& st : d.states) {
        // A state without effects gets the offset where the next state's effects begin; each
        // effect takes 20 bytes plus its user data.
        effectAt.push_back(at);
        for (const atblEffectDesc& e : st.effects)
            at += 20 + static_cast<uint32_t>(e.user.size());
    }

    std::vector<uint8_t> out;
    // The first header word is always 0; each count is the override when set, else the real size.
    put32(out, 0);
    put32(out, d.rawCount.value_or(r));
    put32(out, d.fileCount.value_or(f));
    put32(out, d.stateCount.value_or(s));
    put32(out, d.kind);
    for (uint32_t id : d.raws)
        put32(out, id);
    for (uint32_t i = 0; i < f; i++) {
        const atblFileDesc& file = d.files[i];
        put32(out, file.flags);
        putF(out, file.duration);
        putF(out, file.timeOffset);
        put16(out, file.width);
        put16(out, file.height);
        put32(out, file.listOffset.value_or(listAt[i]));
        out.insert(out.end(), 12, 0);
    }
    for (uint32_t i = 0; i < s; i++) {
        const atblStateDesc& st = d.states[i];
        put32(out, st.id);
        put32(out, st.file);
        put32(out, st.effectCount.value_or(static_cast<uint32_t>(st.effects.size())));
        put32(out, st.effectOffset.value_or(effectAt[i]));
        putF(out, st.speed);
        put32(out, st.subState);
        put32(out, st.subCount);
    }
    for (const atblFileDesc& file : d.files)
        for (uint32_t i : file.raws)
            put32(out, i);
    for (const atblStateDesc& st : d.states)
        for (const atblEffectDesc& e : st.effects) {
            put32(out, 0);
            putF(out, e.start);
            putF(out, e.end);
            put32(out, e.userSize.value_or(static_cast<uint32_t>(e.user.size())));
            // One byte each for flags, callback and parameter, padded to four with a zero.
            out.insert(out.end(), {e.flags, e.callback, e.param, 0});
            out.insert(out.end(), e.user.begin(), e.user.end());
        }
    return out;
}

// Appends into d without clearing it, and on the first bad statement returns with the statements
// before it already in d.
bool atblParseDescription(const std::string& text, atblDesc* d, std::string* error) {
    std::istringstream in(text);
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    for (std::string line; std::getline(in, line);) {
        lineNo++;
        line = line.substr(0, line.find('#'));
        std::istringstream ls(line);
        std::string word;
        if (!(ls >> word))
            continue;
        if (word == "kind") {
            std::string name;
            if (!(ls >> std::quoted(name)))
                return fail("kind needs a name or 0");
            d->kind = idOf(name);
        } else if (word == "raw") {
            std::string name;
            if (!(ls >> std::quoted(name)))
                return fail("raw needs an asset name");
            d->raws.push_back(idOf(name));
        } else if (word == "file") {
            atblFileDesc file;
            std::string flags;
            // Flags are read as a word so number() can take hex; the floats and 16-bit sizes use
            // the stream's own parsing.
            if (!(ls >> flags >> file.duration >> file.timeOffset >> file.width >> file.height))
                return fail("file needs flags, duration, offset, width and height");
            unsigned long v = 0;
            if (!number(flags, &v))
                return fail("file flags must be a number");
            file.flags = static_cast<uint32_t>(v);
            // Indices are read until the line ends or a word is not an unsigned integer; with W 2
            // and H 3 exactly six must be there.
            for (uint32_t i; ls >> i;)
                file.raws.push_back(i);
            if (file.raws.size() != size_t(file.width) * file.height)
                return fail("file needs width x height raw indices");
            d->files.push_back(file);
        } else if (word == "state") {
            atblStateDesc st;
            std::string name, sub;
            if (!(ls >> std::quoted(name) >> st.file >> st.speed))
                return fail("state needs a name, a file index and a speed");
            st.id = idOf(name);
            // The sub-state is optional, but once named its set size must follow.
            if (ls >> std::quoted(sub)) {
                st.subState = idOf(sub);
                if (!(ls >> st.subCount))
                    return fail("a sub-state needs its set's size");
            }
            d->states.push_back(st);
        } else if (word == "effect") {
            // Effects belong to the last state read, so each must follow its state.
            if (d->states.empty())
                return fail("effect before any state");
            atblEffectDesc e;
            unsigned flags = 0, callback = 0, param = 0;
            std::string f;
            if (!(ls >> e.start >> e.end >> f >> callback >> param))
                return fail("effect needs start, end, flags, callback and parameter");
            unsigned long v = 0;
            if (!number(f, &v))
                return fail("effect flags must be a number");
            flags = static_cast<unsigned>(v);
            // Only the low eight bits are kept, so a callback of 300 is stored as 44.
            e.flags = static_cast<uint8_t>(flags);
            e.callback = static_cast<uint8_t>(callback);
            e.param = static_cast<uint8_t>(param);
            // The rest of the line is KIND VALUE pairs appended in order: hash adds the name's
            // hash as four big-endian bytes, u8 one truncated byte, u32 four big-endian bytes.
            for (std::string kind, value; ls >> kind;) {
                if (!(ls >> std::quoted(value)))
                    return fail(kind + " needs a value");
                if (kind == "hash") {
                    std::vector<uint8_t> w;
                    put32(w, xStrHash(value.c_str()));
                    e.user.insert(e.user.end(), w.begin(), w.end());
                } else if ((kind == "u8" || kind == "u32") && number(value, &v)) {
                    if (kind == "u8")
                        e.user.push_back(static_cast<uint8_t>(v));
                    else
                        put32(e.user, static_cast<uint32_t>(v));
                } else {
                    return fail("unknown user data " + kind + " " + value);
                }
            }
            d->states.back().effects.push_back(e);
        } else {
            return fail("unknown statement " + word);
        }
    }
    return true;
}
