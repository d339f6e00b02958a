// The cutscene player.
#pragma once

#include <cstdint>

// Does nothing yet. Once built: initialises the cutscene layer from the scene's cutscene table of
// contents ("CTOC").
inline void xCutscene_Init(void*) {} // hook: until xCutscene

struct xEnt;

// A cutscene being loaded or played.
struct xCutscene {
    // Non-zero once playback can start.
    uint32_t Ready;
    // Seconds of cutscene time.
    float Time;
};

// Does nothing yet. Once built: draws the running cutscene.
inline void xCutscene_Render(xCutscene*, xEnt**, int*, float*) {} // hook: until xCutscene
