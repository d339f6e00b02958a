// Fly-through cameras: a scene object that, on Run, plays a recorded camera path over the
// engine camera at 30 frames a second. The follow camera is saved first, the player loses
// control and the letterbox shows; at the end (or a skip) the object hears Stop, the saved
// camera comes back and the player has control again. The playback runs inside the follow
// camera's update.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

class xSerial;
struct xCamera;
struct xScene;

// Seconds of playback before the player may skip a fly-through (never negative).
extern float gSkipTimeFlythrough;

// "game_object:Flythrough": the dynamic header and the id of the "FLY " data; links follow.
struct zCameraFlyAsset : xDynAsset {
    be<uint32_t> flyID;
};
static_assert(sizeof(zCameraFlyAsset) == 20);

// A 32-bit word stored little-endian: the path data keeps the tool's own byte order.
struct zCameraFlyWord {
    uint8_t b[4];
    uint32_t get() const {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    float getf() const;
};
static_assert(sizeof(zCameraFlyWord) == 4 && alignof(zCameraFlyWord) == 1);

// One frame of "FLY " data: word 0 unused; 1-3 the right row negated, 4-6 the up row, 7-9
// the at row negated, 10-12 the position; 13-15 unused.
struct zCameraFlyFrame {
    zCameraFlyWord word[16];
};
static_assert(sizeof(zCameraFlyFrame) == 64);
constexpr uint32_t ZCAMFLY_FRAME_SIZE = sizeof(zCameraFlyFrame);

struct zCameraFly {
    xBase base;
    // Null when the asset is too short for its data id: such an object answers no events.
    const zCameraFlyAsset* asset;
};

// Pad bits that skip a running fly-through.
constexpr uint32_t ZCAMFLY_SKIP_BUTTONS = 0x50000;
// The control owner a fly-through holds.
constexpr uint32_t ZCAMFLY_CONTROL_OWNER = 0x200;

// The playback state other parts of the game read.
extern int32_t zcam_fly;               // a fly-through runs
extern int32_t zcam_flypaused;         // it ended while a cutscene was being prepared
extern float zcam_flytime;             // seconds of playback
extern float zcam_flyrate;             // playback speed, 1
extern uint32_t zcam_flyasset_current; // id of the data playing; 0 when none
extern int32_t zcam_flyJustStopped;    // a fly-through stopped in this frame's follow update

// Scene creation of a "game_object:Flythrough" asset (its links begin at byte 20).
void zCameraFly_Init(xBase& object, xAssetView view);
// Marks the object as one that is saved.
void zCameraFly_Setup(zCameraFly* fly);
// Nothing: a fly-through is driven by the follow camera, not by the scene update.
void zCameraFly_Update(xBase*, xScene*, float);
// The saved state of a fly-through is its base record.
void zCameraFly_Save(zCameraFly* fly, xSerial* s);
void zCameraFly_Load(zCameraFly* fly, xSerial* s);
// Enable, Disable, and Run (while enabled) to start its path; other events are ignored.
int32_t zCameraFlyEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);

// Starts the path of the "FLY " asset `id`: saves the game camera, raises the follow camera
// to priority 127, takes control from the player and shows the letterbox. Nothing happens
// when no "FLY " asset of that id holds at least one frame.
void zCameraFlyStart(uint32_t id);
// Ends a running fly-through at once: the follow camera goes back to priority 0, the
// player has control, the letterbox hides and the saved camera returns (field of view 75).
void zCameraFlyStop();
// One frame of playback into `cam`'s matrix; 0 once the path has ended (its last frame
// reached, or skipped). Cuts in the path are shown without interpolation.
int zCameraFlyUpdate(xCamera* cam, float dt);
// True while a fly-through camera runs.
bool zCameraIsFlyCamRunning();
// The fly-through object of the current scene playing the data `flyID`; null when none.
zCameraFly* zCameraFlyFindObject(uint32_t flyID);

// Copies a saved camera's motion state back into the game camera: its matrices, basis,
// flags, move and rotation times, current values, goals, rates, view angles and springs;
// not the render camera, targets, translation, field of view or collision distance.
void zCameraFlyRestoreBackup(const xCamera* saved);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCameraFlyKind;
