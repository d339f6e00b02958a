// Antennas: springy chains of bones on animated models. After the animation has written a
// model's matrices, the tip of each antenna follows where the animation put it as a
// damped point; the base and tip joints bend toward it and the rest of the chain is
// dragged along. Enemies' antennas also show a small flashing glow at the chain's end.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;

struct xAntenna {
    xEnt* owner;   // null: a free entry
    int32_t first; // matrix entry of the base joint; the tip joint is the next entry
    int32_t last;  // matrix entry of the chain's last joint
    float length;  // base joint to tip; -1 until the first step measures it
    xVec3 tip;     // the simulated tip, world space
    xVec3 vel;     // world units per step
    float travel;  // how far the tip moved since the current pull was set
    float pull_len;
    xVec3 pull; // from the predicted tip toward the animated tip
    float flash_timer;
    uint8_t no_fx;      // 1: never a glow or sparks
    xVec3 last_tip_pos; // model-space tip this system last wrote into the tip joint
    float unused;       // stored at add, never read
};

constexpr int32_t XANTENNA_MAX = 96;
extern xAntenna sAntennaList[XANTENNA_MAX];

// A point of a spark colour curve: a life fraction, a colour as R, G, B, A bytes and a size
// factor.
struct xAntennaCurvePoint {
    float time;
    uint8_t r, g, b, a;
    float value;
};
// The sparks' tuning, field by field the enemy effects' constant spark emitter (the game maps
// it onto one).
struct xAntennaSparkSettings {
    uint32_t partyType; // the particle kind
    int8_t contact;     // the sparks may hurt the player
    int8_t linear;      // linear curve; else the smooth step
    float gravity;
    float drag;
    float width;
    float length;
    float contactRadius;
    float contactLo, contactHi;
    uint8_t visThreshold;
    float lifeBase, lifeRange;
    int32_t countBase, countRange;
    float radiusBase, radiusRange;
    float axialBase, axialRange;
    float radialBase, radialRange;
    float axialAcc, radialAcc;
    xVec3 wind;
    const xAntennaCurvePoint* curve;
    uint32_t curveCount;
    float alphaScale;
    float sizeScale;
};
extern const xAntennaSparkSettings sAntennaSparksRed;
extern xAntennaSparkSettings sAntennaSparksGreen;
extern xAntennaSparkSettings sAntennaSparksYellow;

// The glow's texture asset.
constexpr uint32_t XANTENNA_TEXTURE_ID = 0x446A0B76;

// What the antennas need of the game, installed at start-up; a missing one counts as
// full health, status 0, present, no cutscene, cheats off, and no sparks.
struct xAntennaGameHooks {
    float (*healthRatio)(xEnt* enemy);    // 1.0 full
    int32_t (*simpleStatus)(xEnt* enemy); // 7 red, 3 to 5 yellow, others green
    bool (*isPresent)(xEnt* enemy);
    bool (*cutscenePlaying)();
    bool (*cheatEnabled)(int32_t id); // 4 longer antennas, 5 sparks
    void (*emitSparks)(const xAntennaSparkSettings* settings, const xVec3* pos, const xVec3* axis,
                       float scale);
    void (*partyInvite)(int32_t type);
    const xMat4x3* camera; // the main camera's world matrix
};
void xAntennaSetGameHooks(const xAntennaGameHooks& hooks);

// Start-up: every entry free; builds the green and yellow spark settings.
void xAntennaInit();
// Does nothing.
void xAntennaScenePostInit();
// Looks up the glow texture and has the enemy effects prepare the sparks' particles.
void xAntennaSceneInit();
// Every antenna restarts at its animated tip, at rest, with a fresh pull.
void xAntennaSceneReset();

// Takes the first free entry for the chain `first` .. `last` of the owner's model
// matrices. Refused when the table is full or the chain lies outside the owner's
// matrices (`first` < 0, `last` < `first` + 1 or past the bone count).
void xAntennaAddAntenna(xEnt* owner, float length, float f, int32_t first, int32_t last, bool noFx);
// A negative `first` or `last` frees all of the owner's antennas; otherwise the first one
// with exactly these entries.
void xAntennaRemove(xEnt* owner, int32_t first, int32_t last);
// Scene exit: frees every entry and forgets the scene's glow texture.
void xAntennaRemoveAll();

// One step of every antenna, after the entities' animation.
void xAntennaUpdate(float dt);
// The glows of the active enemies' antennas and, with the cheat, the sparks.
void xAntennaRender();
