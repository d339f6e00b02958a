/*
 * Builds cutscene bytes from csnDesc records. csnWriteChunk lays out one chunk. csnWriteTocEntry
 * writes every chunk once to measure it, then fills the fixed header, the record table, the chunk
 * offset table, the visibility tracks and the cuts. csnWriteCtoc and csnWriteFile wrap one or more
 * entries into their assets, and any count, size or offset can be replaced through pick by a
 * description override. csnParseDescription builds a csnDesc from line-based text, reading record
 * and entry bytes from files and generating camera tracks itself.
 */
#include "tools/lib/csnWriter.h"
#include "tools/lib/beBytes.h"

#include "core/math/xMath3.h"
#include "core/str/xString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using beBytes::put16;
using beBytes::put32;
using beBytes::putF;
using beBytes::set32;
// Appends zeros up to the next multiple of align; does nothing when the size is already aligned.
void padTo(std::vector<uint8_t>& out, size_t align) {
    while (out.size() % align)
        out.push_back(0);
}
// A non-negative override wins over the measured value, and either is cut to 32 bits: pick(-1,
// 5000) gives 5000, pick(0, 5000) gives 0.
uint32_t pick(int64_t override, uint64_t value) {
    return static_cast<uint32_t>(override >= 0 ? uint64_t(override) : value);
}
// Rounds up to whole sectors: 1 gives 2048, 2048 stays 2048, 0 stays 0.
uint64_t roundSector(uint64_t n) {
    return (n + CSN_SECTOR - 1) / CSN_SECTOR * CSN_SECTOR;
}

// One word per 32 frames of the span, plus one: first 0 and last 31 give 1 word, last 32 gives 2;
// a span with last before first still gets 1.
uint32_t visTrackWords(const csnVisTrackDesc& t) {
    return (t.last >= t.first ? (t.last - t.first) / 32u : 0u) + 1u;
}

} // namespace

// The 16-byte header holds start, end, the entry count and the chunk number. Each entry follows
// with a 16-byte header of its own, then its data padded with zeros to 16 bytes.
std::vector<uint8_t> csnWriteChunk(const csnChunkDesc& chunk, uint32_t index) {
    std::vector<uint8_t> out;
    putF(out, chunk.start);
    putF(out, chunk.end);
    put32(out, pick(chunk.countOverride, chunk.entries.size()));
    put32(out, chunk.number >= 0 ? uint32_t(chunk.number) : index);
    for (const csnEntryDesc& e : chunk.entries) {
        put32(out, e.type);
        put32(out, e.id);
        // The size written is the unpadded data length, unless overridden.
        put32(out, pick(e.sizeOverride, e.data.size()));
        put32(out, 0);
        out.insert(out.end(), e.data.begin(), e.data.end());
        padTo(out, 16);
    }
    return out;
}

std::vector<uint8_t> csnWriteTocEntry(const csnDesc& csn) {
    // The chunks are built here only to measure them. They use the same index as csnWriteFile, so
    // the sizes match the bytes that file writes.
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t i = 0; i < csn.chunks.size(); i++)
        chunks.push_back(csnWriteChunk(csn.chunks[i], uint32_t(i)));
    uint64_t bufA = 0, bufB = 0, maxRecord = 0, visWords = 0;
    // Even-indexed chunks feed bufA and odd-indexed ones feed bufB, each keeping its largest size:
    // sizes 100, 300, 200 give bufA 200 and bufB 300.
    for (size_t i = 0; i < chunks.size(); i++)
        (i % 2 ? bufB : bufA) = std::max<uint64_t>(i % 2 ? bufB : bufA, chunks[i].size());
    // maxRecord is the largest record size after rounding up to a sector.
    for (const csnRecordDesc& r : csn.records)
        maxRecord = std::max<uint64_t>(maxRecord, roundSector(r.bytes.size()));
    // Each track counts two words for its four 16-bit fields, plus its data words.
    for (const csnVisTrackDesc& t : csn.visTracks)
        visWords += 2 + visTrackWords(t);

    // The header starts zero-filled, and any word not set below stays 0; 0x1C is set last, once
    // the full entry size is known.
    std::vector<uint8_t> out(CSN_TOC_HEADER_SIZE, 0);
    set32(out, 0x04, csn.assetID);
    set32(out, 0x08, pick(csn.recordCountOverride, csn.records.size()));
    set32(out, 0x0C, pick(csn.chunkCountOverride, csn.chunks.size()));
    set32(out, 0x10, pick(csn.maxRecordOverride, maxRecord));
    set32(out, 0x14, pick(csn.bufferAOverride, bufA));
    set32(out, 0x18, pick(csn.bufferBOverride, bufB));
    set32(out, 0x20, pick(csn.visCountOverride, csn.visTracks.size()));
    set32(out, 0x24, pick(csn.visWordsOverride, visWords));
    set32(out, 0x28, pick(csn.cutCountOverride, csn.cuts.size()));
    // Language rows are 64 bytes apart from 0x30; only the first two words of each row are
    // written.
    for (size_t l = 0; l < csn.sound.size(); l++) {
        set32(out, 0x30 + 64 * l, csn.sound[l][0]);
        set32(out, 0x34 + 64 * l, csn.sound[l][1]);
    }
    // The record table follows the header at 16 bytes per record; the size is the unpadded byte
    // count.
    for (const csnRecordDesc& r : csn.records) {
        put32(out, r.type);
        put32(out, r.assetID);
        put32(out, pick(r.sizeOverride, r.bytes.size()));
        put32(out, 0);
    }
    uint64_t offset = 0;
    // Writes chunks.size() + 1 running offsets counted from the first chunk, the last being the
    // total. Sizes 100 and 300 give 0, 100, 400. offsetShift[i - 1] is added to offset i, so
    // offset 0 is never shifted.
    for (size_t i = 0; i <= chunks.size(); i++) {
        int64_t shift = i > 0 && i - 1 < csn.offsetShift.size() ? csn.offsetShift[i - 1] : 0;
        put32(out, static_cast<uint32_t>(int64_t(offset) + shift));
        if (i < chunks.size())
            offset += chunks[i].size();
    }
    for (const csnVisTrackDesc& t : csn.visTracks) {
        put16(out, t.model);
        put16(out, t.atomic);
        put16(out, t.first);
        put16(out, t.last);
        // Missing words are padded with 0xFFFFFFFF, and words beyond what the span needs are
        // dropped.
        for (uint32_t w = 0; w < visTrackWords(t); w++)
            put32(out, w < t.words.size() ? t.words[w] : 0xFFFFFFFFu);
    }
    for (const csnCutDesc& c : csn.cuts) {
        putF(out, c.time);
        put32(out, static_cast<uint32_t>(c.model));
    }
    set32(out, 0x1C, pick(csn.entrySizeOverride, out.size()));
    return out;
}

// The entry count, then the entries back to back with no padding between them.
std::vector<uint8_t> csnWriteCtoc(const std::vector<csnDesc>& csns) {
    std::vector<uint8_t> out;
    put32(out, static_cast<uint32_t>(csns.size()));
    for (const csnDesc& c : csns) {
        std::vector<uint8_t> e = csnWriteTocEntry(c);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

std::vector<uint8_t> csnWriteFile(const csnDesc& csn) {
    // The TOC and each record are padded to sector boundaries. The chunks then follow back to
    // back, in the layout the offset table above counts from.
    std::vector<uint8_t> out = csnWriteTocEntry(csn);
    padTo(out, CSN_SECTOR);
    for (const csnRecordDesc& r : csn.records) {
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        padTo(out, CSN_SECTOR);
    }
    for (size_t i = 0; i < csn.chunks.size(); i++) {
        std::vector<uint8_t> c = csnWriteChunk(csn.chunks[i], uint32_t(i));
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

namespace {

// Reads the whole file as raw bytes; fails only when it cannot be opened.
bool readFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// "$GEN/a.bin" becomes genDir + "/a.bin", a path starting with "/" is kept as is, and any other
// path is joined to baseDir when baseDir is not empty.
std::string resolve(const std::string& name, const std::string& baseDir,
                    const std::string& genDir) {
    if (name.rfind("$GEN/", 0) == 0)
        return genDir + "/" + name.substr(5);
    if (!name.empty() && name[0] == '/')
        return name;
    return baseDir.empty() ? name : baseDir + "/" + name;
}

// "-" maps to 0, meaning no sound.
uint32_t nameHash(const std::string& s) {
    return s == "-" ? 0u : xStrHash(s.c_str());
}

// Succeeds only when the whole non-empty string parses; "1.5x" fails.
bool number(const std::string& s, double* out) {
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

// Base 0 accepts hex and octal prefixes: "0x10" reads as 16 and "010" as 8.
bool integer(const std::string& s, int64_t* out) {
    char* end = nullptr;
    *out = std::strtoll(s.c_str(), &end, 0);
    return !s.empty() && end && *end == '\0';
}

// One key per frame of a camera moving from `from` to `to` while it looks at `target`.
std::vector<uint8_t> cameraTrack(int first, int last, const xVec3& from, const xVec3& to,
                                 const xVec3& target, float aperture, float focal) {
    // A key count, then one 64-byte key per frame: the frame number, nine axis floats, the eye
    // position, the aperture, a 0 and the focal value.
    std::vector<uint8_t> out;
    put32(out, uint32_t(last - first + 1));
    for (int f = first; f <= last; f++) {
        // u runs from 0 at the first frame to 1 at the last; with first 0 and last 4, frame 2 gets
        // u = 0.5. A single-frame track uses u = 0.
        const float u = last > first ? float(f - first) / float(last - first) : 0.0f;
        const xVec3 eye = {from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u,
                           from.z + (to.z - from.z) * u};
        // The direction from the target to the eye is what is handed to xMat3x3LookVec.
        const xVec3 dir = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
        xMat3x3 m;
        xMat3x3LookVec(&m, &dir);
        put32(out, uint32_t(f));
        // The right and forward axes are stored negated.
        putF(out, -m.right.x), putF(out, -m.right.y), putF(out, -m.right.z);
        putF(out, m.up.x), putF(out, m.up.y), putF(out, m.up.z);
        putF(out, -m.at.x), putF(out, -m.at.y), putF(out, -m.at.z);
        putF(out, eye.x), putF(out, eye.y), putF(out, eye.z);
        putF(out, aperture);
        putF(out, 0.0f);
        putF(out, focal);
    }
    return out;
}

} // namespace

bool csnParseDescription(const std::string& text, const std::string& baseDir,
                         const std::string& genDir, csnDesc* out, std::string* error) {
    *out = csnDesc();
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        lineNo++;
        // Everything from "#" onward is dropped before the line is split into words.
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        const std::string& d = w[0];
        // f[i] is the number in word i + 1; a word that does not parse silently becomes 0, so
        // "chunk a b" reads as 0 to 0.
        std::vector<double> f;
        for (size_t i = 1; i < w.size(); i++) {
            double v;
            f.push_back(number(w[i], &v) ? v : 0.0);
        }
        if (d == "cutscene" && w.size() == 2) {
            out->assetID = xStrHash(w[1].c_str());
        } else if (d == "sound" && w.size() == 4) {
            int64_t lang;
            if (!integer(w[1], &lang) || lang < 0 || lang >= 21)
                return fail("a language is 0 to 20");
            out->sound[size_t(lang)] = {nameHash(w[2]), nameHash(w[3])};
        } else if (d == "record" && w.size() == 4) {
            csnRecordDesc r;
            int64_t kind;
            if (!integer(w[1], &kind))
                return fail("bad record kind");
            r.type = uint32_t(kind);
            r.assetID = xStrHash(w[2].c_str());
            if (!readFile(resolve(w[3], baseDir, genDir), &r.bytes))
                return fail("cannot read " + w[3]);
            out->records.push_back(r);
        } else if (d == "chunk" && w.size() == 3) {
            csnChunkDesc c;
            c.start = float(f[0]);
            c.end = float(f[1]);
            out->chunks.push_back(c);
        } else if (d == "anim" && w.size() == 7) {
            if (out->chunks.empty())
                return fail("an entry outside a chunk");
            csnEntryDesc e;
            e.type = 2;
            e.id = xStrHash(w[1].c_str());
            // The anim data is the LIMIT as an integer word, the X, Y and Z floats, then the
            // file's bytes.
            put32(e.data, uint32_t(f[1]));
            putF(e.data, float(f[2])), putF(e.data, float(f[3])), putF(e.data, float(f[4]));
            std::vector<uint8_t> skb;
            if (!readFile(resolve(w[6], baseDir, genDir), &skb))
                return fail("cannot read " + w[6]);
            e.data.insert(e.data.end(), skb.begin(), skb.end());
            out->chunks.back().entries.push_back(e);
        } else if (d == "camera" && w.size() == 14) {
            if (out->chunks.empty())
                return fail("an entry outside a chunk");
            // Checking the order keeps the key count, last - first + 1, at least 1.
            if (f[1] < f[0])
                return fail("the last frame lies before the first");
            csnEntryDesc e;
            e.type = 3;
            e.data =
                cameraTrack(int(f[0]), int(f[1]), {float(f[2]), float(f[3]), float(f[4])},
                            {float(f[5]), float(f[6]), float(f[7])},
                            {float(f[8]), float(f[9]), float(f[10])}, float(f[11]), float(f[12]));
            out->chunks.back().entries.push_back(e);
        } else if ((d == "audio" && w.size() == 3) || (d == "entry" && w.size() == 4)) {
            if (out->chunks.empty())
                return fail("an entry outside a chunk");
            csnEntryDesc e;
            // An audio entry keeps type 5 and takes the sound name's hash as its id; entry takes
            // both as integers.
            int64_t type = 5, id = 0;
            if (d == "audio") {
                id = xStrHash(w[1].c_str());
            } else if (!integer(w[1], &type) || !integer(w[2], &id)) {
                return fail("bad entry type or id");
            }
            e.type = uint32_t(type);
            e.id = uint32_t(id);
            if (!readFile(resolve(w.back(), baseDir, genDir), &e.data))
                return fail("cannot read " + w.back());
            out->chunks.back().entries.push_back(e);
        } else if (d == "vis" && w.size() >= 5) {
            csnVisTrackDesc t;
            t.model = uint16_t(f[0]), t.atomic = uint16_t(f[1]);
            t.first = uint16_t(f[2]), t.last = uint16_t(f[3]);
            // Visibility words start at the sixth word, after LAST.
            for (size_t i = 5; i < w.size(); i++) {
                int64_t v;
                if (!integer(w[i], &v))
                    return fail("bad visibility word");
                t.words.push_back(uint32_t(v));
            }
            out->visTracks.push_back(t);
        } else if (d == "cut" && w.size() == 3) {
            out->cuts.push_back({float(f[0]), int32_t(f[1])});
        } else {
            return fail("cannot read \"" + line + "\"");
        }
    }
    // An asset id of 0 counts as no cutscene line.
    if (out->assetID == 0)
        return fail("no cutscene name");
    if (out->chunks.empty())
        return fail("no chunk");
    return true;
}
