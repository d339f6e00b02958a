/*
 * Runs short bursts of sea fog and sea mist particles on both sides of the scene, but only in a
 * scene whose enemy module lists an NPC of type NPC_TYPE_KORTOO. ScenePrepare re-enables the
 * module and zeroes active. ScenePostInit then either disables it for the scene or activates it
 * and registers any of the eight particle kinds not yet registered. Each Timestep after that runs
 * two independent pause/burst timers through Cycle, one for fog and one for mist, and emits along
 * a left and a right line on every frame that Cycle reports as part of a burst.
 */
#include "game/boss/zMODSwimmer.h"

#include "core/math/xRand.h"
#include "game/boss/zNMEKorToo.h"
#include "game/enemy/zMODEnemy.h"
#include "game/npc/zNPC.h"

// Starts null; nothing in this file assigns it.
Swimmer::zMODSwimmer* g_mod_swimmer = nullptr;

namespace Swimmer {

namespace SeaFog {
// Start and end points of the left fog line, passed to EmitLineUp as its two endpoints.
const xVec3 pos_emitLeft[2] = {{7.0f, 7.0f, 100.0f}, {65.0f, 9.0f, 25.0f}};
const xVec3 pos_emitRight[2] = {{-8.0f, 7.0f, 100.0f}, {-65.0f, 9.0f, 25.0f}};
// Three keys at times 0, 0.25 and 1; the count 3 inside sea_fog must match this array's length.
const ExhaustCurve fog_curve[3] = {{0.0f, 255, 255, 255, 0, 0.0f},
                                   {0.25f, 255, 255, 255, 255, 1.0f},
                                   {1.0f, 255, 255, 255, 0, 0.5f}};
// Used only through EmitLineUp in Timestep; its wind {0, 0, -30} is the same vector as
// World::vel_wind.
const ExhaustEmitter sea_fog = {NPAR_TYP_SEAFOG_NOROT,
                                0,
                                0,
                                0.0f,                 // gravity
                                0.0f,                 // drag
                                2.0f,                 // spin
                                1.0f,                 // width
                                1.0f,                 // height
                                0.25f,                // contact radius
                                0.1f,                 // contact from
                                0.9f,                 // contact to
                                0x20,                 // visibility threshold
                                4.0f,                 // life
                                0.0f,                 // (its spread)
                                1,                    // count
                                0,                    // (its spread)
                                0.0f,                 // radius
                                0.0f,                 // (its spread)
                                0.0f,                 // axial speed
                                0.0f,                 // (its spread)
                                0.0f,                 // radial speed
                                3.0f,                 // (its spread)
                                0.0f,                 // axial acceleration
                                0.0f,                 // radial acceleration
                                {0.0f, 0.0f, -30.0f}, // wind
                                fog_curve,
                                3,
                                0.4f,
                                20.0f};
} // namespace SeaFog

namespace SeaMist {
// Start and end points of the left mist line, passed to KorSeaItRain as its two endpoints.
const xVec3 pos_emitLeft[2] = {{6.0f, 7.0f, 20.0f}, {6.0f, 2.0f, -20.0f}};
const xVec3 pos_emitRight[2] = {{-6.0f, 7.0f, 20.0f}, {-6.0f, 2.0f, -20.0f}};
// Two keys at times 0 and 1; the count 2 inside sea_mist must match this array's length.
const SparkyCurve mist_curve[2] = {{0.0f, 30, 80, 135, 255, 1.0f}, {1.0f, 30, 80, 135, 0, 0.5f}};
const SparkyEmitter sea_mist = {NPAR_TYP_SEAMIST,
                                0,
                                0,
                                9.0f,  // gravity
                                0.0f,  // drag
                                0.15f, // width
                                1.0f,  // length
                                0.25f, // contact radius
                                0.1f,  // contact from
                                0.9f,  // contact to
                                0x20,  // visibility threshold
                                0.35f, // life
                                0.5f,  // (its spread)
                                1,     // count
                                3,     // (its spread)
                                10.0f, // radius
                                -10.0f,
                                10.0f, // axial speed
                                -1.0f,
                                10.0f, // radial speed
                                5.0f,
                                0.0f, // axial acceleration
                                0.0f, // radial acceleration
                                {0.0f, 0.0f, 0.0f},
                                mist_curve,
                                2,
                                1.0f,
                                4.0f};
} // namespace SeaMist

namespace World {
// Passed to both KorSeaItRain calls as their velocity argument.
const xVec3 vel_wind = {0.0f, 0.0f, -30.0f};
}

// ScenePostInit walks this array in order and registers each kind that has no info yet.
const int32_t swim_kinds[SWIM_KIND_COUNT] = {
    NPAR_TYP_SEAMIST,   NPAR_TYP_SEAFOG,     NPAR_TYP_SEAFOG_NOROT, NPAR_TYP_SEASPRAY,
    NPAR_TYP_SEASPLASH, NPAR_TYP_SEASPARKLE, NPAR_TYP_SEAFOAM,      NPAR_TYP_SEARAINBOW};

namespace {
// Passed as the radius argument to all four emit calls in Timestep.
constexpr float kNoRadius = -100000.0f;
} // namespace

// Clears the disabled flag so that a previous scene's disable does not carry over. The module
// stays inactive until ScenePostInit has seen this scene's enemies.
void zMODSwimmer::ScenePrepare() {
    flg_mod &= static_cast<uint8_t>(~ZMOD_DISABLED);
    flg_mod |= ZMOD_RUN_CUTSCENE;
    active = 0;
}

void zMODSwimmer::SceneFinish() {
    active = 0;
}

// The loop stops at the first list entry that is non-null with typeId NPC_TYPE_KORTOO. With no
// enemy module, or no match, the module disables itself for the scene and Timestep does nothing.
void zMODSwimmer::ScenePostInit() {
    bool found = false;
    if (g_mod_enemy != nullptr) {
        const st_XORDEREDARRAY& list = g_mod_enemy->enemies;
        for (int32_t i = 0; i < list.cnt && !found; i++) {
            const auto* npc = static_cast<const zNPC::base*>(list.list[i]);
            found = npc != nullptr && npc->typeId == NPC_TYPE_KORTOO;
        }
    }
    if (!found) {
        flg_mod |= ZMOD_DISABLED;
        active = 0;
        return;
    }
    active = 1;
    // A kind whose g_npar_mgmt entry already has info is left alone, so entering the scene again
    // does not register it a second time.
    for (int32_t kind : swim_kinds)
        if (g_npar_mgmt[kind].info == nullptr)
            zNMEParFX_PartyInvite(kind, nullptr, 0);
}

// Worked trace, with dt 0.016 and both values at 0. pause becomes -0.016 and burstLeft becomes
// -0.016, so neither check passes and a new cycle starts: pause = pauseBase + pauseRange·xurand(),
// burstLeft = burst. Frames then return false until pause drops below 0. After that, burst frames
// return true until burstLeft has already gone negative at the start of a frame.
bool zMODSwimmer::Cycle(float& pause, float& burstLeft, float dt, float pauseBase, float pauseRange,
                        float burst) {
    // The clamp at -1 stops a long frame from driving the pause far below zero.
    pause = pause - dt < -1.0f ? -1.0f : pause - dt;
    if (pause >= 0.0f)
        return false;
    const float before = burstLeft;
    burstLeft = burstLeft - dt < -1.0f ? -1.0f : burstLeft - dt;
    // A burst that was running when the frame began emits in it, however long the frame; so
    // even at a low frame rate each burst shows for a frame.
    if (burstLeft >= 0.0f || before > 0.0f)
        return true;
    // The cycle restarts only on a frame that did not emit, so two bursts are always separated by
    // at least one silent frame.
    pause = pauseBase + pauseRange * xurand();
    burstLeft = burst;
    return false;
}

// Fog waits 0.05 + 0.07·xurand() s and then bursts for 0.05 s. Mist waits 0.25 + 0.25·xurand() s
// and then bursts for 0.75 s. Each has its own pair of fields, so the two cycles never share
// timing.
void zMODSwimmer::Timestep(float dt) {
    if (active == 0)
        return;
    if (Cycle(fogPause, fogBurst, dt, 0.05f, 0.07f, 0.05f)) {
        SeaFog::sea_fog.EmitLineUp(&SeaFog::pos_emitLeft[0], &SeaFog::pos_emitLeft[1], nullptr,
                                   1.0f, -1, kNoRadius);
        SeaFog::sea_fog.EmitLineUp(&SeaFog::pos_emitRight[0], &SeaFog::pos_emitRight[1], nullptr,
                                   1.0f, -1, kNoRadius);
    }
    if (Cycle(mistPause, mistBurst, dt, 0.25f, 0.25f, 0.75f)) {
        SeaMist::sea_mist.KorSeaItRain(&SeaMist::pos_emitLeft[0], &SeaMist::pos_emitLeft[1],
                                       &World::vel_wind, kNoRadius, 1.0f, -1);
        SeaMist::sea_mist.KorSeaItRain(&SeaMist::pos_emitRight[0], &SeaMist::pos_emitRight[1],
                                       &World::vel_wind, kNoRadius, 1.0f, -1);
    }
}

} // namespace Swimmer
