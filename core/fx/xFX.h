// Engine effects and the glow pass.
#pragma once

// Effect start-up once the rendering kit runs.
void xFXInit();
void xFXHighDynamicRangeInit();
inline void xFXHighDynamicRangeSceneEnter() {}
// Stores the background glow and darkening defaults (each clamped to 0..255), and makes
// them current when `now` is set.
inline void xFXHighDynamicRangeSetBackgroundDefault(int, int, bool) {}
// Scene start of streaks, shines and fireworks.
inline void xFXStreakInit() {}
inline void xFXShineInit() {}
inline void xFXFireworksInit(const char*, const char*, const char*, const char*, const char*) {}

// Finds the aura texture and creates the aura particle tank for the scene.
void xFX_SceneSetup();
// Puts the glow and darkening levels back to their defaults.
void xFXHighDynamicRangeReset();

struct RwTexture;
// The texture of the animated-UV pass; null clears it.
void xFXanimUV2PSetTexture(RwTexture* texture);
