// The player object: the one scene object that stands for the player, an entity that carries
// the five HUD elements belonging to the player.
#pragma once

#include "game/entity/zEnt.h"
#include "game/hud/zHud.h"

#include <cstdint>

class zPlayer : public zEnt {
  public:
    // Cleared when the object is made; set once its entity part has been initialised.
    uint8_t entityInitialised;

    static void PostRenderCleanup() {} // hook: until zPlayer
    static void RenderCustomUI() {}    // hook: until zPlayer
};

class zPlayerVQ : public zPlayer {
  public:
    zHud::ManlinessMeter manliness;
    zHud::WumbbyRovizMeter wumbbyRoviz;
    zHud::TreasureChest treasureChest;
    zHud::WobbinFlinderMeter wobbinFlinder;
    zHud::NitroMeter nitro;

    // Does nothing yet. Once built: draws the player's effects.
    void RenderEffects() {} // hook: until zPlayer
    // Does nothing yet. Once built: restores the player's start values.
    void Reset() {} // hook: until zPlayer
    // Does nothing yet. Once built: leaves the vehicle and its camera; called before the object is
    // replaced.
    void Exit() {} // hook: until zPlayer
    // Does nothing yet. Once built: places the camera behind the player.
    static void SetCamera() {}       // hook: until zPlayer
    static void StoreCheckPoint() {} // hook: until zPlayer
    static void LoadCheckPoint() {}  // hook: until zPlayer
    static void SceneSetup() {}      // hook: until zPlayer
};

// The player object whose entity is the given one (the current player's, for instance).
inline zPlayerVQ* zPlayerFromEnt(xEnt* ent) {
    return static_cast<zPlayerVQ*>(reinterpret_cast<zEnt*>(ent));
}

// Loads the packs of the scene's player characters into the current level and lists them
// in the globals (up to 8 pack ids). The characters' packs come with the player module:
// until then the list stays empty and only the player set is recorded.
void zPlayerLoadMultipleVJPs(uint32_t sceneID);

// Resets the player.
void zPlayerReset(xEnt* player);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPlayerKind;
