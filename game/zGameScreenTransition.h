// The plain loading screen that brackets a scene load when the loading thread does not draw
// one: begun before loading, updated between load steps with a progress value and a text,
// ended after loading. Each update clears the screen, draws the loading background (asset
// 0x1D33B0BB) when it is loaded and sends up bubbles in front of the camera. With
// "AsyncLoadingScreen" set none of it is made or drawn, unless it stands in for a loading
// thread that cannot run.
#pragma once

#include <cstdint>

struct RpWorld;
struct RwCamera;

// The loading screen's camera and world; null when none exists.
extern RwCamera* sGameScreenTransCam;
extern RpWorld* gWorld;

void zGameScreenTransitionBegin();
// Nothing on the first boot; else the three-argument form with opaque black.
void zGameScreenTransitionUpdate(float dt, const char* text);
// `clearColour` is red, green, blue and alpha; null for opaque black. Nothing on the first
// boot.
void zGameScreenTransitionUpdate(float dt, const char* text, const uint8_t* clearColour);
void zGameScreenTransitionEnd();
// The game's initialisation turns this on for a load whose loading thread cannot run (no
// camera or no thread for it), so that the plain screen is drawn although
// "AsyncLoadingScreen" is set; off again after the load.
void zGameScreenTransitionStandIn(bool on);
