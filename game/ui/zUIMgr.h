// The menu manager: gathers the scene's menu elements into one list sorted for drawing, sets
// them up when the scene starts, hands them the pad presses (at most one batch every 0.1 s)
// and the frame time, draws them after the scene's effects, and lets them go at scene exit.
// It sleeps (no updates, no drawing) while no element is visible, focused or moving.
#pragma once

#include <cstdint>

struct zScene;
struct zUI;

// The most elements one scene's list holds; the rest are left out, said once.
constexpr uint32_t ZUIMGR_MAX_ELEMENTS = 1024;

// Builds the list from the scene's elements (kind by kind, in array order), sorts it, sets up
// and resets every element, and wakes the manager.
void zUIMgrInit(zScene* scene);
// The high-dynamic-range menu pass is never switched on: no effect.
void zUIMgrEnableHDR(bool);
// Every element's controller exit, then its own exit.
void zUIMgrExit(zScene* scene);
// Once per frame from the scene update: collects the first pad's presses and updates every
// element that is focused, or visible and either not transparent or moving.
void zUIMgrUpdate(float dt);
// Draws the visible, non-transparent elements from the deepest to the nearest.
void zUIMgrRender();

// The drawing order's comparison: whether a comes before b in the list (a is nearer, or at
// equal depth has the larger sort key); the list is drawn from its end.
bool zUIMgrElementBefore(const zUI& a, const zUI& b);

// Wakes a sleeping manager (an element became visible).
void zUIMgrWake();
// Whether the manager is awake.
bool zUIMgrActive();
// The list: its length and the element at a place in drawing order's reverse (0 is drawn last).
uint32_t zUIMgrCount();
zUI* zUIMgrElement(uint32_t i);
// East Asian text scaling chosen by the localisation at init.
bool zUIMgrIsCJK();
float zUIMgrHScale();
float zUIMgrVScale();
