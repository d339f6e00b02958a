// The animation layer: animation files (what a state plays over raw skeletal data or a
// morph sequence) and their root-motion curves; animation tables (named states, the
// transitions between them and timed effects, shared by every entity of a kind); and the
// animation player, which runs a table for one model instance on a few slots, blends,
// fires effects, measures root motion and hands the composed pose to the model's bones.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct xQuat;

// Starts the animation layer for a scene and empties both temporary pools.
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

// ---- Animation tables: the state graph shared by every player of one kind of entity ----

struct xAnimTable;
struct xAnimState;
struct xAnimTransition;
struct xAnimEffect;
struct xAnimActiveEffect;
struct xAnimSingle;
struct xAnimPlay;
struct xMemPool;
struct xModelInstance;

typedef uint32_t (*xAnimTransitionConditional)(xAnimTransition* tran, xAnimSingle* single,
                                               void* object);
typedef uint32_t (*xAnimEffectCallback)(uint32_t event, xAnimActiveEffect* active,
                                        xAnimSingle* single, void* object);
typedef void (*xAnimStateBeforeEnter)(xAnimPlay* play, xAnimState* state, void* object);
typedef void (*xAnimStateCallback)(xAnimState* state, xAnimSingle* single, void* object);
typedef void (*xAnimBeforeMatrices)(xAnimPlay* play, xQuat* rotations, xVec3* translations,
                                    int bones);

// State flags.
enum : uint32_t {
    XANIM_STATE_SLOT = 0x0F,      // the single the state plays on
    XANIM_STATE_MODE = 0x70,      // play mode:
    XANIM_STATE_ONCE = 0x00,      //   once, holding the last pose
    XANIM_STATE_LOOP = 0x10,      //   loop
    XANIM_STATE_AUTO = 0x20,      //   once, then an automatic transition
    XANIM_STATE_FADEOUT = 0x30,   //   once, fading out near the end, then the slot empties
    XANIM_STATE_AUTO_SELF = 0x40, //   as AUTO, and may be the destination of its own sources
    XANIM_STATE_RANDOM = 0x100,   // entered at time 0: a random start time
    XANIM_STATE_FADE_AT_END = 0x200,
    XANIM_STATE_PRIVATE = 0x400,   // each entry plays a temporary copy
    XANIM_STATE_TEMP_COPY = 0x800, // set on such a copy
};

// Transition flags.
enum : uint32_t {
    XANIM_TRAN_TEMP = 0x02, // from the temporary-transition pool
    XANIM_TRAN_WAIT_BLEND = 0x04,
    XANIM_TRAN_HOLD_DEST = 0x08, // the destination stands still while the blend runs
    XANIM_TRAN_AUTO = 0x10,
    XANIM_TRAN_TIME_MODE = 0xE0, // 0x20 keep, 0x40 scale, 0x80 reverse, else DestTime
};

// Effect flags and callback events.
enum : uint16_t {
    XANIM_EFFECT_ENABLED = 0x01,
    XANIM_EFFECT_HAS_END = 0x02,
    XANIM_EFFECT_START_LATE = 0x04,
    XANIM_EFFECT_RUN_IF_SKIPPED = 0x08,
    XANIM_EFFECT_NO_JOIN = 0x10,
    XANIM_EFFECT_PERSISTENT = 0x20,
};
enum : uint32_t { XANIM_EVENT_START = 1, XANIM_EVENT_UPDATE = 2, XANIM_EVENT_STOP = 3 };

// Name and built-destination buffers of the source-list expansion, and the most sources a
// list with a destination pattern may match.
constexpr uint32_t XANIM_NAME_BUFFER = 128;
constexpr uint32_t XANIM_MAX_PATTERN_SOURCES = 32;

struct xAnimTransitionList {
    xAnimTransitionList* Next;
    xAnimTransition* T;
};

struct xAnimEffect {
    xAnimEffect* Next;
    uint16_t Flags;
    uint16_t Param; // for the callback (the sound effect's chance in percent)
    float StartTime;
    float EndTime;
    xAnimEffectCallback Callback;
    // The owner's user data follows the record.
};

struct xAnimActiveEffect {
    xAnimEffect* Effect;
    uint32_t Handle; // what the callback returned for the start event
};

struct xAnimFileSetEntry {
    uint32_t ID;
    xAnimFile* File;
};
// Alternative files of a state; never holds more than Capacity entries.
struct xAnimFileSet {
    uint32_t Count;
    uint32_t Capacity;
    xAnimFileSetEntry* Entries;
};

struct xAnimState {
    xAnimState* Next;
    const char* Name;
    uint32_t ID;
    uint32_t Flags;
    uint32_t UserFlags;
    float Speed;
    xAnimFile* Data;
    xAnimEffect* Effects;         // sorted by start time
    xAnimTransitionList* Default; // automatic transitions
    xAnimTransitionList* List;    // ordinary transitions
    float* BoneBlend;             // per-bone weight on an overlay slot
    float* TimeSnap;              // kept for the owner
    float FadeRecip;              // 1/seconds
    uint16_t* FadeOffset;         // fade table
    void* CallbackData;
    xAnimFileSet* MultiFile;
    xAnimStateBeforeEnter BeforeEnter;
    xAnimStateCallback StateCallback;
    xAnimBeforeMatrices BeforeAnimMatrices;
};

struct xAnimTransition {
    xAnimTransition* Next;
    xAnimState* Dest;
    xAnimTransitionConditional Conditional;
    xAnimTransitionConditional Callback; // its result is ignored
    uint32_t Flags;
    uint32_t UserFlags;
    float SrcTime;
    float DestTime;
    uint16_t Priority;
    uint16_t QueuePriority;
    float BlendRecip; // 1/seconds, 0 for no blend
    uint16_t* BlendOffset;
};

struct xAnimTable {
    const char* Name;
    xAnimTransition* TransitionList; // newest first
    xAnimState* StateList;           // first, newest, ..., second
    uint32_t AnimIndex;              // slots given skeletal files
    uint32_t MorphIndex;             // slots given morph files
    uint32_t UserFlags;
};

// While non-zero, table records grow the heap's last block instead of taking new ones.
extern uint32_t gxAnimUseGrowAlloc;

xAnimTable* xAnimTableNew(const char* name, uint32_t userFlags);
// A fade table given replaces fadeRate by the rate it works out to.
xAnimState* xAnimTableNewState(xAnimTable* table, const char* name, uint32_t flags,
                               uint32_t userFlags, float speed, float* boneBlend, float* timeSnap,
                               float fadeRate, uint16_t* fadeTable, void* callbackData,
                               xAnimStateBeforeEnter beforeEnter, xAnimStateCallback stateCallback,
                               xAnimBeforeMatrices beforeAnimMatrices);
// sourceList names source states (each entry may be a pattern); a destination holding '@'
// or '~' is built per source from the pattern's captures.
xAnimTransition* xAnimTableNewTransition(xAnimTable* table, const char* sourceList,
                                         const char* destName,
                                         xAnimTransitionConditional conditional,
                                         xAnimTransitionConditional callback, uint32_t flags,
                                         uint32_t userFlags, float srcTime, float destTime,
                                         uint16_t priority, uint16_t queuePriority, float blendTime,
                                         uint16_t* fadeTable);
void xAnimTableAddTransition(xAnimTable* table, xAnimTransition* tran, const char* sourceList);
void _xAnimTableAddTransition(xAnimTable* table, xAnimTransition* tran, const char* sourceList,
                              const char* destPattern);
xAnimState* xAnimTableGetState(xAnimTable* table, const char* name);
xAnimState* xAnimTableGetStateID(xAnimTable* table, uint32_t id);
void xAnimTableAddFile(xAnimTable* table, xAnimFile* file, const char* nameList);
// Null for an unknown state; a file set full to the capacity it was made with refuses more.
xAnimState* xAnimTableAddFileID(xAnimTable* table, xAnimFile* file, uint32_t stateID,
                                uint32_t subStateID, uint32_t subStateCount);
xAnimEffect* xAnimStateNewEffect(xAnimState* state, uint16_t flags, uint16_t param, float startTime,
                                 float endTime, xAnimEffectCallback callback,
                                 uint32_t userDataSize);
void xAnimDefaultBeforeEnter(xAnimPlay* play, xAnimState* state, void* object);
// Matches the first patternLength characters of the pattern against a prefix of the name.
// captures (XANIM_NAME_BUFFER bytes) receives the captured texts; a capture that would not
// fit fails the match.
int _xCheckAnimNameInner(const char* name, const char* pattern, int patternLength, char* captures,
                         int* consumed, int* captureBytes);
// The rate of a fade table: 1/T over the pairs' delay + 1/rate, 0 when T is 0.
float xAnimFadeTableRate(const uint16_t* fadeTable);

// ---- The animation player ----

struct xAnimSingle {
    uint32_t SingleFlags; // 0x1 skeletal, 0x8000 morph, low bits 0x2 additive, 0x4 delta valid
    xAnimState* State;
    float Time;
    float CurrentSpeed;
    float BilinearLerp[2];
    xAnimEffect* Effect;  // the first effect not yet started
    uint32_t ActiveCount; // capacity of ActiveList
    xAnimActiveEffect* ActiveList;
    float LastTime; // -1: effects not started
    xAnimPlay* Play;
    xAnimTransition* Tran;       // pending
    xAnimTransition* ActiveTran; // the one whose blend runs
    xAnimSingle* BlendSingle;    // holds the outgoing state during a blend
    float BlendTime;             // seconds since the blend began; 0 none
    xVec3 PhysicsDelta;          // root motion of the last update, in the frame of its end
    float DeltaYaw;
};

struct xAnimPlay {
    xAnimPlay* Next; // pool link
    uint16_t NumSingle;
    uint16_t BoneCount;
    xAnimSingle* Single;
    void* Object;
    xAnimTable* Table;
    xMemPool* Pool;
    xModelInstance* ModelInst;
    xAnimBeforeMatrices BeforeAnimMatrices;
};

// Pools of temporary transitions and states for the scene, count records each from the
// active level.
void xAnimTempTransitionInit(uint32_t count);
void xAnimTempStateInit(uint32_t count);
// A temporary copy of source (zeroed without one), flag 0x02 added; null when the pool is
// empty.
xAnimTransition* xAnimTempTransitionAlloc(const xAnimTransition* source);

// count players of `singles` singles; single i gets a blend single when bit i of blendMask
// is set; effectCount (rounded up to even) active effects per single.
void xAnimPoolInit(xMemPool* pool, uint32_t count, uint32_t singles, uint32_t blendMask,
                   uint32_t effectCount);
void xAnimPoolCB(xMemPool* pool, void* item);
// A player set up for the model; null when the pool is out or the model has more bones
// than a pose holds (IANIM_MAX_BONES including the root).
xAnimPlay* xAnimPoolAlloc(xMemPool* pool, void* object, xAnimTable* table, xModelInstance* model);
void xAnimPoolFree(xAnimPlay* play);
void xAnimPlaySetup(xAnimPlay* play, void* object, xAnimTable* table, xModelInstance* model);
void xAnimPlaySetState(xAnimSingle* single, xAnimState* state, float time);
void xAnimPlayChooseTransition(xAnimPlay* play);
void xAnimPlayStartTransition(xAnimPlay* play, xAnimTransition* tran);
void xAnimPlayUpdate(xAnimPlay* play, float dt);
// Composes the pose of the slots and writes the model's bone matrices.
void xAnimPlayEval(xAnimPlay* play);
// The curve at a time, linear between its 30 Hz samples; nothing without a curve.
void xAnimPhysicsEval(xAnimPhysicsData* data, float time, xVec3* position, float* yaw);
// The running scene's pool of players (set by the scene's initialisation).
extern xMemPool* xAnimScenePool;
