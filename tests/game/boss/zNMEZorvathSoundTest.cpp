// Zorvath's sounds through the real sound manager, with his 34 groups found by name in a pack
// on a scratch disc: the one-shots, the loop slots and their callbacks, the reset, the voice
// director's rules driven frame by frame, and the fire's loop steps.
#include "game/boss/zNMEZorvathSound.h"

#include "game/boss/zNMEZorvath.h"

#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/snd/sndMgrTestKit.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "testUtil.h"
#include "tools/lib/sndSynth.h"
#include "tools/lib/vjpDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace sndmgrtest;
using namespace Zorvath;

namespace {

constexpr float kDt = 1.0f / 60.0f;
const uint32_t SGRP = xFourCC('S', 'G', 'R', 'P');
const uint32_t PACK_ID = xFourCC('Z', 'S', '0', '1');

// The draws the chance lines see, set by each test.
float sDraw = 0.0f;
float drawn() {
    return sDraw;
}

// A callback that counts its calls and sets the slot from what the test asks.
int sCalls = 0;
bool sKeep = true;
bool countingCallback(ZorvathLoopingSound* slot) {
    sCalls++;
    slot->volume = 0.25f;
    slot->pitch = 1.5f;
    return sKeep;
}

class zNMEZorvathSoundTest : public sndMgrTest {
  protected:
    int level = 0;
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    zCutsceneMgr* savedCmgr = nullptr;
    SoundRow savedList[SND_COUNT] = {};
    ZorvathSoundData s{};

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        sndMgrTest::SetUp();
        xSTSetLocalizationCode("US");
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        vjpPack p;
        vjpLayer l;
        // Every row's group: the loop rows loop, the others play a 2 s sample.
        for (int r = 0; r < SND_COUNT; r++) {
            const bool loop = r == SND_FIRE_HOSE || r == SND_FIRE_LIGHTNING || r == SND_FIRE_RING ||
                              r == SND_POV_STUN || r == SND_POV_BUCKET;
            sndGroupDesc d;
            d.id = xStrHash(SoundList[r].name);
            d.maxVoices = 20;
            d.priority = 128;
            d.flags = loop ? 1 : 0;
            d.innerRadius = 1.0f;
            d.outerRadius = 100.0f;
            d.entries.push_back({loop ? LOOP : ONE_SHOT, 1.0f, 0.0f, 0.0f});
            l.assets.push_back(p.assets.size());
            p.assets.push_back(packtest::asset(SoundList[r].name, SGRP, sndGroupWrite(d)));
        }
        p.layers.push_back(l);
        packtest::put(dir, "ZS01.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(PACK_ID));

        // The rows' own callbacks drive the boss's fire and beam; the tests put in their own.
        for (int r = 0; r < SND_COUNT; r++) {
            savedList[r] = SoundList[r];
            SoundList[r].callback = nullptr;
        }
        SndInit();
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        savedCmgr = globals.cmgr;
        globals.cmgr = nullptr;
        gCurrentPlayer = 0;
        globals.player.tamblorData.Health = 3;
        SndRandom = drawn;
        sDraw = 0.0f;
        sCalls = 0;
        sKeep = true;
        SndReset(s);
    }
    void TearDown() override {
        SndRandom = xurand;
        for (int r = 0; r < SND_COUNT; r++)
            SoundList[r] = savedList[r];
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        globals.cmgr = savedCmgr;
        xSTUnLoadSceneMany(PACK_ID, 7);
        xSTShutdown();
        sndMgrTest::TearDown();
        xMemPopBase(level);
    }

    // The row whose group a handle plays, or -1.
    static int rowOf(iSndHandle h) {
        const xSndVoiceInfo* v = voiceOf(h);
        if (v == nullptr)
            return -1;
        for (int r = 0; r < SND_COUNT; r++)
            if (v->group == xSndMgrGetSoundGroup(xStrHash(SoundList[r].name)))
                return r;
        return -1;
    }
    // Ends the voice line now playing, as its sample running out would.
    void endLine() {
        iSndHandle h = s.vo_handle;
        xSndMgrStop(h);
    }
    // Ends the line and lets `seconds` of silence pass.
    void silence(float seconds) {
        endLine();
        SndVOUpdate(s, 0.0f);
        s.vo_silence = seconds;
    }
    int said() const { return rowOf(s.vo_handle); }
};

TEST_F(zNMEZorvathSoundTest, EveryRowPlaysTheGroupOfItsName) {
    const char* const names[SND_COUNT] = {
        "ZorvathOutrageGroup",     "ZorvathDamageGroup",       "ZorvathTailLeftGroup",
        "ZorvathTailRightGroup",   "ZorvathDefendGroup",       "ZorvathStunGroup",
        "ZorvathFireClickGroup",   "ZorvathRecoverGroup",      "ZorvathTauntGroup",
        "ZorvathFireChargeGroup",  "ZorvathFireHoseGroup",     "ZorvathFireLightningGroup",
        "ZorvathFireRingGroup",    "ZorvathPovChargeGroup",    "ZorvathPovAttackGroup",
        "ZorvathPovReflectGroup",  "ZorvathPovStunGroup",      "ZorvathPovBucketGroup",
        "PSBOSSZOR_004_SFX_GROUP", "PSBOSSZOR_003_SFX_GROUP",  "PSBOSSZOR_005_SFX_GROUP",
        "PSBOSSZOR_007_SFX_GROUP", "PSBOSSZOR_006_SFX_GROUP",  "PSBOSSZOR_008_SFX_GROUP",
        "PSBOSSZOR_009_SFX_GROUP", "PLBOSSZOR_008B_SFX_GROUP", "PLBOSSZOR_011_SFX_GROUP",
        "PLBOSSZOR_007_SFX_GROUP", "PLBOSSZOR_010_SFX_GROUP",  "PLBOSSZOR_009_SFX_GROUP",
        "ZORVATH_007C_SFX_GROUP",  "ZORVATH_001_SFX_GROUP",    "ZORVATH_002_SFX_GROUP",
        "ZORVATH_008C_SFX_GROUP"};
    for (int r = 0; r < SND_COUNT; r++) {
        SCOPED_TRACE(names[r]);
        EXPECT_EQ(SoundList[r].hash, xStrHash(names[r]));
        const iSndHandle h = SndPlay(static_cast<eSOUND>(r), 0.6f);
        ASSERT_NE(h, -1);
        const xSndVoiceInfo* v = voiceOf(h);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->group, xSndMgrGetSoundGroup(xStrHash(names[r])));
        EXPECT_FLOAT_EQ(v->volume, 0.6f);
        EXPECT_EQ(v->flags & XSND_PLAY_FOLLOW, 0u);
        EXPECT_EQ(v->positionSource, nullptr);
        iSndHandle stop = h;
        xSndMgrStop(stop);
    }
}

TEST_F(zNMEZorvathSoundTest, NothingStartsInACutscene) {
    zCutsceneMgr* running = reinterpret_cast<zCutsceneMgr*>(&s);
    globals.cmgr = running;
    const xVec3 at = {1, 2, 3};
    EXPECT_EQ(SndPlay(SND_POV_ATTACK, 1.0f), -1);
    EXPECT_EQ(SndPlayAt(SND_FIRE_CHARGE, &at, 1.0f), -1);
    EXPECT_EQ(SndLoop3D(s, SND_FIRE_HOSE, &at, nullptr), nullptr);
    // A voice line wanted then stays wanted: the channel is still free afterwards.
    s.vo_silence = 2.0f;
    SndVOTauntEnd(s);
    EXPECT_EQ(s.vo_handle, -1);
    EXPECT_EQ(realVoicesInUse() + virtualVoicesInUse(), 0);
    globals.cmgr = nullptr;
}

TEST_F(zNMEZorvathSoundTest, ALoopTakesTheFirstFreeSlotAndIsCalledOnceBeforeItStarts) {
    SoundList[SND_FIRE_RING].callback = countingCallback;
    const xVec3 at = {4, 0, -2};
    ZorvathLoopingSound* placed = SndLoop3D(s, SND_FIRE_RING, &at, &s);
    ASSERT_EQ(placed, &s.loop_sounds[0]);
    EXPECT_EQ(sCalls, 1);
    EXPECT_EQ(placed->user, &s);
    EXPECT_FLOAT_EQ(placed->age, 0.0f);
    const xSndVoiceInfo* v = voiceOf(placed->handle);
    ASSERT_NE(v, nullptr);
    // Placed: flag 2, following the slot's own copy of the position; the volume is what the
    // callback set before the start.
    EXPECT_EQ(v->flags & XSND_PLAY_FOLLOW, XSND_PLAY_FOLLOW);
    EXPECT_EQ(v->positionSource, &placed->pos);
    EXPECT_EQ(placed->pos.x, 4.0f);
    EXPECT_EQ(placed->pos.z, -2.0f);
    EXPECT_FLOAT_EQ(v->volume, 0.25f);

    // Unplaced: flags 0 and no position; the next free slot.
    ZorvathLoopingSound* flat = SndLoop3D(s, SND_POV_STUN, nullptr, nullptr);
    ASSERT_EQ(flat, &s.loop_sounds[1]);
    v = voiceOf(flat->handle);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags & XSND_PLAY_FOLLOW, 0u);
    EXPECT_EQ(v->positionSource, nullptr);
    EXPECT_FLOAT_EQ(v->volume, 1.0f);

    // A freed slot is taken again before later ones.
    xSndMgrStop(placed->handle);
    EXPECT_EQ(SndLoop3D(s, SND_POV_STUN, nullptr, nullptr), &s.loop_sounds[0]);
}

TEST_F(zNMEZorvathSoundTest, SixteenLoopsFillTheSlotsAndARefusedStartLeavesItsSlotFree) {
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(SndLoop3D(s, SND_FIRE_LIGHTNING, nullptr, nullptr), &s.loop_sounds[i]);
    EXPECT_EQ(SndLoop3D(s, SND_FIRE_LIGHTNING, nullptr, nullptr), nullptr);

    SndReset(s);
    SoundList[SND_FIRE_RING].hash = xStrHash("NO SUCH GROUP");
    EXPECT_EQ(SndLoop3D(s, SND_FIRE_RING, nullptr, nullptr), nullptr);
    EXPECT_EQ(s.loop_sounds[0].handle, -1);
    EXPECT_EQ(SndLoop3D(s, SND_FIRE_LIGHTNING, nullptr, nullptr), &s.loop_sounds[0]);
}

TEST_F(zNMEZorvathSoundTest, TheSlotUpdatePushesOrEndsEachLoopAndAgesEverySlot) {
    SoundList[SND_FIRE_RING].callback = countingCallback;
    ZorvathLoopingSound* driven = SndLoop3D(s, SND_FIRE_RING, nullptr, nullptr);
    ZorvathLoopingSound* plain = SndLoop3D(s, SND_FIRE_LIGHTNING, nullptr, nullptr);
    ASSERT_NE(driven, nullptr);
    ASSERT_NE(plain, nullptr);
    const iSndHandle h = driven->handle;
    const iSndHandle hp = plain->handle;
    driven->volume = 0.9f; // the callback puts 0.25 back and the manager hears it
    SndSlotsUpdate(s, kDt);
    EXPECT_EQ(sCalls, 2);
    ASSERT_NE(voiceOf(h), nullptr);
    EXPECT_FLOAT_EQ(voiceOf(h)->volume, 0.25f);
    EXPECT_FLOAT_EQ(voiceOf(h)->pitch, 1.5f);
    EXPECT_FLOAT_EQ(driven->age, kDt);
    EXPECT_FLOAT_EQ(plain->age, kDt);

    sKeep = false;
    SndSlotsUpdate(s, kDt);
    EXPECT_EQ(voiceOf(h), nullptr);
    EXPECT_EQ(driven->handle, -1);
    EXPECT_FLOAT_EQ(driven->age, 2 * kDt);
    // A loop without a callback plays on until the manager ends it.
    for (int i = 0; i < 100; i++)
        SndSlotsUpdate(s, kDt);
    EXPECT_NE(voiceOf(hp), nullptr);
    EXPECT_EQ(plain->handle, hp);
}

TEST_F(zNMEZorvathSoundTest, AResetStopsTheLoopsItFreesButLetsTheLineFinish) {
    const iSndHandle hose = SndLoop3D(s, SND_FIRE_HOSE, nullptr, nullptr)->handle;
    const iSndHandle stun = SndLoop3D(s, SND_POV_STUN, nullptr, nullptr)->handle;
    s.vo_silence = 1.0f;
    SndVOTauntEnd(s);
    const iSndHandle line = s.vo_handle;
    ASSERT_NE(line, -1);
    s.hint_timer = 12.0f;
    s.hint_count = 2;
    s.vo_hurt_cycle = s.vo_beam_cycle = 1;
    s.vo_fire_line = 2;
    s.vo_stun_end = 1;

    SndReset(s);
    EXPECT_EQ(voiceOf(hose), nullptr);
    EXPECT_EQ(voiceOf(stun), nullptr);
    for (const ZorvathLoopingSound& l : s.loop_sounds)
        EXPECT_EQ(l.handle, -1);
    EXPECT_NE(voiceOf(line), nullptr);
    EXPECT_EQ(s.vo_handle, -1);
    EXPECT_EQ(s.vo_silence, 0.0f);
    EXPECT_EQ(s.hint_timer, 0.0f);
    EXPECT_EQ(s.hint_count, 0);
    EXPECT_EQ(s.vo_hurt_cycle + s.vo_beam_cycle + s.vo_taunt_cycle, 0);
    EXPECT_EQ(s.vo_fire_line, 0);
    EXPECT_EQ(s.vo_stun_end, 0);
}

TEST_F(zNMEZorvathSoundTest, SilenceCountsFromTheEndOfTheLastLine) {
    SndVOUpdate(s, kDt);
    EXPECT_FLOAT_EQ(s.vo_silence, kDt);
    s.vo_silence = 1.0f;
    SndVOTauntEnd(s);
    ASSERT_NE(s.vo_handle, -1);
    for (int i = 0; i < 10; i++)
        SndVOUpdate(s, kDt);
    EXPECT_FLOAT_EQ(s.vo_silence, 1.0f); // does not grow while the line plays
    endLine();
    SndVOUpdate(s, kDt);
    EXPECT_EQ(s.vo_handle, -1);
    EXPECT_FLOAT_EQ(s.vo_silence, kDt);
}

TEST_F(zNMEZorvathSoundTest, ALineNeedsSilenceAFreeChannelAndALivingPlayer) {
    struct row {
        float min, silence;
        int32_t health;
        bool playing, passes;
    };
    const row rows[] = {{0.5f, 0.5f, 3, false, false},  {0.5f, 0.51f, 3, false, true},
                        {0.25f, 0.26f, 3, false, true}, {0.0f, kDt, 3, false, true},
                        {0.0f, 0.0f, 3, false, false},  {1.0f, 1.0f, 3, false, false},
                        {1.0f, 1.01f, 0, false, false}, {1.0f, 5.0f, 3, true, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.min << " " << r.silence << " " << r.health);
        s.vo_handle = r.playing ? 7 : -1;
        s.vo_silence = r.silence;
        globals.player.tamblorData.Health = r.health;
        EXPECT_EQ(SndVOCheck(s, r.min), r.passes);
    }
    // The hints also wait outside the states where the player can listen.
    s.vo_handle = -1;
    s.vo_silence = 1.01f;
    globals.player.tamblorData.Health = 3;
    for (uint32_t st : {3u, 4u, 5u, 6u, 0x1004u, 0x1005u})
        EXPECT_FALSE(SndVOTableHintCheck(s, st)) << st;
    for (uint32_t st : {1u, 2u, 0x1001u, 0x1002u, 0x1003u})
        EXPECT_TRUE(SndVOTableHintCheck(s, st)) << st;
    s.vo_silence = 1.0f;
    EXPECT_FALSE(SndVOTableHintCheck(s, 1));
}

TEST_F(zNMEZorvathSoundTest, FireHurtLinesCycleOverTheLinesThatPlay) {
    // Stage 0 alternates 26 and 30; a draw of 0.5 or more says nothing and keeps the cycle.
    struct step {
        uint32_t stage;
        float draw;
        int row; // -1: nothing
    };
    const step steps[] = {
        {0, 0.2f, VO_HURT_HOSE_1}, {0, 0.7f, -1}, {0, 0.49f, VO_HURT_3}, {0, 0.0f, VO_HURT_HOSE_1}};
    for (const step& st : steps) {
        silence(0.6f);
        sDraw = st.draw;
        SndVOFireHurt(s, st.stage);
        EXPECT_EQ(said(), st.row);
    }
    // Too little silence: nothing, the cycle kept.
    silence(0.5f);
    SndVOFireHurt(s, 0);
    EXPECT_EQ(s.vo_handle, -1);
    // The hit that ends stage 0 restarts the cycle: stage 1's first line is 27, then 22, 30.
    silence(2.0f);
    SndVOBucketHit(s, 0, 2, 0, 6);
    for (int row : {VO_HURT_BOLT_1, VO_HURT_BOLT_2, VO_HURT_3, VO_HURT_BOLT_1}) {
        silence(0.6f);
        sDraw = 0.1f;
        SndVOFireHurt(s, 1);
        EXPECT_EQ(said(), row);
    }
}

TEST_F(zNMEZorvathSoundTest, BeamAndTauntLinesCycle) {
    // The beam answers the first two of every four hits that find silence.
    const int beamRows[] = {VO_BEAM_HIT_1, VO_BEAM_HIT_2, -1, -1, VO_BEAM_HIT_1};
    for (int row : beamRows) {
        silence(0.26f);
        SndVOBeamHit(s);
        EXPECT_EQ(said(), row);
    }
    silence(0.25f);
    SndVOBeamHit(s);
    EXPECT_EQ(s.vo_handle, -1);
    EXPECT_EQ(s.vo_beam_cycle, 1);
    for (int row : {VO_TAUNT_1, VO_TAUNT_2, VO_TAUNT_3, VO_TAUNT_1}) {
        silence(kDt);
        SndVOTauntEnd(s);
        EXPECT_EQ(said(), row);
    }
}

TEST_F(zNMEZorvathSoundTest, OfTwoLinesWantedInOneFrameOnlyTheFirstSpeaks) {
    s.vo_silence = 2.0f;
    sDraw = 0.0f;
    SndVOFireHurt(s, 0);
    const iSndHandle first = s.vo_handle;
    ASSERT_EQ(rowOf(first), VO_HURT_HOSE_1);
    SndVOTauntEnd(s);
    EXPECT_EQ(s.vo_handle, first);
    EXPECT_EQ(s.vo_taunt_cycle, 0);
}

TEST_F(zNMEZorvathSoundTest, TheOpeningLineComesHalfASecondToASecondAfterAReset) {
    VOFrame f{0, SND_STATE_IDLE, -1.5f, -1.0f, true, nullptr};
    float heard = -1.0f;
    for (int frame = 0; frame < 120 && heard < 0.0f; frame++) {
        SndVOUpdate(s, kDt);
        SndVODirector(s, f, kDt);
        if (s.vo_handle != -1)
            heard = f.state_time + 1.5f;
        f.state_time += kDt;
    }
    EXPECT_EQ(said(), VO_OPENING);
    EXPECT_GT(heard, 0.5f);
    EXPECT_LT(heard, 0.5f + 2 * kDt);
    // Not again while it plays, nor outside the window.
    endLine();
    f.state_time = -0.4f;
    SndVOUpdate(s, kDt);
    SndVODirector(s, f, kDt);
    EXPECT_EQ(s.vo_handle, -1);
}

TEST_F(zNMEZorvathSoundTest, TheFireLineNeedsTheHoseOnTheFloorAndAfterATauntLuck) {
    VOFrame f{0, SND_STATE_FIRE, 3.0f, -1.0f, true, nullptr};
    s.vo_silence = 1.01f;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(s.vo_handle, -1); // the stream has not struck the floor yet
    f.hose_impact_time = 0.0f;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(said(), VO_FIRE_LINE);
    EXPECT_EQ(s.vo_fire_line, 2);
    // Said once: later attacks keep quiet until a taunt.
    silence(5.0f);
    SndVODirector(s, f, kDt);
    EXPECT_EQ(s.vo_handle, -1);
    struct luck {
        float draw;
        bool says;
    };
    for (const luck& l : {luck{0.32f, true}, luck{0.33f, false}}) {
        silence(5.0f);
        SndVOTauntBegins(s);
        EXPECT_EQ(s.vo_fire_line, 1);
        sDraw = l.draw;
        SndVODirector(s, f, kDt);
        EXPECT_EQ(s.vo_handle != -1, l.says) << l.draw;
        EXPECT_EQ(s.vo_fire_line, 2);
    }
    // Only in the first stage's fire.
    silence(5.0f);
    s.vo_fire_line = 0;
    for (VOFrame g : {VOFrame{1, SND_STATE_FIRE, 3.0f, 0.0f, true, nullptr},
                      VOFrame{0, SND_STATE_IDLE, 3.0f, 0.0f, true, nullptr}}) {
        SndVODirector(s, g, kDt);
        EXPECT_EQ(s.vo_handle, -1);
    }
}

// Five deflectors whose assets rest facing +z; `turned` of them face +x.
struct deflectors {
    xEntAsset assets[5] = {};
    xMat4x3 mats[5] = {};
    xModelInstance models[5] = {};
    xEnt ents[5] = {};
    xEnt* list[5] = {};
    explicit deflectors(int turned) {
        for (int i = 0; i < 5; i++) {
            mats[i] = g_I3;
            if (i < turned) {
                mats[i].at = {1, 0, 0};
                mats[i].right = {0, 0, -1};
            }
            models[i].Mat = &mats[i];
            ents[i].asset = &assets[i];
            ents[i].model = &models[i];
            list[i] = &ents[i];
        }
    }
};

TEST_F(zNMEZorvathSoundTest, HintsComeAtFortySecondsThenEveryThirty) {
    deflectors two(2);
    VOFrame f{0, SND_STATE_IDLE, 5.0f, -1.0f, true, two.list};
    struct hint {
        uint32_t state; // the state the hint finds
        float at;       // seconds of stage 0 time it is due
        int row;        // -1: none plays
    };
    // 40 s: the first hint; 70 s: in the point-of-view phase, the boss unhurt; 100 s: fewer
    // than three deflectors turned.
    const hint hints[] = {{SND_STATE_IDLE, 40.0f, VO_HINT},
                          {0x1002, 70.0f, VO_HINT_POV},
                          {SND_STATE_FIRE, 100.0f, VO_HINT}};
    // A step exact in binary, so that 6400 of them add up to 100 s without drift; a hint
    // comes on the step after its timer has reached it.
    const float step = 1.0f / 64.0f;
    float t = 0.0f;
    for (const hint& h : hints) {
        f.state = h.state;
        int row = -1;
        float when = 0.0f;
        while (t < h.at + 1.0f && row == -1) {
            if (s.vo_handle != -1)
                endLine();
            SndVOUpdate(s, step);
            s.vo_silence = 2.0f;
            SndVODirector(s, f, step);
            t += step;
            if (s.vo_handle != -1) {
                row = said();
                when = t;
            }
        }
        EXPECT_EQ(row, h.row) << h.at;
        EXPECT_GE(when, h.at) << h.at;
        EXPECT_LE(when, h.at + 3 * step) << h.at;
    }
    EXPECT_EQ(s.hint_count, 3);
}

TEST_F(zNMEZorvathSoundTest, AHintWaitsForAStateThatAllowsItOrPassesSilently) {
    deflectors three(3);
    VOFrame f{0, SND_STATE_STUN, 5.0f, -1.0f, false, three.list};
    s.vo_silence = 2.0f;
    s.hint_timer = 40.0f;
    for (int i = 0; i < 30; i++)
        SndVODirector(s, f, kDt);
    EXPECT_EQ(s.vo_handle, -1);
    EXPECT_EQ(s.hint_count, 0);
    f.state = SND_STATE_IDLE;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(said(), VO_HINT);

    // The odd hint waits for the point-of-view phase, and with the boss hurt it passes
    // without a word; the even hint passes silently with three deflectors turned.
    struct due {
        uint32_t state;
        int32_t count, next;
    };
    for (const due& d : {due{SND_STATE_IDLE, 1, 1}, due{0x1001, 1, 2}, due{SND_STATE_IDLE, 2, 3}}) {
        silence(2.0f);
        s.hint_count = d.count;
        s.hint_timer = 30.0f * d.count + 40.0f;
        f.state = d.state;
        SndVODirector(s, f, kDt);
        EXPECT_EQ(s.vo_handle, -1) << d.state;
        EXPECT_EQ(s.hint_count, d.next) << d.state;
    }
    // Outside the first stage the timer stands.
    s.hint_timer = 3.0f;
    f.stage = 1;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(s.hint_timer, 3.0f);
}

TEST_F(zNMEZorvathSoundTest, TheStunReminderFollowsAStunThatRanOut) {
    VOFrame f{0, SND_STATE_STUN, 1.0f, -1.0f, true, nullptr};
    s.hint_count = 1; // no hint due
    s.vo_silence = 1.01f;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(s.vo_handle, -1);
    SndVOStunEnded(s);
    f.stage = 1;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(s.vo_handle, -1);
    f.stage = 0;
    SndVODirector(s, f, kDt);
    EXPECT_EQ(said(), VO_STUN_REMINDER);
    EXPECT_EQ(s.vo_stun_end, 0);
}

TEST_F(zNMEZorvathSoundTest, BucketHitsSpeakWithoutWaitingAndRestartTheHints) {
    struct hit {
        uint32_t stage;
        int32_t before, after;
        int row; // the line left in the channel
    };
    const hit hits[] = {{0, 6, 4, VO_BUCKET_FIRST},
                        {1, 6, 3, VO_BUCKET_FIRST},
                        {2, 6, 4, VO_BUCKET_LAST},
                        {0, 2, 0, VO_BUCKET_LAST},
                        {0, 4, 2, -1},
                        {1, 3, 0, -1}};
    for (const hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.stage << " " << h.before << " " << h.after);
        endLine();
        SndVOUpdate(s, 0.0f);
        s.vo_silence = 0.0f; // no silence is needed
        s.hint_timer = 55.0f;
        s.hint_count = 2;
        s.vo_stun_end = 1;
        SndVOBucketHit(s, h.stage, h.before, h.after, 6);
        EXPECT_EQ(said(), h.row);
        EXPECT_EQ(s.hint_timer, 0.0f);
        EXPECT_EQ(s.hint_count, 1);
        EXPECT_EQ(s.vo_stun_end, 0);
    }
}

TEST_F(zNMEZorvathSoundTest, ThePointOfViewSounds) {
    SndPovCharge(0.75f);
    int charge = 0;
    for (const xSndVoiceInfo& v : gSnd.voices)
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && rowOf(v.handle) == SND_POV_CHARGE) {
            charge++;
            EXPECT_FLOAT_EQ(v.volume, 0.75f);
        }
    EXPECT_EQ(charge, 1);

    struct shot {
        uint32_t upright;
        bool hit;
        std::vector<std::pair<int, float>> plays; // row, volume
        std::vector<int> loops;
    };
    const shot shots[] = {{0, false, {{SND_POV_ATTACK, 1.0f}}, {}},
                          {0, true, {{SND_POV_ATTACK, 0.8f}, {SND_POV_REFLECT, 0.8f}}, {}},
                          {3, false, {{SND_POV_ATTACK, 1.0f}}, {SND_POV_STUN}},
                          {6, false, {{SND_POV_ATTACK, 1.0f}}, {SND_POV_STUN, SND_POV_BUCKET}}};
    const xVec3 boss = {0, 0.5f, 0};
    for (const shot& sh : shots) {
        SCOPED_TRACE(sh.upright);
        xSndMgrStopSounds(-3, false);
        SndReset(s);
        SndPovShot(s, sh.upright, sh.hit, boss, 1.0f, 0.8f);
        std::vector<std::pair<int, float>> plays;
        for (const xSndVoiceInfo& v : gSnd.voices)
            if ((v.flags & XSND_VOICE_IN_USE) != 0 && rowOf(v.handle) < SND_POV_STUN)
                plays.push_back({rowOf(v.handle), v.volume});
        std::sort(plays.begin(), plays.end());
        EXPECT_EQ(plays, sh.plays);
        std::vector<int> loops;
        for (const ZorvathLoopingSound& l : s.loop_sounds)
            if (l.handle != -1)
                loops.push_back(rowOf(l.handle));
        EXPECT_EQ(loops, sh.loops);
    }
    // The bucket's loop sits 4 above the boss, followed; the beam's is unplaced.
    const xSndVoiceInfo* bucket = voiceOf(s.loop_sounds[1].handle);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->positionSource, &s.loop_sounds[1].pos);
    EXPECT_FLOAT_EQ(s.loop_sounds[1].pos.y, 4.5f);
    EXPECT_EQ(voiceOf(s.loop_sounds[0].handle)->positionSource, nullptr);
}

// The boss on a model of one matrix; only his sound record, state and configuration matter.
struct soundBoss : zNMEZorvath {
    xModelInstance model{};
    xMat4x3 mat{};
    explicit soundBoss(const xVec3& at) {
        mat = g_I3;
        mat.pos = at;
        model.Mat = &mat;
        ent.model = &model;
    }
    ~soundBoss() override { ent.model = nullptr; }
};

TEST_F(zNMEZorvathSoundTest, TheBossSpeaksFromHisOwnStateWithHisConfiguredVolumes) {
    soundBoss b({2, 1, -3});
    b.SndReset();
    // The charge at 0.75; a shot that turned all five: the attack at 1 and both stun loops,
    // the bucket's 4 above him.
    b.SndPovCharge();
    b.first_upright = 6;
    b.beam_hit = 0;
    b.SndPovShot();
    std::vector<std::pair<int, float>> plays;
    for (const xSndVoiceInfo& v : gSnd.voices)
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && rowOf(v.handle) < SND_POV_STUN)
            plays.push_back({rowOf(v.handle), v.volume});
    std::sort(plays.begin(), plays.end());
    const std::vector<std::pair<int, float>> want = {{SND_POV_CHARGE, 0.75f},
                                                     {SND_POV_ATTACK, 1.0f}};
    EXPECT_EQ(plays, want);
    ASSERT_EQ(rowOf(b.snd.loop_sounds[1].handle), SND_POV_BUCKET);
    EXPECT_EQ(b.snd.loop_sounds[1].pos.x, 2.0f);
    EXPECT_EQ(b.snd.loop_sounds[1].pos.y, 5.0f);
    EXPECT_EQ(b.snd.loop_sounds[1].pos.z, -3.0f);
    // His reset ends them.
    const iSndHandle bucket = b.snd.loop_sounds[1].handle;
    b.SndReset();
    EXPECT_EQ(voiceOf(bucket), nullptr);

    // The first stage's odd hint speaks in the charge only while he is unhurt in it.
    struct hint {
        int32_t hp;
        int row;
    };
    for (const hint& h : {hint{b.cfg->stage_hit_points[0], VO_HINT_POV}, hint{4, -1}}) {
        iSndHandle was = b.snd.vo_handle;
        xSndMgrStop(was);
        b.SndVOUpdate(0.0f);
        b.snd.vo_silence = 2.0f;
        b.snd.hint_count = 1;
        b.snd.hint_timer = 70.0f;
        b.stage = 0;
        b.state = 0x1002;
        b.stage_hp[0] = h.hp;
        b.SndVODirector(kDt);
        EXPECT_EQ(rowOf(b.snd.vo_handle), h.row) << h.hp;
        EXPECT_EQ(b.snd.hint_count, 2);
    }
    // The fire line once his hose has struck the floor.
    iSndHandle was = b.snd.vo_handle;
    xSndMgrStop(was);
    b.SndVOUpdate(0.0f);
    b.snd.vo_silence = 2.0f;
    b.state = 2;
    b.fire.hose_impact_time = 0.0f;
    b.SndVODirector(kDt);
    EXPECT_EQ(rowOf(b.snd.vo_handle), VO_FIRE_LINE);
}

TEST(zNMEZorvathLoopSteps, TheHoseFadesInFollowsTheStreamAndDiesHalfASecondAfterTheLastStrike) {
    ZorvathLoopingSound loop{};
    float impact = -1.0f;
    xVec3 head = {10, 4, 10};
    const xVec3 vel = {0, 0, -25};
    const xVec3 strike = {2, 0, 6};
    // Fading in over 0.5 s while flying with the stream's head, pulled 0.7 toward the axis.
    struct at {
        float age, volume;
    };
    for (const at& a : {at{0.0f, 0.0f}, at{0.25f, 0.375f}, at{0.5f, 0.75f}, at{1.0f, 0.75f}}) {
        loop.age = a.age;
        const xVec3 was = head;
        EXPECT_TRUE(SndHoseStep(loop, impact, head, vel, strike, true, 0.1f));
        EXPECT_FLOAT_EQ(loop.volume, a.volume) << a.age;
        EXPECT_FLOAT_EQ(loop.pos.x, was.x * 0.7f);
        EXPECT_FLOAT_EQ(loop.pos.y, was.y);
        EXPECT_FLOAT_EQ(loop.pos.z, was.z * 0.7f);
        EXPECT_FLOAT_EQ(head.z, was.z - 2.5f);
    }
    // Struck: at the strike, loud while strikes keep coming, then 0.5 s of fade.
    const float dt = 0.125f;
    loop.age = 2.0f;
    impact = 0.0f;
    EXPECT_TRUE(SndHoseStep(loop, impact, head, vel, strike, true, dt));
    EXPECT_FLOAT_EQ(loop.volume, 0.75f);
    EXPECT_FLOAT_EQ(loop.pos.x, 1.4f);
    EXPECT_FLOAT_EQ(loop.pos.z, 4.2f);
    EXPECT_FLOAT_EQ(impact, dt);
    EXPECT_TRUE(SndHoseStep(loop, impact, head, vel, strike, true, dt));
    EXPECT_FLOAT_EQ(loop.volume, 0.5625f);
    float last = 2 * dt; // seconds since the strike at the next step
    while (SndHoseStep(loop, impact, head, vel, strike, false, dt) && last < 5.0f)
        last += dt;
    // Silent at 0.5 s after the strike, ended the step after.
    EXPECT_EQ(last, 0.625f);
    EXPECT_EQ(loop.volume, 0.0f);
    // With particles still flying the silent loop waits.
    impact = 0.7f;
    EXPECT_TRUE(SndHoseStep(loop, impact, head, vel, strike, true, 0.1f));
    EXPECT_EQ(loop.volume, 0.0f);
}

TEST(zNMEZorvathLoopSteps, TheBossConfigurationTunesTheLoops) {
    const HoseSoundTuning hose = HoseSoundTuningOf(cfg_zorvath_default);
    const LightningSoundTuning bolt = LightningSoundTuningOf(cfg_zorvath_default);
    const RingSoundTuning ring = RingSoundTuningOf(cfg_zorvath_default);
    const float got[] = {hose.volume,        hose.fade_time,    hose.fade_in_time,
                         hose.spread,        bolt.volume,       bolt.fade_time,
                         ring.volume,        ring.fade_rate,    ring.hear_distance,
                         ring.pitch_outside, ring.pitch_inside, ring.pitch_ramp};
    const float want[] = {0.75f, 0.5f, 0.5f, 0.7f, 0.3f,  0.4f,
                          0.65f, 3.0f, 5.0f, 2.0f, -2.0f, 5.0f};
    for (size_t i = 0; i < std::size(want); i++)
        EXPECT_EQ(got[i], want[i]) << i;
}

TEST(zNMEZorvathLoopSteps, LightningHoldsAtThreeTenthsAndFadesInFourTenthsOfASecond) {
    ZorvathLoopingSound loop{};
    const xVec3 tip = {1, 3, 8};
    EXPECT_TRUE(SndLightningStep(loop, true, tip, kDt));
    EXPECT_FLOAT_EQ(loop.volume, 0.3f);
    EXPECT_EQ(loop.pos.z, 8.0f);
    EXPECT_TRUE(SndLightningStep(loop, false, tip, 0.2f));
    EXPECT_FLOAT_EQ(loop.volume, 0.15f);
    EXPECT_TRUE(SndLightningStep(loop, false, tip, 0.15f));
    EXPECT_FALSE(SndLightningStep(loop, false, tip, 0.1f));
}

TEST(zNMEZorvathLoopSteps, ARingsPitchFallsAsItPassesThePlayerAndItIsLoudestOnTheCircle) {
    struct row {
        float radius, d; // ring radius; the player's distance from the centre
        float pitch, volume;
    };
    // Pitch 2 outside, falling to -2 at 5 inside; volume 0.65 (1 - e / 5), e the player's
    // distance from the circle.
    const row rows[] = {{1.0f, 4.0f, 2.0f, 0.65f * (1.0f - 3.0f / 5.0f)},
                        {4.0f, 4.0f, 2.0f, 0.65f},
                        {6.5f, 4.0f, 0.0f, 0.65f * (1.0f - 2.5f / 5.0f)},
                        {10.0f, 4.0f, -2.0f, 0.0f},
                        {12.0f, 0.0f, -2.0f, 0.0f}};
    const xVec3 centre = {1, 0, 2};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.radius << " " << r.d);
        ZorvathLoopingSound loop{};
        const xVec3 player = {centre.x + 0.6f * r.d, 1.0f, centre.z - 0.8f * r.d};
        EXPECT_TRUE(SndRingStep(loop, centre, r.radius, 20.0f, true, player, kDt));
        EXPECT_NEAR(loop.pitch, r.pitch, 1e-4f);
        EXPECT_NEAR(loop.volume, r.volume, 1e-4f);
        EXPECT_EQ(loop.pos.x, centre.x);
    }
    // Past 0.9 of the largest radius, or out of the fire loop, it fades by 3 a second.
    for (bool inLoop : {true, false}) {
        ZorvathLoopingSound loop{};
        loop.volume = 0.65f;
        const float radius = inLoop ? 18.5f : 5.0f;
        const xVec3 player = {0, 0, 0};
        EXPECT_TRUE(SndRingStep(loop, centre, radius, 20.0f, inLoop, player, 0.1f));
        EXPECT_NEAR(loop.volume, 0.35f, 1e-5f);
        EXPECT_TRUE(SndRingStep(loop, centre, radius, 20.0f, inLoop, player, 0.1f));
        EXPECT_FALSE(SndRingStep(loop, centre, radius, 20.0f, inLoop, player, 0.1f));
    }
}

} // namespace

// The demo's bank for the fight: every row's group is in the pack piece that the scene takes
// in, plays a sound the bank synthesises, loops exactly where the row has a loop, and the
// voice lines speak one at a time.
TEST(zNMEZorvathDemoSounds, EveryRowHasAGroupWhoseSoundTheBankHolds) {
    const std::string demo = std::string(QV27_GOLDEN_DIR) + "/../../data/demo";
    const std::string text = qv27test::readFile(demo + "/sounds/zorvath/zorvath.txt");
    ASSERT_FALSE(text.empty());
    sndSynthDesc bank;
    std::string error;
    ASSERT_TRUE(sndSynthParse(text, &bank, &error)) << error;
    std::map<uint32_t, bool> loops; // sound id: loops
    for (const sndSynthSound& snd : bank.sounds)
        loops[xStrHash(snd.name.c_str())] = snd.loop;

    vjpPack pack;
    ASSERT_TRUE(vjpParseDescription("include zorvath/sounds.txt\n", demo + "/packs", &pack, &error,
                                    nullptr, "demo_gen"))
        << error;
    const uint32_t sgrp = xFourCC('S', 'G', 'R', 'P');
    int sndi = 0;
    for (const vjpAsset& a : pack.assets)
        sndi += a.type == xFourCC('S', 'N', 'D', 'I') && !a.data.empty();
    EXPECT_EQ(sndi, 1);
    for (int r = 0; r < SND_COUNT; r++) {
        SCOPED_TRACE(SoundList[r].name);
        const vjpAsset* found = nullptr;
        for (const vjpAsset& a : pack.assets)
            if (a.type == sgrp && a.name == SoundList[r].name)
                found = &a;
        ASSERT_NE(found, nullptr);
        ASSERT_GE(found->data.size(), sizeof(xSndGroupHeader) + sizeof(xSndGroupEntry));
        const auto* h = reinterpret_cast<const xSndGroupHeader*>(found->data.data());
        const auto* e = reinterpret_cast<const xSndGroupEntry*>(h + 1);
        EXPECT_EQ(h->id, xStrHash(SoundList[r].name));
        EXPECT_EQ(h->magic, XSND_GROUP_MAGIC);
        EXPECT_EQ(h->count, 1);
        const bool loopRow = r == SND_FIRE_HOSE || r == SND_FIRE_LIGHTNING || r == SND_FIRE_RING ||
                             r == SND_POV_STUN || r == SND_POV_BUCKET;
        EXPECT_EQ((h->flags & XSND_GROUP_LOOP) != 0, loopRow);
        ASSERT_EQ(loops.count(e->soundId), 1u);
        EXPECT_EQ(loops[e->soundId], loopRow);
        if (r >= VO_HINT) {
            EXPECT_EQ(h->category, 2); // speech
            EXPECT_EQ(h->maxVoices, 1);
        } else {
            EXPECT_EQ(h->category, 0);
        }
    }
}
