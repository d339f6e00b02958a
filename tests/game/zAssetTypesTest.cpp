/*
 * Checks the asset type table and how assets of each type load through it. The table's rows must
 * hold the expected four-character codes in a fixed order, followed by one terminator row. Only
 * certain rows may carry read or unload callbacks. Startup fills the animation table and starts
 * the asset service on the table. A fixture writes a small pack to a test disc and loads it step
 * by step, then checks which types are used in place, dropped, unlisted, copied or left empty. The
 * subtitle reader is also called on its own, including with a size too large to copy.
 */
#include "game/zAssetTypes.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/text/xSubTitles.h"
#include "core/util/xUtil.h"
#include "core/pack/packTest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

// Entry i is the code row i must hold; short codes are padded with spaces to four characters.
const char* const kCodes[ZASSET_TYPE_COUNT] = {
    "BSP ", "JSP ", "TXD ", "MODL", "ANIM", "RWTX", "LKIT", "CAM ", "PLYR", "NPC ", "ITEM", "PKUP",
    "TRIG", "SDF ", "TEX ", "TXT ", "ENV ", "ATBL", "MINF", "PICK", "PLAT", "PEND", "MRKR", "MVPT",
    "TIMR", "CNTR", "PORT", "SND ", "SNDS", "GRUP", "MPHT", "SFX ", "SNDI", "HANG", "SIMP", "BUTN",
    "SURF", "DSTR", "BOUL", "MAPR", "GUST", "VOLU", "UI  ", "UIFT", "TEXT", "COND", "DPAT", "PRJT",
    "LOBM", "FOG ", "LITE", "PARE", "PARS", "CSN ", "CTOC", "CSNM", "EGEN", "ALST", "RAW ", "LODT",
    "SHDW", "DYNA", "VIL ", "VILP", "COLL", "PARP", "PIPT", "DSCO", "JAW ", "SHRP", "FLY ", "TRCK",
    "CRV ", "ZLIN", "DUPC", "SLID", "NGMS", "DTRK", "ARNA", "CRDT", "ATKT", "ONEL", "SGRP", "SPLN",
    "NPCS", "SDFX", "UIM ", "DEST", "SSET", "SCRP", "PGRS", "TEXS", "CSSS", "SPLP", "SUBT", "GRSM",
    "TRWT", "RANM", "TPIK", "WIRE", "BINK"};

// Packs the first four characters into a tag, so every string passed in needs at least four
// characters.
uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

// A linear search that returns the first matching row, or -1 when no row has the code; with
// duplicate codes the lower row wins.
int rowOf(const char* c) {
    for (int i = 0; i < ZASSET_TYPE_COUNT; i++)
        if (assetTypeHandlers[i].typetag == code(c))
            return i;
    return -1;
}

} // namespace

TEST(zAssetTypes, TheTableHoldsThe101CodesInOrder) {
    for (int i = 0; i < ZASSET_TYPE_COUNT; i++)
        EXPECT_EQ(assetTypeHandlers[i].typetag, code(kCodes[i]))
            << i << ": " << xUtil_idtag2string(assetTypeHandlers[i].typetag, 0);
    // The table has one row past ZASSET_TYPE_COUNT that acts as a terminator: zero tag and no
    // callbacks.
    const PKRAssetType& end = assetTypeHandlers[ZASSET_TYPE_COUNT];
    EXPECT_EQ(end.typetag, 0u);
    EXPECT_EQ(end.readXForm, nullptr);
    EXPECT_EQ(end.unload, nullptr);
}

TEST(zAssetTypes, OnlyTheListedRowsHaveCallbacks) {
    struct expected {
        int row;
        const char* code;
        decltype(PKRAssetType::readXForm) read;
        decltype(PKRAssetType::unload) unload;
    };
    // Rows must be in ascending order, because the loop below walks them with a single cursor in
    // step with i. An entry out of order is never matched, and its row is then checked as empty.
    // NGMS and DTRK expect whatever the table holds, so the two checks below only require those
    // callbacks to be set.
    const expected rows[] = {
        {0, "BSP ", BSP_Read, BSP_Unload},
        {1, "JSP ", JSP_Read, JSP_Unload},
        {3, "MODL", Model_Read, Model_Unload},
        {4, "ANIM", Anim_Read, Anim_Unload},
        {5, "RWTX", RWTX_Read, TextureRW3_Unload},
        {6, "LKIT", nullptr, LightKit_Unload},
        {17, "ATBL", ATBL_Read, nullptr},
        {23, "MVPT", nullptr, MovePoint_Unload},
        {72, "CRV ", Curve_Read, nullptr},
        {76, "NGMS", assetTypeHandlers[76].readXForm, nullptr},
        {77, "DTRK", assetTypeHandlers[77].readXForm, nullptr},
        {83, "SPLN", x::Spline_Read, nullptr},
        {93, "SPLP", zAsset::spline_path::init, nullptr},
        {94, "SUBT", xSubTitlesRead, xSubTitlesUnloaded},
    };
    EXPECT_NE(assetTypeHandlers[76].readXForm, nullptr);
    EXPECT_NE(assetTypeHandlers[77].readXForm, nullptr);
    size_t next = 0;
    for (int i = 0; i < ZASSET_TYPE_COUNT; i++) {
        const PKRAssetType& t = assetTypeHandlers[i];
        EXPECT_EQ(t.activate, nullptr) << i;
        // For example, at i = 6 the cursor is on LKIT, so the expected read is null and the unload
        // is LightKit_Unload. At i = 7 the cursor waits at row 17, so row 7 must have neither
        // callback.
        if (next < std::size(rows) && rows[next].row == i) {
            EXPECT_EQ(rowOf(rows[next].code), i);
            EXPECT_EQ(t.readXForm, rows[next].read) << i;
            EXPECT_EQ(t.unload, rows[next].unload) << i;
            next++;
        } else {
            EXPECT_EQ(t.readXForm, nullptr) << i;
            EXPECT_EQ(t.unload, nullptr) << i;
        }
    }
}

TEST(zAssetTypes, StartupFillsTheAnimationTableIds) {
    const char* names[ZASSET_ANIM_TABLE_COUNT] = {
        "PlayerVQ", "PlayerVQTongue", "PlayerQel",   "PlayerCar",
        "TambBall", "CruiseBubble",   "PlayerSlide", "xHUD"};
    // This single call both fills animTable and starts the asset service on assetTypeHandlers,
    // which is why the start count below is two.
    zAssetStartup();
    for (int i = 0; i < ZASSET_ANIM_TABLE_COUNT; i++) {
        EXPECT_STREQ(animTable[i].name, names[i]);
        EXPECT_EQ(animTable[i].id, xStrHash(names[i])) << names[i];
        EXPECT_NE(animTable[i].id, 0u);
    }
    // The asset service runs on the table: one more start is counted on top of it.
    EXPECT_EQ(xSTStartup(assetTypeHandlers), 2);
    // Shutdown returns the remaining count, so this undoes only the extra start; zAssetShutdown
    // then brings the count to zero.
    EXPECT_EQ(xSTShutdown(), 1);
    zAssetShutdown();
    EXPECT_EQ(xSTShutdown(), 0);
}

namespace {

class zAssetTypesPackTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = useDisc("zasset_types");
        zAssetStartup();
    }
    void TearDown() override {
        // Unloads whatever the test left of scene TY01 before the service is shut down.
        xSTUnLoadSceneMany(code("TY01"), 7);
        zAssetShutdown();
        releaseDisc();
    }
};

// Fills the asset with a pattern and writes the name's hash big-endian over the first four bytes,
// so each asset's contents can be told apart after loading. For example, a hash of 0x12345678
// gives bytes 12 34 56 78. size must be at least 4.
std::vector<uint8_t> idData(const char* name, size_t size) {
    std::vector<uint8_t> v = pattern(size, 3);
    uint32_t id = xStrHash(name);
    for (int i = 0; i < 4; i++)
        v[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    return v;
}

} // namespace

TEST_F(zAssetTypesPackTest, AssetsLoadThroughTheTable) {
    vjpPack p;
    const struct {
        const char* name;
        const char* type;
        size_t size;
    } assets[] = {
        {"pickups", "PICK", 40}, {"nav", "NGMS", 64},    {"dash", "DTRK", 32}, {"typo", "MDOL", 24},
        {"curve", "CRV ", 48},   {"spline", "SPLN", 88}, {"path", "SPLP", 56}, {"subs", "SUBT", 36},
        {"anim", "ANIM", 20},    {"model", "MODL", 30},
    };
    vjpLayer layer;
    // Writes w big-endian at offset at, to patch the header fields that the CRV, SPLN and SPLP
    // readers look at.
    auto putWord = [](std::vector<uint8_t>& v, size_t at, uint32_t w) {
        for (int i = 0; i < 4; i++)
            v[at + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    };
    for (const auto& a : assets) {
        layer.assets.push_back(p.assets.size());
        std::vector<uint8_t> data = idData(a.name, a.size);
        if (code(a.type) == code("CRV ")) {
            putWord(data, 12, 7); // seven samples fill the 48 bytes
        } else if (code(a.type) == code("SPLN")) {
            putWord(data, 8, 1);  // degree 1
            putWord(data, 16, 2); // three points, then five knots at 64
            // Five knots are three points plus degree plus one, clamped at 0 and 1 at both ends.
            const float knots[] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f};
            for (int k = 0; k < 5; k++)
                putWord(data, 64 + 4 * k, std::bit_cast<uint32_t>(knots[k]));
        } else if (code(a.type) == code("SPLP")) {
            putWord(data, 12, 0x00010001); // one id in each list fills the 56 bytes
        }
        p.assets.push_back(asset(a.name, code(a.type), data));
    }
    p.layers.push_back(layer);
    put(dir, "TY/TY01.VJP", build(p));
    // Opening must succeed and queue exactly the one layer before any load step runs.
    ASSERT_NE(xSTPreLoadScene(code("TY01"), nullptr, XST_KIND_VJP), 0);
    ASSERT_EQ(xSTQueueSceneAssets(code("TY01"), XST_KIND_VJP), 1);
    int steps = 0;
    // Each step returns progress up to 1.0; the step cap turns a load that never finishes into a
    // failure instead of a hang.
    while (xSTLoadStep(code("TY01")) < 1.0f)
        ASSERT_LT(++steps, 100000);
    xSTDisconnect(code("TY01"), XST_KIND_VJP);

    // Used in place.
    uint32_t size = 0;
    const uint8_t* pick = static_cast<const uint8_t*>(xSTFindAsset(xStrHash("pickups"), &size));
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(std::vector<uint8_t>(pick, pick + 40), idData("pickups", 40));
    // The first entry of the PICK list by type is the same pointer the lookup by id returns.
    EXPECT_EQ(xSTFindAssetByType(code("PICK"), 0, nullptr), pick);

    // Navigation meshes and dash tracks are in the table of contents, but dropped.
    for (const char* n : {"nav", "dash"}) {
        PKRAssetTOCInfo info;
        EXPECT_EQ(xSTGetAssetInfo(xStrHash(n), &info), 1) << n;
        EXPECT_EQ(xSTFindAsset(xStrHash(n), nullptr), nullptr) << n;
    }
    // They keep their places in the lists by type, made at open, with no data.
    EXPECT_EQ(xSTAssetCountByType(code("NGMS")), 1);
    EXPECT_EQ(xSTAssetCountByType(code("DTRK")), 1);
    EXPECT_EQ(xSTFindAssetByType(code("NGMS"), 0, nullptr), nullptr);
    EXPECT_EQ(xSTFindAssetByType(code("DTRK"), 0, nullptr), nullptr);

    // A code the table does not know: loaded and found by id, but not listed by type.
    EXPECT_NE(xSTFindAsset(xStrHash("typo"), &size), nullptr);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(xSTFindAssetByType(code("MDOL"), 0, nullptr), nullptr);

    // Curves, splines and spline paths stay in place with their stored size.
    for (const char* n : {"curve", "spline", "path"}) {
        void* d = xSTFindAsset(xStrHash(n), &size);
        ASSERT_NE(d, nullptr) << n;
        PKRAssetTOCInfo info;
        ASSERT_EQ(xSTGetAssetInfo(xStrHash(n), &info), 1);
        EXPECT_EQ(size, info.size) << n;
    }

    // Subtitles are copied into the level heap.
    const uint8_t* subs = static_cast<const uint8_t*>(xSTFindAsset(xStrHash("subs"), &size));
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(std::vector<uint8_t>(subs, subs + 36), idData("subs", 36));
    EXPECT_NE(static_cast<const void*>(subs), xSTFindAsset(xStrHash("pickups"), nullptr));
    EXPECT_STREQ(xSTAssetName(static_cast<const void*>(subs)), "subs");

    // Until the rendering kit is in place, models come out empty.
    EXPECT_EQ(xSTFindAsset(xStrHash("model"), nullptr), nullptr);

    // Closing runs the unload callbacks of "ANIM" and "SUBT", which leave everything be.
    xSTUnLoadSceneMany(code("TY01"), 1);
    // After the scene is unloaded, its assets are no longer found by id.
    EXPECT_EQ(xSTFindAsset(xStrHash("pickups"), nullptr), nullptr);
}

TEST(zAssetTypes, SubtitlesAreCopiedIntoTheLevelHeap) {
    uint8_t data[20];
    for (int i = 0; i < 20; i++)
        data[i] = static_cast<uint8_t>(i * 11);
    uint32_t out = 99;
    // The first two arguments are not used by the copy path tested here. out starts at 99 so the
    // check shows it was written.
    void* copy = xSubTitlesRead(nullptr, 1, data, sizeof(data), &out);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, static_cast<void*>(data));
    EXPECT_EQ(out, 20u);
    EXPECT_EQ(std::memcmp(copy, data, sizeof(data)), 0);
    // A copy the level has no room for leaves the asset empty.
    out = 99;
    // The size is far beyond what the level heap can hold, so the reader returns null and writes a
    // size of zero, even though out was reset to 99.
    EXPECT_EQ(xSubTitlesRead(nullptr, 1, data, 0xFFFFFFF0u, &out), nullptr);
    EXPECT_EQ(out, 0u);
}
