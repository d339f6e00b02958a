// The car's sounds, heard through the sound manager: every slot of the car's table and the
// surfaces' drive and skid loops get a group of their own in test memory (one-shots a
// two-second sample, loops a looping one, all playing at the listener), so a test sees
// which group plays, at what volume and pitch, and when it stops.
#include "game/player/zEntPlayerCar.h"

#include "core/math/xRand.h"
#include "core/snd/sndMgrTestKit.h"
#include "platform/time/iTime.h"

#include <gtest/gtest.h>

#include <cmath>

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
