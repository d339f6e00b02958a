// Clocks: the system clock counts time-base ticks since start-up; the game clock is a
// float of seconds that the game loop advances each frame.
#pragma once

#include <cstdint>

typedef int64_t iTime;

void iTimeInit(); // records the start-up time
iTime iTimeGet();
float iTimeDiffSec(iTime t);
float iTimeDiffSec(iTime t0, iTime t1);
void iTimeSetGame(float t);
void iTimeGameAdvance(float dt);
float iTimeGetGame();

// Profiling entry points of the original build; they do nothing.
void iFuncProfileFuncs(int, int, float);
void iFuncProfileDump();
void iProfileClear(unsigned int sceneId);
