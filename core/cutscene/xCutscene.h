// The cutscene player.
#pragma once

// Initialises the cutscene layer from the scene's cutscene table of contents ("CTOC").
inline void xCutscene_Init(void*) {}
