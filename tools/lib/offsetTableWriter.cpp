/*
 * Turns a line-based text description into an offtableDesc, and writes such a description as the
 * asset's bytes. The parser tracks the current owning record, so entry lines fill that record's
 * table until the next record or share line. It checks that each owning record holds exactly
 * columns x rows entries, both before moving on and at the end. The writer derives every table's
 * offset from the record order, then writes the header, the records and all entries in record
 * order. Parsing stores into out only on success.
 */
#include "tools/lib/offsetTableWriter.h"

#include "core/str/xString.h"
#include "tools/lib/beBytes.h"

#include <cstdlib>
#include <sstream>

namespace {

// Accepts decimal, 0x-prefixed hex or 0-prefixed octal (strtoll with base 0), and rejects trailing
// characters, negatives and values above 32 bits.
bool number(const std::string& word, uint32_t* out) {
    if (word.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (*end != '\0' || v < 0 || v > 0xFFFFFFFFll)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

bool offtableParseDescription(const std::string& text, offtableDesc* out, std::string* error) {
    offtableDesc desc;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    int owner = -1; // the record whose entries come now
    auto fail = [&](const std::string& message) {
        *error = "line " + std::to_string(lineNo) + ": " + message;
        return false;
    };
    // True when no owning record is open, which is the case at the start and right after a share.
    auto complete = [&]() {
        if (owner < 0)
            return true;
        const offtableRecord& r = desc.records[static_cast<size_t>(owner)];
        return r.entries.size() == size_t(r.columns) * r.rows;
    };
    while (std::getline(lines, line)) {
        lineNo++;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string op;
        if (!(in >> op))
            continue;
        if (op == "id") {
            std::string w;
            if (!(in >> w))
                return fail("\"id\" needs a number or a name");
            // A word that is not a plain number is taken as a name and hashed, so both a number
            // and a name work after "id".
            if (!number(w, &desc.id))
                desc.id = xStrHash(w.c_str());
        } else if (op == "record" || op == "share") {
            if (!complete())
                return fail("the record before has not columns x rows entries");
            uint32_t cols = 0, rows = 0, shared = 0;
            std::string a, b, c;
            if (!(in >> a >> b) || !number(a, &cols) || !number(b, &rows) || cols > 255 ||
                rows > 255)
                return fail("\"" + op + "\" needs two counts of 0 to 255");
            offtableRecord r;
            r.columns = static_cast<uint8_t>(cols);
            r.rows = static_cast<uint8_t>(rows);
            if (op == "share") {
                // The target must be an earlier owning record; sharing a sharer is refused, so
                // every share points one step to a real table.
                if (!(in >> c) || !number(c, &shared) || shared >= desc.records.size() ||
                    desc.records[shared].shares >= 0)
                    return fail("\"share\" needs an earlier record that owns its table");
                r.shares = static_cast<int>(shared);
                // Clearing owner makes any entry line after a share an error, since a sharer has
                // no entries of its own.
                owner = -1;
            } else {
                owner = static_cast<int>(desc.records.size());
            }
            desc.records.push_back(r);
        } else if (op == "entry") {
            if (owner < 0)
                return fail("\"entry\" needs an owning record before it");
            std::string f;
            offtableEntry e;
            // Extra words after the three offsets are ignored.
            if (!(in >> f >> e.offset[0] >> e.offset[1] >> e.offset[2]) || !number(f, &e.flags))
                return fail("\"entry\" needs a flag word and three offsets");
            desc.records[static_cast<size_t>(owner)].entries.push_back(e);
        } else {
            return fail("unknown statement \"" + op + "\"");
        }
    }
    if (!complete())
        return fail("the last record has not columns x rows entries");
    *out = std::move(desc);
    return true;
}

std::vector<uint8_t> offtableWrite(const offtableDesc& desc) {
    // Where each owned table lies: after the header and every record, in record order.
    std::vector<uint32_t> at(desc.records.size(), 0);
    // Example: if one record owns 3 entries and a second shares it, tables start at 8 + 2 x 8 =
    // 24, so record 0's table is at 24 and next becomes 72.
    uint32_t next = OFFTABLE_HEADER_SIZE + OFFTABLE_RECORD_SIZE * uint32_t(desc.records.size());
    for (size_t i = 0; i < desc.records.size(); i++) {
        if (desc.records[i].shares >= 0)
            continue;
        at[i] = next;
        next += OFFTABLE_ENTRY_SIZE * uint32_t(desc.records[i].entries.size());
    }
    for (size_t i = 0; i < desc.records.size(); i++) {
        const int s = desc.records[i].shares;
        // Only an earlier record's offset is taken, since a later one may itself be a sharer not
        // yet resolved in this pass; any other index gets 0.
        if (s >= 0)
            at[i] = size_t(s) < i ? at[size_t(s)] : 0;
    }

    std::vector<uint8_t> out;
    beBytes::put32(out, desc.id);
    beBytes::put32(out, desc.recordCount.value_or(uint32_t(desc.records.size())));
    for (size_t i = 0; i < desc.records.size(); i++) {
        const offtableRecord& r = desc.records[i];
        out.push_back(r.columns);
        out.push_back(r.rows);
        beBytes::put16(out, 0);
        beBytes::put32(out, r.tableOffset.value_or(at[i]));
    }
    for (const offtableRecord& r : desc.records)
        for (const offtableEntry& e : r.entries) {
            beBytes::put32(out, e.flags);
            for (float f : e.offset)
                beBytes::putF(out, f);
        }
    return out;
}
