// Electric generators: machines that, while on, shoot two lightning bolts from a point on
// their model to one arc target drawn at random among the objects their Arcto links name
// (move points, entities, rolling boulders). They can switch themselves off after a set time
// and tell their links so; the arcs only show (the player's floor code treats a live
// generator's beam as damaging on its own).
#pragma once

#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xAnimFile;
struct xScene;
struct zLightning;

// The "EGEN" asset (big-endian, used in place): the 80-byte entity head, then 24 bytes of
// its own, then the links at byte 104.
struct zEGenAsset {
    xEntAsset ent;
    be<float> src_dpos[3]; // the arcs' start in the model's frame
    uint8_t unused92;
    uint8_t flags; // bit 0: on after set-up and reset
    be<uint16_t> unused94;
    be<float> ontime;      // 0 or less: on until switched off
    be<uint32_t> onAnimID; // a raw animation played in the state "On"; 0 none
};
static_assert(sizeof(zEGenAsset) == 104);

// The destination event of an arc-target link; its first three parameters are the offset of
// the arc's end from the target.
constexpr uint32_t ZEGEN_EVENT_ARCTO = 192;

struct zEGenerator {
    zEnt ent;
    const zEGenAsset* asset; // null when the asset is too short for its record
    uint16_t flags;          // bit 0: on
    uint16_t num_dsts;       // usable arc-target links, counted at set-up
    float tmr;               // on time left
    xAnimFile* afile;        // the "On" animation; null without one
    xVec3 src_pos;           // the arcs' ends, in the world
    xVec3 dst_pos;
    xVec3 dst_off;
    xBase* dst; // the chosen target; null until one is chosen
    zLightning* lfx[2];
};

// Scene creation of an "EGEN" asset: the entity, its links, its callbacks, and its "On"
// animation table when the asset names an animation the packs hold.
void zEGenerator_Init(zEGenerator* gen, xAssetView view);
// The entity's set-up; counts the arc-target links whose target is a move point or an
// entity.
void zEGenerator_Setup(zEGenerator* gen, xScene* sc);
// The entity's reset; on or off by the asset's flag bit 0; collided with by the player and
// enemies unless the asset's more-flags bit 0x4 is set.
void zEGenerator_Reset(zEGenerator* gen, xScene* sc);
// Every frame, on or off: the entity, the arcs' ends (an entity target's end follows it) and
// the on time, whose end switches the generator off and sends Off to itself.
void zEGenerator_Update(xEnt* ent, xScene* sc, float dt);
void zEGenerator_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);
void zEGenerator_Render(xEnt* ent);
// On: the animation runs, the on time restarts, a new target is drawn and both bolts are
// made afresh.
void zEGenerator_TurnOn(zEGenerator* gen);
// Off: the animation freezes and both bolts end; the on time keeps counting.
void zEGenerator_TurnOff(zEGenerator* gen);
int32_t zEGeneratorEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t widgetID);
// The entity's enabled and visible bits; the on state is not saved.
void zEGenerator_Save(zEGenerator* gen, xSerial* s);
void zEGenerator_Load(zEGenerator* gen, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEGeneratorKind;
