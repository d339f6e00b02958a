// Particle systems ("PARS" assets): a scene object that owns one group of live particles
// drawn from one global pool of 500, runs its asset's commands on them every frame, ages
// them and draws them by one of seven render kinds. Sprites (kind 0) are written into the
// particle-tank pool by the update and drawn with the pool; the other kinds are drawn by
// the platform's particle drawing from the scene's render pass.
#pragma once

#include "core/base/xBase.h"
#include "core/particle/xPar.h"
#include "core/particle/xParCmd.h"
#include "core/util/xAssetView.h"

#include <cstdint>

struct RwTexture;
struct xScene;

// The asset header (36 bytes, big-endian, used in place); the command records follow it,
// then the links.
struct xParSysAsset {
    xBaseAsset base;
    be<uint32_t> unused8;
    be<uint32_t> parentID; // 0: none
    be<uint32_t> textureID; // 0 or an id finding nothing: untextured
    uint8_t unused20;
    uint8_t priority;
    be<uint16_t> maxPar; // live particles the emitters keep to; 0 = no limit
    uint8_t renderFunc;  // 0..6
    uint8_t srcBlend;    // 0..10: the kit's blend index + 1
    uint8_t dstBlend;
    uint8_t cmdCount;
    be<uint32_t> cmdSize; // bytes of command records after the header
    be<uint32_t> flags;
};
static_assert(sizeof(xParSysAsset) == 36);

// Asset flags.
enum : uint32_t {
    XPARSYS_VISIBLE = 0x1,
    XPARSYS_NO_AGEING = 0x2,
    XPARSYS_RIGHT = 0x8,       // sprites shift +1/2 camera right x size
    XPARSYS_UP_NEG = 0x10,     // sprites shift -1/2 camera up x size
    XPARSYS_RIGHT_NEG = 0x20,  // -1/2 right, only without 0x8
    XPARSYS_UP = 0x40,         // +1/2 up, only without 0x10
    XPARSYS_FORCE_PTANK = 0x80, // sprites go through the tank pool even in tank mode 0
    XPARSYS_GLOW = 0x100,
};

struct xParSys {
    xBase base;
    // The asset, null when it is too short for its header (the system then has no group
    // and draws nothing).
    xParSysAsset* tasset;
    uint32_t assetSize;
    uint32_t cmdCount; // the records that really lie inside the asset
    xParCmd* cmd;
    xParSys* parent;
    xParGroup* group;
    uint8_t visible;
    RwTexture* txtr_particle;
};

// What the particle systems need of the game: the scene's objects by id. Without it no
// parent is found.
struct xParSysGameHooks {
    xBase* (*findObject)(uint32_t id);
};
void xParSysSetGameHooks(const xParSysGameHooks& hooks);
// The scene object of that id through the hook; null without one.
xBase* xParSysFindObject(uint32_t id);

// ---- The pool and the groups ----
constexpr int XPAR_POOL_SIZE = 500;
constexpr int XPAR_GROUP_REGISTRY = 255;
extern xPar gParPool[XPAR_POOL_SIZE];
extern xPar* gParDead; // the free list
extern xParGroup* sParGroupRegTable[XPAR_GROUP_REGISTRY];
// 2: sprites always go through the particle-tank pool; 0: only systems with flag 0x80;
// other values draw them at once.
extern int32_t ptank_render_mode;

// Resets a particle: everything 0 but the colour (255 in values and bytes).
void xParInit(xPar* p);
// A fresh live particle at the head of the group's list, stealing the newest particle of
// the lowest registry slot of strictly lower priority when the pool is empty; null when
// nothing can be had.
xPar* xParGroupAddPar(xParGroup* g);
// Unlinks the particle and returns it to the pool.
void xParGroupKillPar(xParGroup* g, xPar* p);
// Life, colour and size step: a life below 0 dies now. A no-ageing group keeps its lives;
// colour and size move in every group.
void xParGroupAnimate(xParGroup* g, float dt);
// Runs an ancestor chain's commands on the group, root first, each only while that
// ancestor's own group is on. A chain that loops is cut where it meets itself.
void xParGroupUpdateR(xParSys* ancestor, xParGroup* g, float dt);
// Stealing registry: the slot of a group, -1 when it is not registered.
int32_t xParGroupRegistered(const xParGroup* g);

// ---- The systems ----
// Scene creation of a "PARS" asset: the command records walked by the command table's
// sizes (within the header's total and the asset), the group, the registry slot, the Tex
// record's derived fields and the render function.
void xParSysInit(xParSys* sys, xAssetView asset);
// Scene set-up: the parent system and the texture.
void xParSysSetup(xParSys* sys);
void xParSysUpdate(xBase* sys, xScene* sc, float dt);
// Draws a group that is on, visible and has live particles, after setting its texture and
// blends.
void xParSysRender(xBase* sys);
int32_t xParSysEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                       xParamWidget widget, uint32_t widgetID);
// Scene exit: the particles go back to the pool and the registry slot is freed.
void xParSysExit(xParSys* sys);
// Writes a sprite group into tank-pool blocks (kind 0).
void par_sprite_update(xParSys& sys, xParGroup& group);

// The texture the system found at set-up; null when none.
RwTexture* xParSysTexture(const xParSys* sys);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xParSysKind;
