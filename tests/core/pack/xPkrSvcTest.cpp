#include "core/mem/xMemMgr.h"
#include "core/pack/xPkrSvc.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "packTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

using namespace packtest;

namespace {

constexpr uint32_t T_TEXT = xFourCC('T', 'E', 'X', 'T');
constexpr uint32_t T_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t T_NGMS = xFourCC('N', 'G', 'M', 'S');
constexpr uint32_t T_SND = xFourCC('S', 'N', 'D', ' ');
constexpr uint32_t T_ANIM = xFourCC('A', 'N', 'I', 'M');
constexpr uint32_t T_ACTV = xFourCC('A', 'C', 'T', 'V');
constexpr uint32_t T_PICK = xFourCC('P', 'I', 'C', 'K');
constexpr uint32_t T_RAW = xFourCC('R', 'A', 'W', ' ');
constexpr uint32_t T_ODD = xFourCC('O', 'D', 'D', '!'); // in no type table

uint32_t H(const char* name) {
    return xStrHash(name);
}

// What the callbacks saw.
struct callbackLog {
    std::vector<uint32_t> reads, unloads, activates;
    std::map<uint32_t, int> levelAtRead; // memory level while the read callback ran
};
callbackLog gLog;
char gConverted[64][112];
int gConvertedNext = 0;

void* modelRead(void*, uint32_t aid, void* data, uint32_t size, uint32_t* outsize) {
    gLog.reads.push_back(aid);
    gLog.levelAtRead[aid] = xMemGetBase();
    if (!data || size == 0)
        return nullptr;
    char* out = gConverted[gConvertedNext++ % 64];
    std::memcpy(out, data, std::min<uint32_t>(size, 112));
    *outsize = 112;
    return out;
}

void* dropRead(void*, uint32_t aid, void*, uint32_t, uint32_t* outsize) {
    gLog.reads.push_back(aid);
    *outsize = 0;
    return nullptr;
}

void recordUnload(void*, uint32_t aid) {
    gLog.unloads.push_back(aid);
}

int activate(void*, uint32_t aid, void*, uint32_t) {
    gLog.activates.push_back(aid);
    return aid != H("ACT FAIL");
}

const PKRAssetType kTypes[] = {
    {T_TEXT, nullptr, nullptr, nullptr},      {T_MODL, modelRead, nullptr, recordUnload},
    {T_NGMS, dropRead, nullptr, nullptr},     {T_SND, nullptr, nullptr, nullptr},
    {T_ANIM, nullptr, nullptr, recordUnload}, {T_ACTV, nullptr, activate, nullptr},
    {T_PICK, nullptr, nullptr, nullptr},      {T_RAW, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr},
};

// The main fixture pack: one layer of each kind the tests need.
enum { L_SIZES, L_STREAM, L_MODEL, L_OTHER, L_MISC, L_KIT, L_COUNT };

vjpPack mainPack(uint32_t subVersion) {
    vjpPack p;
    p.subVersion = subVersion;
    p.clientVersion = 0xA000F;
    p.created = 0x12345678;
    auto add = [&](int layer, vjpAsset a) {
        p.layers[layer].assets.push_back(p.assets.size());
        p.assets.push_back(std::move(a));
    };
    p.layers.resize(L_COUNT);
    p.layers[L_SIZES].type = PKR_LTYPE_DEFAULT;
    p.layers[L_SIZES].debug = 0x4C44;
    p.layers[L_STREAM].type = PKR_LTYPE_TEXTURE_STRM;
    p.layers[L_MODEL].type = PKR_LTYPE_MODEL;
    p.layers[L_OTHER].type = 12; // a type the reader does not know: refused
    p.layers[L_MISC].type = PKR_LTYPE_DEFAULT;
    p.layers[L_KIT].type = PKR_LTYPE_ANIMATION;

    // 100 bytes and 28 of padding, then 50: 178 bytes, read as 2048.
    vjpAsset hello = asset("HELLO", T_TEXT, pattern(100, 1));
    hello.align = 32;
    add(L_SIZES, hello);
    vjpAsset world = asset("WORLD", T_TEXT, pattern(50, 2));
    world.align = 32;
    add(L_SIZES, world);
    add(L_STREAM, asset("STREAMED", T_TEXT, pattern(64, 3)));
    add(L_MODEL, asset("ROBOT", T_MODL, pattern(200, 4)));
    add(L_MODEL, asset("MODEL NOTE", T_TEXT, pattern(40, 5)));
    add(L_OTHER, asset("UNCONVERTED", T_MODL, pattern(30, 6)));
    add(L_MISC, asset("NOTHING", T_TEXT, {}));
    add(L_MISC, asset("NAVMESH", T_NGMS, pattern(20, 7)));
    add(L_MISC, asset("ACT OK", T_ACTV, pattern(8, 8)));
    add(L_MISC, asset("ACT FAIL", T_ACTV, pattern(8, 9)));
    add(L_MISC, asset("WALK", T_ANIM, pattern(24, 10)));
    add(L_MISC, asset("TEXT TWO", T_TEXT, pattern(12, 11)));
    add(L_MISC, asset("STRANGE", T_ODD, pattern(16, 12)));
    add(L_KIT, asset("RUN", T_ANIM, pattern(300, 13)));
    return p;
}

std::vector<uint8_t> dataOf(const vjpPack& p, const char* name) {
    for (const vjpAsset& a : p.assets)
        if (a.name == name)
            return a.data;
    return {};
}

class xPkrSvcTest : public ::testing::Test {
  protected:
    static std::string dir;
    static std::vector<vjpPlacement> mainPlace;
    static std::vector<uint8_t> mainBytes;

    static void SetUpTestSuite() {
        PKRStartup();
        dir = useDisc("pkr");
        mainBytes = build(mainPack(2), &mainPlace);
        put(dir, "MAIN.VJP", mainBytes);
        put(dir, "MAIN1.VJP", build(mainPack(1)));

        vjpPack notPack = mainPack(2);
        notPack.firstBlock = xFourCC('P', 'A', 'C', 'K');
        put(dir, "NOTPACK.VJP", build(notPack));

        // Three packs sharing ids: a sound, a model and the id that is never a duplicate.
        vjpPack dup;
        dup.layers.resize(1);
        dup.assets.push_back(asset("BEEP", T_SND, pattern(16, 20)));
        dup.assets.push_back(asset("ROBOT TWO", T_MODL, pattern(16, 21)));
        vjpAsset special = asset("SPECIAL", T_TEXT, pattern(16, 22));
        special.id = PKR_NEVER_DUPLICATE_ID;
        dup.assets.push_back(special);
        dup.layers[0].assets = {0, 1, 2};
        put(dir, "DUPA.VJP", build(dup));
        put(dir, "DUPB.VJP", build(dup));
        put(dir, "DUPC.VJP", build(dup));
        releaseDisc();
    }
    static void TearDownTestSuite() { PKRShutdown(); }

    void SetUp() override {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        gLog = callbackLog{};
    }
    void TearDown() override {
        while (PKRLoadStep())
            iFileAsyncService();
        releaseDisc();
    }

    static st_PACKER_READ_DATA* open(const char* name, int32_t* cltver = nullptr) {
        int32_t v = 0;
        st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, name, 0, &v, kTypes, 0);
        if (cltver)
            *cltver = v;
        return pr;
    }
    static st_PACKER_LTOC_NODE* layer(st_PACKER_READ_DATA* pr, int i) {
        return static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[i]);
    }
    static std::vector<uint8_t> loaded(st_PACKER_READ_DATA* pr, const char* name) {
        int32_t size = 0;
        auto* p = static_cast<uint8_t*>(PKR_LoadAsset(pr, H(name), name, nullptr, &size));
        return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
    }
};
std::string xPkrSvcTest::dir;
std::vector<vjpPlacement> xPkrSvcTest::mainPlace;
std::vector<uint8_t> xPkrSvcTest::mainBytes;

} // namespace

TEST_F(xPkrSvcTest, FunctionTable) {
    st_PACKER_READ_FUNCS* f = PKRGetReadFuncs(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->api_ver, 1u);
    EXPECT_EQ(f->Init, PKR_ReadInit);
    EXPECT_EQ(f->PkgDisconnect, PKR_Disconnect);
    EXPECT_EQ(PKRGetReadFuncs(0), nullptr);
    EXPECT_EQ(PKRGetReadFuncs(2), nullptr);
    EXPECT_EQ(f->LoadLayer(nullptr, 0), 0);
    const uint8_t record[] = {0x12, 0x34, 0x56, 0x78, 0};
    EXPECT_EQ(PKRAssetIDFromInst(record), 0x12345678u);
}

TEST_F(xPkrSvcTest, SubVersionsOneAndTwoReadTheSame) {
    int32_t v1 = 0, v2 = 0;
    st_PACKER_READ_DATA* a = open("MAIN1.VJP", &v1);
    st_PACKER_READ_DATA* b = open("MAIN.VJP", &v2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(v1, 0xA000F);
    EXPECT_EQ(v2, 0xA000F);
    EXPECT_EQ(a->subver, 1);
    EXPECT_EQ(b->subver, 2);
    EXPECT_EQ(a->pkgver, xFourCC('V', 'J', 'P', 'A'));
    EXPECT_EQ(PKR_getPackTimestamp(a), 0x12345678u);
    EXPECT_EQ(PKR_getPackTimestamp(b), 0x12345678u);
    ASSERT_EQ(PKR_AssetCount(a, 0), 14);
    ASSERT_EQ(PKR_AssetCount(b, 0), 14);
    EXPECT_EQ(a->laytoc.cnt, L_COUNT);
    EXPECT_EQ(b->laytoc.cnt, L_COUNT);

    // Checksums and "LDBG" values exist only in version 2.
    auto* nodeA = static_cast<st_PACKER_ATOC_NODE*>(a->asstoc.list[0]);
    auto* nodeB = static_cast<st_PACKER_ATOC_NODE*>(b->asstoc.list[0]);
    EXPECT_EQ(nodeA->aid, nodeB->aid);
    EXPECT_EQ(nodeA->d_chksum, 0u);
    EXPECT_NE(nodeB->d_chksum, 0u);
    EXPECT_EQ(layer(a, L_SIZES)->danglecount, 0);
    EXPECT_EQ(layer(b, L_SIZES)->danglecount, 0x4C44);
    EXPECT_STREQ(PKR_AssetName(a, H("MODEL NOTE")), "MODEL NOTE");
    EXPECT_STREQ(PKR_AssetName(b, H("MODEL NOTE")), "MODEL NOTE");
    EXPECT_EQ(PKR_AssetName(b, 0), nullptr);
    EXPECT_EQ(PKR_AssetName(b, 1), nullptr);

    loadAll();
    vjpPack p = mainPack(2);
    for (const char* name : {"HELLO", "WORLD", "TEXT TWO", "RUN"}) {
        EXPECT_EQ(loaded(a, name), dataOf(p, name)) << name;
        EXPECT_EQ(loaded(b, name), dataOf(p, name)) << name;
    }
    PKR_ReadDone(a);
    PKR_ReadDone(b);
}

TEST_F(xPkrSvcTest, AFileThatIsNotAPackOpensEmpty) {
    int32_t v = 0;
    st_PACKER_READ_DATA* pr = open("NOTPACK.VJP", &v);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(PKR_AssetCount(pr, 0), 0);
    EXPECT_EQ(pr->laytoc.cnt, 0);
    EXPECT_EQ(loadAll(), 0);
    EXPECT_EQ(PKR_LoadAsset(pr, H("HELLO"), nullptr, nullptr, nullptr), nullptr);
    PKR_ReadDone(pr);
}

TEST_F(xPkrSvcTest, LayerSizesAndMemoryClasses) {
    struct row {
        int type;
        PKRMemClass mem;
        bool callbacks;
    };
    const row rows[] = {
        {PKR_LTYPE_DEFAULT, PKR_MEM_HEAP, true},
        {PKR_LTYPE_TEXTURE, PKR_MEM_LEVEL, true},
        {PKR_LTYPE_TEXTURE_STRM, PKR_MEM_NOTLOADED, false},
        {PKR_LTYPE_BSP, PKR_MEM_LEVEL, true},
        {PKR_LTYPE_MODEL, PKR_MEM_LEVEL, true},
        {PKR_LTYPE_ANIMATION, PKR_MEM_KIT, true},
        {PKR_LTYPE_VRAM, PKR_MEM_HEAP, true},
        {PKR_LTYPE_SRAM, PKR_MEM_NOTLOADED, false},
        {PKR_LTYPE_SNDTOC, PKR_MEM_NOTLOADED, false},
        {PKR_LTYPE_CUTSCENE, PKR_MEM_NOTLOADED, false},
        {PKR_LTYPE_CUTSCENETOC, PKR_MEM_HEAP, true},
        {PKR_LTYPE_JSPINFO, PKR_MEM_KIT, true},
        {12, PKR_MEM_HEAP, false},
        {-1, PKR_MEM_HEAP, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(PKRLayerMemClass(r.type), r.mem) << r.type;
        EXPECT_EQ(PKRLayerRunsCallbacks(r.type), r.callbacks) << r.type;
    }

    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    size_t hello = 0;
    EXPECT_EQ(mainPlace[hello].plus, 28u);
    EXPECT_EQ(layer(pr, L_SIZES)->laysize, 2048);
    EXPECT_EQ(layer(pr, L_SIZES)->laybase, static_cast<int32_t>(mainPlace[hello].offset));
    EXPECT_EQ(layer(pr, L_KIT)->laysize, 2048);
    PKR_ReadDone(pr);
}

TEST_F(xPkrSvcTest, LayersStreamOneStepAtATime) {
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    for (int i = 0; i < L_COUNT; i++)
        EXPECT_EQ(layer(pr, i)->flg_ldstat, 0);

    // Each step either issues a read, polls it, or finishes a layer: layers finish in
    // order, one at a time, and only one is being read at any moment.
    std::vector<int> finished;
    int steps = 0;
    while (PKRLoadStep()) {
        steps++;
        int reading = 0;
        for (int i = 0; i < L_COUNT; i++) {
            int f = layer(pr, i)->flg_ldstat;
            reading += (f & PKR_LAYER_READING) != 0;
            if ((f & PKR_LAYER_DONE) &&
                std::find(finished.begin(), finished.end(), i) == finished.end())
                finished.push_back(i);
        }
        EXPECT_LE(reading, 1);
        iFileAsyncService();
        ASSERT_LT(steps, 10000);
    }
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Four layers are read: not the streamed one, nor the refused one of an unknown type.
    EXPECT_GE(steps, 2 * 4 + 1);

    // Read callbacks ran for the model layer and the default layer, never for a layer that
    // was not read. The layer of an unknown type was refused: its model is nobody's.
    std::vector<uint32_t> reads = gLog.reads;
    std::sort(reads.begin(), reads.end());
    std::vector<uint32_t> want{H("ROBOT"), H("NAVMESH")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(reads, want);
    EXPECT_EQ(PKR_LoadAsset(pr, H("UNCONVERTED"), nullptr, nullptr, nullptr), nullptr);

    // By type, a converted asset comes with its converted size, as by id.
    uint32_t robotSize = 0;
    EXPECT_EQ(PKR_AssetByType(pr, T_MODL, 0, &robotSize),
              PKR_LoadAsset(pr, H("ROBOT"), nullptr, nullptr, nullptr));
    EXPECT_EQ(robotSize, 112u);

    // Used in place, from the layer buffer.
    EXPECT_EQ(loaded(pr, "HELLO"), dataOf(mainPack(2), "HELLO"));
    uint32_t size = 0;
    EXPECT_EQ(PKR_AssetByType(pr, T_TEXT, -1, &size),
              PKR_LoadAsset(pr, H("HELLO"), nullptr, nullptr, nullptr));
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(PKR_AssetByType(pr, T_TEXT, 1, nullptr),
              PKR_LoadAsset(pr, H("WORLD"), nullptr, nullptr, nullptr));
    EXPECT_EQ(PKR_AssetCount(pr, T_TEXT), 5); // HELLO WORLD STREAMED MODEL-NOTE TEXT-TWO
    EXPECT_EQ(PKR_AssetByType(pr, T_TEXT, 5, nullptr), nullptr);

    // The streamed layer was never read, but says where its assets lie.
    size_t streamed = 2;
    EXPECT_EQ(PKR_LoadAsset(pr, H("STREAMED"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(PKR_IsAssetReady(pr, H("STREAMED")));
    PKRAssetTOCInfo info;
    ASSERT_EQ(PKR_GetAssetInfo(pr, H("STREAMED"), &info), 1);
    EXPECT_EQ(info.aid, H("STREAMED"));
    EXPECT_EQ(info.typeref, &kTypes[0]);
    EXPECT_EQ(info.size, 64u);
    EXPECT_EQ(info.mempos, nullptr);
    uint32_t off = info.sector * 32 + info.plus_offset;
    EXPECT_EQ(off, mainPlace[streamed].offset);
    EXPECT_EQ(std::vector<uint8_t>(mainBytes.begin() + off, mainBytes.begin() + off + 64),
              dataOf(mainPack(2), "STREAMED"));
    EXPECT_EQ(PKR_GetAssetInfo(pr, 12345, &info), 0);
    EXPECT_EQ(info.aid, 0u);
    ASSERT_EQ(PKR_GetAssetInfoByType(pr, T_TEXT, 1, &info), 1);
    EXPECT_EQ(info.aid, H("WORLD"));

    // An unknown type loads with its layer and is found by id, never by type.
    EXPECT_EQ(loaded(pr, "STRANGE"), dataOf(mainPack(2), "STRANGE"));
    EXPECT_EQ(PKR_AssetCount(pr, T_ODD), 0);
    EXPECT_EQ(PKR_AssetByType(pr, T_ODD, 0, nullptr), nullptr);
    PKR_ReadDone(pr);
}

TEST_F(xPkrSvcTest, LevelLayersLeaveTheLevelAsTheyFoundIt) {
    int before = xMemGetBase();
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    loadAll();
    EXPECT_EQ(xMemGetBase(), before);
    // The model's read callback ran on a level of its own.
    EXPECT_EQ(gLog.levelAtRead[H("ROBOT")], before + 1);
    EXPECT_EQ(gLog.levelAtRead[H("NAVMESH")], before);
    // Only what a callback converted survives the level.
    EXPECT_EQ(PKR_GetAssetSize(pr, H("ROBOT")), 112u);
    void* robot = PKR_LoadAsset(pr, H("ROBOT"), nullptr, nullptr, nullptr);
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(std::memcmp(robot, dataOf(mainPack(2), "ROBOT").data(), 112), 0);
    EXPECT_EQ(PKR_LoadAsset(pr, H("MODEL NOTE"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(PKR_GetAssetSize(pr, H("MODEL NOTE")), 40u);
    EXPECT_EQ(layer(pr, L_MODEL)->laymem, nullptr);
    PKR_ReadDone(pr);
    EXPECT_EQ(xMemGetBase(), before);
}

TEST_F(xPkrSvcTest, EmptyAssets) {
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(PKR_AssetCount(pr, T_NGMS), 1);
    loadAll();

    // Size 0: no data, not listed by type, not reported, but counted.
    int32_t size = -1;
    EXPECT_EQ(PKR_LoadAsset(pr, H("NOTHING"), nullptr, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(PKR_PkgHasAsset(pr, H("NOTHING")));
    EXPECT_FALSE(PKR_IsAssetReady(pr, H("NOTHING")));
    EXPECT_EQ(PKR_AssetCount(pr, 0), 14);
    EXPECT_EQ(PKR_AssetCount(pr, T_TEXT), 5);
    for (int i = 0; i < PKR_AssetCount(pr, T_TEXT); i++) {
        PKRAssetTOCInfo info;
        ASSERT_EQ(PKR_GetAssetInfoByType(pr, T_TEXT, i, &info), 1);
        EXPECT_NE(info.aid, H("NOTHING"));
    }

    // A read callback that gives nothing back empties its asset; the lists by type were
    // made at open, so it keeps its place there and counts and indices stay as they were.
    EXPECT_EQ(PKR_LoadAsset(pr, H("NAVMESH"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(PKR_PkgHasAsset(pr, H("NAVMESH")));
    EXPECT_EQ(PKR_AssetCount(pr, T_NGMS), 1);
    EXPECT_EQ(PKR_AssetByType(pr, T_NGMS, 0, nullptr), nullptr);
    PKRAssetTOCInfo nav;
    ASSERT_EQ(PKR_GetAssetInfoByType(pr, T_NGMS, 0, &nav), 1);
    EXPECT_EQ(nav.aid, H("NAVMESH"));
    EXPECT_EQ(nav.mempos, nullptr);
    EXPECT_TRUE(PKR_PkgHasAsset(pr, H("TEXT TWO")));
    PKR_ReadDone(pr);
}

TEST_F(xPkrSvcTest, ActivationAndClose) {
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(PKR_SetActive(pr, -1), 1); // nothing loaded yet: nothing to activate
    EXPECT_TRUE(gLog.activates.empty());
    loadAll();
    EXPECT_EQ(PKR_SetActive(pr, PKR_LTYPE_MODEL), 1);
    EXPECT_TRUE(gLog.activates.empty());
    EXPECT_EQ(PKR_SetActive(pr, -1), 0);
    EXPECT_EQ(gLog.activates, (std::vector<uint32_t>{H("ACT OK"), H("ACT FAIL")}));
    // Activated assets are not activated again; the failed one is tried again.
    EXPECT_EQ(PKR_SetActive(pr, -1), 0);
    EXPECT_EQ(gLog.activates.size(), 3u);
    EXPECT_EQ(gLog.activates.back(), H("ACT FAIL"));

    PKR_ReadDone(pr);
    // Last layer first, last asset first.
    EXPECT_EQ(gLog.unloads, (std::vector<uint32_t>{H("RUN"), H("WALK"), H("ROBOT")}));
    // The slot is free again and the pack is gone.
    EXPECT_FALSE(PKR_PkgHasAsset(pr, H("HELLO")));
}

TEST_F(xPkrSvcTest, DuplicateRule) {
    st_PACKER_READ_DATA* a = open("DUPA.VJP");
    ASSERT_NE(a, nullptr);
    // A sound counts as soon as its pack is open; a model only once loaded.
    st_PACKER_READ_DATA* b = open("DUPB.VJP");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(PKR_PkgHasAsset(b, H("BEEP")));
    EXPECT_TRUE(PKR_PkgHasAsset(b, H("ROBOT TWO")));
    EXPECT_TRUE(PKR_PkgHasAsset(b, PKR_NEVER_DUPLICATE_ID));

    loadAll();
    EXPECT_EQ(PKR_LoadAsset(b, H("BEEP"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(PKR_LoadAsset(a, H("BEEP"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(PKR_LoadAsset(b, H("ROBOT TWO"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(PKR_AssetCount(b, T_SND), 0);
    EXPECT_EQ(PKR_AssetCount(b, 0), 3);

    st_PACKER_READ_DATA* c = open("DUPC.VJP");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(PKR_PkgHasAsset(c, H("BEEP")));
    EXPECT_FALSE(PKR_PkgHasAsset(c, H("ROBOT TWO")));
    EXPECT_TRUE(PKR_PkgHasAsset(c, PKR_NEVER_DUPLICATE_ID));
    loadAll();
    EXPECT_EQ(PKR_LoadAsset(c, H("ROBOT TWO"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(PKR_LoadAsset(c, PKR_NEVER_DUPLICATE_ID, nullptr, nullptr, nullptr), nullptr);

    // Duplicates are never converted nor unloaded.
    EXPECT_EQ(std::count(gLog.reads.begin(), gLog.reads.end(), H("ROBOT TWO")), 2);
    PKR_ReadDone(c);
    PKR_ReadDone(b);
    PKR_ReadDone(a);
    EXPECT_EQ(std::count(gLog.unloads.begin(), gLog.unloads.end(), H("ROBOT TWO")), 2);
}

TEST_F(xPkrSvcTest, DisconnectKeepsWhatWasLoaded) {
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    loadAll();
    PKR_Disconnect(pr);
    EXPECT_EQ(pr->pkg, nullptr);
    EXPECT_EQ(loaded(pr, "HELLO"), dataOf(mainPack(2), "HELLO"));
    PKR_Disconnect(pr);
    PKR_ReadDone(pr);

    // A pack disconnected before its layers were read cannot read them: loading ends.
    pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    PKR_Disconnect(pr);
    EXPECT_LT(loadAll(), 100);
    EXPECT_FALSE(PKR_IsAssetReady(pr, H("HELLO")));
    PKR_ReadDone(pr);
}

TEST_F(xPkrSvcTest, FailedReadsAreRetried) {
    int before = xMemGetBase();
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    hostDvdInjectReadErrors(2);
    // Up to the model layer, which reads into a level of its own, then fail it too.
    for (int i = 0; i < 10000 && !(layer(pr, L_STREAM)->flg_ldstat & PKR_LAYER_DONE); i++) {
        PKRLoadStep();
        iFileAsyncService();
    }
    EXPECT_EQ(xMemGetBase(), before);
    hostDvdInjectReadErrors(2);
    PKRLoadStep(); // issues the model layer's read on a pushed level
    EXPECT_EQ(xMemGetBase(), before + 1);
    loadAll();
    EXPECT_EQ(xMemGetBase(), before);
    EXPECT_EQ(loaded(pr, "HELLO"), dataOf(mainPack(2), "HELLO"));
    EXPECT_EQ(loaded(pr, "RUN"), dataOf(mainPack(2), "RUN"));
    EXPECT_EQ(PKR_GetAssetSize(pr, H("ROBOT")), 112u);
    EXPECT_EQ(std::count(gLog.reads.begin(), gLog.reads.end(), H("ROBOT")), 1);
    PKR_ReadDone(pr);
}

// The demo data's packs, as the build made them, open and load.
TEST_F(xPkrSvcTest, DemoPacks) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    for (const char* name :
         {"FONT.VJP", "BOOT.VJP", "PLAT.VJP", "MN/MNUC.VJP", "MN/MNUS.VJP", "DM/DM01.VJP"}) {
        st_PACKER_READ_DATA* pr = open(name);
        ASSERT_NE(pr, nullptr) << name;
        EXPECT_GT(PKR_AssetCount(pr, 0), 0) << name;
        loadAll();
        for (int i = 0; i < PKR_AssetCount(pr, 0); i++) {
            auto* a = static_cast<st_PACKER_ATOC_NODE*>(pr->asstoc.list[i]);
            EXPECT_TRUE(PKR_PkgHasAsset(pr, a->aid)) << name << " " << a->basename;
        }
        if (std::strcmp(name, "BOOT.VJP") == 0) {
            // The pickup table: a word, the row count, rows of 20 bytes.
            uint32_t size = 0;
            auto* pick = static_cast<const uint8_t*>(PKR_AssetByType(pr, T_PICK, 0, &size));
            ASSERT_NE(pick, nullptr);
            uint32_t rows = PKRAssetIDFromInst(pick + 4);
            EXPECT_EQ(rows, 9u);
            EXPECT_EQ(size, 8 + 20 * rows);
            EXPECT_EQ(PKRAssetIDFromInst(pick + 8), H("Nitro"));
            EXPECT_EQ(PKRAssetIDFromInst(pick + 8 + 20 * 8), H("TreasureChest"));
            EXPECT_EQ(pick[8 + 20 * 8 + 4], 0);
            EXPECT_EQ(pick[8 + 20 * 8 + 5], 4);
        }
        PKR_ReadDone(pr);
    }
}

TEST_F(xPkrSvcTest, PoolAndMissingFiles) {
    int32_t v = 0;
    EXPECT_EQ(open("NONE.VJP", &v), nullptr);
    EXPECT_EQ(v, -1);
    std::vector<st_PACKER_READ_DATA*> packs;
    // More packs than block readers: disconnect each after opening, as the game does.
    for (int i = 0; i < PKR_MAX_PACKS; i++) {
        packs.push_back(open("DUPA.VJP"));
        ASSERT_NE(packs.back(), nullptr);
        PKR_Disconnect(packs.back());
    }
    EXPECT_EQ(open("DUPA.VJP", &v), nullptr);
    EXPECT_EQ(v, -1);
    for (st_PACKER_READ_DATA* pr : packs)
        PKR_ReadDone(pr);
    PKR_ReadDone(nullptr);

    // Closing a pack twice leaves the others alone.
    st_PACKER_READ_DATA* a = open("DUPA.VJP");
    st_PACKER_READ_DATA* b = open("DUPB.VJP");
    ASSERT_TRUE(a && b);
    PKR_ReadDone(b);
    PKR_ReadDone(b);
    EXPECT_EQ(PKR_AssetCount(a, 0), 3);
    st_PACKER_READ_DATA* c = open("DUPC.VJP");
    EXPECT_NE(c, a);
    PKR_ReadDone(c);
    PKR_ReadDone(a);
}

// ---------------------------------------------------------------------------------------
// Malformed packs.

namespace {

class xPkrMalformedTest : public xPkrSvcTest {
  protected:
    // Writes a pack, opens it, loads it and checks every asset it reports.
    st_PACKER_READ_DATA* openForged(const char* name, const vjpPack& p) {
        put(dir, name, build(p));
        st_PACKER_READ_DATA* pr = open(name);
        EXPECT_NE(pr, nullptr);
        if (pr)
            loadAll();
        return pr;
    }
};

vjpPack smallPack() {
    vjpPack p;
    p.layers.resize(2);
    p.assets.push_back(asset("ONE", T_TEXT, pattern(40, 30)));
    p.assets.push_back(asset("TWO", T_TEXT, pattern(60, 31)));
    p.assets.push_back(asset("THREE", T_MODL, pattern(80, 32)));
    p.assets.push_back(asset("FOUR", T_TEXT, pattern(20, 33)));
    p.layers[0].assets = {0, 1, 2};
    p.layers[1].assets = {3};
    return p;
}

} // namespace

TEST_F(xPkrMalformedTest, ALayerListingUnknownIdsSkipsThemAndSaysHowMany) {
    // The second layer lists two ids its asset table lacks, the first one more.
    vjpPack p = smallPack();
    p.layers[0].extraIds = {0x12345678};
    p.layers[1].extraIds = {0x0BADF00D, 0x00C0FFEE};
    qv27test::reportCapture reports;
    st_PACKER_READ_DATA* pr = openForged("UNKNOWN.VJP", p);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(layer(pr, 0)->assref.cnt, 3);
    EXPECT_EQ(layer(pr, 1)->assref.cnt, 1);
    EXPECT_EQ(loaded(pr, "TWO"), p.assets[1].data);
    EXPECT_EQ(loaded(pr, "FOUR"), p.assets[3].data);
    const std::string said = reports.text();
    EXPECT_NE(said.find("UNKNOWN.VJP: layer 1 of 2 lists 1 asset id its asset table lacks"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("UNKNOWN.VJP: layer 2 of 2 lists 2 asset ids its asset table lacks"),
              std::string::npos)
        << said;
    PKR_ReadDone(pr);

    // A pack whose layers list only what it holds says nothing of the kind.
    qv27test::reportCapture quiet;
    pr = openForged("WHOLE.VJP", smallPack());
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(quiet.text().find("asset table lacks"), std::string::npos) << quiet.text();
    PKR_ReadDone(pr);
}

TEST_F(xPkrMalformedTest, ALayerOfUnknownTypeIsRefusedAndNothingOfItIsHandedOut) {
    // The first layer holds two texts and a model, whose type converts and unloads; the
    // second layer is a plain one.
    const struct {
        uint32_t type;
        const char* said;
    } rows[] = {{12, "0x0000000C"}, {0xFFFFFFFF, "0xFFFFFFFF"}, {0x002D0001, "0x002D0001"}};
    for (const auto& r : rows) {
        vjpPack p = smallPack();
        p.layers[0].type = r.type;
        gLog = callbackLog{};
        qv27test::reportCapture reports;
        st_PACKER_READ_DATA* pr = openForged("ODDLAYER.VJP", p);
        ASSERT_NE(pr, nullptr);
        EXPECT_NE(reports.text().find("ODDLAYER.VJP: layer 1 of 2 has the unknown type " +
                                      std::string(r.said)),
                  std::string::npos)
            << reports.text();
        for (const char* name : {"ONE", "TWO", "THREE"}) {
            int32_t size = -1;
            EXPECT_EQ(PKR_LoadAsset(pr, H(name), name, nullptr, &size), nullptr) << name;
            EXPECT_EQ(size, 0) << name;
            EXPECT_FALSE(PKR_PkgHasAsset(pr, H(name))) << name;
        }
        EXPECT_EQ(PKR_AssetCount(pr, T_MODL), 0);
        EXPECT_EQ(PKR_AssetByType(pr, T_MODL, 0, nullptr), nullptr);
        EXPECT_EQ(loaded(pr, "FOUR"), p.assets[3].data);
        PKR_ReadDone(pr);
        // The model was never read, so it is never unloaded.
        EXPECT_TRUE(gLog.reads.empty());
        EXPECT_TRUE(gLog.unloads.empty());
    }
}

TEST_F(xPkrMalformedTest, MoreAssetHeadersThanCounted) {
    vjpPack p = smallPack();
    p.assetCount = 2;
    st_PACKER_READ_DATA* pr = openForged("MOREAHDR.VJP", p);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(PKR_AssetCount(pr, 0), 2);
    EXPECT_EQ(loaded(pr, "ONE"), p.assets[0].data);
    EXPECT_EQ(PKR_LoadAsset(pr, H("THREE"), nullptr, nullptr, nullptr), nullptr);
    PKR_ReadDone(pr);

    // Counts far beyond what the file could hold do not size the tables.
    p = smallPack();
    p.assetCount = 0x7FFFFFFF;
    p.layerCount = 0x7FFFFFFF;
    pr = openForged("HUGECOUNT.VJP", p);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(PKR_AssetCount(pr, 0), 4);
    EXPECT_EQ(loaded(pr, "FOUR"), p.assets[3].data);
    PKR_ReadDone(pr);

    // A layer count below the "LHDR" blocks: the extra layers are not read.
    p = smallPack();
    p.layerCount = 1;
    pr = openForged("FEWLAYERS.VJP", p);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(pr->laytoc.cnt, 1);
    EXPECT_EQ(PKR_LoadAsset(pr, H("FOUR"), nullptr, nullptr, nullptr), nullptr);
    PKR_ReadDone(pr);
}

TEST_F(xPkrMalformedTest, AssetBytesOutsideTheFileOrTheLayer) {
    struct forge {
        const char* what;
        size_t asset;
        std::optional<uint32_t> offset, size;
    };
    const forge cases[] = {
        {"offset past the end", 1, 0x00100000, std::nullopt},
        {"size past the end", 1, std::nullopt, 0x7FFFFFF0},
        {"negative offset", 1, 0xFFFFFF00, std::nullopt},
        {"huge size", 1, std::nullopt, 0xFFFFFFF0},
        {"before the layer", 1, 16, std::nullopt},
        {"in the next layer", 1, 4096 + 8, std::nullopt},
        {"offset 0", 2, 0, std::nullopt},
    };
    for (const forge& f : cases) {
        vjpPack p = smallPack();
        p.assets[f.asset].offset = f.offset;
        p.assets[f.asset].size = f.size;
        st_PACKER_READ_DATA* pr = openForged("OUTSIDE.VJP", p);
        ASSERT_NE(pr, nullptr) << f.what;
        const char* name = f.asset == 1 ? "TWO" : "THREE";
        EXPECT_EQ(PKR_LoadAsset(pr, H(name), nullptr, nullptr, nullptr), nullptr) << f.what;
        EXPECT_FALSE(PKR_PkgHasAsset(pr, H(name))) << f.what;
        EXPECT_EQ(loaded(pr, "ONE"), p.assets[0].data) << f.what;
        EXPECT_EQ(loaded(pr, "FOUR"), p.assets[3].data) << f.what;
        EXPECT_LE(layer(pr, 0)->laysize, 2048) << f.what;
        PKR_ReadDone(pr);
    }
}

TEST_F(xPkrMalformedTest, OneBaseForTheReadAndThePointers) {
    // The first listed asset is empty and sits at offset 0: the layer is still read from
    // its first asset with data, and pointers count from there.
    vjpPack p = smallPack();
    p.assets.insert(p.assets.begin(), asset("HOLLOW", T_TEXT, {}));
    p.assets[0].offset = 0;
    p.layers[0].assets = {0, 1, 2, 3};
    p.layers[1].assets = {4};
    std::vector<vjpPlacement> place;
    std::vector<uint8_t> bytes = build(p, &place);
    put(dir, "ONEBASE.VJP", bytes);
    st_PACKER_READ_DATA* pr = open("ONEBASE.VJP");
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(layer(pr, 0)->laybase, static_cast<int32_t>(place[1].offset));
    loadAll();
    EXPECT_EQ(loaded(pr, "ONE"), p.assets[1].data);
    EXPECT_EQ(loaded(pr, "TWO"), p.assets[2].data);
    EXPECT_EQ(PKR_GetAssetSize(pr, H("THREE")), 112u);
    PKR_ReadDone(pr);
}

TEST_F(xPkrMalformedTest, AnAssetListedInTwoLayersIsReadOnce) {
    vjpPack p = smallPack();
    p.layers[1].extraIds = {H("THREE")};
    st_PACKER_READ_DATA* pr = openForged("TWICE.VJP", p);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(layer(pr, 1)->assref.cnt, 1);
    EXPECT_EQ(std::count(gLog.reads.begin(), gLog.reads.end(), H("THREE")), 1);
    PKR_ReadDone(pr);
    EXPECT_EQ(std::count(gLog.unloads.begin(), gLog.unloads.end(), H("THREE")), 1);
}

TEST_F(xPkrMalformedTest, LayerCountsBeyondTheBlock) {
    // More ids announced than the block holds: the block's end stops the list.
    for (uint32_t count : {0x7FFFFFFFu, 100u}) {
        vjpPack p = smallPack();
        p.layers[0].count = count;
        st_PACKER_READ_DATA* pr = openForged("LCOUNT.VJP", p);
        ASSERT_NE(pr, nullptr);
        EXPECT_EQ(layer(pr, 0)->assref.cnt, 3);
        EXPECT_EQ(loaded(pr, "ONE"), p.assets[0].data);
        EXPECT_EQ(loaded(pr, "FOUR"), p.assets[3].data);
        PKR_ReadDone(pr);
    }
    // A negative count lists nothing; what follows no longer reads as blocks and is
    // refused.
    vjpPack p = smallPack();
    p.layers[0].count = 0xFFFFFFFFu;
    st_PACKER_READ_DATA* pr = openForged("LCOUNT.VJP", p);
    ASSERT_NE(pr, nullptr);
    ASSERT_GE(pr->laytoc.cnt, 1);
    EXPECT_EQ(layer(pr, 0)->assref.cnt, 0);
    EXPECT_EQ(PKR_LoadAsset(pr, H("ONE"), nullptr, nullptr, nullptr), nullptr);
    PKR_ReadDone(pr);
}

// Every prefix of a pack, and packs with bytes of their table of contents changed, open
// and load without a read or write out of bounds (the sanitizers watch).
TEST_F(xPkrMalformedTest, TruncatedAndCorruptedPacks) {
    vjpPack p = smallPack();
    p.assets[0].name = "A NAME LONGER THAN THIRTY-ONE CHARACTERS, KEPT CUT";
    std::vector<uint8_t> good = build(p);
    size_t tocEnd = 0;
    for (size_t i = 0; i + 4 <= good.size(); i++)
        if (std::memcmp(&good[i], "STRM", 4) == 0)
            tocEnd = i;
    ASSERT_GT(tocEnd, 0u);

    // Each try lives on a level of its own, as a scene's packs do.
    auto tryPack = [&](const std::vector<uint8_t>& bytes) {
        put(dir, "BROKEN.VJP", bytes);
        int level = xMemPushBase();
        st_PACKER_READ_DATA* pr = open("BROKEN.VJP");
        if (!pr) {
            xMemPopBase(level);
            return;
        }
        EXPECT_LT(loadAll(), 10000);
        for (int i = 0; i < PKR_AssetCount(pr, 0); i++) {
            auto* a = static_cast<st_PACKER_ATOC_NODE*>(pr->asstoc.list[i]);
            EXPECT_LT(std::strlen(a->basename), size_t(PKR_NAME_SIZE));
            int32_t size = 0;
            auto* d = static_cast<uint8_t*>(PKR_LoadAsset(pr, a->aid, nullptr, nullptr, &size));
            if (d && size > 0 && a->x_size == 0) {
                volatile uint8_t sum = 0;
                for (int32_t k = 0; k < size; k++)
                    sum = sum + d[k];
            }
        }
        PKR_ReadDone(pr);
        EXPECT_EQ(xMemGetBase(), level + 1);
        xMemPopBase(level);
    };

    for (size_t cut = 0; cut < good.size(); cut += cut < tocEnd + 64 ? 3 : 512)
        tryPack(std::vector<uint8_t>(good.begin(), good.begin() + cut));

    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> bytes = good;
        int flips = 1 + next() % 4;
        for (int k = 0; k < flips; k++) {
            size_t at = next() % tocEnd;
            switch (next() % 3) {
            case 0:
                bytes[at] = static_cast<uint8_t>(next());
                break;
            case 1:
                bytes[at] ^= 0x80;
                break;
            default:
                bytes[at] = 0xFF;
                break;
            }
        }
        tryPack(bytes);
    }
}

// A streamed layer is never read: every asset it lists keeps its location, in whatever
// order the layer lists them.
TEST_F(xPkrMalformedTest, AStreamedLayerOutOfFileOrderKeepsEveryLocation) {
    vjpPack p = smallPack();
    p.layers[0].type = PKR_LTYPE_TEXTURE_STRM;
    p.assets[1].offset = 64; // before the first listed asset
    st_PACKER_READ_DATA* pr = openForged("STRMORDER.VJP", p);
    ASSERT_NE(pr, nullptr);
    PKRAssetTOCInfo info;
    ASSERT_EQ(PKR_GetAssetInfo(pr, H("TWO"), &info), 1);
    EXPECT_EQ(info.size, 60u);
    EXPECT_EQ(info.sector, 2u);
    EXPECT_EQ(info.plus_offset, 0u);
    ASSERT_EQ(PKR_GetAssetInfo(pr, H("ONE"), &info), 1);
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(PKR_AssetCount(pr, T_TEXT), 3); // ONE, TWO and FOUR
    EXPECT_EQ(loaded(pr, "FOUR"), p.assets[3].data);
    PKR_ReadDone(pr);
}

TEST_F(xPkrSvcTest, OnlyTheAssetsOfALoadedLayerMayBeRead) {
#if defined(__SANITIZE_ADDRESS__)
    st_PACKER_READ_DATA* pr = open("MAIN.VJP");
    ASSERT_NE(pr, nullptr);
    loadAll();
    int32_t size = 0;
    auto* hello = static_cast<uint8_t*>(PKR_LoadAsset(pr, H("HELLO"), "HELLO", nullptr, &size));
    auto* world = static_cast<uint8_t*>(PKR_LoadAsset(pr, H("WORLD"), "WORLD", nullptr, &size));
    ASSERT_TRUE(hello && world);
    // 100 bytes of HELLO, 28 bytes of padding, then 50 bytes of WORLD and the layer's rest.
    EXPECT_FALSE(hostIsPoisoned(hello));
    EXPECT_FALSE(hostIsPoisoned(hello + 99));
    EXPECT_TRUE(hostIsPoisoned(hello + 100));
    EXPECT_TRUE(hostIsPoisoned(hello + 120));
    EXPECT_FALSE(hostIsPoisoned(world));
    EXPECT_FALSE(hostIsPoisoned(world + 49));
    EXPECT_TRUE(hostIsPoisoned(world + 50));
    EXPECT_TRUE(hostIsPoisoned(world + 1000));
    PKR_ReadDone(pr);
#else
    GTEST_SKIP() << "memory checking needs AddressSanitizer";
#endif
}
