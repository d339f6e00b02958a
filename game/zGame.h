// One game: initialisation for a scene, set-up, the game loop and the exit.
#pragma once

#include <cstdint>

// Frames since start-up, counted by the game and menu loops and the loading screen.
extern uint32_t gFrameCount;

void zGameInit(uint32_t sceneId);
void zGameSetup();
// Runs frames until the game ends, then returns to the main loop.
void zGameLoop();
void zGameExit();
