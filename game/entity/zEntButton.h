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
    // Drawn in the main model's place while the button is down; null when the asset names
    // no model the packs hold.
    xModelInstance* pressedModel;
};

// The brightness pulse all buttons share: the multiplier runs between 0 and 1, falling first
// (sign -1 after the first step from 1), and each channel is 0.6 + 0.4 times it. It runs on
// across scenes and starts at 1 at power-on.
extern float sColorMultiplier;
extern int32_t sColorMultiplierSign;
extern float sRedMultiplier, sGreenMultiplier, sBlueMultiplier;

// Scene creation of a "BUTN" asset: the entity, its links, its motion (none when the asset
// is too short to hold it), its pressed model (the model asset whose id is at byte 80), its
// update, move, event and render callbacks.
void zEntButton_Init(_zEntButton* button, xAssetView view);
// Scene set-up: the entity's (xEntSetup and the checkpoint post's box), then the motion's.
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
// Its event callback: ButtonPress, ButtonUnpress, Toggle, Reset, visibility and collision,
// the camera's collision, the animation events (195-202) and Set Lightkit (532, on both
// models).
int32_t zEntButtonEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);
// The render callback: a down button (state 3) with a pressed model draws that model in the
// main model's place, with the main model's light kit; otherwise a mode-0 button takes the
// pulse's colour and the main model is drawn.
void zEntButton_Render(xEnt* ent);

// The entity's bits, then whether it is down and whether it is going down (one bit each).
void zEntButton_Save(_zEntButton* button, xSerial* s);
// The same; a button saved down or going down loads going down (its links are not told).
void zEntButton_Load(_zEntButton* button, xSerial* s);

// Advances the pulse all buttons share by 2.5 x dt in its direction, turning at 0 and 1; the
// scene calls it once a frame with dt > 0 while the game is not paused. From the start the
// brightness first falls, and a cycle 1.0 -> 0.6 -> 1.0 takes 0.8 s.
void zEntButton_SceneUpdate(float dt);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntButtonKind;
