// The frogfish's presentation: the boss camera made at the first update and gone with the
// frog, its states and glides, the sound groups on the frog, the one-liners' timers and
// choices, the melee rumble, the footsteps and fragments of its feet, and the health bar.
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/bossPlayerFixture.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pad/xRumble.h"
#include "core/snd/sndMgrTestKit.h"
#include "core/str/xString.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMEMsg.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace frogfishfxtest {
namespace {

using namespace sndmgrtest;

// One frame at 60 frames a second; step() advances by this unless told otherwise.
constexpr float kFrame = 1.0f / 60.0f;
// The frog's standing point after SetUp. The camera test finds the head target at this point plus
// (0, 2, 1), the head bone's offset.
const xVec3 kCentre = {-3.0f, 0.0f, -41.0f};

// Builds the bytes of an animation from skbDense with the times 0 and `length`. If the writer
// fails, its message is attached to the failed expectation and the bytes may be empty.
std::vector<uint8_t> skb(float length) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(skbDense(3, {0.0f, length}), &out, &error)) << error;
    return out;
}

// Tests name animations by their index; the frog reports the playing one as this hash in curAnim.
uint32_t A(int32_t anim) {
    return xStrHash(gStrFrogFishAnim[anim]);
}

// A frogfish standing on its own asset, model and identity matrices, so each test can read its
// head and move it through pos().
struct frog : zNMEFrogfish {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[59]{};
    frog() {
        // 95 is also the type the scene test expects for the frogfish of DF01.
        typeId = 95;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.id = 0x9500;
        asset.base.baseType = 43;
        asset.base.baseFlags = 1;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[FROGFISH_BONE_HEAD].pos = {0.0f, 2.0f, 1.0f};
        model.Mat = mats;
        model.BoneCount = 58;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x9500;
        ent.base.eventFunc = NME_entwrap_event;
        // Gives the frog its config (the meter test reads its stageHealth). Setup and Reset are
        // left to the fixture, which first gives the model an animation.
        CreateConfig(nullptr);
    }
    // The model is a member of this class, and this body runs before the base's destructor.
    // Clearing the pointer here means the base's destructor sees no model.
    ~frog() override { ent.model = nullptr; }
    // Events the frog sends itself are dropped and reported as handled, so nothing outside the
    // frog reacts to them.
    int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        return 1;
    }
    xVec3& pos() { return mats[0].pos; }
    // A system-event mail goes straight to the class handler, with no goal in the way. The tests
    // send 718 before each fight.
    int32_t mail(uint32_t event) {
        NMEMsg m{};
        m.kind = NME_MSG_SYSEVENT;
        m.data.sysevent.event = event;
        return TypeHandleMail(&m);
    }
    // A damage mail of `kind` with the amount left at zero. The fight tests strike with kind 16
    // while he teeters.
    int32_t hit(int32_t kind) {
        NMEMsg m{};
        m.kind = NME_MSG_DAMAGE;
        m.data.damage.kind = kind;
        return TypeHandleMail(&m);
    }
};

class FrogfishFXTest : public sndMgrTest {
  protected:
    void SetUp() override {
        // Pushed before the sound manager's set-up and popped after its tear-down, so everything
        // allocated in between is released together.
        xMemPushBase();
        sndMgrTest::SetUp();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(8);
        xAnimTempTransitionInit(8);
        raw = skb(1.0f);
        file = xAnimFileNew(raw.data(), "ONE", 0, nullptr);
        // Every state of the frog's table gets the same one-second file. Every animation therefore
        // lasts 1 s, which the feet test's times rely on.
        table = f.CreateAnimTable(nullptr);
        ASSERT_NE(table, nullptr);
        for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
            s->Data = file;
        // A pool for a single play, which the frog's model takes.
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, &f, table, &f.model);
        ASSERT_NE(play, nullptr);
        f.model.Anim = play;
        // The player stands 11 units from kCentre along +z before Setup. The camera later aims at
        // this matrix's position.
        placePlayer({-3.0f, 0.0f, -30.0f});
        f.Setup();
        f.Reset();
        // Set after Reset, so every test starts with the frog at kCentre whatever Reset placed.
        f.pos() = kCentre;
        // A group of its own for every sound of the frog.
        for (int32_t i = 0; i < FFSND_COUNT; i++) {
            // Each sound gets a distinct group, 0x6100 + i. index maps the group back to the
            // sound's number for drainSounds.
            f.sounds[i] = group(SHORT, 0, 128, 100.0f, 0, 0, 0x6100 + i);
            index[f.sounds[i]] = i;
        }
    }
    void TearDown() override {
        // The camera is made at the first update, so it is destroyed here. The streamed-sound
        // statics are cleared so the next test sees no handle or delayed line from this one.
        f.CamDestroy();
        zStreamedSound::sLastPlayedSoundHdl = -1;
        zStreamedSound::sDelayedSound = nullptr;
        globals.player.ent = nullptr;
        globals.player.controlOwner = 0;
        // The play lives in this fixture's pool, so the model lets go of it before memory is
        // popped.
        f.model.Anim = nullptr;
        sndMgrTest::TearDown();
        xMemPopBase(-1);
    }
    void placePlayer(const xVec3& at) {
        bosstest::placePlayer(player, frame, playerModel, playerMat, at, 0.5f);
    }
    // The frog acts on the animation time of this frame before the animation advances by `dt`.
    void step(float dt = kFrame) {
        f.Process(dt);
        xAnimPlayUpdate(play, dt);
    }
    // The frog's sound groups playing now (each voice once), then every voice stopped.
    std::vector<int32_t> drainSounds() {
        // Only voices in one of the frog's groups are reported, but every voice in use is stopped.
        // The next call therefore sees only sounds started since this one.
        std::vector<int32_t> out;
        for (xSndVoiceInfo& v : gSnd.voices)
            if ((v.flags & XSND_VOICE_IN_USE) != 0 && index.count(v.group) != 0)
                out.push_back(index[v.group]);
        for (xSndVoiceInfo& v : gSnd.voices)
            if ((v.flags & XSND_VOICE_IN_USE) != 0) {
                iSndHandle h = v.handle;
                xSndMgrStop(h);
            }
        return out;
    }
    // Drains as it looks, so calling it also stops every sound playing.
    bool heard(int32_t sound) {
        for (int32_t s : drainSounds())
            if (s == sound)
                return true;
        return false;
    }

    frog f;
    std::map<iSndGroupHandle, int32_t> index;
    xAnimTable* table = nullptr;
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xMemPool pool = {};
    xAnimPlay* play = nullptr;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
};

// The camera is made on the first Process. It is cleared with Destroy and made again, as the same
// object, by the next UpdateCam.
TEST_F(FrogfishFXTest, TheCameraIsMadeAtTheFirstUpdateAndGoesWithTheFrog) {
    ASSERT_EQ(f.camCreated, 0);
    step();
    ASSERT_EQ(f.camCreated, 1);
    ASSERT_NE(gzBinaryCam, nullptr);
    auto* cam = static_cast<zBossCam_Binary*>(gzBinaryCam);
    // Read as 15 consecutive floats from rest_distance on. The last, -0.523599, is -30 degrees in
    // radians.
    const float want[15] = {6.0f, 3.0f,  2.0f,  0.2f,  2.2f,  -1.0f, 1.0f,      0.2f,
                            1.5f, 10.0f, 10.0f, 10.0f, 10.0f, 50.0f, -0.523599f};
    const float* got = &cam->rest_distance;
    for (int i = 0; i < 15; i++)
        EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(cam->priority, 5);
    // The first target is the player matrix's position itself, not a copy.
    EXPECT_EQ(cam->target_a, &playerMat.pos);
    ASSERT_NE(cam->target_b, nullptr);
    EXPECT_FLOAT_EQ(cam->target_b->y, kCentre.y + 2.0f) << "the head";
    EXPECT_FLOAT_EQ(cam->target_b->z, kCentre.z + 1.0f);
    EXPECT_FLOAT_EQ(cam->target_b_radius, 0.5f);
    f.Destroy();
    EXPECT_EQ(gzBinaryCam, nullptr);
    EXPECT_EQ(f.camCreated, 0);
    f.UpdateCam(kFrame);
    EXPECT_EQ(f.camCreated, 1) << "made again in the next scene";
    EXPECT_EQ(gzBinaryCam, cam);
}

// Every state but follow takes the player's control (bit 8 of controlOwner) and sets a timer. Each
// UpdateCam of 0.1 s takes 0.1 from the timer, but follow stays at -1.
TEST_F(FrogfishFXTest, CameraStatesTheirTimersGlidesAndThePlayersControl) {
    step();
    xVec3 perch, approach;
    f.CalcPos(&perch, FFLOC_PERCH);
    f.CalcPos(&approach, FFLOC_PERCH_APPROACH);
    const xVec3 P = playerMat.pos;
    f.camFocus = {1.0f, 2.0f, 3.0f};
    struct row {
        eFFBossCameraState state;
        float timer;
        bool controlOff;
        bool glides;
        xVec3 from, to;
    } rows[] = {
        {FFCAM_SHOW_APPROACH, 0.35f, true, false, {}, {}},
        {FFCAM_PAN_TO_PERCH, 1.5f, true, true, P, P * 0.25f + perch * 0.75f},
        {FFCAM_HOLD_PERCH, 0.5f, true, false, {}, {}},
        {FFCAM_PAN_TO_PLAYER, 1.0f, true, true, {1.0f, 2.0f, 3.0f}, P},
        {FFCAM_HOLD_TONGUE, 1.0f, true, false, {}, {}},
        {FFCAM_RETURN, 1.0f, true, true, {1.0f, 2.0f, 3.0f}, P},
        {FFCAM_FOLLOW, -1.0f, false, false, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.state);
        // Reset every row because the glides into the player pan and the return start from the
        // current focus.
        f.camFocus = {1.0f, 2.0f, 3.0f};
        f.SetCamState(r.state);
        if (r.state != FFCAM_FOLLOW) {
            EXPECT_FLOAT_EQ(f.camTimer, r.timer);
        }
        EXPECT_EQ((globals.player.controlOwner & 8) != 0, r.controlOff);
        if (r.glides) {
            EXPECT_FLOAT_EQ(f.camBlend, 0.0f);
            EXPECT_FLOAT_EQ(f.camBlendTime, 1.0f);
            for (int k = 0; k < 3; k++) {
                EXPECT_FLOAT_EQ((&f.camFrom.x)[k], (&r.from.x)[k]) << k;
                EXPECT_FLOAT_EQ((&f.camTo.x)[k], (&r.to.x)[k]) << k;
            }
        }
        f.UpdateCam(0.1f);
        EXPECT_FLOAT_EQ(f.camTimer, r.timer - (r.state == FFCAM_FOLLOW ? 0.0f : 0.1f));
    }

    // The approach shown: the player and the approach point.
    f.SetCamState(FFCAM_SHOW_APPROACH);
    f.UpdateCam(kFrame);
    auto* cam = static_cast<zBossCam_Binary*>(gzBinaryCam);
    EXPECT_EQ(cam->target_a, &playerMat.pos);
    EXPECT_FLOAT_EQ(f.camTarget2.x, approach.x);
    EXPECT_FLOAT_EQ(f.camTarget2.z, approach.z);

    // A glide: halfway after half a second; the same state again restarts nothing; the
    // fraction stops at 1 and the focus holds the end point.
    f.SetCamState(FFCAM_PAN_TO_PERCH);
    const xVec3 to = f.camTo;
    for (int i = 0; i < 5; i++)
        f.UpdateCam(0.1f);
    EXPECT_NEAR(f.camBlend, 0.5f, 1e-5f);
    f.SetCamState(FFCAM_PAN_TO_PERCH);
    EXPECT_NEAR(f.camBlend, 0.5f, 1e-5f);
    EXPECT_NEAR(f.camTimer, 1.0f, 1e-5f);
    EXPECT_EQ(cam->target_a, &f.camFocus);
    // Two more seconds push the fraction past its end, where it holds at 1. One more update leaves
    // the focus on the glide's end point.
    for (int i = 0; i < 20; i++)
        f.UpdateCam(0.1f);
    EXPECT_FLOAT_EQ(f.camBlend, 1.0f);
    f.UpdateCam(0.1f);
    EXPECT_FLOAT_EQ(f.camFocus.x, to.x);
    EXPECT_FLOAT_EQ(f.camFocus.z, to.z);
    // The hold keeps the last glide point and the last head.
    const xVec3 head = f.camTarget2;
    f.SetCamState(FFCAM_HOLD_PERCH);
    // The frog moves 5 units on x, but the held head target does not follow.
    f.pos() += xVec3{5.0f, 0.0f, 0.0f};
    f.UpdateCam(0.1f);
    EXPECT_FLOAT_EQ(f.camTarget2.x, head.x);
    EXPECT_EQ(cam->target_a, &f.camFocus);
}

// Reset and Destroy in mid-sequence must clear only bit 8 of controlOwner. Bit 2 is set by hand to
// show another holder's bit is kept.
TEST_F(FrogfishFXTest, AResetOrDestroyInTheTongueSequenceGivesThePlayerControlBack) {
    step();
    for (int destroy = 0; destroy < 2; destroy++) {
        SCOPED_TRACE(destroy);
        f.SetCamState(FFCAM_SHOW_APPROACH);
        f.SetCamState(FFCAM_PAN_TO_PERCH);
        ASSERT_NE(globals.player.controlOwner & 8u, 0u);
        globals.player.controlOwner |= 2u; // someone else's hold stays
        if (destroy != 0)
            f.Destroy();
        else
            f.Reset();
        EXPECT_EQ(globals.player.controlOwner & 8u, 0u);
        EXPECT_NE(globals.player.controlOwner & 2u, 0u);
        EXPECT_EQ(f.camState, FFCAM_FOLLOW);
        globals.player.controlOwner = 0;
        if (destroy == 0)
            step();
    }
}

TEST_F(FrogfishFXTest, SoundsPlayOnTheFrogAndGroupsTwoAndElevenNeverInAFight) {
    for (int32_t i = 0; i < FFSND_COUNT; i++) {
        SCOPED_TRACE(gStrFrogFishSound[i]);
        // -1.0f is passed through as the test found it; each handle must be a real voice attached
        // to the frog and following it.
        const iSndHandle h = f.SoundPlayEffect(i, -1.0f);
        ASSERT_NE(h, -1);
        xSndVoiceInfo* v = voiceOf(h);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->parent, &f.ent);
        EXPECT_NE(v->flags & XSND_PLAY_FOLLOW, 0u);
        drainSounds();
    }
    // These confirm that indices 2 and 11 are the charge and mad groups, which the fight must
    // never play.
    EXPECT_STREQ(gStrFrogFishSound[2], "FFChargeGroup");
    EXPECT_STREQ(gStrFrogFishSound[11], "FFMadGroup");

    // A whole fight of charges, teeters and stomps.
    f.mail(718);
    f.pos() = kCentre + xVec3{0.0f, 0.0f, -18.0f};
    std::set<int32_t> played;
    // Up to ten minutes of frames, ending early once the frog is dead.
    for (float t = 0.0f; t < 600.0f && f.IsAlive() != 0; t += kFrame) {
        if (f.state == FFBOSS_CHARGE)
            placePlayer(kCentre + xVec3{f.travelDir.z, 0.0f, -f.travelDir.x} * 9.0f);
        else
            placePlayer(kCentre + xVec3{0.0f, 0.0f, 2.0f});
        // Health is topped up every frame, so the player outlives the fight.
        globals.player.tamblorData.Health = 3;
        // The only blows the frog takes are kind-16 strikes while the teeter animation plays.
        if (f.state == FFBOSS_TEETER && f.curAnim == A(FFANIM_CHARGE_TEETER))
            f.hit(16);
        step();
        for (int32_t s : drainSounds())
            played.insert(s);
    }
    EXPECT_EQ(f.state, FFBOSS_DEAD);
    EXPECT_EQ(played.count(FFSND_CHARGE), 0u);
    EXPECT_EQ(played.count(FFSND_MAD), 0u);
    // A set holds each sound at most once, so a count of 1 means it was heard at least once.
    for (int32_t s : {FFSND_STOMP, FFSND_CHARGE_PREP, FFSND_SMASH, FFSND_YELP, FFSND_TEETER,
                      FFSND_DEAD, FFSND_FOOTSTEP_WALK, FFSND_SKID})
        EXPECT_EQ(played.count(s), 1u) << gStrFrogFishSound[s];
}

// The teeter's sound loops until it is stopped, and every way out of the teeter stops it: the
// flinch of a strike, the stomp when the teeter runs out, the killing blow on stage 2's last
// point (whose flinch is refused once he is dying), and a reset.
TEST_F(FrogfishFXTest, EveryWayOutOfTheTeeterEndsItsLoop) {
    // The teeter's group is replaced by a looping one, so only an explicit stop can end its voice.
    f.sounds[FFSND_TEETER] = group(SHORT, 0, 128, 100.0f, 0, XSND_GROUP_LOOP, 0x6200);
    enum way { STRUCK, LEFT_ALONE, KILLED, RESET };
    struct {
        const char* name;
        way how;
        int32_t stage, health;
        eFFBossState next;
    } const cases[] = {
        {"struck", STRUCK, 0, 8, FFBOSS_FLINCH},
        {"left alone", LEFT_ALONE, 0, 8, FFBOSS_STOMP},
        {"the killing blow", KILLED, 2, 1, FFBOSS_DYING},
        {"reset", RESET, 1, 12, FFBOSS_WAIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.Reset();
        f.mail(718);
        f.stage = c.stage;
        f.health = c.health;
        f.attackType = f.AttackTypeAt(c.stage, 0);
        // The frog stands 21.5 units along +z from kCentre, facing +z, when the teeter starts. Up
        // to 300 frames (5 s) are allowed for the teeter animation to begin.
        f.pos() = kCentre + xVec3{0.0f, 0.0f, 21.5f};
        f.travelDir = {0.0f, 0.0f, 1.0f};
        f.EnterState(FFBOSS_TEETER);
        for (int i = 0; i < 300 && f.curAnim != A(FFANIM_CHARGE_TEETER); i++)
            step();
        ASSERT_EQ(f.curAnim, A(FFANIM_CHARGE_TEETER));
        // The frog keeps the loop's handle in teeterSound. Each way out must stop that voice and
        // set the field to -1.
        const iSndHandle loop = f.teeterSound;
        ASSERT_TRUE(xSndMgrIsPlaying(loop));
        step();
        ASSERT_TRUE(xSndMgrIsPlaying(loop)) << "it loops while he teeters";
        if (c.how == STRUCK || c.how == KILLED) {
            EXPECT_EQ(f.hit(16), 1);
        }
        if (c.how == RESET)
            f.Reset();
        // Up to 600 frames (10 s) are allowed to reach the expected next state.
        for (int i = 0; i < 600 && f.state != c.next; i++)
            step();
        ASSERT_EQ(f.state, c.next);
        EXPECT_FALSE(xSndMgrIsPlaying(loop));
        EXPECT_EQ(f.teeterSound, -1);
        if (c.how == KILLED) {
            // The death plays on without it.
            for (int i = 0; i < 30 && f.state == FFBOSS_DYING; i++)
                step();
            EXPECT_FALSE(xSndMgrIsPlaying(loop));
        }
        drainSounds();
    }
}

// The flinch stops a teeter loop itself, whichever state it is entered from: a loop whose
// handle is still held outside the teeter does not outlive the strike.
TEST_F(FrogfishFXTest, TheFlinchStopsATeeterLoopFromAnyState) {
    f.sounds[FFSND_TEETER] = group(SHORT, 0, 128, 100.0f, 0, XSND_GROUP_LOOP, 0x6200);
    for (eFFBossState from : {FFBOSS_WAIT, FFBOSS_CHARGE, FFBOSS_STOMP, FFBOSS_RECOVER,
                              FFBOSS_TONGUE, FFBOSS_STUNNED, FFBOSS_TONGUE_HURT}) {
        SCOPED_TRACE(from);
        f.Reset();
        f.mail(718);
        f.pos() = kCentre;
        f.EnterState(from);
        ASSERT_EQ(f.state, from);
        // The loop is started by hand and its handle planted in teeterSound, since these states
        // never start it themselves.
        const iSndHandle loop = f.SoundPlayEffect(FFSND_TEETER, -1.0f);
        ASSERT_NE(loop, -1);
        f.teeterSound = loop;
        step();
        ASSERT_TRUE(xSndMgrIsPlaying(loop));
        f.EnterState(FFBOSS_FLINCH);
        ASSERT_EQ(f.state, FFBOSS_FLINCH);
        EXPECT_EQ(f.teeterSound, -1);
        step();
        EXPECT_FALSE(xSndMgrIsPlaying(loop));
        drainSounds();
    }
}

class FrogfishLinesTest : public FrogfishFXTest {
  protected:
    void SetUp() override {
        FrogfishFXTest::SetUp();
        // Lines without chance, delay or repeat interval, so each request shows.
        for (int32_t i = 0; i < FFLINE_COUNT; i++) {
            names[i] = "LINE" + std::to_string(i);
            // A zero delay and repeat interval, plus a distinct group per line (0x7000 + i), so
            // the voice heard names the line that spoke.
            lines[i] = {names[i].c_str(), 0.0f, 0, 0.0f,
                        group(SHORT, 0, 128, 100.0f, 0, 0, 0x7000 + i)};
            lineOf[lines[i].group] = i;
        }
        // A record with a null name ends the test's table, which stands in place of
        // FFOneLinersData.
        lines[FFLINE_COUNT] = {nullptr, 0.0f, 0, 0.0f, {}};
        f.oneLiners = {FFLINE_COUNT, lines};
    }
    // One frame of the one-liners; the line that spoke, or -1.
    int32_t tick(float dt = kFrame) {
        // Every line's next time is pushed far into the past each frame, so no repeat interval
        // ever blocks a request.
        for (int32_t i = 0; i < FFLINE_COUNT; i++)
            lines[i].nextTime = -1.0e9f;
        f.OneLinersUpdate(dt);
        int32_t spoke = -1;
        // The last streamed handle's voice group tells which line spoke. A group that is not a
        // line's counts as silence.
        if (xSndVoiceInfo* v = voiceOf(zStreamedSound::sLastPlayedSoundHdl))
            spoke = lineOf.count(v->group) != 0 ? lineOf[v->group] : -1;
        zStreamedSound::StopLastPlayedSound();
        drainSounds();
        return spoke;
    }
    // The line of one tick of the hint timer alone.
    int32_t hint() {
        // With both intros done, the hint timer just under zero and the other two at 100, a tick
        // of 0 s can only fire the hint.
        f.introDone[0] = f.introDone[1] = 1;
        f.lineTimers[0] = -0.001f;
        f.lineTimers[1] = f.lineTimers[2] = 100.0f;
        return tick(0.0f);
    }

    std::string names[FFLINE_COUNT];
    zStreamedSound lines[FFLINE_COUNT + 1];
    std::map<iSndGroupHandle, int32_t> lineOf;
};

TEST_F(FrogfishLinesTest, TimersFromEightThirteenAndEighteenThenFifteen) {
    f.attackType = 1;
    std::map<int32_t, std::vector<float>> heardAt;
    float t = 0.0f;
    for (int i = 0; i < 40 * 60; i++) {
        t += kFrame;
        const int32_t line = tick();
        if (line >= 0)
            heardAt[line].push_back(t);
    }
    // A timer restarts at 15 in the frame it runs out, so each round may add a frame.
    auto near = [](const std::vector<float>& got, std::vector<float> want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], (1.5f + float(i)) * kFrame) << i;
    };
    near(heardAt[FFLINE_HINT_ATTACK1], {8.0f, 23.0f, 38.0f});
    near(heardAt[FFLINE_VQ_COMMENT], {13.0f, 28.0f});
    near(heardAt[FFLINE_QEL_COMMENT], {18.0f, 33.0f});
    near(heardAt[FFLINE_VQ_INTRO], {0.5f});
    // The second intro is asked for every frame from 1.5 s (its record plays it once).
    ASSERT_FALSE(heardAt[FFLINE_QEL_INTRO].empty());
    EXPECT_NEAR(heardAt[FFLINE_QEL_INTRO].front(), 1.5f, 1.5f * kFrame);
    // 2400 frames, less the 90 before 1.5 s, less 7. The 7 equals the hints and comments heard
    // after 1.5 s (3 + 2 + 2).
    EXPECT_NEAR(double(heardAt[FFLINE_QEL_INTRO].size()), 40.0 * 60 - 90 - 7, 2.0);
}

TEST_F(FrogfishLinesTest, HintsByAttackTypeAndTheNowHintOnAnOddDraw) {
    struct row {
        int32_t type;
        eFFBossState state;
        int32_t line; // -1: 5 on an odd draw, else 2
    } rows[] = {
        {1, FFBOSS_TONGUE, FFLINE_HINT_ATTACK1},
        {2, FFBOSS_TONGUE, FFLINE_HINT_ATTACK2},
        {1, FFBOSS_TEETER, FFLINE_HINT_ATTACK1},
        {0, FFBOSS_CHARGE, FFLINE_HINT_ATTACK0},
        {0, FFBOSS_TEETER, -1},
        {0, FFBOSS_TEETER, -1},
        {0, FFBOSS_TEETER, -1},
        {0, FFBOSS_TEETER, -1},
    };
    for (const row& r : rows) {
        f.attackType = r.type;
        f.state = r.state;
        // The next random draw is peeked and then restored, so the frog's own draw sees the same
        // value. An odd draw gives the now hint, an even one attack 0's.
        const xRandSnapshot snap = xrand_Save();
        const bool odd = (xrand_GenRandInt32() & 1u) != 0;
        xrand_Restore(snap);
        const int32_t want = r.line >= 0 ? r.line : odd ? FFLINE_HINT_NOW : FFLINE_HINT_ATTACK0;
        EXPECT_EQ(hint(), want) << r.type << " " << r.state;
        // Whatever line the hint timer chooses, it starts again at 15 s.
        EXPECT_FLOAT_EQ(f.lineTimers[0], 15.0f);
    }
}

TEST_F(FrogfishLinesTest, AHurtLobbingFrogSpitsThePhlegmLineOnOneCommentInFive) {
    f.mail(718);
    f.stage = 1;
    f.state = FFBOSS_TONGUE;
    f.introDone[0] = f.introDone[1] = 1;
    for (int32_t health : {12, 11}) {
        f.health = health;
        int phlegm = 0, comments = 0;
        // Only the third timer fires each tick, so every tick yields either the comment or the
        // phlegm line.
        for (int i = 0; i < 1000; i++) {
            f.lineTimers[0] = f.lineTimers[1] = 100.0f;
            f.lineTimers[2] = -0.001f;
            const int32_t line = tick(0.0f);
            phlegm += line == FFLINE_QEL_PHLEGM ? 1 : 0;
            comments += line == FFLINE_QEL_COMMENT ? 1 : 0;
        }
        EXPECT_EQ(phlegm + comments, 1000);
        if (health == 12) {
            EXPECT_EQ(phlegm, 0) << "an unhurt frog does not lob";
        } else {
            // About one in five of the 1000 comments, with 50 either way.
            EXPECT_NEAR(phlegm, 200, 50);
        }
    }
}

TEST_F(FrogfishFXTest, TheOneLinerTableAndItsBinding) {
    struct row {
        const char* name;
        float interval;
        uint32_t flags;
    } rows[FFLINE_COUNT] = {
        {"OneL_FF_FFHit_SG", 3.0f, 0x25CF},         {"ONEL_FF_QELHIT_SG", 3.0f, 0x4F},
        {"ONEL_FF_VQHINTS_ATTACK0_SG", 3.0f, 0x40}, {"ONEL_FF_VQHINTS_ATTACK1_SG", 3.0f, 0x40},
        {"ONEL_FF_VQHINTS_ATTACK2_SG", 3.0f, 0x40}, {"ONEL_FF_VQHINTS_NOW_SG", 3.0f, 0x40},
        {"ONEL_FF_VQCOMMENTS_SG", 3.0f, 0x25C0},    {"ONEL_FF_QELCOMMENTS_SG", 3.0f, 0x25C0},
        {"ONEL_FF_VQINTRO_SG", 0.0f, 0x10},         {"ONEL_FF_QELINTRO_SG", 0.0f, 0x10},
        {"ONEL_FF_QELPHLEGM_SG", 0.0f, 0x40},
    };
    EXPECT_EQ(f.oneLiners.count, 11u) << "bound up to the empty twelfth record";
    EXPECT_EQ(f.oneLiners.sounds, FFOneLinersData);
    for (int32_t i = 0; i < FFLINE_COUNT; i++) {
        EXPECT_STREQ(FFOneLinersData[i].name, rows[i].name);
        EXPECT_FLOAT_EQ(FFOneLinersData[i].interval, rows[i].interval) << i;
        // The played bit is masked, since an earlier line may have set it on the shared table.
        EXPECT_EQ(FFOneLinersData[i].flags & ~uint32_t(ZSTREAMSND_PLAYED), rows[i].flags) << i;
    }
    // The intros play once a scene: the next scene's set-up lets them play again.
    FFOneLinersData[FFLINE_VQ_INTRO].flags |= ZSTREAMSND_PLAYED;
    f.Setup();
    EXPECT_EQ(FFOneLinersData[FFLINE_VQ_INTRO].flags, 0x10u);
    // A list shorter than the line asked for plays nothing.
    f.oneLiners.count = 1;
    f.OneLinerPlay(FFLINE_QEL_HIT);
    EXPECT_EQ(zStreamedSound::sDelayedSound, nullptr);
    f.OneLinerPlay(FFLINE_FF_HIT);
    EXPECT_EQ(zStreamedSound::sDelayedSound, &FFOneLinersData[0]) << "a delayed line";
    zStreamedSound::sDelayedSound = nullptr;
}

// A rumble emitter that records what it is given.
struct rumbleProbe {
    xRumble::emitterBase e{};
    xRumble::emitterVTable vtbl{};
    static inline std::vector<float> intensities;
    static inline std::vector<std::pair<uint32_t, float>> events;
    rumbleProbe() {
        vtbl.GetIntensity = [](const xRumble::emitterBase&, const xVec3&, float&) { return false; };
        vtbl.SetIntensity = [](const xRumble::emitterBase&, float i) { intensities.push_back(i); };
        e.vtbl = &vtbl;
        e.base.kind = &xRumbleSphericalEmitterKind;
        e.base.baseFlags = 1;
        e.base.eventFunc = [](xBase*, xBase*, uint32_t event, const float* param, xParamWidget,
                              uint32_t) {
            events.push_back({event, param != nullptr ? param[0] : -1.0f});
            return int32_t(1);
        };
        intensities.clear();
        events.clear();
    }
};

// With no emitter, RumbleAndShake sends nothing. With one, a stomp landing sends event 231
// carrying currentActivePad (2) and sets intensity 1.0 once.
TEST_F(FrogfishFXTest, LandingsStartTheMeleeRumbleForTheActivePad) {
    rumbleProbe probe;
    f.RumbleAndShake(1.0f);
    EXPECT_TRUE(rumbleProbe::events.empty()) << "no rumble, no event";
    f.meleeRumble = &probe.e.base;
    globals.currentActivePad = 2;
    // A stomp landing.
    f.mail(718);
    f.EnterState(FFBOSS_STOMP);
    // Stops at the first event or after 3 s.
    for (float t = 0.0f; t < 3.0f && rumbleProbe::events.empty(); t += kFrame)
        step();
    ASSERT_EQ(rumbleProbe::events.size(), 1u);
    EXPECT_EQ(rumbleProbe::events[0].first, 231u);
    EXPECT_FLOAT_EQ(rumbleProbe::events[0].second, 2.0f);
    EXPECT_EQ(rumbleProbe::intensities, std::vector<float>({1.0f}));
    globals.currentActivePad = 0;
    f.meleeRumble = nullptr;
}

TEST_F(FrogfishFXTest, FeetStepAndThrowFragmentsByTheAnimation) {
    static const uint8_t asset[16] = {};
    struct row {
        const char* what;
        int32_t anim;
        bool assets;
        int32_t sound;
        // The run steps at 1/6 and 2/3 of a second sound only when both step-fragment assets are
        // given. Idle walk steps at 0.4 and 0.9 s.
        std::vector<float> at; // sound times in the first second
    } rows[] = {
        {"charge with its step fragments",
         FFANIM_CHARGE_LOOP,
         true,
         FFSND_FOOTSTEP_RUN,
         {1.0f / 6.0f, 2.0f / 3.0f}},
        {"charge without them", FFANIM_CHARGE_LOOP, false, FFSND_FOOTSTEP_RUN, {}},
        {"idle", FFANIM_IDLE, false, FFSND_FOOTSTEP_WALK, {0.4f, 0.9f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        f.fragStompL = f.fragStompR = r.assets ? asset : nullptr;
        f.PlayExplicitAnim(A(r.anim), 1);
        drainSounds();
        std::vector<float> got;
        float t = 0.0f;
        for (int i = 0; i < 60; i++) {
            f.FeetFXUpdate(kFrame);
            xAnimPlayUpdate(play, kFrame);
            for (int32_t s : drainSounds())
                if (s == r.sound)
                    got.push_back(t);
            t += kFrame;
        }
        ASSERT_EQ(got.size(), r.at.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], r.at[i], kFrame) << i;
    }

    // Skid fragments every 0.25 s and slam fragments every 0.05 s, the first at once.
    struct burst {
        int32_t anim;
        float every;
    } bursts[] = {{FFANIM_CHARGE_SKID, 0.25f}, {FFANIM_MELEE_LOOP, 0.05f}};
    for (const burst& b : bursts) {
        f.PlayExplicitAnim(A(b.anim), 1);
        f.fxTimer = 0.0f;
        std::vector<float> fired;
        float t = 0.0f;
        for (int i = 0; i < 60; i++) {
            const float before = f.fxTimer;
            f.FeetFXUpdate(kFrame);
            // A rise in fxTimer marks a throw, since the timer is refilled when it fires. Starting
            // it at 0 makes the first throw immediate.
            if (f.fxTimer > before)
                fired.push_back(t);
            t += kFrame;
        }
        ASSERT_GE(fired.size(), 2u) << b.every;
        EXPECT_NEAR(fired[0], 0.0f, 1e-6f);
        for (size_t i = 1; i < fired.size(); i++)
            EXPECT_NEAR(fired[i] - fired[i - 1], b.every, 1.5f * kFrame) << b.every;
    }
}

TEST_F(FrogfishFXTest, TheBarHasAStageASegmentAndTheStageTakesTheHealth) {
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(f.meter.units[i], f.config->stageHealth[i]);
        EXPECT_EQ(f.meter.filled[i], f.meter.units[i]);
    }
    // One segment per stage, sized from the config's stage health: 8, 12 and 12.
    EXPECT_EQ(f.meter.units[0], 8);
    EXPECT_EQ(f.meter.units[1], 12);
    EXPECT_EQ(f.meter.units[2], 12);
    EXPECT_FLOAT_EQ(f.meter.unused18[0], 0.14f);
    EXPECT_FLOAT_EQ(f.meter.unused18[1], 0.25f);
    struct row {
        int32_t stage, health;
        int32_t filled[3];
    } rows[] = {
        {3, 1, {8, 12, 12}}, {0, 0, {0, 12, 12}}, {1, 7, {0, 7, 12}},
        {2, 3, {0, 7, 3}},   {4, 0, {0, 7, 3}},
    };
    // Each update writes only the current stage's segment, with the health. Row {2, 3} keeps stage
    // 1's 7 from the row before, and stages 3 and 4 change nothing.
    for (const row& r : rows) {
        f.stage = r.stage;
        f.health = r.health;
        f.MeterUpdate();
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(f.meter.filled[i], r.filled[i]) << r.stage << " " << i;
    }
    // Reset refills every segment to its full size.
    f.Reset();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(f.meter.filled[i], f.meter.units[i]) << "full after a reset";
}

} // namespace
} // namespace frogfishfxtest
