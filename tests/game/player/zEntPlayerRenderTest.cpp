// Drawing the player: the costume parts' two-frame latch, what is skipped while the
// character changes or the player is invisible, bone-less instances and the shadow model.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

namespace {

class zEntPlayerRenderTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    int32_t savedCostume = 0;
    xModelInstance parts[11] = {};
    xAnimState state{};
    xAnimSingle single{};
    xAnimPlay play{};
    xMat4x3 mats[2] = {};
    xEnt ent{};

    void SetUp() override {
        saved = globals.player;
        savedCostume = gCurrentCostume;
        zPlayerGlobals& p = globals.player;
        for (int i = 0; i < 11; i++) {
            p.costumeAtomics[i] = &parts[i];
            parts[i].Next = i < 10 ? &parts[i + 1] : nullptr;
        }
        parts[0].Mat = &mats[0];
        single.State = &state;
        play.Single = &single;
        play.NumSingle = 1;
        parts[0].Anim = &play;
        p.modelTamblor = &parts[0];
        ent.model = &parts[0];
        p.ent = &ent;
        p.playerVisible = 1;
        p.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 0;
        p.powerUp[ZPLAYER_POWERUP_BASH] = 0;
        gCurrentPlayer = 0;
        lastgCurrentPlayer = 0;
        gCurrentCostume = 0;
    }
    void TearDown() override {
        globals.player = saved;
        gCurrentCostume = savedCostume;
        lastgCurrentPlayer = 4;
    }
    void frame(const char* name) {
        state.Name = name;
        zEntPlayerUpdateModelVQ();
    }
};

} // namespace

TEST_F(zEntPlayerRenderTest, APartAppearsOnItsSecondAskAndKeepsItsMarkWhenHidden) {
    // A part never marked is only marked the first time it is asked for.
    frame("Bspin01");
    EXPECT_EQ(parts[5].Flags & 0x3, 0x2);
    // Hidden, it keeps the mark (its matrices go on being evaluated) ...
    frame("Idle01");
    EXPECT_EQ(parts[5].Flags & 0x3, 0x2);
    // ... so asked for again it is drawn at once.
    frame("Bspin01");
    EXPECT_EQ(parts[5].Flags & 0x1, 0x1);
    EXPECT_EQ(parts[6].Flags & 0x1, 0);
    frame("Walk");
    EXPECT_EQ(parts[5].Flags & 0x3, 0x2);

    // The upgraded spin shows its own part instead.
    globals.player.powerUp[ZPLAYER_POWERUP_KARATESPIN] = 2;
    frame("Bspin02");
    frame("Bspin02");
    EXPECT_EQ(parts[6].Flags & 0x1, 0x1);
    EXPECT_EQ(parts[5].Flags & 0x1, 0);

    // The body is always drawn; slots 1 and 2 lose the mark too, the hidden slots 7 and 8
    // and the bash slot 3 (where the chain's animated first instance sits) keep it.
    parts[1].Flags = parts[2].Flags = parts[3].Flags = parts[7].Flags = parts[8].Flags = 0x3;
    frame("Idle01");
    EXPECT_EQ(parts[0].Flags & 0x3, 0x3);
    EXPECT_EQ(parts[1].Flags & 0x3, 0);
    EXPECT_EQ(parts[2].Flags & 0x3, 0);
    EXPECT_EQ(parts[3].Flags & 0x3, 0x2);
    EXPECT_EQ(parts[7].Flags & 0x3, 0x2);
    EXPECT_EQ(parts[8].Flags & 0x3, 0x2);
}

TEST_F(zEntPlayerRenderTest, TheBashPartFollowsTheBashStatesAndMarksItShown) {
    globals.player.bashBubbleShown = 0;
    single.Time = 0.8f;
    frame("BbashStart01");
    frame("BbashStart01");
    EXPECT_EQ(parts[3].Flags & 0x1, 0) << "the first start shows the part only below 0.75 s";
    single.Time = 0.1f;
    frame("BbashStart01");
    frame("BbashStart01");
    EXPECT_EQ(parts[3].Flags & 0x1, 0x1);
    EXPECT_EQ(globals.player.bashBubbleShown, 1u);
}

TEST_F(zEntPlayerRenderTest, NothingIsDrawnWhileInvisibleOrWhileTheCharacterChanges) {
    // Every part is rigid here, so a drawing pass clears their flags; a skipped one leaves
    // them as they are.
    for (xModelInstance& m : parts)
        m.Flags = 0x3;
    globals.player.playerVisible = 0;
    zEntPlayer_Render(&ent);
    EXPECT_EQ(parts[0].Flags, 0x3);
    EXPECT_EQ(parts[4].Flags, 0x3);

    globals.player.playerVisible = 1;
    lastgCurrentPlayer = 4;
    zEntPlayer_Render(&ent);
    EXPECT_EQ(parts[4].Flags, 0x3);

    lastgCurrentPlayer = 0;
    zEntPlayer_Render(&ent);
    for (xModelInstance& m : parts)
        EXPECT_EQ(m.Flags & 0x7, 0) << "an instance without bones is not drawn";
}

TEST_F(zEntPlayerRenderTest, TheShadowModelStandsInForTheBodyAroundTheShadowPass) {
    parts[0].Flags = 0x1;
    parts[10].Flags = 0x2000;
    zEntPlayer_ShadowModelEnable();
    EXPECT_EQ(parts[0].Flags & 0x1, 0);
    EXPECT_EQ(parts[10].Flags & 0x1, 0x1);
    zEntPlayer_ShadowModelDisable();
    EXPECT_EQ(parts[0].Flags & 0x1, 0x1);
    EXPECT_EQ(parts[10].Flags & 0x1, 0);

    gCurrentCostume = ZPLAYER_NO_COSTUME;
    zEntPlayer_ShadowModelEnable();
    EXPECT_EQ(parts[0].Flags, 0x1);
    EXPECT_EQ(parts[10].Flags, 0x2000);
    zEntPlayer_ShadowModelDisable();
    EXPECT_EQ(parts[0].Flags, 0x1);
    EXPECT_EQ(parts[10].Flags, 0x2000);
}
