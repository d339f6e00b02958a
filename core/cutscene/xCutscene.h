// The cutscene player.
#pragma once

#include <cstdint>

// Initialises the cutscene layer from the scene's cutscene table of contents ("CTOC").
inline void xCutscene_Init(void*) {}

struct xEnt;

// A cutscene being loaded or played.
struct xCutscene {
    // Non-zero once playback can start.
    uint32_t Ready;
    // Seconds of cutscene time.
    float Time;
};

// Draws the running cutscene.
inline void xCutscene_Render(xCutscene*, xEnt**, int*, float*) {}
