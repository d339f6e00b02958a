// The cutscene streamed from a pack file on the disc and played: loading, the chunk switch
// with its hold, failed reads, the soundtrack feed, drawing decisions and the release.
#include "core/cutscene/xCutscene.h"

#include "../pack/packTest.h"
#include "core/camera/xCamCutscene.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwStream.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"
#include "tools/lib/csnWriter.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/skbWriter.h"
#include "testKit.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t CTOC = xFourCC('C', 'T', 'O', 'C');
const uint32_t CSN = xFourCC('C', 'S', 'N', ' ');
const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t SCENE = xFourCC('C', 'S', '0', '1');

int sPackModel = 0; // what the packs hold for a model asset (only its address is used)

void* readModel(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    *outsize = sizeof(sPackModel);
    return &sPackModel;
}

const PKRAssetType sTypes[] = {
    {CTOC, nullptr, nullptr, nullptr},
    {CSN, nullptr, nullptr, nullptr},
    {MODL, readModel, nullptr, nullptr},
    PKRAssetType{},
};

// Transfers seen since the last clear: offset and length.
std::vector<std::pair<int32_t, int32_t>>& transfers() {
    static std::vector<std::pair<int32_t, int32_t>> t;
    return t;
}
void watch(const DVDFileInfo*, int32_t offset, int32_t length, int32_t) {
    transfers().push_back({offset, length});
}

std::vector<uint8_t> fill(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// A chunk of `entries` 16-byte camera-less entries of type 9 (ignored by the player), so the
// chunks differ in length.
csnChunkDesc chunk(float start, float end, size_t payload) {
    return {start, end, -1, {{9, 0, fill(payload, 1)}}};
}

struct xCutscenePlayTest : ::testing::Test {
    std::string dir;
    xCutscene* cs = nullptr;

    void SetUp() override {
        dir = useDisc(std::string("cutscene_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        transfers().clear();
        hostDvdSetTransferObserver(watch);
    }
    void TearDown() override {
        if (cs)
            xCutscene_Destroy(cs);
        hostDvdSetTransferObserver(nullptr);
        if (loaded) {
            EXPECT_EQ(unloadScene(SCENE), 0);
        }
        releaseDisc();
    }
    bool loaded = false;

    // Writes the scene's pack: the CTOC, the cutscene asset (at `misalign` bytes past a
    // 32-byte boundary when not 0, cut to `cutTo` bytes when given) and a model named
    // "PACKED", then loads it and initialises the cutscene layer.
    void makeScene(const csnDesc& d, uint32_t misalign = 0, int64_t cutTo = -1) {
        vjpPack p;
        vjpLayer toc, stream, models;
        toc.type = VJP_LAYER_CUTSCENETOC;
        stream.type = VJP_LAYER_CUTSCENE;
        models.type = VJP_LAYER_DEFAULT;
        toc.assets.push_back(p.assets.size());
        p.assets.push_back(asset("CUTSCENES", CTOC, csnWriteCtoc({d})));
        if (misalign) {
            vjpAsset pad = asset("PAD", CSN, std::vector<uint8_t>(misalign, 0));
            pad.align = 1;
            stream.assets.push_back(p.assets.size());
            p.assets.push_back(pad);
        }
        std::vector<uint8_t> file = csnWriteFile(d);
        if (cutTo >= 0)
            file.resize(size_t(cutTo));
        vjpAsset a = asset("THE CUTSCENE", CSN, file);
        a.id = d.assetID;
        a.align = misalign ? 1 : 32;
        stream.assets.push_back(p.assets.size());
        p.assets.push_back(a);
        models.assets.push_back(p.assets.size());
        p.assets.push_back(asset("PACKED", MODL, fill(64, 3)));
        p.layers = {toc, stream, models};
        put(dir, "CS01.VJP", build(p));
        ASSERT_EQ(xSTStartup(sTypes), 1);
        ASSERT_TRUE(loadScene(SCENE));
        loaded = true;
        xCutscene_Init(xSTFindAssetByType(CTOC, 0, nullptr));
        transfers().clear();
    }
    // Where the cutscene asset starts in the pack file.
    int32_t assetStart(uint32_t id) {
        PKRAssetTOCInfo info;
        EXPECT_TRUE(xSTGetAssetInfo(id, &info));
        return int32_t(info.sector * 32 + info.plus_offset);
    }
    // Load steps with the disc serviced between them, until ready, aborted or `limit`.
    int load(int limit = 1000) {
        int steps = 0;
        while (steps < limit && iCSLoadStep(cs) == 0 && !cs->aborted) {
            iFileAsyncService();
            steps++;
        }
        return steps;
    }
};

// The TOC copy at the start of the cutscene file, padded to whole 2048-byte sectors.
int32_t tocPad(const csnDesc& d) {
    return int32_t((csnWriteTocEntry(d).size() + 2047) / 2048 * 2048);
}

// A read goes to the disc as a first transfer of 32 bytes and then the rest: the length of
// the rest of chunk i's read picks that read for the hold switch.
int32_t restOf(const csnDesc& d, uint32_t i) {
    return int32_t(csnWriteChunk(d.chunks[i], i).size()) - 32;
}

csnDesc threeChunks(uint32_t id) {
    csnDesc d;
    d.assetID = id;
    d.chunks = {chunk(0.0f, 0.1f, 100), chunk(0.1f, 0.2f, 200), chunk(0.2f, 0.3f, 300)};
    return d;
}

TEST_F(xCutscenePlayTest, AnAssetAbsentFromTheCtocGivesNull) {
    makeScene(threeChunks(xStrHash("intro")));
    EXPECT_EQ(xCutscene_Create(xStrHash("outro"), 0), nullptr);
    cs = xCutscene_Create(xStrHash("intro"), 7);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->rate, 1.0f);
    EXPECT_EQ(cs->subtitleID, 7u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cs->bufferStart) % 64, 0u);
}

TEST_F(xCutscenePlayTest, ACutsceneNoPackHoldsIsSkippedInOneLine) {
    // The CTOC names a cutscene whose asset no pack holds: its sizes cannot be checked
    // against a file, and there is nothing to play.
    csnDesc d = threeChunks(xStrHash("intro"));
    csnDesc ghost = threeChunks(xStrHash("ghost"));
    vjpPack p;
    vjpLayer toc;
    toc.type = VJP_LAYER_CUTSCENETOC;
    toc.assets = {0};
    p.assets = {asset("CUTSCENES", CTOC, csnWriteCtoc({d, ghost}))};
    p.layers = {toc};
    put(dir, "CS01.VJP", build(p));
    ASSERT_EQ(xSTStartup(sTypes), 1);
    ASSERT_TRUE(loadScene(SCENE));
    loaded = true;
    xCutscene_Init(xSTFindAssetByType(CTOC, 0, nullptr));
    qv27test::reportCapture reports;
    EXPECT_EQ(xCutscene_Create(xStrHash("ghost"), 0), nullptr);
    char named[64];
    std::snprintf(named, sizeof(named), "0x%08X is skipped: no open pack holds its file\n",
                  xStrHash("ghost"));
    EXPECT_NE(reports.text().find(named), std::string::npos) << reports.text();
    EXPECT_EQ(std::count(reports.text().begin(), reports.text().end(), '\n'), 1) << reports.text();
}

// The table sizes the chunk buffers: sizes larger than the cutscene's file (a largest record
// read of 0x7FC00000 bytes asked for 2 GB and stopped the game) make the cutscene one that
// cannot play. It is skipped, in one line naming it and its pack, and nothing is allocated.
TEST_F(xCutscenePlayTest, TableSizesLargerThanTheFileSkipTheCutsceneInOneLine) {
    const uint32_t id = xStrHash("intro");
    const size_t fileBytes = csnWriteFile(threeChunks(id)).size();
    struct {
        const char* name;
        int64_t record, a, b;
        const char* says;
    } const cases[] = {
        {"largest record 0x7FC00000", 0x7FC00000, -1, -1, "largest record read as 2143289344"},
        {"largest record 0x10000000", 0x10000000, -1, -1, "largest record read as 268435456"},
        {"record one byte past the file", int64_t(fileBytes) + 1, -1, -1, "largest record read"},
        {"buffer A past the file", -1, int64_t(fileBytes) + 1, -1, "chunk buffer A"},
        {"buffer B 0xFFFFFFFF", -1, -1, 0xFFFFFFFF, "chunk buffer B as 4294967295"},
    };
    for (const auto& c : cases) {
        csnDesc d = threeChunks(id);
        d.maxRecordOverride = c.record;
        d.bufferAOverride = c.a;
        d.bufferBOverride = c.b;
        makeScene(d);
        qv27test::reportCapture reports;
        EXPECT_EQ(xCutscene_Create(id, 0), nullptr) << c.name;
        EXPECT_EQ(xCutscene_CurrentCutscene()->bufferAlloc, nullptr) << c.name;
        const std::string said = reports.text();
        char named[64];
        std::snprintf(named, sizeof(named), "0x%08X", id);
        EXPECT_NE(said.find(named), std::string::npos) << c.name << ": " << said;
        EXPECT_NE(said.find("CS01.VJP is skipped: the table gives "), std::string::npos)
            << c.name << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
        EXPECT_NE(said.find("more than its file's " + std::to_string(fileBytes)), std::string::npos)
            << c.name << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
        EXPECT_EQ(unloadScene(SCENE), 0);
        loaded = false;
    }
    // Sizes the file can hold: the whole file as the largest record read plays.
    csnDesc d = threeChunks(id);
    d.maxRecordOverride = int64_t(fileBytes);
    makeScene(d);
    cs = xCutscene_Create(id, 0);
    ASSERT_NE(cs, nullptr);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    EXPECT_EQ(cs->ready, 1u);
}

// A table the scene holds but that cannot give a cutscene is named, not dropped in silence:
// an empty one, and one whose entry does not hold together (here its size is 0), which hides
// the entries after it.
TEST_F(xCutscenePlayTest, AnEmptyOrBrokenTableIsNamed) {
    const uint32_t id = xStrHash("intro");
    {
        qv27test::reportCapture reports;
        xCutscene_InitView(xAssetView());
        EXPECT_EQ(reports.text(), ""); // no table at all: nothing to say
    }
    {
        qv27test::reportCapture reports;
        uint8_t three[3] = {0, 0, 0};
        xCutscene_InitView(xAssetView(three, 3));
        EXPECT_NE(reports.text().find("holds 3 bytes, too few for its entry count"),
                  std::string::npos)
            << reports.text();
    }
    csnDesc broken = threeChunks(id);
    broken.entrySizeOverride = 0;
    std::vector<uint8_t> ctoc = csnWriteCtoc({broken, threeChunks(xStrHash("outro"))});
    {
        qv27test::reportCapture reports;
        xCutscene_InitView(xAssetView(ctoc.data(), uint32_t(ctoc.size())));
        char says[160];
        std::snprintf(says, sizeof(says),
                      ": entry 1 of 2 (cutscene 0x%08X, 0 bytes) does not hold together; it "
                      "and the 1 after it are not played\n",
                      id);
        EXPECT_NE(reports.text().find(says), std::string::npos) << reports.text();
    }
    // A whole table says nothing.
    std::vector<uint8_t> whole = csnWriteCtoc({threeChunks(id)});
    qv27test::reportCapture reports;
    xCutscene_InitView(xAssetView(whole.data(), uint32_t(whole.size())));
    EXPECT_EQ(reports.text(), "");
}

TEST_F(xCutscenePlayTest, AMisalignedOrShortCutsceneIsNotOpened) {
    struct row {
        uint32_t misalign;
        int64_t cutTo;
    } rows[] = {{16, -1}, {0, 2048 + 300}};
    for (const row& r : rows) {
        makeScene(threeChunks(xStrHash("intro")), r.misalign, r.cutTo);
        cs = xCutscene_Create(xStrHash("intro"), 0);
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(xCutscene_LoadStart(cs), 0) << r.misalign;
        xCutscene_Destroy(cs);
        cs = nullptr;
        EXPECT_EQ(unloadScene(SCENE), 0);
        loaded = false;
    }
}

TEST_F(xCutscenePlayTest, RecordsThePacksHoldAreSkippedAndRawRecordsGetTheirOwnBlock) {
    csnDesc d = threeChunks(xStrHash("intro"));
    const std::vector<uint8_t> curve = fill(100, 9);
    d.records = {{1, xStrHash("PACKED"), fill(3000, 5)}, {6, xStrHash("CURVE"), curve}};
    makeScene(d);
    cs = xCutscene_Create(xStrHash("intro"), 0);
    ASSERT_NE(cs, nullptr);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    ASSERT_EQ(cs->ready, 1u);
    // The model the packs hold is taken from them, not read.
    EXPECT_EQ(cs->loaded[0].object, &sPackModel);
    EXPECT_EQ(cs->loaded[0].flags & XCSN_FLAG_LOADED, 0u);
    // The raw record's read starts past the TOC copy and the skipped record's 2048 x 2 bytes.
    const int32_t start = assetStart(xStrHash("intro")) + tocPad(d);
    EXPECT_EQ(tocPad(d), 4096); // the TOC entry alone is 0x830 bytes
    ASSERT_GE(transfers().size(), 3u);
    EXPECT_EQ(transfers()[0].first, start + 4096);
    auto readAt = [&](int32_t at) {
        for (const auto& t : transfers())
            if (t.first == at)
                return true;
        return false;
    };
    ASSERT_NE(cs->loaded[1].object, nullptr);
    EXPECT_EQ(cs->loaded[1].flags & XCSN_FLAG_LOADED, XCSN_FLAG_LOADED);
    EXPECT_EQ(std::memcmp(cs->loaded[1].object, curve.data(), curve.size()), 0);
    // Then chunks 0 and 1, back to back after the raw record's sector.
    const int32_t chunk0 = start + 4096 + 2048;
    EXPECT_TRUE(readAt(chunk0));
    EXPECT_TRUE(readAt(chunk0 + int32_t(csnWriteChunk(d.chunks[0], 0).size())));
}

TEST_F(xCutscenePlayTest, ASingleChunkNeverReadsChunkOneAndPlaysToItsEnd) {
    csnDesc d;
    d.assetID = xStrHash("intro");
    d.chunks = {chunk(0.0f, 0.1f, 100)};
    makeScene(d);
    cs = xCutscene_Create(d.assetID, 0);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    ASSERT_EQ(cs->ready, 1u);
    // Chunk 0 alone is read: nothing past its end.
    auto readEnd = [] {
        int32_t end = 0;
        for (const auto& t : transfers())
            end = std::max(end, t.first + t.second);
        return end;
    };
    const int32_t chunkEnd =
        assetStart(d.assetID) + tocPad(d) + int32_t(csnWriteChunk(d.chunks[0], 0).size());
    EXPECT_EQ(readEnd(), chunkEnd);
    int frames = 0;
    while (xCutscene_Update(cs, 1.0f / 30.0f) != 0 && frames < 100) {
        iFileAsyncService();
        frames++;
    }
    EXPECT_EQ(frames, 2); // the third frame reaches 0.1 s and ends it
    EXPECT_FLOAT_EQ(cs->time, 0.1f);
    EXPECT_EQ(readEnd(), chunkEnd);
}

TEST_F(xCutscenePlayTest, ALateChunkHoldsThePictureAtTheChunkEndThenResumes) {
    const csnDesc d = threeChunks(xStrHash("intro"));
    makeScene(d);
    cs = xCutscene_Create(d.assetID, 0);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    ASSERT_EQ(cs->ready, 1u);
    // Chunk 2 (its own length) is kept back for 12 polls of the drive.
    hostDvdHoldTransfer(restOf(d, 2), 12, false);
    cs->rate = 1.5f;
    int held = 0, frames = 0;
    float heldAt = -1.0f;
    while (xCutscene_Update(cs, 1.0f / 30.0f) != 0 && frames < 100) {
        if (cs->held) {
            held++;
            heldAt = cs->time;
            EXPECT_EQ(cs->rate, 0.0f);
            EXPECT_EQ(cs->chunk, 1u);
        }
        iFileAsyncService();
        frames++;
    }
    EXPECT_GT(held, 5);
    EXPECT_FLOAT_EQ(heldAt, 0.2f);
    EXPECT_EQ(cs->chunk, 2u);
    EXPECT_EQ(cs->rate, 1.5f); // the rate from before the hold
    EXPECT_FLOAT_EQ(cs->time, 0.3f);
}

TEST_F(xCutscenePlayTest, AFailedReadIsNeverParsed) {
    const csnDesc d = threeChunks(xStrHash("intro"));
    // While loading: chunk 1's read fails, the load stops and the cutscene says so.
    makeScene(d);
    cs = xCutscene_Create(d.assetID, 0);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    hostDvdHoldTransfer(restOf(d, 1), 1, true);
    load();
    EXPECT_EQ(cs->ready, 0u);
    EXPECT_EQ(cs->aborted, 1u);
    EXPECT_EQ(cs->readBusy, 0u);
    EXPECT_EQ(iCSLoadStep(cs), 0);
    xCutscene_Destroy(cs);

    // While playing: chunk 2's read fails; chunk 1 is the last one played.
    cs = xCutscene_Create(d.assetID, 0);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    ASSERT_EQ(cs->ready, 1u);
    hostDvdHoldTransfer(restOf(d, 2), 1, true);
    int frames = 0;
    while (xCutscene_Update(cs, 1.0f / 30.0f) != 0 && frames < 100) {
        iFileAsyncService();
        frames++;
    }
    EXPECT_EQ(cs->chunk, 1u);
    EXPECT_FLOAT_EQ(cs->time, 0.2f);
    EXPECT_EQ(cs->readFailed, 1u);
}

TEST_F(xCutscenePlayTest, DestroyReleasesEverythingAndLeavesNoReadQueued) {
    csnDesc d = threeChunks(xStrHash("intro"));
    d.records = {{6, xStrHash("CURVE"), fill(100, 9)}};
    makeScene(d);
    cs = xCutscene_Create(d.assetID, 0);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    ASSERT_EQ(cs->ready, 1u);
    xCam* cam = xCutscene_Camera();
    xCutscene_Update(cs, 0.01f);
    EXPECT_EQ(cs->cameraAdded, 1u);
    EXPECT_EQ(static_cast<xCamCutscene*>(cam)->cutscene, cs);
    // Hold chunk 2 so its read is still queued at the release.
    hostDvdHoldTransfer(-1, 50, false);
    xCutscene_Update(cs, 0.2f);
    ASSERT_EQ(cs->readBusy, 1u);
    EXPECT_EQ(xCutscene_Destroy(cs), 1);
    EXPECT_EQ(cs->readBusy, 0u);
    EXPECT_EQ(cs->fileOpen, 0u);
    EXPECT_EQ(cs->bufferAlloc, nullptr);
    EXPECT_EQ(cs->loaded, nullptr);
    EXPECT_EQ(static_cast<xCamCutscene*>(cam)->cutscene, nullptr);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    cs = nullptr;
}

// The soundtrack feed over two chunks in the buffers, as the loader leaves them.
TEST(xCutsceneSoundFeed, EachChannelKeepsItsOwnCounterAndBlocksComeOut32Aligned) {
    const uint32_t L = 0x5001, R = 0x5002;
    csnChunkDesc c[3];
    for (int i = 0; i < 3; i++)
        c[i] = {float(i),
                float(i + 1),
                -1,
                {{5, L, fill(96, uint8_t(10 * i))}, {5, R, fill(96, uint8_t(10 * i + 5))}}};
    std::vector<uint8_t> bytes[3];
    // Room for each chunk at 16 past a 64-byte boundary, so the blocks need moving on.
    std::vector<uint8_t> room(3 * 512 + 64);
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(room.data()) + 63) &
                                               ~uintptr_t(63));
    uint8_t* buf[3];
    for (int i = 0; i < 3; i++) {
        bytes[i] = csnWriteChunk(c[i], uint32_t(i));
        buf[i] = base + 512 * i + 16;
        std::memcpy(buf[i], bytes[i].data(), bytes[i].size());
    }
    xCutscene* cs = iCSActive();
    *cs = {};
    cs->soundID[0] = L;
    cs->soundID[1] = R;
    auto view = [&](int i) {
        xCutsceneChunkView v;
        EXPECT_TRUE(iCSChunkCheck(xAssetView(buf[i], uint32_t(bytes[i].size())), &v));
        return v;
    };
    // iCSParseChunk reads the next chunk's size from the TOC: give it one.
    csnDesc d;
    d.chunks = {c[0], c[1], c[2]};
    std::vector<uint8_t> toc = csnWriteTocEntry(d);
    ASSERT_TRUE(iCSTocEntryCheck(xAssetView(toc.data(), uint32_t(toc.size())), &cs->toc));
    cs->current = buf[0];
    cs->currentChunk = view(0);
    cs->currentNumber = 0;
    cs->next = buf[1];
    cs->nextNumber = 1;

    auto block = [&](uint32_t id, uint32_t* size) {
        const uint8_t* p = static_cast<const uint8_t*>(iCSSoundGetData(id, size));
        if (p) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        }
        return p;
    };
    uint32_t size = 0;
    // Left twice: chunk 0, then chunk 1 from the next buffer.
    const uint8_t* l0 = block(L, &size);
    ASSERT_NE(l0, nullptr);
    EXPECT_EQ(size, 96u - 16u);
    EXPECT_EQ(l0[0], fill(96, 0)[16]);
    const uint8_t* l1 = block(L, &size);
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1[0], fill(96, 10)[16]);
    // Right on its own: still chunk 0. Its block lies on a 32-byte boundary already.
    const uint8_t* r0 = block(R, &size);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(size, 96u);
    EXPECT_EQ(r0[0], fill(96, 5)[0]);
    // Playback moves on to chunk 2; the right channel fell behind and reads the current one.
    cs->current = buf[2];
    cs->currentChunk = view(2);
    cs->currentNumber = 2;
    cs->nextNumber = -1;
    const uint8_t* r2 = block(R, &size);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2[0], fill(96, 25)[0]);
    EXPECT_EQ(cs->channelChunk[1], 3u);
    // An id no channel has.
    EXPECT_EQ(block(0x5003, &size), nullptr);
    *cs = {};
}

TEST(xCutsceneShadow, CastOnlyNearTheCameraByModelsWithFiveBoneAtomics) {
    const xVec3 cam = {0.0f, 0.0f, 0.0f};
    struct row {
        uint32_t mask, flags;
        xVec3 root;
        bool casts;
    } rows[] = {
        {1, 0, {0.0f, 0.0f, 10.0f}, true},
        {1, 0, {0.0f, 0.0f, 30.0f}, false}, // 30 units away
        {1, 0, {0.0f, 0.0f, 25.0f}, false}, // not less than 25
        {0, 0, {0.0f, 0.0f, 1.0f}, false},  // only 4-bone atomics
        {1, XCSN_FLAG_NO_SHADOW, {0.0f, 0.0f, 1.0f}, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(xCutsceneCastsShadow(r.mask, r.flags, r.root, cam), r.casts) << r.root.z;
}

// The figure model (8 bones) and an animation payload for it: bone 1 turned about y, bone 2
// about x, held over the second.
std::vector<uint8_t> figureAnim() {
    skbAnim a = skbDense(MDL_FIGURE_BONES, {0.0f, 1.0f});
    const float h1 = 0.4f, h2 = 0.3f;
    for (skbKey& k : a.bones[1]) {
        k.rot[0] = 0.0f, k.rot[1] = std::sin(h1), k.rot[2] = 0.0f, k.rot[3] = std::cos(h1);
    }
    for (skbKey& k : a.bones[2]) {
        k.rot[0] = std::sin(h2), k.rot[1] = 0.0f, k.rot[2] = 0.0f, k.rot[3] = std::cos(h2);
    }
    std::vector<uint8_t> skb;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &skb, &error)) << error;
    std::vector<uint8_t> payload(16, 0); // bone limit 0, root offset 0
    payload.insert(payload.end(), skb.begin(), skb.end());
    return payload;
}

bool sameRotation(const RwMatrix& a, const RwMatrix& b) {
    const float* x[2][3] = {{&a.right.x, &a.up.x, &a.at.x}, {&b.right.x, &b.up.x, &b.at.x}};
    const float* y[2][3] = {{&a.right.y, &a.up.y, &a.at.y}, {&b.right.y, &b.up.y, &b.at.y}};
    const float* z[2][3] = {{&a.right.z, &a.up.z, &a.at.z}, {&b.right.z, &b.up.z, &b.at.z}};
    for (int r = 0; r < 3; r++)
        if (std::fabs(*x[0][r] - *x[1][r]) > 1e-4f || std::fabs(*y[0][r] - *y[1][r]) > 1e-4f ||
            std::fabs(*z[0][r] - *z[1][r]) > 1e-4f)
            return false;
    return true;
}

TEST(xCutsceneAnim, FoldCarriesTheSecondBonesRotationInTheFirst) {
    ASSERT_TRUE(qv27test::startKit(64, 64));
    std::vector<uint8_t> file = mdlWriteClump(mdlFigure());
    RpAtomic* figure = iModelFileNew(file.data(), uint32_t(file.size()));
    ASSERT_NE(figure, nullptr);
    std::vector<uint8_t> payload = figureAnim();
    const xAssetView view(payload.data(), uint32_t(payload.size()));
    RwMatrix plain[XCSN_MAX_MATRICES], folded[XCSN_MAX_MATRICES];
    ASSERT_TRUE(xcsCalcAnimMatrices(plain, figure, view, 0.5f, 0));
    ASSERT_TRUE(xcsCalcAnimMatrices(folded, figure, view, 0.5f, 1));
    // Unfolded, bones 1 and 2 turn differently; folded, bone 1 carries both turns and bone 2
    // adds nothing of its own.
    EXPECT_FALSE(sameRotation(plain[2], plain[3]));
    EXPECT_TRUE(sameRotation(folded[2], plain[3]));
    EXPECT_TRUE(sameRotation(folded[3], folded[2]));
    // Data with more bones than the matrices hold is refused.
    std::vector<uint8_t> big = payload;
    skbPatchU16(&big, 16 + SKB_BONE_COUNT_AT, 66);
    EXPECT_FALSE(
        xcsCalcAnimMatrices(plain, figure, xAssetView(big.data(), uint32_t(big.size())), 0.5f, 0));
    iModelUnload(figure);
}

TEST_F(xCutscenePlayTest, ANinthBlendedModelInOneFrameIsNotDrawn) {
    ASSERT_TRUE(qv27test::startKit(64, 64));
    csnDesc d;
    d.assetID = xStrHash("intro");
    d.records = {{1, xStrHash("FIGURE"), mdlWriteClump(mdlFigure())}};
    csnChunkDesc c{0.0f, 1.0f, -1, {}};
    for (int i = 0; i < 9; i++)
        c.entries.push_back({2, xStrHash("FIGURE"), figureAnim()});
    d.chunks = {c};
    makeScene(d);
    cs = xCutscene_Create(d.assetID, 0);
    ASSERT_EQ(xCutscene_LoadStart(cs), 1);
    load();
    ASSERT_EQ(cs->ready, 1u);
    ASSERT_NE(cs->loaded[0].object, nullptr);
    // Without a pipe the models draw at once.
    xCutscene_Render(cs, nullptr, nullptr, nullptr);
    EXPECT_EQ(xCutsceneFakeModelsUsed(), 0u);
    // A blended pipe: eight go through the buckets, the ninth is not drawn.
    xModelPipe pipe = {};
    pipe.Flags = 0x1200;
    cs->pipes[0] = &pipe;
    xCutscene_Render(cs, nullptr, nullptr, nullptr);
    EXPECT_EQ(xCutsceneFakeModelsUsed(), XCSN_FAKE_MODELS);
}

} // namespace
