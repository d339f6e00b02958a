// The player's effect sounds, rumbles, one-liners and comment timers, with the groups in a
// pack on a scratch disc and the sound kit running on the test's sound-info asset.
#include "game/player/zEntPlayerSound.h"

#include "core/base/xBase.h"
#include "core/entity/xEntBoulder.h"
#include "core/pack/packTest.h"
#include "core/snd/sndMgrTestKit.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECommon.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"
#include "platform/time/iTime.h"
#include "tools/lib/sndGroupWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sndmgrtest;

namespace {

const uint32_t SGRP = xFourCC('S', 'G', 'R', 'P');
const PKRAssetType sTypes[] = {PKRAssetType{SGRP, nullptr, nullptr, nullptr}, PKRAssetType{}};
const uint32_t PACK_ID = xFourCC('P', 'S', '0', '1');

// The groups the pack holds, each playing the short test sound.
const char* const sGroupNames[] = {
    "VQ_Ouch_grp", "Qel_Ouch_grp",       "VQ_jump_sngl_grp",     "VQ_jump_dub_grp",
    "vq_land_grp", "Qel_slide_loop_grp", "onel_ps_uphealth6_sg", "onel_vq_upgrade2_sg"};

struct rumbleEvent {
    uint32_t to;
    uint32_t event;
    float pad;
};
std::vector<rumbleEvent> gRumbles;

int32_t logRumble(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t) {
    gRumbles.push_back({to->id, event, param != nullptr ? param[0] : -1.0f});
    return 1;
}

class zEntPlayerSoundTest : public sndMgrTest {
  protected:
    zSceneObjSlot slots[16] = {};
    xBase rumbleOuch = {};
    xBase rumbleLand = {};
    zPlayerGlobals savedPlayer = {};
    int32_t savedActivePad = 0;
    zScene scene = {};
    zScene* savedScene = nullptr;
    _tagxPad pad = {};
    _tagxPad* padTable[1] = {&pad};

    void SetUp() override {
        sndMgrTest::SetUp();
        xSTSetLocalizationCode("US");
        ASSERT_EQ(xSTStartup(sTypes), 1);
        vjpPack p;
        vjpLayer l;
        for (const char* name : sGroupNames) {
            sndGroupDesc d;
            d.id = xStrHash(name);
            d.maxVoices = 4;
            d.priority = 128;
            d.innerRadius = 1.0f;
            d.outerRadius = 100.0f;
            d.entries.push_back({SHORT, 1.0f, 0.0f, 0.0f});
            l.assets.push_back(p.assets.size());
            p.assets.push_back(packtest::asset(name, SGRP, sndGroupWrite(d)));
        }
        p.layers.push_back(l);
        packtest::put(dir, "PS01.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(PACK_ID));

        savedPlayer = globals.player;
        savedActivePad = globals.currentActivePad;
        savedScene = globals.sceneCur;
        globals.player.ent = nullptr;
        globals.currentActivePad = 0;
        globals.sceneCur = &scene;
        scene.sceneID = xFourCC('D', 'M', '0', '1');
        gCurrentPlayer = 0;
        sPlayerIgnoreSound = 0;
        pad.port = 0;
        iPadSetPadTable(padTable, 1);

        zSceneObjHashtableInit(slots, 16);
        rumbleOuch = {
            xStrHash("RUMBLE_PLAYER_OUCH"), 91, 0, XBASE_ENABLED, nullptr, logRumble, nullptr};
        rumbleLand = {
            xStrHash("RUMBLE_PLAYER_LANDING"), 91, 0, XBASE_ENABLED, nullptr, logRumble, nullptr};
        zSceneObjHashtableAdd(rumbleOuch.id, &rumbleOuch);
        zSceneObjHashtableAdd(rumbleLand.id, &rumbleLand);
        gRumbles.clear();
        iTimeSetGame(100.0f);
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
        zEntPlayer_SNDInit();
    }
    void TearDown() override {
        zEntPlayer_SNDSceneExit(); // the rumbles found were this test's objects
        zSceneObjHashtableExit();
        iPadSetPadTable(nullptr, 0);
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
        globals.player = savedPlayer;
        globals.currentActivePad = savedActivePad;
        globals.sceneCur = savedScene;
        gCurrentPlayer = 0;
        sPlayerIgnoreSound = 0;
        xSTUnLoadSceneMany(PACK_ID, 7);
        xSTShutdown();
        sndMgrTest::TearDown();
    }

    static bool playing(const char* name) {
        return xSndMgrIsPlaying(xSndMgrGetSoundGroup(xStrHash(name)));
    }
    // Makes a row answer any request at once by waiting for it (a short delay and no earlier
    // time), so that which row a call asks for shows as the waiting line.
    static zStreamedSound* watch(uint32_t character, uint32_t row) {
        zStreamedSound& s = sPlayerOneLiners[character].sounds[row];
        s.flags = 1;
        s.nextTime = 0.0f;
        return &s;
    }
};

} // namespace

// The tables are bound at creation: a spot check of effect groups, one-liner rows and sizes.
TEST_F(zEntPlayerSoundTest, TheTablesAreBoundAtCreation) {
    EXPECT_EQ(sPlayerSnd[0][ePlayerSnd_Jump], xStrHash("VQ_jump_sngl_grp"));
    EXPECT_EQ(sPlayerSnd[1][ePlayerSnd_Ouch], xStrHash("Qel_Ouch_grp"));
    EXPECT_EQ(sPlayerSnd[3][ePlayerSnd_Land], xStrHash("vq_land_grp"));
    EXPECT_EQ(sPlayerSnd[1][ePlayerSnd_BowlWindup], 0u);
    for (int32_t s = 0; s < ePlayerSnd_Total; s++)
        EXPECT_EQ(sPlayerSnd[2][s], 0u) << "the car has no sounds: " << s;
    for (int32_t s = 0; s < ePlayerSnd_Total; s++)
        EXPECT_EQ(sPlayerSndID[0][s], -1);

    EXPECT_EQ(sPlayerRumble[ePlayerSnd_Ouch], &rumbleOuch);
    EXPECT_EQ(sPlayerRumble[ePlayerSnd_Land], &rumbleLand);
    EXPECT_EQ(sPlayerRumble[ePlayerSnd_Death], nullptr) << "not in this scene";

    EXPECT_EQ(sPlayerOneLiners[0].count, 96u);
    EXPECT_EQ(sPlayerOneLiners[1].count, 96u);
    EXPECT_EQ(sPlayerOneLiners[2].count, 0u);
    EXPECT_EQ(sPlayerOneLiners[3].count, 16u);
    EXPECT_EQ(sPlayerSlideOneLiners.count, 5u);
    EXPECT_STREQ(sPlayerOneLiners[0].sounds[77].name, "onel_vq_tiki_lovey_sg");
    EXPECT_STREQ(sPlayerOneLiners[1].sounds[72].name, "onel_ps_uphealth6_sg");
    EXPECT_STREQ(sPlayerOneLiners[1].sounds[21].name, "destroy_tiki_grp");
    EXPECT_STREQ(sPlayerOneLiners[0].sounds[0].name, "") << "a silent row";
    EXPECT_STREQ(sPlayerOneLiners[3].sounds[15].name, "VQG01030_grp");
    EXPECT_STREQ(sPlayerSlideOneLiners.sounds[2].name, "onel_slide_damaged_sg");
    const zStreamedSound& starting = sPlayerOneLiners[0].sounds[62];
    EXPECT_FLOAT_EQ(starting.interval, 120.0f);
    EXPECT_EQ(starting.flags, 0x2580u);
    EXPECT_NE(sPlayerOneLiners[1].sounds[72].group, nullptr) << "bound to its group";
}

// Dorrel's ouch plays his group and starts the ouch rumble on the active pad; the car has
// no sound for it.
TEST_F(zEntPlayerSoundTest, OuchPlaysTheCharactersGroupWithItsRumble) {
    globals.currentActivePad = 0;
    gCurrentPlayer = 1;
    zEntPlayer_SNDPlay(ePlayerSnd_Ouch, true);
    EXPECT_TRUE(playing("Qel_Ouch_grp"));
    EXPECT_FALSE(playing("VQ_Ouch_grp"));
    EXPECT_NE(sPlayerSndID[1][ePlayerSnd_Ouch], -1);
    ASSERT_EQ(gRumbles.size(), 1u);
    EXPECT_EQ(gRumbles[0].to, rumbleOuch.id);
    EXPECT_EQ(gRumbles[0].event, 231u);
    EXPECT_FLOAT_EQ(gRumbles[0].pad, 0.0f);

    xSndMgrStopSounds(-3, false);
    gRumbles.clear();
    gCurrentPlayer = 2;
    zEntPlayer_SNDPlay(ePlayerSnd_Ouch, true);
    EXPECT_FALSE(playing("Qel_Ouch_grp"));
    EXPECT_FALSE(playing("VQ_Ouch_grp"));
    EXPECT_TRUE(gRumbles.empty());

    // Without the rumble argument only the sound plays.
    gCurrentPlayer = 0;
    zEntPlayer_SNDPlay(ePlayerSnd_Ouch, false);
    EXPECT_TRUE(playing("VQ_Ouch_grp"));
    EXPECT_TRUE(gRumbles.empty());
}

// A jump, a double jump and a landing of the first character start their named groups; the
// landing also rumbles.
TEST_F(zEntPlayerSoundTest, JumpsAndLandingsStartTheirGroups) {
    zEntPlayer_SNDPlay(ePlayerSnd_Jump, true);
    EXPECT_TRUE(playing("VQ_jump_sngl_grp"));
    zEntPlayer_SNDPlay(ePlayerSnd_DoubleJump, true);
    EXPECT_TRUE(playing("VQ_jump_dub_grp"));
    EXPECT_TRUE(gRumbles.empty());
    zEntPlayer_SNDPlay(ePlayerSnd_Land, true);
    EXPECT_TRUE(playing("vq_land_grp"));
    ASSERT_EQ(gRumbles.size(), 1u);
    EXPECT_EQ(gRumbles[0].to, rumbleLand.id);
}

// No effect sound during a cutscene or while sounds are ignored, and no one-liner either.
TEST_F(zEntPlayerSoundTest, NothingPlaysDuringACutsceneOrWhileSoundsAreIgnored) {
    EXPECT_TRUE(zEntPlayer_SoundsCurrentlyAllowed());
    sPlayerIgnoreSound = 1;
    EXPECT_FALSE(zEntPlayer_SoundsCurrentlyAllowed());
    zEntPlayer_SNDPlay(ePlayerSnd_Land, true);
    EXPECT_FALSE(playing("vq_land_grp"));
    EXPECT_TRUE(gRumbles.empty());
    zStreamedSound& row = sPlayerOneLiners[0].sounds[ePlayerStreamSnd_Upgrade1 + 1];
    row.nextTime = 0.0f;
    row.flags = 0;
    row.PlaySound();
    EXPECT_EQ(zStreamedSound::sLastPlayedSoundHdl, -1);
    sPlayerIgnoreSound = 0;
    row.PlaySound();
    EXPECT_NE(zStreamedSound::sLastPlayedSoundHdl, -1) << "allowed again";
}

// Stopping a sound stops every rumble, except in the start menu.
TEST_F(zEntPlayerSoundTest, AfterTheSceneExitNoRumbleObjectIsStarted) {
    zEntPlayer_SNDSceneExit();
    // The rumble objects went with the scene: the sound plays, nothing is sent to them.
    zEntPlayer_SNDPlay(ePlayerSnd_Ouch, true);
    EXPECT_TRUE(playing("VQ_Ouch_grp"));
    EXPECT_TRUE(gRumbles.empty());
}

TEST_F(zEntPlayerSoundTest, StoppingASoundStopsTheRumbleOutsideTheStartMenu) {
    gCurrentPlayer = 1;
    for (uint32_t sceneId : {xFourCC('M', 'N', 'U', 'S'), xFourCC('D', 'M', '0', '1')}) {
        scene.sceneID = sceneId;
        zEntPlayer_SNDPlay(ePlayerSnd_SlideLoop, false);
        ASSERT_TRUE(playing("Qel_slide_loop_grp"));
        iPadStartRumble(&pad, 1.0f);
        sPadMotor[0] = 1;
        zEntPlayer_SNDStop(ePlayerSnd_SlideLoop);
        EXPECT_FALSE(playing("Qel_slide_loop_grp"));
        EXPECT_EQ(sPlayerSndID[1][ePlayerSnd_SlideLoop], -1);
        EXPECT_EQ(sPadMotor[0], sceneId == xFourCC('M', 'N', 'U', 'S') ? 1 : 0);
    }
    // Stopping what does not play changes nothing.
    sPadMotor[0] = 1;
    zEntPlayer_SNDStop(ePlayerSnd_SlideLoop);
    EXPECT_EQ(sPadMotor[0], 1);
}

// One-liners: the token range, a tiki destroyed by the bowl ball and the comment timers.
TEST_F(zEntPlayerSoundTest, OneLinersGoToTheirRows) {
    zStreamedSound* manliness = watch(0, ePlayerStreamSnd_GotManliness);
    globals.player.virarovCount = 4;
    zEntPlayer_SNDPlayStream(5, 10, ePlayerStreamSnd_GotManliness);
    EXPECT_EQ(zStreamedSound::sDelayedSound, nullptr);
    globals.player.virarovCount = 5;
    zEntPlayer_SNDPlayStream(5, 10, ePlayerStreamSnd_GotManliness);
    EXPECT_EQ(zStreamedSound::sDelayedSound, manliness);

    // A lovey tiki (type 49) destroyed by the first character's bowl ball: row 77.
    zStreamedSound::sDelayedSound = nullptr;
    zStreamedSound* lovey = watch(0, 77);
    xEntBoulder ball = {};
    ball.ent.base.baseFlags = XBASE_IS_ENTITY;
    ball.ent.base.baseType = 5;
    globals.player.bubbleBowlBall[0] = &ball;
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
    zNMECommon tiki;
    tiki.typeId = 49;
    zEntPlayer_TikiKilledBy(&tiki, &ball.ent.base);
    EXPECT_EQ(zStreamedSound::sDelayedSound, lovey);
    // Something else destroying it says nothing.
    zStreamedSound::sDelayedSound = nullptr;
    xBase other = {};
    other.baseFlags = XBASE_IS_ENTITY;
    other.baseType = 5;
    zEntPlayer_TikiKilledBy(&tiki, &other);
    EXPECT_EQ(zStreamedSound::sDelayedSound, nullptr);
}

TEST_F(zEntPlayerSoundTest, TheCommentTimersReloadAndSpeakTheirRows) {
    struct {
        zTimerBase* timer;
        float reload;
        float startsAt;
        uint32_t row;
    } cases[] = {{&sIdleCommentTimer, 60, 60, 57},
                 {&sRunningCommentTimer, 10, 10, 63},
                 {&sQelCarryCommentTimer, 5, 0, 52},
                 {&sRollingCommentTimer, 7, 7, 56}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.timer->period, c.reload) << c.row;
        EXPECT_FLOAT_EQ(c.timer->remaining, c.startsAt) << c.row;
        ASSERT_NE(c.timer->callback, nullptr);
        for (uint32_t character : {0u, 1u}) {
            gCurrentPlayer = static_cast<int32_t>(character);
            zStreamedSound::sDelayedSound = nullptr;
            zStreamedSound* row = watch(character, c.row);
            c.timer->callback(c.timer);
            EXPECT_EQ(zStreamedSound::sDelayedSound, row) << c.row << " " << character;
        }
    }
}

// The upgrade voice lines play at once: Dorrel's health upgraded to 3 speaks his row 72; the
// second move upgrade of the first character its row 67.
TEST_F(zEntPlayerSoundTest, UpgradeVoiceLinesPlayTheirRows) {
    globals.player.powerUp[ZPLAYER_POWERUP_HEALTH_QEL] = 3;
    zEntPlayer_SNDPlayUpgradeVO(ZPLAYER_POWERUP_HEALTH_QEL);
    EXPECT_TRUE(playing("onel_ps_uphealth6_sg"));
    zEntPlayer_SNDPlayUpgradeVO(ZPLAYER_POWERUP_BASH);
    EXPECT_TRUE(playing("onel_vq_upgrade2_sg"));
    // Past the ten kinds nothing plays and nothing is read.
    xSndMgrStopSounds(-3, false);
    zEntPlayer_SNDPlayUpgradeVO(10);
    zEntPlayer_SNDPlayUpgradeVO(-1);
    for (const char* name : sGroupNames)
        EXPECT_FALSE(playing(name)) << name;
}
