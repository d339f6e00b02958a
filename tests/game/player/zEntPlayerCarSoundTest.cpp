// The car's sounds, heard through the sound manager: every slot of the car's table and the
// surfaces' drive and skid loops get a group of their own in test memory (one-shots a
// two-second sample, loops a looping one, all playing at the listener), so a test sees
// which group plays, at what volume and pitch, and when it stops.
#include "game/player/zEntPlayerCar.h"

#include "core/math/xRand.h"
#include "core/snd/sndMgrTestKit.h"
#include "game/ui/zUICustomExtras.h"
#include "platform/time/iTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace sndmgrtest;

namespace {

class zCarSoundTest : public sndMgrTest {
  protected:
    zCar car{};
    iSndGroupHandle slot[ZCAR_SOUND_SLOTS] = {};
    iSndGroupHandle drive[ZCAR_SURFACE_ROWS] = {};
    iSndGroupHandle skidLoop[ZCAR_SURFACE_ROWS] = {};
    iSndGroupHandle savedAsset[ZCAR_SOUND_SLOTS] = {};
    zCarSurfaceDesc savedSurfaces[ZCAR_SURFACE_ROWS] = {};

    static bool isLoop(int32_t s) {
        return s >= ZCAR_SND_ENGINE_LOOP && s <= ZCAR_SND_ENGINE_LOOP + 2;
    }

    void SetUp() override {
        sndMgrTest::SetUp();
        xrand_RandomInit();
        for (int32_t i = 0; i < ZCAR_SOUND_SLOTS; i++) {
            savedAsset[i] = zCarSoundAsset[i];
            // Category 1: played at the listener, wherever the car is.
            slot[i] = i == 0 ? nullptr : group(isLoop(i) || i == ZCAR_SND_BOOST_LOOP ? LOOP : ONE_SHOT, 1);
            zCarSoundAsset[i] = slot[i];
        }
        for (int32_t k = 0; k < ZCAR_SURFACE_ROWS; k++) {
            savedSurfaces[k] = surfaceDescriptors[k];
            drive[k] = k == 0 ? nullptr : group(LOOP, 1);
            skidLoop[k] = k == 0 ? nullptr : group(LOOP, 1);
            surfaceDescriptors[k].driveSound = drive[k];
            surfaceDescriptors[k].skidSound = skidLoop[k];
        }
        // The car as a reset leaves it, heading +z on the ground.
        car.mat = xMat4x3{};
        car.mat.right = {1, 0, 0};
        car.mat.up = {0, 1, 0};
        car.mat.at = {0, 0, 1};
        car.sphereHeight = 0.7f;
        car.sphereRadius = 1.3f;
        car.floorBand = 0.15f;
        car.onGround = 1;
        car.boostSound = car.engineSound = car.boostLoopSound = car.reverseSound = -1;
        car.driveSound = car.skidSound = -1;
        car.engineSoundLevel = 4;
        car.enginePitch = 1.0f;
        car.playStopSound = 1;
        car.reverseBeepAt = 0xFFFFFFFF;
        car.surface = &surfaceDescriptors[1];
        car.surfaceIndex = 1;
    }
    void TearDown() override {
        for (int32_t i = 0; i < ZCAR_SOUND_SLOTS; i++)
            zCarSoundAsset[i] = savedAsset[i];
        for (int32_t k = 0; k < ZCAR_SURFACE_ROWS; k++)
            surfaceDescriptors[k] = savedSurfaces[k];
        sndMgrTest::TearDown();
    }

    // The voice playing a group, or null.
    static const xSndVoiceInfo* voiceOfGroup(iSndGroupHandle g) {
        for (const xSndVoiceInfo& v : gSnd.voices)
            if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.group == g)
                return &v;
        return nullptr;
    }
    bool playing(int32_t s) const { return voiceOfGroup(slot[s]) != nullptr; }
    static int voicesOf(iSndGroupHandle g) {
        int n = 0;
        for (const xSndVoiceInfo& v : gSnd.voices)
            n += (v.flags & XSND_VOICE_IN_USE) != 0 && v.group == g;
        return n;
    }
    // The volume the group's voice plays at, or -1 when it does not play.
    float volumeOf(iSndGroupHandle g) const {
        const xSndVoiceInfo* v = voiceOfGroup(g);
        return v != nullptr ? v->volume : -1.0f;
    }
    void silence() { xSndMgrStopSounds(-3, false); }
};

} // namespace

// ---- Wall impacts and hard landings ------------------------------------------------------------

TEST_F(zCarSoundTest, WallImpactsAndHardLandingsPlayTheirSounds) {
    car.collisCount = 1;
    const struct {
        xVec3 normal;
        xVec3 vel;
        float hit;  // volume of "ROVIZ_HIT_SG", -1: silent
        float land; // volume of "JUMP_LAND_SG", -1: silent
    } rows[] = {
        {{0, 0, -1}, {0, 0, 11}, 1.0f, -1.0f},              // head on above 10
        {{0, 0, -1}, {0, 0, 9}, -1.0f, -1.0f},              // head on, slow
        {{-1, 0, 0}, {12.0f / 1.7f, 0, 5}, 1.0f, -1.0f},    // side: changes by 12
        {{-1, 0, 0}, {10.0f / 1.7f, 0, 5}, -1.0f, -1.0f},   // side: by 10, silent
        {{0, 1, 0}, {0, -6, 3}, -1.0f, 6.0f / 9.0f},        // landing: |dy| 9
        {{0, 1, 0}, {0, -2.5f, 3}, -1.0f, -1.0f},           // landing from -2.5: not hard
        {{0, 1, 0}, {0, -20, 3}, -1.0f, 1.0f},              // |dy| 30: the volume tops at 1
    };
    for (const auto& r : rows) {
        silence();
        car.collis[0] = xCollis{};
        car.collis[0].norm = r.normal;
        car.collisClass[0] = ZCAR_COLL_WALL_REBOUND;
        xVec3 v = r.vel;
        car.ApplyCollisionRebounds(&v);
        EXPECT_NEAR(volumeOf(slot[ZCAR_SND_HIT]), r.hit, 1e-4f) << r.vel.x << " " << r.vel.y;
        EXPECT_NEAR(volumeOf(slot[ZCAR_SND_JUMP_LAND]), r.land, 1e-4f)
            << r.vel.x << " " << r.vel.y;
    }
}

// ---- The engine, the reverse beep, backfires, the surface loops and the horn ----------------

TEST_F(zCarSoundTest, TheFirstEngineOnPlaysTheIgnitionAndADamageChangeSwapsTheLoopWithoutIt) {
    car.engineOn = 1;
    car.SoundUpdate();
    EXPECT_TRUE(playing(ZCAR_SND_ENGINE_LOOP));
    EXPECT_TRUE(playing(ZCAR_SND_IGNITION));
    const iSndHandle first = car.engineSound;

    silence();
    car.engineSound = first; // the loop stopped by the test, the handle kept
    car.damage = DAMAGE_1;
    car.SoundUpdate();
    EXPECT_TRUE(playing(ZCAR_SND_ENGINE_LOOP + 1)) << "the first damage level's loop";
    EXPECT_FALSE(playing(ZCAR_SND_IGNITION));
    EXPECT_EQ(car.engineSoundLevel, DAMAGE_1);

    // Engine off: the loop stops and the stop sound plays, or with the silent stop a running
    // boost ends.
    car.engineOn = 0;
    car.SoundUpdate();
    EXPECT_EQ(car.engineSound, -1);
    EXPECT_FALSE(playing(ZCAR_SND_ENGINE_LOOP + 1));
    EXPECT_TRUE(playing(ZCAR_SND_ENGINE_STOP));

    silence();
    car.engineOn = 1;
    car.SoundUpdate();
    EXPECT_TRUE(playing(ZCAR_SND_IGNITION)) << "from silence again";
    car.engineOn = 0;
    car.playStopSound = 0;
    car.boostTime = 1.0f;
    car.boostSound = 7;
    car.boostLoopSound = 8;
    silence();
    car.SoundUpdate();
    EXPECT_FALSE(playing(ZCAR_SND_ENGINE_STOP));
    EXPECT_EQ(car.boostTime, 0.0f);
    EXPECT_EQ(car.boostSound, -1);
    EXPECT_EQ(car.boostLoopSound, -1);
}

TEST_F(zCarSoundTest, ThePitchTopsOutByDamageForward25AndBackward13) {
    car.engineOn = 1;
    const struct {
        int32_t damage;
        float forward;
        float pitch;
    } rows[] = {
        {0, 0.0f, 1.0f},   {0, 25.0f, 15.0f}, {0, 12.5f, 8.0f}, {0, -13.0f, 15.0f},
        {0, -20.0f, 15.0f}, {0, -6.5f, 8.0f}, {1, -13.0f, 12.0f}, {2, -13.0f, 9.0f},
        {2, 30.0f, 9.0f},
    };
    for (const auto& r : rows) {
        car.damage = r.damage;
        car.vel = {0.0f, 0.0f, r.forward};
        car.SoundUpdate();
        EXPECT_NEAR(car.enginePitch, r.pitch, 1e-4f) << r.damage << " " << r.forward;
        const xSndVoiceInfo* v = voiceOf(car.engineSound);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->pitch, r.pitch, 1e-4f);
    }
}

TEST_F(zCarSoundTest, TheReverseBeepWaitsAThousandTicksAndStopsWithTheReversing) {
    car.reversing = 1;
    const iTime before = iTimeGet();
    car.SoundUpdate();
    const iTime after = iTimeGet();
    const iTime at = car.reverseBeepAt;
    EXPECT_GE(at, before + 1000);
    EXPECT_LE(at, after + 1000);
    EXPECT_FALSE(playing(ZCAR_SND_REVERSE_BEEP));
    // Not before the time has passed.
    car.reverseBeepAt = iTimeGet() + 5000;
    car.SoundUpdate();
    EXPECT_FALSE(playing(ZCAR_SND_REVERSE_BEEP));
    car.reverseBeepAt = iTimeGet() - 1;
    car.SoundUpdate();
    EXPECT_TRUE(playing(ZCAR_SND_REVERSE_BEEP));
    // Reversing ends: the beep stops and the time is unset again.
    car.reversing = 0;
    car.SoundUpdate();
    EXPECT_FALSE(playing(ZCAR_SND_REVERSE_BEEP));
    EXPECT_EQ(car.reverseSound, -1);
    EXPECT_EQ(car.reverseBeepAt, iTime(0xFFFFFFFF));
}

TEST_F(zCarSoundTest, BackfiresComeWhenTheDrawDividesBy200AtDamage1And100AtDamage2) {
    car.engineOn = 1;
    for (int32_t level : {0, 1, 2}) {
        // The frames whose draws divide: two draws a frame, the first for damage 1, the
        // second for damage 2.
        constexpr int FRAMES = 1500;
        xrand_RandomInit();
        int expected = 0;
        for (int f = 0; f < FRAMES; f++) {
            const bool first = xrand_GenRandInt32() % 200 == 0;
            const bool second = xrand_GenRandInt32() % 100 == 0;
            expected += (level == 1 && first) + (level == 2 && second);
        }
        silence();
        car.damage = level;
        car.engineSound = -1;
        car.SoundUpdate(); // the loop starts (the draws of this frame are not counted)
        xrand_RandomInit();
        int backfires = 0;
        for (int f = 0; f < FRAMES; f++) {
            const int before = voicesOf(slot[ZCAR_SND_BACKFIRE]);
            car.SoundUpdate();
            backfires += voicesOf(slot[ZCAR_SND_BACKFIRE]) - before;
            xSndMgrStopSounds(-3, false); // room for the next
        }
        if (level == 0)
            EXPECT_EQ(backfires, 0);
        else
            EXPECT_GT(expected, 0) << "a run with backfires at damage " << level;
        EXPECT_EQ(backfires, expected) << "damage " << level;
    }
}

TEST_F(zCarSoundTest, TheSurfaceLoopsFollowTheSurfaceAndTheirVolumesTheSpeedAndSkid) {
    car.engineOn = 1;
    car.surface = &surfaceDescriptors[ZCAR_SURF_SAND];
    car.vel = {0.0f, 0.0f, 3.0f};
    car.skid = 0.4f;
    car.SoundUpdate();
    EXPECT_NEAR(volumeOf(drive[ZCAR_SURF_SAND]), 0.5f, 1e-5f);
    EXPECT_NEAR(volumeOf(skidLoop[ZCAR_SURF_SAND]), 0.4f, 1e-5f);
    car.vel = {0.0f, 0.0f, 20.0f};
    car.SoundUpdate();
    EXPECT_NEAR(volumeOf(drive[ZCAR_SURF_SAND]), 1.0f, 1e-5f);
    // In the air both are silent.
    car.onGround = 0;
    car.SoundUpdate();
    EXPECT_EQ(volumeOf(drive[ZCAR_SURF_SAND]), 0.0f);
    EXPECT_EQ(volumeOf(skidLoop[ZCAR_SURF_SAND]), 0.0f);
    // Onto oil: the sand's loops give way to the oil's.
    car.onGround = 1;
    car.surface = &surfaceDescriptors[ZCAR_SURF_OIL];
    car.SoundUpdate();
    EXPECT_LT(volumeOf(drive[ZCAR_SURF_SAND]), 0.0f);
    EXPECT_NEAR(volumeOf(drive[ZCAR_SURF_OIL]), 1.0f, 1e-5f);
    // A surface without a group (the tarmac's drive loop) plays nothing.
    surfaceDescriptors[1].driveSound = nullptr;
    car.surface = &surfaceDescriptors[1];
    car.SoundUpdate();
    EXPECT_EQ(car.driveSound, -1);
    EXPECT_NEAR(volumeOf(skidLoop[1]), 0.4f, 1e-5f);
    // Engine off: both stop; on again on the same surface, they start again.
    car.engineOn = 0;
    car.SoundUpdate();
    EXPECT_LT(volumeOf(skidLoop[1]), 0.0f);
    car.engineOn = 1;
    car.SoundUpdate();
    EXPECT_NEAR(volumeOf(skidLoop[1]), 0.4f, 1e-5f);
}

TEST_F(zCarSoundTest, TheHornIsOneOfThreeOrTheFourthWithTheCheat) {
    const int32_t savedCount = zUICustomExtrasManager::sNumExtras;
    const zUICustomExtrasManager::zUIExtra savedFirst = zUICustomExtrasManager::sExtrasList[0];
    zUICustomExtrasManager::sNumExtras = 0;
    std::srand(7);
    int heard[4] = {};
    for (int i = 0; i < 30; i++) {
        silence();
        car.SoundPlayHorn();
        for (int h = 0; h < 4; h++)
            heard[h] += playing(ZCAR_SND_HORN1 + h);
    }
    EXPECT_GT(heard[0], 0);
    EXPECT_GT(heard[1], 0);
    EXPECT_GT(heard[2], 0);
    EXPECT_EQ(heard[0] + heard[1] + heard[2], 30);
    EXPECT_EQ(heard[3], 0);
    zUICustomExtrasManager::sExtrasList[0] = {zUICustomExtrasManager::ZUI_EXTRA_CHEAT, 3, 0, 1};
    zUICustomExtrasManager::sNumExtras = 1;
    for (int i = 0; i < 5; i++) {
        silence();
        car.SoundPlayHorn();
        EXPECT_TRUE(playing(ZCAR_SND_HORN1 + 3));
        EXPECT_FALSE(playing(ZCAR_SND_HORN1));
    }
    zUICustomExtrasManager::sExtrasList[0] = savedFirst;
    zUICustomExtrasManager::sNumExtras = savedCount;
}
