// The demo's INI files as the program reads them: both give the first character the wall
// jump that DM01's blue panel is there for, and QV27.INI's "Extra" keys fill the extras list.
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

const char* gIniName = nullptr;

zPlayerCharData readDemoINI(const char* name) {
    const zPlayerCharData saved = globals.player.tamblorData;
    gIniName = name;
    runConsole({"-data=" QV27_DEMO_DIR, "-frames=10"}, [](int, char**) {
        zMainReadINI(gIniName);
        hostPowerOff();
    });
    const zPlayerCharData read = globals.player.tamblorData;
    globals.player.tamblorData = saved;
    return read;
}

} // namespace

TEST(zMainDemoINI, BothINIFilesGiveTheFirstCharacterAWallJump) {
    QV27_NEEDS_DEMO();
    for (const char* name : {"QV27.INI", "SOAK.INI"}) {
        const zPlayerCharData d = readDemoINI(name);
        EXPECT_FLOAT_EQ(d.Wall.height, 1.5f) << name;
        EXPECT_FLOAT_EQ(d.Wall.holdTime, 0.7f) << name;
        EXPECT_FLOAT_EQ(d.Wall.buttonTime, 0.35f) << name;
        // The take-off speed is worked out from the height: a jump at all.
        EXPECT_GT(d.Wall.impulse, 0.0f) << name;
        EXPECT_FLOAT_EQ(d.WallJumpVelocity, 6.0f) << name;
        // The ordinary jump keeps its defaults.
        EXPECT_FLOAT_EQ(d.Jump.height, 2.0f) << name;
    }
}

TEST(zMainDemoINI, TheExtrasKeysFillTheExtrasList) {
    QV27_NEEDS_DEMO();
    readDemoINI("QV27.INI");
    using namespace zUICustomExtrasManager;
    ASSERT_EQ(sNumExtras, 4);
    const uint8_t expect[4][3] = {{3, 1, 0}, {4, 2, 0}, {1, 1, 3}, {5, 7, 8}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sExtrasList[i].type, expect[i][0]) << i;
        EXPECT_EQ(sExtrasList[i].index, expect[i][1]) << i;
        EXPECT_EQ(sExtrasList[i].threshold, expect[i][2]) << i;
        EXPECT_EQ(sExtrasList[i].enabled, 0) << i;
    }
    InitExtrasList(nullptr);
}
