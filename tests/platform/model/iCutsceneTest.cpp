/*
 * Tests the cutscene readers against bytes that the csn writer builds from `csnDesc` descriptions:
 * a CTOC of several entries, a whole file, a single TOC entry or a single chunk.
 * `twoChunkCutscene` gives the standard description, and each test reads it back through
 * `iCSTocFind` or `iCSTocEntryCheck` into an `xCutsceneTocView`, or through `iCSChunkCheck` into
 * an `xCutsceneChunkView`. The damage cases corrupt counts, sizes and offsets with the writer's
 * override fields, then expect the readers to refuse the entry or clip the count to what fits.
 * Chunk entries are walked with `iCSChunkNextEntry` and a byte cursor that starts after the chunk
 * header.
 */
#include "platform/model/iCutscene.h"

#include "tools/lib/csnWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(size_t n, uint8_t fill) {
    return std::vector<uint8_t>(n, fill);
}

// Two chunks: the first with an animation and an audio block, the second with a camera track.
csnDesc twoChunkCutscene(uint32_t id) {
    csnDesc d;
    d.assetID = id;
    // Two records: 3000 bytes of type 1 and 40 bytes of type 6; the later file test puts them in
    // 4096- and 2048-byte slots.
    d.records = {{1, 0xAA01, bytesOf(3000, 0x11)}, {6, 0xAA02, bytesOf(40, 0x22)}};
    csnChunkDesc c0{
        0.0f, 2.0f, -1, {{2, 0xAA01, bytesOf(20, 0x33)}, {5, 0x5001, bytesOf(64, 0x44)}}};
    csnChunkDesc c1{2.0f, 4.0f, -1, {{3, 0, bytesOf(4 + 64, 0x55)}}};
    d.chunks = {c0, c1};
    // One visibility track with every mask bit set, so the atomic is never hidden.
    d.visTracks = {{0, 1, 0, 40, {0xFFFFFFFFu, 0xFFFFFFFFu}}};
    d.cuts = {{2.01f, -1}};
    return d;
}

xAssetView viewOf(std::vector<uint8_t>& v) {
    return xAssetView(v.data(), uint32_t(v.size()));
}

TEST(iCutsceneToc, FindsEachCutsceneAndItsParts) {
    std::vector<uint8_t> ctoc = csnWriteCtoc({twoChunkCutscene(0x100), twoChunkCutscene(0x200)});
    xCutsceneTocView v;
    // The second of two entries is found by its id, so the lookup walks past the first entry.
    ASSERT_TRUE(iCSTocFind(viewOf(ctoc), 0x200, &v));
    EXPECT_EQ(v.info->assetID, 0x200u);
    EXPECT_EQ(v.numData, 2u);
    EXPECT_EQ(v.numTime, 2u);
    EXPECT_EQ(v.data[1].dataType, 6u);
    EXPECT_EQ(v.data[1].chunkSize, 40u);
    // Chunk 0: header, 20 bytes padded to 32 after its header, 64 bytes after its header.
    EXPECT_EQ(iCSChunkSize(v, 0), 16u + 16 + 32 + 16 + 64);
    // Chunk 1 holds one 68-byte entry, padded to 80 after the 16-byte entry header: 16 + 16 + 80 =
    // 112.
    EXPECT_EQ(iCSChunkSize(v, 1), 16u + 16 + 80);
    // An index past the two chunks gives size 0 rather than failing.
    EXPECT_EQ(iCSChunkSize(v, 2), 0u);
    // The 3000-byte record rounds up to two 2048-byte units, which is 4096.
    EXPECT_EQ(v.info->maxRecordSize, 4096u);
    EXPECT_EQ(v.visCount, 1u);
    EXPECT_EQ(v.breakCount, 1u);
    EXPECT_FLOAT_EQ(v.breaks[0].time, 2.01f);
    EXPECT_EQ(v.breaks[0].index, -1);
    EXPECT_EQ(iCSTocMaxRecords(viewOf(ctoc)), 2u);
    EXPECT_FALSE(iCSTocFind(viewOf(ctoc), 0x300, &v));
    // A failed lookup sets `info` to null.
    EXPECT_EQ(v.info, nullptr);
}

TEST(iCutsceneToc, FileHoldsPaddedTocAndRecordsThenChunks) {
    csnDesc d = twoChunkCutscene(0x100);
    std::vector<uint8_t> file = csnWriteFile(d);
    xCutsceneTocView v;
    ASSERT_TRUE(iCSTocEntryCheck(viewOf(file), &v));
    // TOC entry (under 2048 bytes of the head + records), then records of 3000 and 40 bytes.
    uint64_t tocPadded = (uint64_t(v.entrySize) + 2047) / 2048 * 2048;
    // Each record starts on a 2048 boundary: 3000 takes 4096 and 40 takes 2048, so chunk 0 follows
    // both.
    uint64_t chunk0 = tocPadded + 4096 + 2048;
    EXPECT_EQ(file[tocPadded], 0x11);
    EXPECT_EQ(file[tocPadded + 4096], 0x22);
    // The file ends right after chunk 1, so nothing pads the last chunk.
    ASSERT_EQ(file.size(), chunk0 + iCSChunkSize(v, 0) + iCSChunkSize(v, 1));
    xCutsceneChunkView c;
    ASSERT_TRUE(iCSChunkCheck(xAssetView(file.data() + chunk0, iCSChunkSize(v, 0)), &c));
    EXPECT_FLOAT_EQ(c.hdr->endTime, 2.0f);
    ASSERT_EQ(c.numEntries, 2u);
    // The cursor starts just past the chunk's `xCutsceneTime` header, where the first entry
    // begins.
    uint64_t pos = sizeof(xCutsceneTime);
    xCutsceneEntry* e;
    xAssetView payload;
    ASSERT_TRUE(iCSChunkNextEntry(c, &pos, &e, &payload));
    EXPECT_EQ(e->dataType, 2u);
    EXPECT_EQ(payload.size, 20u);
    EXPECT_EQ(payload.data[19], 0x33);
    ASSERT_TRUE(iCSChunkNextEntry(c, &pos, &e, &payload));
    EXPECT_EQ(e->dataType, 5u);
    EXPECT_EQ(e->assetID, 0x5001u);
    EXPECT_EQ(payload.size, 64u);
    // Once both counted entries have been read, the walk returns false.
    EXPECT_FALSE(iCSChunkNextEntry(c, &pos, &e, &payload));
}

// Each damaged entry is refused as a whole, and a broken entry hides the ones after it.
TEST(iCutsceneToc, RefusesEntriesThatDoNotHoldTogether) {
    struct Case {
        const char* what;
        std::function<void(csnDesc&)> damage;
    };
    const Case cases[] = {
        {"entry size below the head", [](csnDesc& d) { d.entrySizeOverride = 0x82F; }},
        {"entry size past the CTOC", [](csnDesc& d) { d.entrySizeOverride = 0x7FFFFFFF; }},
        {"record count past the entry", [](csnDesc& d) { d.recordCountOverride = 0x10000000; }},
        {"chunk count past the entry", [](csnDesc& d) { d.chunkCountOverride = 0xFFFFFFFF; }},
        {"no chunks", [](csnDesc& d) { d.chunkCountOverride = 0; }},
        {"visibility area past the entry", [](csnDesc& d) { d.visWordsOverride = 0x40000000; }},
        {"cut count past the entry", [](csnDesc& d) { d.cutCountOverride = 0x20000000; }},
        {"chunk offsets running backwards",
         [](csnDesc& d) {
             d.offsetShift = {0, -128};
         }},
        {"chunk shorter than its header",
         [](csnDesc& d) {
             d.offsetShift = {-136};
             // Buffer B is enlarged so that the chunk-1 buffer check is not the rule that refuses
             // this case.
             d.bufferBOverride = 100000;
         }},
        {"chunk 0 larger than buffer A", [](csnDesc& d) { d.bufferAOverride = 100; }},
        {"chunk 1 larger than buffer B", [](csnDesc& d) { d.bufferBOverride = 16; }},
        {"record larger than the buffers",
         [](csnDesc& d) { d.records[0].sizeOverride = 0x7FFFFFFF; }},
    };
    // Each broken entry is written ahead of a sound 0x200 entry; both lookups failing shows that
    // the scan stops at the first bad entry.
    for (const Case& c : cases) {
        csnDesc broken = twoChunkCutscene(0x100);
        c.damage(broken);
        std::vector<uint8_t> ctoc = csnWriteCtoc({broken, twoChunkCutscene(0x200)});
        xCutsceneTocView v;
        EXPECT_FALSE(iCSTocFind(viewOf(ctoc), 0x100, &v)) << c.what;
        EXPECT_FALSE(iCSTocFind(viewOf(ctoc), 0x200, &v)) << c.what;
    }
    // A CTOC cut short inside its only entry, and one whose count claims more entries.
    std::vector<uint8_t> ctoc = csnWriteCtoc({twoChunkCutscene(0x100)});
    // Dropping the last 4 bytes leaves the only entry reaching past the end of the CTOC.
    std::vector<uint8_t> cut(ctoc.begin(), ctoc.end() - 4);
    xCutsceneTocView v;
    EXPECT_FALSE(iCSTocFind(viewOf(cut), 0x100, &v));
    // The count now claims 9 entries with only one written: an id that is absent runs the scan off
    // the end and fails.
    ctoc[3] = 9;
    EXPECT_FALSE(iCSTocFind(viewOf(ctoc), 0x999, &v));
    // The real entry comes first, so it is still found before the false count matters.
    EXPECT_TRUE(iCSTocFind(viewOf(ctoc), 0x100, &v));
}

TEST(iCutsceneChunk, CountsOnlyEntriesThatFit) {
    csnChunkDesc c{0.0f, 1.0f, -1, {{2, 1, bytesOf(32, 1)}, {5, 2, bytesOf(32, 2)}}};
    struct Case {
        const char* what;
        int64_t count, secondSize;
        uint32_t expect;
    };
    const Case cases[] = {
        {"as written", -1, -1, 2},
        {"count past the entries", 50, -1, 2},
        {"count below the entries", 1, -1, 1},
        {"entry size past the chunk", -1, 33, 1},
        {"entry size wrapping around", -1, 0xFFFFFFF0, 1},
    };
    for (const Case& k : cases) {
        csnChunkDesc d = c;
        d.countOverride = k.count;
        d.entries[1].sizeOverride = k.secondSize;
        std::vector<uint8_t> bytes = csnWriteChunk(d, 0);
        xCutsceneChunkView v;
        ASSERT_TRUE(iCSChunkCheck(viewOf(bytes), &v)) << k.what;
        EXPECT_EQ(v.numEntries, k.expect) << k.what;
    }
    // Fifteen bytes cannot hold the 16-byte chunk header.
    std::vector<uint8_t> tiny(15, 0);
    xCutsceneChunkView v;
    EXPECT_FALSE(iCSChunkCheck(viewOf(tiny), &v));
}

TEST(iCutsceneVis, TrackHidesItsAtomicAtClearedFramesOnly) {
    csnDesc d = twoChunkCutscene(0x100);
    d.visTracks = {{3, 2, 0, 40, {0xFFFFFFFFu, ~(1u << 3)}}, {4, 0, 100, 110, {0}}};
    std::vector<uint8_t> entry = csnWriteTocEntry(d);
    xCutsceneTocView v;
    ASSERT_TRUE(iCSTocEntryCheck(viewOf(entry), &v));
    ASSERT_EQ(v.visCount, 2u);
    uint32_t pos = 0;
    xCutsceneVisTrack t;
    ASSERT_TRUE(iCSVisTrackNext(v, &pos, &t));
    EXPECT_EQ(t.model, 3u);
    EXPECT_EQ(t.atomic, 2u);
    for (uint32_t f : {0u, 34u, 36u, 40u, 90u})
        EXPECT_TRUE(iCSVisTrackShows(t, f)) << f;
    // Frame 35 is bit 3 of the second mask word (35 = 32 + 3), the only cleared bit, so it alone
    // is hidden among the frames tried.
    EXPECT_FALSE(iCSVisTrackShows(t, 35));
    ASSERT_TRUE(iCSVisTrackNext(v, &pos, &t));
    EXPECT_EQ(t.first, 100u);
    // Frame 0 lies before this track's first frame of 100 and is reported hidden.
    EXPECT_FALSE(iCSVisTrackShows(t, 0));
    EXPECT_FALSE(iCSVisTrackNext(v, &pos, &t));

    // A count naming more tracks than the area holds keeps only those that fit.
    d.visCountOverride = 5;
    entry = csnWriteTocEntry(d);
    ASSERT_TRUE(iCSTocEntryCheck(viewOf(entry), &v));
    EXPECT_EQ(v.visCount, 2u);
}

} // namespace

namespace {

struct Chunk {
    // `view` points into `storage`, so storage must not be resized after `placeChunk`.
    std::vector<uint8_t> storage;
    xCutsceneChunkView view;
};
// A chunk copied to a 64-byte boundary, as in the cutscene's buffers.
void placeChunk(Chunk& c, const csnChunkDesc& d) {
    std::vector<uint8_t> bytes = csnWriteChunk(d, 0);
    c.storage.assign(bytes.size() + 64, 0);
    uint8_t* p = c.storage.data();
    // Rounds up to the next multiple of 64. An address ending in 40 moves by (64 - 40) & 63 = 24;
    // an aligned address moves by (64 - 0) & 63 = 0. The extra 64 bytes of storage cover the
    // shift.
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    std::copy(bytes.begin(), bytes.end(), p);
    ASSERT_TRUE(iCSChunkCheck(xAssetView(p, uint32_t(bytes.size())), &c.view));
}

TEST(iCutsceneSound, LanguageRowFallsBackToChunkZerosFirstBlock) {
    csnDesc d = twoChunkCutscene(0x100);
    d.sound[0] = {0x5001, 0x5002};
    // Row 3 names blocks that are not in this chunk, so it falls back to the chunk's first audio
    // blocks, 0x5001 and 0x5002.
    d.sound[3] = {0x7777, 0x7778}; // absent from chunk 0
    d.sound[5] = {0x5001, 0x6002};
    d.sound[6] = {0x5001, 0x5002};
    std::vector<uint8_t> entry = csnWriteTocEntry(d);
    xCutsceneTocView v;
    ASSERT_TRUE(iCSTocEntryCheck(viewOf(entry), &v));
    Chunk c;
    placeChunk(c,
               {0,
                2,
                -1,
                {{2, 9, bytesOf(8, 0)}, {5, 0x5001, bytesOf(64, 1)}, {5, 0x5002, bytesOf(64, 2)}}});
    struct Case {
        uint32_t language, left, right;
    };
    const Case cases[] = {{0, 0x5001, 0x5002}, {5, 0x5001, 0x6002}, {3, 0x5001, 0x5002}};
    for (const Case& k : cases) {
        uint32_t l, r, n;
        iCSSoundPick(v, c.view, k.language, &l, &r, &n);
        EXPECT_EQ(l, k.left) << k.language;
        EXPECT_EQ(r, k.right) << k.language;
        // `n` counts the chunk's two type-5 audio blocks whichever row is picked.
        EXPECT_EQ(n, 2u);
    }
    // No audio at all: the left id becomes 0, and no row names 0 here but the empty ones.
    Chunk silent;
    placeChunk(silent, {0, 2, -1, {{2, 9, bytesOf(8, 0)}}});
    uint32_t l, r, n;
    // Row 3 would fall back, but the chunk has no audio blocks, so the count and both ids come out
    // 0.
    iCSSoundPick(v, silent.view, 3, &l, &r, &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(l, 0u);
    EXPECT_EQ(r, 0u);
}

TEST(iCutsceneSound, AudioBlocksComeOut32Aligned) {
    Chunk c;
    // Block 0x5001 starts 32 bytes into the chunk (aligned); 0x5002 at 32 + 32 + 16 = 80, so
    // its start moves on by 16; 0x5003 at 80 + 48 + 16 = 144 has only 8 bytes to move over.
    placeChunk(
        c,
        {0,
         2,
         -1,
         {{5, 0x5001, bytesOf(32, 1)}, {5, 0x5002, bytesOf(48, 2)}, {5, 0x5003, bytesOf(8, 3)}}});
    uint32_t size;
    const uint8_t* a = iCSAudioBlock(c.view, 0x5001, &size);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) & 31, 0u);
    EXPECT_EQ(size, 32u);
    // 0x5001's payload is already 32-aligned at offset 32, so it is returned whole with size 32.
    EXPECT_EQ(a - c.view.bytes.data, 32);
    const uint8_t* b = iCSAudioBlock(c.view, 0x5002, &size);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) & 31, 0u);
    // 80 rounded up to a 32 boundary is 96; the 16 bytes skipped come off the 48, leaving the size
    // of 32 checked next.
    EXPECT_EQ(b - c.view.bytes.data, 96);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(b[0], 2);
    // An id with no block in the chunk gives null.
    EXPECT_EQ(iCSAudioBlock(c.view, 0x5004, &size), nullptr);
    // 0x5003 starts at offset 144, and the next 32 boundary is 160, 16 bytes on; its 8 bytes of
    // payload cannot cover that, so null is returned.
    EXPECT_EQ(iCSAudioBlock(c.view, 0x5003, &size), nullptr);
}

} // namespace
