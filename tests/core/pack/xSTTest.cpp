/*
 * Tests for the xST pack service. They cover which file a scene code and kind opens, the
 * localisation suffix and index, the limit on open slots, the client-version check, step loading,
 * lookups by id and by type index, disconnecting, and the order of activation and unloading. Packs
 * are built with packOf and named, then written into a directory owned by each test. Each test
 * opens them through the fixture's open, which records every scene code so TearDown can unload
 * them. The test callbacks append strings to the shared events() log, so tests can compare the
 * exact order of calls.
 */
#include "core/pack/xST.h"

#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "packTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

// Type codes for the callback table. MODL has no callbacks, UNLD logs unloads, ACTV logs
// activations and READ logs reads.
const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t UNLD = xFourCC('U', 'N', 'L', 'D');
const uint32_t ACTV = xFourCC('A', 'C', 'T', 'V');
const uint32_t READ = xFourCC('R', 'E', 'A', 'D');

// What the test callbacks saw, in order.
std::vector<std::string>& events() {
    // A function-local static, shared by every test; SetUp clears it so each test starts with an
    // empty log.
    static std::vector<std::string> e;
    return e;
}

// Falls back to "?" when xSTAssetName returns null, so a missing name still leaves a readable
// entry in the log.
std::string nameOf(uint32_t id) {
    const char* n = xSTAssetName(id);
    return n ? n : "?";
}

void recordUnload(void*, uint32_t aid) {
    // The pack is being closed: its names are still there.
    events().push_back("unload " + nameOf(aid));
}

// userdata is the C string passed to open, so the entry shows which open brought the pack in. For
// example, "activate loc 3" means asset "loc" from the pack opened with "3".
int recordActivate(void* userdata, uint32_t aid, void*, uint32_t) {
    events().push_back("activate " + nameOf(aid) + " " + static_cast<const char*>(userdata));
    return 1;
}

// Passes the data back unchanged at its full size; the only effect is the log entry carrying the
// open's userdata.
void* recordRead(void* userdata, uint32_t, void* data, uint32_t size, uint32_t* outsize) {
    events().push_back(std::string("read ") + static_cast<const char*>(userdata));
    *outsize = size;
    return data;
}

// std::to_string prints a float with six decimals, so 0 and 1 log as "0.000000" and "1.000000", as
// the expected lists spell them.
int recordProgress(void* userdata, float f) {
    events().push_back(std::string("progress ") + static_cast<const char*>(userdata) + " " +
                       std::to_string(f));
    return 1;
}

// Value-initialises the row first, so any field not set here stays zero.
PKRAssetType typeRow(uint32_t code, decltype(PKRAssetType::readXForm) read = nullptr,
                     decltype(PKRAssetType::activate) activate = nullptr,
                     decltype(PKRAssetType::unload) unload = nullptr) {
    PKRAssetType t{};
    t.typetag = code;
    t.readXForm = read;
    t.activate = activate;
    t.unload = unload;
    return t;
}

// Row order and codes match the constants above. The last row is value-initialised, and xSTStartup
// receives the array with no length.
const PKRAssetType sTypes[] = {
    typeRow(MODL),
    typeRow(UNLD, nullptr, nullptr, recordUnload),
    typeRow(ACTV, nullptr, recordActivate, nullptr),
    typeRow(READ, recordRead, nullptr, nullptr),
    PKRAssetType{},
};

// The payload comes from pattern, seeded with the low byte of the name's hash. Its first four
// bytes (fewer if size < 4) are then overwritten with the id, high byte first: an id of 0x12345678
// yields 12 34 56 78.
vjpAsset named(const std::string& name, uint32_t type, size_t size = 16) {
    std::vector<uint8_t> data = pattern(size, static_cast<int>(xStrHash(name.c_str()) & 0xFF));
    // Asset records begin with their own id.
    uint32_t id = xStrHash(name.c_str());
    for (int i = 0; i < 4 && i < static_cast<int>(size); i++)
        data[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    return asset(name, type, data);
}

// A pack of default layers, one per group of assets.
vjpPack packOf(const std::vector<std::vector<vjpAsset>>& layers, uint32_t version = 0xA000F) {
    // Each inner group becomes one default layer that lists indices into p.assets. For example,
    // {{a,b},{c}} gives layers [0,1] and [2]. The default version 0xA000F is what a successful
    // open returns in the tests below.
    vjpPack p;
    p.clientVersion = version;
    for (const auto& group : layers) {
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        for (const vjpAsset& a : group) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        p.layers.push_back(l);
    }
    return p;
}

// Reads exactly four characters, so callers must pass at least four.
uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

// Steps with scene 0 until the result reaches 1.0. ASSERT_LT aborts the test after 100000 steps,
// so a load that never finishes fails instead of hanging.
void loadToEnd() {
    int steps = 0;
    while (xSTLoadStep(0) < 1.0f)
        ASSERT_LT(++steps, 100000);
}

class xSTTest : public ::testing::Test {
  protected:
    // Per-test directory from useDisc; every file written by the test goes under it.
    std::string dir;
    // Every scene code passed to open, including failed ones; TearDown unloads each of them.
    std::vector<uint32_t> scenes;

    void SetUp() override {
        // Naming the directory after the running test keeps files of one test out of another.
        dir = useDisc(std::string("xst_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        events().clear();
        xSTSetLocalizationCode("US");
        // A return of 1 means this is the first start; tests that start again expect 2.
        ASSERT_EQ(xSTStartup(sTypes), 1);
    }
    void TearDown() override {
        // Mask 7 covers all three kinds. The tests below show that 1 closes the ordinary pack, 2
        // the preload pack and 4 the localised one.
        for (uint32_t id : scenes)
            xSTUnLoadSceneMany(id, 7);
        // The count must fall back to zero here, which also checks that each test's extra starts
        // were matched.
        EXPECT_EQ(xSTShutdown(), 0);
        // Resets the code that several tests change, so a later test begins with "_US".
        xSTSetLocalizationCode("US");
        releaseDisc();
    }

    void write(const std::string& name, const vjpPack& p) { put(dir, name, build(p)); }
    // A pack holding one asset named after the file, so a lookup tells which file opened.
    void marker(const std::string& name) { write(name, packOf({{named(name, MODL)}})); }
    int open(const char* scene, int kind, int flags = 0, const char* path = nullptr,
             void* userdata = nullptr) {
        // Recorded before opening, so even an open that fails is passed to the unload in TearDown.
        scenes.push_back(code(scene));
        return xSTPreLoadScene(code(scene), userdata, kind, flags, path);
    }
    // The file the asset named `name` was found in, or "" when none.
    std::string fileOf(const std::string& name) {
        // The asset id is the hash of the name; marker names its one asset after its file, so the
        // path found shows which file was opened.
        const char* p = xST_xAssetID_VJPFullPath(xStrHash(name.c_str()));
        return p ? p : "";
    }
};

} // namespace

// ---- Localisation -----------------------------------------------------------------------

TEST(xSTLocalisation, SuffixAndIndex) {
    // Before any change in this test the fixture-free state is "US": the suffix gains a leading
    // underscore and the index is 0.
    EXPECT_STREQ(xSTGetLocalizationCode(), "_US");
    EXPECT_EQ(xSTGetLocalizationEnum(), 0);

    xSTSetLocalizationCode("fr");
    EXPECT_STREQ(xSTGetLocalizationCode(), "_fr");
    // "fr" maps to index 8.
    EXPECT_EQ(xSTGetLocalizationEnum(), 8);

    // Not a region code: the suffix changes, the index stays.
    xSTSetLocalizationCode("xx");
    EXPECT_STREQ(xSTGetLocalizationCode(), "_xx");
    EXPECT_EQ(xSTGetLocalizationEnum(), 8);
    // At most two characters reach the suffix; the whole code is compared.
    xSTSetLocalizationCode("UKX");
    // Only "UK" reaches the suffix, but "UKX" as a whole matches no region, so the index keeps its
    // previous value of 8.
    EXPECT_STREQ(xSTGetLocalizationCode(), "_UK");
    EXPECT_EQ(xSTGetLocalizationEnum(), 8);

    xSTSetLocalizationCode("uk");
    // Lowercase "uk" is a region and maps to 20.
    EXPECT_EQ(xSTGetLocalizationEnum(), 20);
    xSTSetLocalizationCode("JP");
    EXPECT_EQ(xSTGetLocalizationEnum(), 10);
    // A null code leaves the previous code, "JP", in place.
    xSTSetLocalizationCode(nullptr);
    EXPECT_STREQ(xSTGetLocalizationCode(), "_JP");

    xSTSetLocalizationCode("US");
    EXPECT_STREQ(xSTGetLocalizationCode(), "_US");
    EXPECT_EQ(xSTGetLocalizationEnum(), 0);
}

// ---- Pack naming ------------------------------------------------------------------------

TEST_F(xSTTest, RootOnlyPacksNeverTryTheFolder) {
    // For these four codes a folder file exists beside the root file, yet only the root file is
    // ever opened.
    for (const char* s : {"BOOT", "PLAT", "DEMO", "FONT"}) {
        std::string root = std::string(s) + ".VJP";
        // The folder is the first two characters of the code: "BOOT" gives "BO/BOOT.VJP".
        std::string folder = std::string(s).substr(0, 2) + "/" + root;
        marker(root);
        marker(folder);
        EXPECT_NE(open(s, XST_KIND_VJP), 0) << s;
        EXPECT_EQ(fileOf(root), root);
        EXPECT_EQ(fileOf(folder), "");
    }
}

TEST_F(xSTTest, ScenesTryTheFolderThenTheRoot) {
    marker("JK/JK01.VJP");
    marker("JK01.VJP");
    marker("JK02.VJP");
    // The folder copy wins when both exist. The return value is the pack's clientVersion.
    EXPECT_EQ(open("JK01", XST_KIND_VJP), 0xA000F);
    EXPECT_EQ(fileOf("JK/JK01.VJP"), "JK/JK01.VJP");
    EXPECT_EQ(fileOf("JK01.VJP"), "");
    // JK02 has no folder copy, so the root name is tried next and succeeds.
    EXPECT_EQ(open("JK02", XST_KIND_VJP), 0xA000F);
    EXPECT_EQ(fileOf("JK02.VJP"), "JK02.VJP");
    // Neither name exists.
    EXPECT_EQ(open("JK03", XST_KIND_VJP), 0);
}

TEST_F(xSTTest, LocalisedPacksCarryTheSuffix) {
    marker("JK/JK01.VJP");
    marker("JK/JK01_fr.VJP");
    marker("BOOT_fr.VJP");
    marker("JK02_US.VJP");
    // With "fr", a localised open looks for "_fr" files: the folder copy for a scene code and the
    // root copy for BOOT.
    xSTSetLocalizationCode("fr");
    EXPECT_NE(open("JK01", XST_KIND_LOC), 0);
    EXPECT_EQ(fileOf("JK/JK01_fr.VJP"), "JK/JK01_fr.VJP");
    EXPECT_EQ(fileOf("JK/JK01.VJP"), "");
    EXPECT_NE(open("BOOT", XST_KIND_LOC), 0);
    EXPECT_EQ(fileOf("BOOT_fr.VJP"), "BOOT_fr.VJP");
    // Only JK02_US.VJP exists, so under "fr" the localised open finds nothing.
    EXPECT_EQ(open("JK02", XST_KIND_LOC), 0);
    xSTSetLocalizationCode("US");
    EXPECT_NE(open("JK02", XST_KIND_LOC), 0);
}

TEST_F(xSTTest, PreloadPacksTryTheFolderForEveryScene) {
    marker("BO/BOOT.HOP");
    marker("BOOT.HOP");
    marker("JK01.HOP");
    xSTSetLocalizationCode("fr");
    // Unlike the VJP kind, BOOT looks in its folder first for a preload pack, and the localisation
    // code has no effect.
    EXPECT_NE(open("BOOT", XST_KIND_HOP), 0);
    EXPECT_EQ(fileOf("BO/BOOT.HOP"), "BO/BOOT.HOP");
    EXPECT_EQ(fileOf("BOOT.HOP"), "");
    // Never localised.
    EXPECT_NE(open("JK01", XST_KIND_HOP), 0);
    EXPECT_EQ(fileOf("JK01.HOP"), "JK01.HOP");
}

TEST_F(xSTTest, AGivenPathReplacesTheFolderName) {
    marker("ELSE/WHERE.VJP");
    marker("JK01.VJP");
    // XST_OPEN_USE_PATH opens the given path in place of the folder name, and the root JK01.VJP is
    // not tried.
    EXPECT_NE(open("JK01", XST_KIND_VJP, XST_OPEN_USE_PATH, "ELSE/WHERE.VJP"), 0);
    EXPECT_EQ(fileOf("ELSE/WHERE.VJP"), "ELSE/WHERE.VJP");
    EXPECT_EQ(fileOf("JK01.VJP"), "");
    // Without the flag the path is not used.
    EXPECT_EQ(open("JK02", XST_KIND_VJP, 0, "ELSE/WHERE.VJP"), 0);
}

TEST_F(xSTTest, SceneCodesThatWouldLeaveTheNameAreRefused) {
    // "A/BC" would otherwise open A/BC.VJP as its root name.
    marker("A/BC.VJP");
    marker("AB.VJP");
    EXPECT_EQ(xSTPreLoadScene(xFourCC('A', '/', 'B', 'C'), nullptr, XST_KIND_VJP), 0);
    EXPECT_EQ(xSTPreLoadScene(xFourCC('.', '.', '/', 'A'), nullptr, XST_KIND_VJP), 0);
    EXPECT_EQ(xSTPreLoadScene(xFourCC('A', '\\', 'B', 'C'), nullptr, XST_KIND_VJP), 0);
    // Code 0 is refused as well.
    EXPECT_EQ(xSTPreLoadScene(0, nullptr, XST_KIND_VJP), 0);
    // A short code ends at its first zero byte.
    scenes.push_back(xFourCC('A', 'B', 0, 0));
    EXPECT_NE(xSTPreLoadScene(xFourCC('A', 'B', 0, 0), nullptr, XST_KIND_VJP), 0);
    EXPECT_EQ(fileOf("AB.VJP"), "AB.VJP");
    // A localisation code that is not name text never reaches a file name either.
    marker("JK/JK01_...VJP");
    xSTSetLocalizationCode("..");
    EXPECT_EQ(open("JK01", XST_KIND_LOC), 0);
}

TEST_F(xSTTest, FailedOpensFreeTheirSlot) {
    marker("JK01.VJP");
    // Kind 0 names no file; a missing file fails; neither keeps a slot.
    for (int i = 0; i < 2 * XST_MAX_SCENES; i++) {
        EXPECT_EQ(open("JK01", 0), 0);
        EXPECT_EQ(open("ZZ99", XST_KIND_VJP), 0);
    }
    EXPECT_NE(open("JK01", XST_KIND_VJP), 0);
}

TEST_F(xSTTest, TwentyPacksAtMost) {
    char name[16];
    // Creates one more file than there are slots, P000 upward. P020 is the one past the last slot
    // when XST_MAX_SCENES is 20, as the test name says.
    for (int i = 0; i < XST_MAX_SCENES + 1; i++) {
        std::snprintf(name, sizeof(name), "P%03d.VJP", i);
        marker(name);
    }
    // Each pack is disconnected after opening, as loading does: only 8 files can be open.
    for (int i = 0; i < XST_MAX_SCENES; i++) {
        std::snprintf(name, sizeof(name), "P%03d", i);
        EXPECT_NE(open(name, XST_KIND_VJP), 0) << i;
        // Loading runs before disconnecting, so each pack's assets are in memory while its file is
        // closed.
        loadToEnd();
        xSTDisconnect(code(name), XST_KIND_VJP);
    }
    EXPECT_EQ(open("P020", XST_KIND_VJP), 0);
    // Closing one makes room again.
    xSTUnLoadSceneMany(code("P007"), 1);
    EXPECT_NE(open("P020", XST_KIND_VJP), 0);
}

TEST_F(xSTTest, ClientVersionZeroIsAFailedOpen) {
    write("JK01.VJP", packOf({{named("a", MODL)}}, 0));
    write("JK02.VJP", packOf({{named("b", MODL)}}, 0x12345));
    // A pack whose clientVersion is 0 opens as a failure, and no scene is left to queue.
    EXPECT_EQ(open("JK01", XST_KIND_VJP), 0);
    EXPECT_EQ(xSTQueueSceneAssets(code("JK01"), XST_KIND_VJP), 0);
    EXPECT_EQ(open("JK02", XST_KIND_VJP), 0x12345);
    EXPECT_EQ(xSTQueueSceneAssets(code("JK02"), XST_KIND_VJP), 1);
    // Only the VJP kind of JK02 is open, so queueing the localised kind fails.
    EXPECT_EQ(xSTQueueSceneAssets(code("JK02"), XST_KIND_LOC), 0);
}

// ---- Loading and lookups ----------------------------------------------------------------

TEST_F(xSTTest, LoadStepsEndAboveOne) {
    write("JK01.VJP", packOf({{named("a", MODL)}, {named("b", MODL)}, {named("c", MODL)}}));
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    ASSERT_EQ(xSTQueueSceneAssets(code("JK01"), XST_KIND_VJP), 1);
    // Queueing alone loads nothing: before the first step the asset cannot be found.
    EXPECT_EQ(xSTFindAsset(xStrHash("a"), nullptr), nullptr);
    std::vector<float> results;
    float r;
    // Stepping with JK01's code. Every unfinished step returns exactly 0.0, and the last returns
    // 1.00001.
    while ((r = xSTLoadStep(code("JK01"))) < 1.0f) {
        results.push_back(r);
        ASSERT_LT(results.size(), 10000u);
    }
    EXPECT_EQ(r, 1.00001f);
    // With three layers the load takes more than three unfinished steps.
    EXPECT_GT(results.size(), 3u);
    for (float f : results)
        EXPECT_EQ(f, 0.0f);
    // Nothing left: every further step is finished at once.
    EXPECT_EQ(xSTLoadStep(0), 1.00001f);
    EXPECT_NE(xSTFindAsset(xStrHash("c"), nullptr), nullptr);
}

TEST_F(xSTTest, LookupsRunOverThePacksInSlotOrder) {
    write("JK01.VJP", packOf({{named("m1", MODL), named("m2", MODL)},
                              {named("m3", MODL)},
                              {named("same", UNLD, 8)}}));
    write("JK02.VJP", packOf({{named("n1", MODL), named("n2", MODL, 40), named("same", UNLD, 24)},
                              {named("only2", UNLD, 12)}}));
    // JK01 is opened first, so it takes the lower slot and its assets come first in every lookup.
    ASSERT_NE(open("JK01", XST_KIND_VJP, 0, nullptr, const_cast<char*>("one")), 0);
    ASSERT_NE(open("JK02", XST_KIND_VJP, 0, nullptr, const_cast<char*>("two")), 0);
    loadToEnd();

    // Counts add up across both packs: three MODL assets in JK01 plus two in JK02 make 5. The UNLD
    // assets are two "same" copies and "only2".
    EXPECT_EQ(xSTAssetCountByType(MODL), 5);
    EXPECT_EQ(xSTAssetCountByType(UNLD), 3);
    const char* expect[] = {"m1", "m2", "m3", "n1", "n2"};
    // Type indices run through JK01's MODL assets (0 to 2), then JK02's (3 and 4). n2 alone was
    // built with 40 bytes.
    for (int i = 0; i < 5; i++) {
        uint32_t size = 0;
        void* p = xSTFindAssetByType(MODL, i, &size);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p, xSTFindAsset(xStrHash(expect[i]), nullptr)) << i;
        EXPECT_STREQ(xSTAssetName(p), expect[i]);
        EXPECT_EQ(size, i == 4 ? 40u : 16u);
        PKRAssetTOCInfo info{};
        EXPECT_EQ(xSTGetAssetInfoByType(MODL, i, &info), 1);
        EXPECT_EQ(info.aid, xStrHash(expect[i]));
        EXPECT_EQ(info.mempos, p);
    }
    uint32_t size = 99;
    // An index past the end returns null and zeroes the size.
    EXPECT_EQ(xSTFindAssetByType(MODL, 5, &size), nullptr);
    EXPECT_EQ(size, 0u);
    // Index -1 returns the same asset as index 0.
    EXPECT_EQ(xSTFindAssetByType(MODL, -1, nullptr), xSTFindAsset(xStrHash("m1"), nullptr));
    PKRAssetTOCInfo info;
    // Filled with 0xAB first, so the checks show that a failed lookup clears aid and mempos.
    std::memset(&info, 0xAB, sizeof(info));
    EXPECT_EQ(xSTGetAssetInfoByType(MODL, 5, &info), 0);
    EXPECT_EQ(info.aid, 0u);
    EXPECT_EQ(info.mempos, nullptr);

    // The same id in both packs: the lower slot answers.
    void* same = xSTFindAsset(xStrHash("same"), &size);
    ASSERT_NE(same, nullptr);
    // 8 is JK01's copy; JK02's copy of "same" has 24 bytes.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(fileOf("same"), "JK01.VJP");
    EXPECT_EQ(fileOf("only2"), "JK02.VJP");
    EXPECT_EQ(xSTGetAssetInfo(xStrHash("only2"), &info), 1);
    EXPECT_EQ(info.size, 12u);
    EXPECT_EQ(info.mempos, xSTFindAsset(xStrHash("only2"), nullptr));

    // Absent ids.
    size = 99;
    EXPECT_EQ(xSTFindAsset(xStrHash("absent"), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(xSTAssetName(xStrHash("absent")), nullptr);
    EXPECT_EQ(xSTGetAssetInfo(xStrHash("absent"), &info), 0);
    EXPECT_EQ(xST_xAssetID_VJPFullPath(xStrHash("absent")), nullptr);
    EXPECT_EQ(xSTAssetName(static_cast<const void*>(nullptr)), nullptr);
}

TEST_F(xSTTest, IdZeroIsNeverFound) {
    // An asset whose id is 0 is in the pack, but 0 means "none" to every lookup by id.
    // The writer refuses id 0, so the pack is written with a stand-in id that is then
    // zeroed in the table of contents.
    vjpAsset zero = asset("zero", MODL, pattern(16, 1));
    zero.id = 0x5A5A5A5A;
    std::vector<uint8_t> bytes = build(packOf({{zero}}));
    int patched = 0;
    // Every run of four 0x5A bytes in the built file is zeroed; the test requires exactly two.
    for (size_t i = 0; i + 4 <= bytes.size(); i++) {
        if (bytes[i] == 0x5A && bytes[i + 1] == 0x5A && bytes[i + 2] == 0x5A &&
            bytes[i + 3] == 0x5A) {
            std::memset(&bytes[i], 0, 4);
            patched++;
        }
    }
    ASSERT_EQ(patched, 2); // "AHDR" and "LHDR"
    put(dir, "JK01.VJP", bytes);
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    loadToEnd();
    PKRAssetTOCInfo info;
    ASSERT_EQ(xSTGetAssetInfoByType(MODL, 0, &info), 1);
    EXPECT_EQ(info.aid, 0u);
    // The asset can still be reached by type index; only lookups by id treat 0 as none.
    EXPECT_NE(xSTFindAssetByType(MODL, 0, nullptr), nullptr);
    EXPECT_EQ(xSTFindAsset(0, nullptr), nullptr);
    EXPECT_EQ(xSTAssetName(0u), nullptr);
    EXPECT_EQ(xSTGetAssetInfo(0, &info), 0);
    EXPECT_EQ(xST_xAssetID_VJPFullPath(0), nullptr);
}

TEST_F(xSTTest, UserDataReachesTheReadCallbacks) {
    write("JK01.VJP", packOf({{named("r1", READ)}}));
    write("JK/JK01_US.VJP", packOf({{named("r2", READ)}}));
    ASSERT_NE(open("JK01", XST_KIND_VJP, 0, nullptr, const_cast<char*>("ordinary")), 0);
    // The ordinary pack is at the root and the localised one in the folder. Each read callback
    // gets the userdata of the open that brought its pack in, in that order.
    ASSERT_NE(open("JK01", XST_KIND_LOC, 0, nullptr, const_cast<char*>("localised")), 0);
    loadToEnd();
    EXPECT_EQ(events(), (std::vector<std::string>{"read ordinary", "read localised"}));
}

TEST_F(xSTTest, DisconnectKeepsTheAssets) {
    write("JK01.VJP", packOf({{named("a", MODL)}}));
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    loadToEnd();
    void* a = xSTFindAsset(xStrHash("a"), nullptr);
    ASSERT_NE(a, nullptr);
    // A kind that is not open changes nothing.
    xSTDisconnect(code("JK01"), XST_KIND_HOP);
    // Disconnecting the open kind closes the file while its loaded assets stay found.
    xSTDisconnect(code("JK01"), XST_KIND_VJP);
    // The file is closed: it can go, and the asset stays.
    std::filesystem::remove(dir + "/JK01.VJP");
    EXPECT_EQ(xSTFindAsset(xStrHash("a"), nullptr), a);
    EXPECT_EQ(xSTAssetCountByType(MODL), 1);
}

// ---- Activation and closing -------------------------------------------------------------

TEST_F(xSTTest, SwitchSceneActivatesLocalisedPreloadThenOrdinary) {
    write("JK/JK01.VJP", packOf({{named("vjp", ACTV)}}));
    write("JK/JK01_US.VJP", packOf({{named("loc", ACTV)}}));
    write("JK/JK01.HOP", packOf({{named("hop", ACTV)}}));
    write("JK/JK02.VJP", packOf({{named("other", ACTV)}}));
    const char* ud = "ud";
    // The userdata labels "1", "3" and "2" show the order the kinds were opened in, which differs
    // from the activation order.
    ASSERT_NE(open("JK01", XST_KIND_VJP, 0, nullptr, const_cast<char*>("1")), 0);
    ASSERT_NE(open("JK01", XST_KIND_LOC, 0, nullptr, const_cast<char*>("3")), 0);
    ASSERT_NE(open("JK01", XST_KIND_HOP, 0, nullptr, const_cast<char*>("2")), 0);
    ASSERT_NE(open("JK02", XST_KIND_VJP, 0, nullptr, const_cast<char*>("x")), 0);
    loadToEnd();
    // Switching activates each open kind of JK01 in the order localised, preload, ordinary, and
    // brackets each with progress 0 then 1. JK02 is not activated. The call returns 1.
    EXPECT_EQ(xSTSwitchScene(code("JK01"), const_cast<char*>(ud), recordProgress), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "progress ud 0.000000", "activate loc 3", "progress ud 1.000000",
                            "progress ud 0.000000", "activate hop 2", "progress ud 1.000000",
                            "progress ud 0.000000", "activate vjp 1", "progress ud 1.000000"}));
    // Nothing of that scene is open.
    events().clear();
    // With no pack of JK03 open, the call returns 0 and makes no callback.
    EXPECT_EQ(xSTSwitchScene(code("JK03"), nullptr, recordProgress), 0);
    EXPECT_TRUE(events().empty());
    // Without a progress callback.
    EXPECT_EQ(xSTSwitchScene(code("JK02"), nullptr, nullptr), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"activate other x"}));
}

TEST_F(xSTTest, UnloadManyClosesOrdinaryLocalisedPreloadInOrder) {
    auto twoLayers = [](const std::string& p) {
        return packOf({{named(p + "1", UNLD), named(p + "2", UNLD)},
                       {named(p + "3", UNLD), named(p + "4", UNLD)}});
    };
    write("JK/JK01.HOP", twoLayers("hop"));
    write("JK/JK01.VJP", twoLayers("vjp"));
    write("JK/JK01_US.VJP", twoLayers("loc"));
    write("JK/JK02.VJP", twoLayers("other"));
    // Opened in another order than they close.
    ASSERT_NE(open("JK01", XST_KIND_HOP), 0);
    ASSERT_NE(open("JK02", XST_KIND_VJP), 0);
    ASSERT_NE(open("JK01", XST_KIND_LOC), 0);
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    loadToEnd();

    // Packs close in the order ordinary, localised, preload. Within each pack, assets unload from
    // the last to the first: 4, 3, 2, 1.
    xSTUnLoadSceneMany(code("JK01"), 7);
    EXPECT_EQ(events(), (std::vector<std::string>{"unload vjp4", "unload vjp3", "unload vjp2",
                                                  "unload vjp1", "unload loc4", "unload loc3",
                                                  "unload loc2", "unload loc1", "unload hop4",
                                                  "unload hop3", "unload hop2", "unload hop1"}));
    EXPECT_EQ(xSTFindAsset(xStrHash("vjp1"), nullptr), nullptr);
    EXPECT_EQ(xSTFindAsset(xStrHash("hop1"), nullptr), nullptr);
    EXPECT_NE(xSTFindAsset(xStrHash("other1"), nullptr), nullptr);
    // Only JK02's four UNLD assets remain.
    EXPECT_EQ(xSTAssetCountByType(UNLD), 4);
    // The slots are free again.
    EXPECT_EQ(xSTQueueSceneAssets(code("JK01"), XST_KIND_VJP), 0);
    events().clear();
    // A second unload of the same scene finds nothing to close and makes no callback.
    xSTUnLoadSceneMany(code("JK01"), 7);
    EXPECT_TRUE(events().empty());
}

TEST_F(xSTTest, UnloadManyClosesOnlyTheKindsOfTheMask) {
    write("JK/JK01.VJP", packOf({{named("vjp", UNLD)}}));
    write("JK/JK01_US.VJP", packOf({{named("loc", UNLD)}}));
    write("JK/JK01.HOP", packOf({{named("hop", UNLD)}}));
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    ASSERT_NE(open("JK01", XST_KIND_LOC), 0);
    ASSERT_NE(open("JK01", XST_KIND_HOP), 0);
    loadToEnd();
    // Mask 2 closes only the preload pack, and mask 4 then only the localised one; the ordinary
    // pack stays loaded.
    xSTUnLoadSceneMany(code("JK01"), 2);
    EXPECT_EQ(events(), (std::vector<std::string>{"unload hop"}));
    xSTUnLoadSceneMany(code("JK01"), 4);
    EXPECT_EQ(events(), (std::vector<std::string>{"unload hop", "unload loc"}));
    EXPECT_NE(xSTFindAsset(xStrHash("vjp"), nullptr), nullptr);
}

// A run switched off with the service started never shut it down: the next power-on starts
// it afresh, so the new run's start is the first again and takes the new run's types.
TEST_F(xSTTest, APowerOnForgetsTheStartsOfTheRunBefore) {
    // The fixture already started once, so this start returns 2.
    EXPECT_EQ(xSTStartup(sTypes), 2);
    // After OSInit the earlier starts are gone: shutdown returns 0, and the next start counts 1
    // again with the table passed here.
    OSInit();
    EXPECT_EQ(xSTShutdown(), 0) << "nothing started since the power-on";
    EXPECT_EQ(xSTStartup(sTypes), 1);
    write("JK01.VJP", packOf({{named("a", MODL)}}));
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    loadToEnd();
    // Loading works after the fresh start, and the fixture's final shutdown still returns 0.
    EXPECT_NE(xSTFindAsset(xStrHash("a"), nullptr), nullptr);
}

TEST_F(xSTTest, StartupIsCounted) {
    // A second start returns 2 without dropping any state.
    EXPECT_EQ(xSTStartup(sTypes), 2);
    write("JK01.VJP", packOf({{named("a", MODL)}}));
    ASSERT_NE(open("JK01", XST_KIND_VJP), 0);
    loadToEnd();
    // Only the last shutdown forgets the packs.
    EXPECT_EQ(xSTShutdown(), 1);
    EXPECT_NE(xSTFindAsset(xStrHash("a"), nullptr), nullptr);
}
