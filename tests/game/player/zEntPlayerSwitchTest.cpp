// Applying the played character: the entity takes the character's model where the old one
// stood, the per-character record follows, and a character without its model falls back.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerSwitch.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

namespace {

class zEntPlayerSwitchTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    xMat4x3 mats[4] = {};
    xModelInstance tamblor{}, dorrel{}, old{};
    xEntFrame frame{};
    xEnt ent{};
    xEnt target{};

    void SetUp() override {
        saved = globals.player;
        zPlayerGlobals& p = globals.player;
        tamblor.Mat = &mats[0];
        dorrel.Mat = &mats[1];
        old.Mat = &mats[2];
        p.modelTamblor = &tamblor;
        p.modelDorrel = &dorrel;
        p.modelTambQel = nullptr;
        p.modelCar = nullptr;
        p.currentCharData = nullptr;
        ent.frame = &frame;
        frame.transform = g_I3;
        frame.transform.pos = {3.0f, 0.0f, -2.0f};
        gReticleTarget[0] = gReticleTarget[1] = &target;
        g_doPlayerUpdateAgainDueToPlayerSwitch = 0;
        // On his feet: no roll waiting and not the ball.
        boulderRollShouldStart = 0;
        gTambBall = 0;
    }
    void TearDown() override {
        globals.player = saved;
        gCurrentPlayer = 0;
        lastgCurrentPlayer = 4;
        gReticleTarget[0] = gReticleTarget[1] = nullptr;
        g_doPlayerUpdateAgainDueToPlayerSwitch = 0;
    }
};

} // namespace

TEST_F(zEntPlayerSwitchTest, TheFirstCharacterAfterTheSetUpStandsWhereTheFrameIs) {
    // A player asset without a model: the motion frame places the character.
    gCurrentPlayer = 0;
    lastgCurrentPlayer = 4;
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
    EXPECT_EQ(ent.model, &tamblor);
    EXPECT_EQ(mats[0].pos.x, 3.0f);
    EXPECT_EQ(mats[0].pos.z, -2.0f);
    EXPECT_EQ(globals.player.currentCharData, &globals.player.tamblorData);
    EXPECT_EQ(gReticleTarget[0], nullptr);
    EXPECT_EQ(gReticleTarget[1], nullptr);
    EXPECT_EQ(g_doPlayerUpdateAgainDueToPlayerSwitch, 1u);
    EXPECT_EQ(lastgCurrentPlayer, 0);

    // Nothing changes while the character stays.
    ent.model = &old;
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
    EXPECT_EQ(ent.model, &old);
}

TEST_F(zEntPlayerSwitchTest, TheNewModelTakesTheOldModelsPlace) {
    ent.model = &old;
    mats[2] = g_I3;
    mats[2].pos = {-5.0f, 1.0f, 7.0f};
    gCurrentPlayer = 1;
    lastgCurrentPlayer = 0;
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
    EXPECT_EQ(ent.model, &dorrel);
    EXPECT_EQ(mats[1].pos.x, -5.0f);
    EXPECT_EQ(mats[1].pos.z, 7.0f);
    EXPECT_EQ(globals.player.currentCharData, &globals.player.dorrelData);
    // Only the first character asks for the update again; the frame stays.
    EXPECT_EQ(g_doPlayerUpdateAgainDueToPlayerSwitch, 0u);
    EXPECT_EQ(frame.transform.pos.x, 3.0f);
}

TEST_F(zEntPlayerSwitchTest, CharactersWithoutTheirModels) {
    const struct {
        int32_t from, to;
        bool tamblorModel;
        int32_t after;         // gCurrentPlayer afterwards
        xModelInstance* model; // the entity's model afterwards (the old one: unchanged)
    } rows[] = {
        {0, 2, true, 0, &tamblor}, // no car: the first character in its place
        {1, 3, true, 3, &old},     // no duo: nothing applied, the value stays
        {1, 0, false, 1, &old},    // no first character and no rolling ball: back to 1
    };
    for (const auto& r : rows) {
        globals.player.modelTamblor = r.tamblorModel ? &tamblor : nullptr;
        ent.model = &old;
        gCurrentPlayer = r.to;
        lastgCurrentPlayer = r.from;
        zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
        EXPECT_EQ(gCurrentPlayer, r.after) << r.from << "->" << r.to;
        EXPECT_EQ(lastgCurrentPlayer, r.after) << r.from << "->" << r.to;
        EXPECT_EQ(ent.model, r.model) << r.from << "->" << r.to;
    }
}

TEST_F(zEntPlayerSwitchTest, SecondToFirstPutsTheFirstExactlyWhereTheSecondStood) {
    // The second character's model, turned and moved; the first's elsewhere.
    mats[1] = g_I3;
    mats[1].right = {0.0f, 0.0f, -1.0f};
    mats[1].at = {1.0f, 0.0f, 0.0f};
    mats[1].pos = {4.5f, 2.0f, -8.25f};
    mats[0] = g_I3;
    mats[0].pos = {100.0f, 0.0f, 0.0f};
    ent.model = &dorrel;
    gCurrentPlayer = 0;
    lastgCurrentPlayer = 1;
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
    ASSERT_EQ(ent.model, &tamblor);
    for (const xMat4x3* m : {&mats[0], &frame.transform, &frame.prevTransform}) {
        EXPECT_EQ(m->right.z, -1.0f);
        EXPECT_EQ(m->at.x, 1.0f);
        EXPECT_EQ(m->pos.x, 4.5f);
        EXPECT_EQ(m->pos.y, 2.0f);
        EXPECT_EQ(m->pos.z, -8.25f);
    }
    EXPECT_EQ(g_doPlayerUpdateAgainDueToPlayerSwitch, 1u);
}

TEST_F(zEntPlayerSwitchTest, TheDuoAndTheCarShareTheDuosRecord) {
    xModelInstance duo{}, car{};
    xMat4x3 duoMat = g_I3, carMat = g_I3;
    duo.Mat = &duoMat;
    car.Mat = &carMat;
    globals.player.modelTambQel = &duo;
    globals.player.modelCar = &car;
    for (int32_t who : {3, 2}) {
        ent.model = &old;
        globals.player.currentCharData = nullptr;
        globals.player.bubbleBowlRoll = 1;
        gCurrentPlayer = who;
        lastgCurrentPlayer = 1;
        zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
        EXPECT_EQ(ent.model, who == 3 ? &duo : &car);
        EXPECT_EQ(globals.player.currentCharData, &globals.player.tambqelData) << who;
        EXPECT_EQ(globals.player.bubbleBowlRoll, 0u);
        EXPECT_EQ(gCurrentPlayer, who);
    }
}

TEST_F(zEntPlayerSwitchTest, ARollRequestWithTheFirstAlreadySelectedStillTriesTheRoll) {
    // The first character is in play; a roll request alone starts the switch, and with no
    // rolling-ball entity in the scene the first character simply stays.
    ent.model = &tamblor;
    gCurrentPlayer = 0;
    lastgCurrentPlayer = 0;
    boulderRollShouldStart = 1;
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
    boulderRollShouldStart = 0;
    EXPECT_EQ(gCurrentPlayer, 0);
    // Not the plain first-character switch: no second run of the update.
    EXPECT_EQ(g_doPlayerUpdateAgainDueToPlayerSwitch, 0u);
    EXPECT_EQ(gReticleTarget[0], &target);
}

// A scene left while a roll on its ball was waiting to start (the ball's event came, the
// portal was taken first): the next scene's player starts on his feet, as his first.
TEST_F(zEntPlayerSwitchTest, ARollWaitingWhenTheSceneEndsIsNotTakenIntoTheNext) {
    boulderRollShouldStart = 1;
    gTambBall = 1;
    zEntPlayer_SceneExit();
    EXPECT_EQ(boulderRollShouldStart, 0u);
    EXPECT_EQ(boulderRollShouldEnd, 0u);
    EXPECT_EQ(gTambBall, 0u);
    // The next scene's set-up gives him his models again.
    globals.player.modelTamblor = &tamblor;
    globals.player.modelDorrel = &dorrel;
    gCurrentPlayer = 0;
    lastgCurrentPlayer = 4;
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(&ent, nullptr, 0.0f);
    EXPECT_EQ(ent.model, &tamblor);
    EXPECT_EQ(lastgCurrentPlayer, 0);
}
