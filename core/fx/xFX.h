// Engine effects and the glow pass.
#pragma once

// Effect start-up once the rendering kit runs.
void xFXInit();
void xFXHighDynamicRangeInit();

// Finds the aura texture and creates the aura particle tank for the scene.
void xFX_SceneSetup();
// Puts the glow and darkening levels back to their defaults.
void xFXHighDynamicRangeReset();
