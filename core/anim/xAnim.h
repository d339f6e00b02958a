// The animation layer: animation files (what a state plays over raw skeletal data or a
// morph sequence), their root-motion curves, and the scene's animation pools.
#pragma once

#include <cstdint>

struct xVec3;
struct xQuat;

// Starts the animation layer for a scene.
void xAnimInit();

// File flags.
enum : uint32_t {
    XANIM_FILE_REVERSED = 0x1000,  // plays from the end of its window back to the start
    XANIM_FILE_PINGPONG = 0x2000,  // forward, then backward: twice the raw duration
    XANIM_FILE_BILINEAR = 0x4000,  // a grid of raw animations blended by two parameters
    XANIM_FILE_MORPH = 0x8000,     // the raw data is a morph sequence
    XANIM_FILE_ROOT_X = 0x10000,   // root-motion curve along X
    XANIM_FILE_ROOT_Y = 0x20000,   // ... along Y
    XANIM_FILE_ROOT_Z = 0x40000,   // ... along Z
    XANIM_FILE_ROOT_YAW = 0x80000, // ... and the root yaw
};

// Root motion taken out of a raw animation, sampled 30 times a second from time 0: the
// motion relative to the linear drift the raw data keeps. Yaw is null when not extracted.
struct xAnimPhysicsData {
    xVec3* Translation;
    float* Yaw;
    uint32_t NumData;
};

struct xAnimFile {
    xAnimFile* Next;
    const char* Name;
    uint32_t ID;
    uint32_t FileFlags;
    float Duration;   // playing length, seconds
    float TimeOffset; // where in the raw data playing time 0 lies
    uint16_t BoneCount;
    uint8_t NumAnims[2]; // grid width and height
    void** RawData;      // NumAnims[0] * NumAnims[1] raw animations, row by row
    xAnimPhysicsData* PhysicsData;
};

// A file over one raw animation (SKB data or a morph sequence), ID the hash of name, pushed
// at the front of *list when list is given. Null when the level has no room.
xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** list);
// A file over a width x height grid of raw animations, blended by two parameters.
xAnimFile* xAnimFileNewBilinear(void** rawData, const char* name, uint32_t id, uint32_t flags,
                                xAnimFile** list, uint32_t width, uint32_t height);
// Narrows the file to a window of the first raw animation: offset at most 0.1 s before its
// end, duration at most what is left after the offset (doubled again for ping-pong).
void xAnimFileSetTime(xAnimFile* file, float duration, float timeOffset);
// The file's pose at a playing time (clamped to its duration) into per-bone arrays. flags:
// 0x1 only the root bone, 0x2 without the root bone (arrays start with bone 1). bilinear
// holds the grid's two parameters (clamped to the grid). Morph files give nothing.
void xAnimFileEval(xAnimFile* file, float time, float* bilinear, uint32_t flags,
                   xVec3* translations, xQuat* rotations, float* unused);
// Takes bone 1's motion on the file's root-motion axes (and yaw) out of its raw animations
// into a curve, once per raw animation: files over the same raw data share it. The root
// then plays at its pose at time 0 drifting linearly to base's pose at time 0 (its own
// without base). Nothing happens for data with fewer than two times or two bones.
void xAnimCalcPhysicsData(xAnimFile* file, xAnimFile* base);
// The curve computed for raw data; null when there is none.
xAnimPhysicsData* xAnimRawPhysicsData(void* rawData);

// Pools of temporary animation transitions and states for the scene; today they reserve
// nothing (the animation player is not built yet).
void xAnimTempTransitionInit(uint32_t count);
void xAnimTempStateInit(uint32_t count);

struct xAnimPlay;
struct xAnimTable;
struct xMemPool;
struct xModelInstance;

// The animation players of model instances. Until the animation player is built no
// player exists: allocation gives null and the rest do nothing.
xAnimPlay* xAnimPoolAlloc(xMemPool* pool, void* object, xAnimTable* table, xModelInstance* model);
void xAnimPoolFree(xAnimPlay* play);
void xAnimPlayChooseTransition(xAnimPlay* play);
void xAnimPlayUpdate(xAnimPlay* play, float dt);
// Writes the model's bone matrices from the pose.
void xAnimPlayEval(xAnimPlay* play);
// The scene's pool of players.
extern xMemPool* xAnimScenePool;
