// The HUD system: when its elements are shown and hidden, and the order they update in.
#include "game/hud/zHud.h"

#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;

// An element that records what it is asked to do.
class probe : public zHud::hud_element {
  public:
    explicit probe(const char* n) : name(n) {}
    void update(float) override { gCalls.push_back(name + " update"); }
    void show(bool peek) override { gCalls.push_back(name + (peek ? " peek" : " show")); }
    void hide() override { gCalls.push_back(name + " hide"); }
    void setup() override { gCalls.push_back(name + " setup"); }
    std::string name;
};

class zHudTest : public ::testing::Test {
  protected:
    zScene scene{};
    _tagxPad pad{};
    zCutsceneMgr mgr{};
    probe a{"a"}, b{"b"};
    eGameMode savedMode = eGameMode_Game;
    _tagTRCState savedPad = TRC_PadInserted;
    void SetUp() override {
        savedMode = gGameMode;
        savedPad = gTrcPad[0].state;
        gGameMode = eGameMode_Game;
        gTrcPad[0].state = TRC_PadInserted;
        scene.sceneID = xFourCC('D', 'M', '0', '1');
        globals.sceneCur = &scene;
        globals.pad[0] = &pad;
        globals.cmgr = nullptr;
        globals.player.controlOwner = 0;
        zHud::hud_system& hud = zHud::hud_system::instance();
        hud.destroy();
        hud.add(&a);
        hud.add(&b);
        hud.init();
        gCalls.clear();
    }
    void TearDown() override {
        zHud::hud_system::instance().destroy();
        globals.sceneCur = nullptr;
        globals.pad[0] = nullptr;
        globals.cmgr = nullptr;
        gGameMode = savedMode;
        gTrcPad[0].state = savedPad;
    }
    static std::vector<std::string> frame() {
        gCalls.clear();
        zHud::hud_system::instance().update(1.0f / 60.0f);
        return gCalls;
    }
};

using calls = std::vector<std::string>;

} // namespace

TEST_F(zHudTest, AddPushesAtTheHeadSoUpdatesRunInReverse) {
    zHud::hud_system& hud = zHud::hud_system::instance();
    hud.destroy();
    gCalls.clear();
    hud.add(&a);
    hud.add(&b);
    EXPECT_EQ(gCalls, (calls{"a setup", "b setup"}));
    EXPECT_EQ(hud.count(), 2);
    EXPECT_EQ(hud.element(0), &b);
    EXPECT_EQ(hud.element(1), &a);
    EXPECT_EQ(hud.element(2), nullptr);
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    zHud::show();
    EXPECT_EQ(gCalls, (calls{"b update", "a update", "b peek", "a peek"}));
}

TEST_F(zHudTest, PauseShowsOnceAndUnpauseHides) {
    gGameMode = eGameMode_Pause;
    EXPECT_EQ(frame(), (calls{"b peek", "a peek", "b update", "a update"}));
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    gGameMode = eGameMode_Game;
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    // The stall mode hides every frame.
    gGameMode = eGameMode_Stall;
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
}

TEST_F(zHudTest, CutscenesB402AndThePeek) {
    globals.cmgr = &mgr;
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
    globals.cmgr = nullptr;
    // In B402 the elements hide and nothing updates.
    scene.sceneID = xFourCC('B', '4', '0', '2');
    EXPECT_EQ(frame(), (calls{"b hide", "a hide"}));
    scene.sceneID = xFourCC('D', 'M', '0', '1');
    // A new L press peeks; holding it does not repeat; not while someone holds control or
    // the first controller is missing.
    pad.pressed = XPAD_L;
    pad.held = XPAD_L;
    EXPECT_EQ(frame(), (calls{"b peek", "a peek", "b update", "a update"}));
    pad.pressed = 0;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    pad.pressed = XPAD_L;
    globals.player.controlOwner = 0x2;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    globals.player.controlOwner = 0;
    gTrcPad[0].state = TRC_PadMissing;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
}
