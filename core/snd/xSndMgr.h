// The sound manager.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

// A sound group by index in the manager's table; -1 when none.
typedef int32_t iSndGroupHandle;
// A playing sound; -1 when none.
typedef int32_t iSndHandle;

struct xEnt;
struct xSndGroup;

struct xSndGlobals {
    // Speaker mode: 0 mono, 1 stereo, 2 surround; applied with iSndSetMode.
    int32_t soundMode;
    // Bit 0x2: a speech sound plays.
    uint32_t stateFlags;

    // The listener, handed over by the game loop on every frame the game is not frozen: the
    // camera's transform and velocity, and the player model's transform and the player's
    // velocity.
    xMat4x3 cameraMat;
    xMat4x3 playerMat;
    xVec3 cameraVel;
    xVec3 playerVel;

    // Listener velocities at this speed or faster count as standing still.
    static constexpr float speedOfSound = 200.0f;
};

extern xSndGlobals gSnd;

void xSndMgrInit();
void xSndMgrUpdate();

// Sound categories 0..5; music is category 3.
constexpr int16_t XSND_CAT_MUSIC = 3;
constexpr int32_t XSND_CAT_COUNT = 6;
// The user volume (0.0..1.0) of a category; every category starts at 1.0. A category outside
// 0..5 reads 0.0.
float xSndMgrGetUserVolume(int16_t category);
// Sets the user volume of a category, clamped to 0.0..1.0: 0..5 one category, -2 every
// category but music, -3 all six. Other values change nothing.
void xSndMgrSetUserVolume(int16_t category, float volume);

// The environmental (reverb) effect, by number.
typedef int32_t xSndEffect;

xSndEffect xSndMgrGetEffect();
// Nothing happens when the effect is the current one.
void xSndMgrSetEffect(xSndEffect effect);

// Pauses or resumes the sounds of a group; -3 addresses all groups.
void xSndMgrPauseSounds(int16_t group, bool pause, bool flag);
// Stops the sounds of a group; -3 addresses all groups.
void xSndMgrStopSounds(int16_t group, bool flag);

// Does nothing yet. Once built: prepares the sound manager for a new scene.
inline void xSndMgrSceneInit() {} // hook: until xSndMgr
// Does nothing yet. Once built: stops the sounds attached to an object, and
// releases the scene's sounds at scene exit.
inline void xSndMgrStopChildren(uint32_t) {} // hook: until xSndMgr
inline void xSndMgrSceneExit() {}            // hook: until xSndMgr
void xSndMgrStop(iSndHandle& handle);

// A new sound group of `count` sounds; null when none can be had.
xSndGroup* xSndMgr_AllocGroup(uint8_t count);
// The group with that name hash; -1 when there is none.
iSndGroupHandle xSndMgrGetSoundGroup(uint32_t nameHash);
uint32_t xSndMgrGetSoundCount(iSndGroupHandle group);
uint32_t xSndMgrGetSoundId(iSndGroupHandle group, uint32_t index);

// Plays one sound of the group, at the position when given; -1 when nothing was started.
iSndHandle xSndMgrPlay(iSndGroupHandle group, uint32_t flags, const xVec3* pos, const xVec3* vel,
                       xEnt* parent, const float* volume, const float* pitch);
// True while the sound with that handle plays.
bool xSndMgrIsPlaying(iSndHandle handle);

// Whether a voice of the kind (0: a stream voice) is free. No voice table is built yet:
// true. Tests install a stand-in with xSndMgrSetVoiceAvailableFunc (null puts it back).
bool xSndMgrVoiceAvailable(int32_t kind, int32_t flags);
void xSndMgrSetVoiceAvailableFunc(bool (*fn)(int32_t kind, int32_t flags));
