// Buttons: push buttons and pressure plates that the player's attacks and feet, the bowl
// ball, thrown objects and enemies press. A press tells the button itself ButtonPress and
// a release ButtonUnpress; the button's links pass both on to what it works.
#pragma once

#include "core/entity/xEntMotion.h"
#include "core/util/xAssetView.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xScene;

// The button asset: the 80-byte entity head, the button's own 24 bytes, the motion record
// at byte 104, then the links at byte 164.
constexpr uint32_t ZBUTTON_MOTION_OFFSET = 104;
constexpr uint32_t ZBUTTON_ASSET_SIZE = 164;

// Modes: a button stays down (for the release time when it has a timed release); a pressure
// plate stays down only while something holds it.
enum : uint32_t { ZBUTTON_MODE_BUTTON = 0, ZBUTTON_MODE_PLATE = 1 };
// States: up, going down, down, coming up (2 is never used).
enum : uint32_t {
    ZBUTTON_STATE_UP = 0,
    ZBUTTON_STATE_GOING_DOWN = 1,
    ZBUTTON_STATE_DOWN = 3,
    ZBUTTON_STATE_COMING_UP = 4
};
// Pressers that hold rather than press: the player standing on it.
constexpr uint32_t ZBUTTON_HOLD_STAND = 0x400;

struct _zEntButton {
    zEnt ent;
    // Carries the model down on a press and back up on a release: a mechanism whose outbound
    // travel is the press.
    xEntMotion motion;
    // From the asset: which pressers the button accepts and its mode.
    uint32_t pressMask;
    uint32_t pressMode;
    // ZBUTTON_STATE_*, the state the last update finished in, and the mover's mechanism
    // state the last update saw.
    uint32_t state;
    uint32_t prevState;
    int32_t lastMechState;
    // From the asset: a mode-0 button with a timed release comes back up once releaseTime
    // seconds have passed since its press.
    uint32_t timedRelease;
    float releaseTime;
    float timePressed;
    // A Hold arrived while the button was not up, within the current half-second window.
    uint32_t heldByPlayer;
    float holdWindow;
};

// Scene creation of a "BUTN" asset: the entity, its links, its motion (none when the asset
// is too short to hold it), its update, move and event callbacks.
void zEntButton_Init(_zEntButton* button, xAssetView view);
// Scene set-up of the motion.
void zEntButton_Setup(_zEntButton* button, xScene* sc);
// Back to the asset's placement, up, with the mover stopped at its start; the next update
// runs the entry actions of the up state (a pressure plate then tells its links it is up).
void zEntButton_Reset(_zEntButton* button, xScene* sc);
// The update: the entity with its mover, then the state machine that follows the mover, the
// timed release and the pressure plate's hold window.
void zEntButton_Update(xEnt* ent, xScene* sc, float dt);
// The move callback: one frame of the motion, its travel carried along with a driver.
void zEntButton_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);
// One press by the presser `mask` names: only an up button whose press mask shares a bit
// with it goes down (ButtonPress to itself, the "Button_press" sound, a one-liner).
void zEntButton_Press(_zEntButton* button, uint32_t mask);
// Called every frame by a presser that stays on the button: presses an up button, keeps a
// pressure plate down. The player standing (ZBUTTON_HOLD_STAND) counts only inside the
// footprint of an oriented-box button.
void zEntButton_Hold(_zEntButton* button, uint32_t mask);
// Its event callback: ButtonPress, ButtonUnpress, Toggle, Reset, visibility and collision.
int32_t zEntButtonEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);

inline void zEntButton_Save(_zEntButton*, xSerial*) {} // hook: until zEntButton
inline void zEntButton_Load(_zEntButton*, xSerial*) {} // hook: until zEntButton

// Does nothing yet. Once built: advances the colour pulse that all buttons share.
inline void zEntButton_SceneUpdate(float) {} // hook: until zEntButton

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntButtonKind;
