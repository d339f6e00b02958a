// Buttons.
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

struct _zEntButton {
    zEnt ent;
    xEntMotion motion;
    // From the asset: which pressers the button accepts (0x400 the player standing on it) and
    // its mode.
    uint32_t pressMask;
    uint32_t pressMode;
    // 1 and 3: pressed or being pressed; 0 until pressing is built.
    uint32_t state;
    // Set when the player stands on the button while it is down.
    uint32_t heldByPlayer;
};

// Scene creation of a "BUTN" asset: the entity, its links, its motion (none when the asset
// is too short to hold it), and its move callback.
void zEntButton_Init(_zEntButton* button, xAssetView view);
// Scene set-up of the motion.
void zEntButton_Setup(_zEntButton* button, xScene* sc);
// Binds the motion again and resets it.
void zEntButton_Reset(_zEntButton* button, xScene* sc);
// The move callback: one frame of the motion.
void zEntButton_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);

inline void zEntButton_Save(_zEntButton*, xSerial*) {} // hook: until zEntButton
inline void zEntButton_Load(_zEntButton*, xSerial*) {} // hook: until zEntButton

// Does nothing yet. Once built: advances the colour pulse that all buttons share.
inline void zEntButton_SceneUpdate(float) {} // hook: until zEntButton
// Does nothing yet. Once built: holds the button down in the given way (0x400: stood on).
inline void zEntButton_Hold(_zEntButton*, uint32_t) {} // hook: until zEntButton

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntButtonKind;
