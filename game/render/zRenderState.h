// Render-state presets: every drawing routine of the game switches the rendering kit's
// render states to one of these numbered sets instead of setting states one by one. A
// preset is the default set plus a few deviations; switching to the current preset sets
// nothing.
#pragma once

#include <cstdint>

// The presets the scene render names; the other numbers up to 49 belong to the effects,
// the HUD, the enemies and the player.
enum _SDRenderState : int32_t {
    SDRS_Unknown = 0, // none current: the next switch always applies
    SDRS_Default = 1,
    SDRS_OpaqueModels = 2,
    SDRS_AlphaModels = 3,
    SDRS_Font = 6,
    SDRS_HUD = 7,
    SDRS_Particles = 8,
    SDRS_Lightning = 9,
    SDRS_Streak = 11,
    SDRS_SkyBack = 13,
    SDRS_Environment = 14,
    SDRS_Glare = 23,
    SDRS_PTank = 39,
    SDRS_Total = 50
};

// Applies the default states and makes preset 1 current.
void zRenderStateBegin();
// Switches to a preset; a number without a preset (negative, or above 49) applies the
// defaults only and still becomes current.
void zRenderState(_SDRenderState preset);
inline void zRenderState(int32_t preset) {
    zRenderState(static_cast<_SDRenderState>(preset));
}
int32_t zRenderStateCurrent();
// Makes no preset current, so the next switch applies even to the defaults; the scene load
// calls it.
void zRenderStateClear();
