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

// Soak test: an unattended run that keeps switching scenes. The flags come from the main
// INI file's "BOOT" key; `soaklevels` is the scene list, ended by a null entry.
extern int32_t gSoak;
extern int32_t enableSuperSoaker;
extern int32_t enableMuttonMasher;
extern const char** soaklevels;
// The built-in list: 32 scene codes and the null entry.
extern const char* allsoaklevels[33];
