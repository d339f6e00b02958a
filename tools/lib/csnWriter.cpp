#include "tools/lib/csnWriter.h"
#include "tools/lib/beBytes.h"

#include <algorithm>
#include <cstring>

namespace {

using beBytes::put16;
using beBytes::put32;
using beBytes::putF;
using beBytes::set32;
void padTo(std::vector<uint8_t>& out, size_t align) {
    while (out.size() % align)
        out.push_back(0);
}
uint32_t pick(int64_t override, uint64_t value) {
    return static_cast<uint32_t>(override >= 0 ? uint64_t(override) : value);
}
uint64_t roundSector(uint64_t n) {
    return (n + CSN_SECTOR - 1) / CSN_SECTOR * CSN_SECTOR;
}

uint32_t visTrackWords(const csnVisTrackDesc& t) {
    return (t.last >= t.first ? (t.last - t.first) / 32u : 0u) + 1u;
}

} // namespace

std::vector<uint8_t> csnWriteChunk(const csnChunkDesc& chunk, uint32_t index) {
    std::vector<uint8_t> out;
    putF(out, chunk.start);
    putF(out, chunk.end);
    put32(out, pick(chunk.countOverride, chunk.entries.size()));
    put32(out, chunk.number >= 0 ? uint32_t(chunk.number) : index);
    for (const csnEntryDesc& e : chunk.entries) {
        put32(out, e.type);
        put32(out, e.id);
        put32(out, pick(e.sizeOverride, e.data.size()));
        put32(out, 0);
        out.insert(out.end(), e.data.begin(), e.data.end());
        padTo(out, 16);
    }
    return out;
}

std::vector<uint8_t> csnWriteTocEntry(const csnDesc& csn) {
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t i = 0; i < csn.chunks.size(); i++)
        chunks.push_back(csnWriteChunk(csn.chunks[i], uint32_t(i)));
    uint64_t bufA = 0, bufB = 0, maxRecord = 0, visWords = 0;
    for (size_t i = 0; i < chunks.size(); i++)
        (i % 2 ? bufB : bufA) = std::max<uint64_t>(i % 2 ? bufB : bufA, chunks[i].size());
    for (const csnRecordDesc& r : csn.records)
        maxRecord = std::max<uint64_t>(maxRecord, roundSector(r.bytes.size()));
    for (const csnVisTrackDesc& t : csn.visTracks)
        visWords += 2 + visTrackWords(t);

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
    for (size_t l = 0; l < csn.sound.size(); l++) {
        set32(out, 0x30 + 64 * l, csn.sound[l][0]);
        set32(out, 0x34 + 64 * l, csn.sound[l][1]);
    }
    for (const csnRecordDesc& r : csn.records) {
        put32(out, r.type);
        put32(out, r.assetID);
        put32(out, pick(r.sizeOverride, r.bytes.size()));
        put32(out, 0);
    }
    uint64_t offset = 0;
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
