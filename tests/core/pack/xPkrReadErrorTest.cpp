// Read errors while a pack opens or streams its layers: loading ends, with a report that
// names the file and the offset, and never reports a failure as success.
#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "platform/trc/iTRC.h"
#include "packTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace packtest;

namespace {

constexpr uint32_t T_TEXT = xFourCC('T', 'E', 'X', 'T');
constexpr int LAYERS = 240;
constexpr int ASSETS = 900;

const PKRAssetType kTypes[] = {{T_TEXT, nullptr, nullptr, nullptr}, {0, nullptr, nullptr, nullptr}};

std::string assetName(int i) {
    return "A LONGISH ASSET NAME NUMBER " + std::to_string(i);
}

// 900 assets in 240 layers: a table of contents well past the first 32 KB read-ahead.
vjpPack bigPack() {
    vjpPack p;
    p.layers.resize(LAYERS);
    for (int i = 0; i < ASSETS; i++) {
        vjpAsset a = asset(assetName(i), T_TEXT, pattern(48, i));
        a.source = "a/source/file/path/that/takes/some/room/number_" + std::to_string(i) + ".txt";
        p.layers[i % LAYERS].assets.push_back(p.assets.size());
        p.assets.push_back(std::move(a));
    }
    return p;
}

// Fails the transfers of the disc that start at or after an offset.
struct failFrom {
    static inline int32_t offset = -1;
    static inline int count = 0; // transfers still to fail; -1 for all of them
    static void observe(const DVDFileInfo*, int32_t at, int32_t, int32_t) {
        if (offset < 0 || at < offset || count == 0)
            return;
        if (count > 0)
            count--;
        hostDvdInjectReadErrors(1);
    }
    static void set(int32_t at, int n) {
        offset = at;
        count = n;
        hostDvdSetTransferObserver(observe);
    }
};

std::string& reports() {
    static std::string r;
    return r;
}

class xPkrReadErrorTest : public ::testing::Test {
  protected:
    static inline std::string dir;
    static inline std::vector<vjpPlacement> place;
    static inline std::vector<uint8_t> bytes;

    static void SetUpTestSuite() {
        PKRStartup();
        dir = useDisc("pkr_readerr");
        bytes = build(bigPack(), &place);
        put(dir, "BIG.VJP", bytes);
        releaseDisc();
    }
    static void TearDownTestSuite() { PKRShutdown(); }

    void SetUp() override {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        reports().clear();
        hostSetReportSink([](const char* text) { reports() += text; });
    }
    void TearDown() override {
        hostSetReportSink(nullptr);
        failFrom::set(-1, 0);
        hostDvdSetTransferObserver(nullptr);
        loadAll();
        releaseDisc();
    }

    // The file offset of the first layer's data: everything before it is the table.
    static int32_t dataStart() { return static_cast<int32_t>(place[0].offset); }
    static int layersLoaded(st_PACKER_READ_DATA* pr) {
        int n = 0;
        for (int l = 0; l < LAYERS; l++) {
            uint32_t first = static_cast<uint32_t>(l); // asset l is the layer's first
            if (PKR_IsAssetReady(pr, xStrHash(assetName(static_cast<int>(first)).c_str())))
                n++;
        }
        return n;
    }
};

} // namespace

TEST_F(xPkrReadErrorTest, TheFixtureTableOfContentsPassesTheFirstReadAhead) {
    ASSERT_GT(dataStart(), 2 * 32768);
    st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, "BIG.VJP", 0, nullptr, kTypes, 0);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(PKR_AssetCount(pr, 0), ASSETS);
    EXPECT_EQ(pr->laytoc.cnt, LAYERS);
    EXPECT_LT(loadAll(), 100000);
    EXPECT_EQ(layersLoaded(pr), LAYERS);
    EXPECT_EQ(pr->readerr, 0);
    PKR_ReadDone(pr);
}

// A table of contents read in part is no pack: the open fails and says where.
TEST_F(xPkrReadErrorTest, AReadErrorInTheTableOfContentsFailsTheOpen) {
    for (int32_t at : {0, 32768, 65536}) {
        SCOPED_TRACE(at);
        reports().clear();
        failFrom::set(at, 1);
        int32_t cltver = 0;
        st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, "BIG.VJP", 0, &cltver, kTypes, 0);
        EXPECT_EQ(pr, nullptr);
        EXPECT_EQ(cltver, -1);
        EXPECT_EQ(PKRLastOpenReadError(), at);
        EXPECT_NE(reports().find("BIG.VJP"), std::string::npos) << reports();
        EXPECT_NE(reports().find("offset " + std::to_string(at)), std::string::npos) << reports();
        EXPECT_EQ(loadAll(), 0); // nothing left to load, nothing spinning
    }
    // A file that is simply not there is no read error.
    failFrom::set(-1, 0);
    EXPECT_EQ(PKR_ReadInit(nullptr, "NONE.VJP", 0, nullptr, kTypes, 0), nullptr);
    EXPECT_EQ(PKRLastOpenReadError(), -1);
}

// A layer that cannot be read ends the pack's loading: the steps come to an end, what was
// read before stays, and the report names the file and the offset.
TEST_F(xPkrReadErrorTest, ALayerReadErrorEndsThePacksLoading) {
    st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, "BIG.VJP", 0, nullptr, kTypes, 0);
    ASSERT_NE(pr, nullptr);
    // Layer 100 and every one after it fail, however often they are tried.
    int32_t at = static_cast<int32_t>(place[100].offset);
    failFrom::set(at, -1);
    EXPECT_LT(loadAll(), 20000);
    EXPECT_EQ(PKRLoadStep(), 0);
    EXPECT_EQ(layersLoaded(pr), 100);
    EXPECT_EQ(pr->readerr, 1);
    EXPECT_EQ(pr->errpos, at);
    EXPECT_NE(reports().find("BIG.VJP"), std::string::npos) << reports();
    EXPECT_NE(reports().find("offset " + std::to_string(at)), std::string::npos) << reports();
    EXPECT_NE(reports().find("140 of its 240 layers"), std::string::npos) << reports();
    // What loaded is the file's data.
    int32_t size = 0;
    auto* p = static_cast<uint8_t*>(
        PKR_LoadAsset(pr, xStrHash(assetName(99).c_str()), nullptr, nullptr, &size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), pattern(48, 99));
    EXPECT_EQ(PKR_LoadAsset(pr, xStrHash(assetName(100).c_str()), nullptr, nullptr, nullptr),
              nullptr);
    PKR_ReadDone(pr);
}

// One passing error is still only a retry.
TEST_F(xPkrReadErrorTest, APassingErrorIsRetried) {
    st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, "BIG.VJP", 0, nullptr, kTypes, 0);
    ASSERT_NE(pr, nullptr);
    failFrom::set(static_cast<int32_t>(place[7].offset), PKR_LAYER_READ_TRIES - 1);
    loadAll();
    EXPECT_EQ(layersLoaded(pr), LAYERS);
    EXPECT_EQ(pr->readerr, 0);
    EXPECT_EQ(reports(), "");
    PKR_ReadDone(pr);
}

// The file shrinks while the pack is open: the layers still in it load, the rest end with
// a report, and the steps come to an end.
TEST_F(xPkrReadErrorTest, AFileThatShrinksWhileOpen) {
    put(dir, "SHRINK.VJP", bytes);
    st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, "SHRINK.VJP", 0, nullptr, kTypes, 0);
    ASSERT_NE(pr, nullptr);
    uint32_t cut = place[60].offset;
    std::filesystem::resize_file(dir + "/SHRINK.VJP", cut);
    EXPECT_LT(loadAll(), 20000);
    EXPECT_EQ(layersLoaded(pr), 60);
    EXPECT_EQ(pr->readerr, 1);
    EXPECT_EQ(pr->errpos, static_cast<int32_t>(cut));
    EXPECT_NE(reports().find("SHRINK.VJP"), std::string::npos) << reports();
    PKR_ReadDone(pr);
}

// The asset service: a scene plays on with what loaded, and stops with a message when a
// pack on the disc gives it nothing.
class xSTReadErrorTest : public xPkrReadErrorTest {
  protected:
    static void SetUpTestSuite() {
        xPkrReadErrorTest::SetUpTestSuite();
        put(dir, "BIGA.VJP", bytes);
    }
    static hostRunResult run(void (*body)()) {
        static void (*fn)() = nullptr;
        fn = body;
        return qv27test::runConsole({"-data=" + dir}, [](int, char**) {
            DVDInit();
            xSTStartup(kTypes);
            fn();
            hostPowerOff();
        });
    }
    void TearDown() override {
        xSTUnLoadSceneMany(SCENE, 7);
        while (xSTShutdown() > 0) {
        }
        xPkrReadErrorTest::TearDown();
    }
    static constexpr uint32_t SCENE = xFourCC('B', 'I', 'G', 'A');
    static inline int steps = 0;
    static inline int loaded = 0;
};

TEST_F(xSTReadErrorTest, ALoadWithALateReadErrorEndsAndKeepsWhatLoaded) {
    hostRunResult r = run([] {
        ASSERT_NE(xSTPreLoadScene(SCENE, nullptr, XST_KIND_VJP), 0);
        failFrom::set(static_cast<int32_t>(place[150].offset), -1);
        xSTQueueSceneAssets(SCENE, XST_KIND_VJP);
        steps = 0;
        while (xSTLoadStep(SCENE) < 1.0f && steps < 20000)
            steps++;
        loaded = 0;
        for (int l = 0; l < LAYERS; l++)
            if (xSTFindAsset(xStrHash(assetName(l).c_str()), nullptr))
                loaded++;
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_LT(steps, 20000);
    EXPECT_EQ(loaded, 150);
    EXPECT_NE(reports().find("BIGA.VJP"), std::string::npos) << reports();
}

TEST_F(xSTReadErrorTest, NothingLoadedHaltsNamingThePack) {
    hostRunResult r = run([] {
        ASSERT_NE(xSTPreLoadScene(SCENE, nullptr, XST_KIND_VJP), 0);
        failFrom::set(dataStart(), -1);
        xSTQueueSceneAssets(SCENE, XST_KIND_VJP);
        while (xSTLoadStep(SCENE) < 1.0f) {
        }
    });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(std::string(r.reason).find("BIGA.VJP"), std::string::npos) << r.reason;
    EXPECT_NE(std::string(r.reason).find("offset " + std::to_string(dataStart())),
              std::string::npos)
        << r.reason;
}

TEST_F(xSTReadErrorTest, AnUnreadableTableOfContentsHaltsNamingThePack) {
    hostRunResult r = run([] {
        failFrom::set(40000, 1);
        xSTPreLoadScene(SCENE, nullptr, XST_KIND_VJP);
    });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_NE(std::string(r.reason).find("BIGA.VJP"), std::string::npos) << r.reason;
}

// A fatal disc error: the load waits and the disc check shows the drive's fatal message for
// good, until the console is switched off.
TEST_F(xSTReadErrorTest, AFatalDiscErrorShowsItsMessageForGood) {
    hostRunResult r = qv27test::runConsole({"-data=" + dir, "-frames=60"}, [](int, char**) {
        DVDInit();
        xSTStartup(kTypes);
        xTRCInit();
        ASSERT_NE(xSTPreLoadScene(SCENE, nullptr, XST_KIND_VJP), 0);
        xSTQueueSceneAssets(SCENE, XST_KIND_VJP);
        hostDvdInjectDriveState(DVD_STATE_FATAL_ERROR, 0);
        while (xSTLoadStep(SCENE) < 1.0f) {
        }
        ADD_FAILURE() << "the load went on past a fatal disc error";
    });
    iFileSetDiskErrorHook(nullptr);
    hostDvdClearFaults();
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(hostFrameCount(), 60u);
    EXPECT_EQ(std::string(iTRCDisk::GetMessage()).rfind("An error has occurred.", 0), 0u)
        << iTRCDisk::GetMessage();
    // The file layer's report of such an error is only recorded for the system messages.
    xTRCDisk(XTRC_DISK_FATAL);
    EXPECT_EQ(gTrcDisk.state, 12);
    EXPECT_EQ(gTrcDisk.marker, 6);
    xTRCDisk(TRC_DISK_CHECKING);
    EXPECT_EQ(gTrcDisk.state, 5);
    EXPECT_EQ(gTrcDisk.marker, 5);
}
