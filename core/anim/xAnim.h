// The animation layer.
#pragma once

// Starts the animation layer for a scene.
void xAnimInit();

#include <cstdint>

struct xAnimFile;

// An animation file made from an animation asset; null until the animation layer reads
// them.
xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** out);
// Pools of temporary animation transitions and states for the scene.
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
