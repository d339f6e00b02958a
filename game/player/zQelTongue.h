// The second character's tongue: his lasso drawn as a tube from his mouth, past his teeth, to a
// tongue tip model that flies to the swing target's hitch point, lit with his light kit; when
// the swing ends its last drawn centre line bursts into bubbles.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RpAtomic;
struct zLasso;
struct xModelInstance;

// The tip model's world matrix (the rope record's tipMatrix points here), the tongue's centre
// line as last drawn (one point per ring) with its count (0 once it has burst), and the
// character's right vector then.
extern xMat4x3 sQelTongueTipMatrix;
extern xVec3 sQelTongueLastVec[16];
extern int32_t sQelTongueLastCount;
extern xVec3 sQelTongueLastRight;

// Sets the tongue up on the character's model after zLasso_Init: without a "qeltongue_tip"
// model the lasso stays a rope at the hand; with one the anchor moves to the mouth, the tags
// of the mouth, tip and teeth rings are set up and the tongue takes the character's raster.
void zQelTongue_Init(zLasso* lasso, xModelInstance* model);
// The set-up with the tip model found (null: the lasso stays a rope).
void zQelTongue_InitWithTip(zLasso* lasso, xModelInstance* model, RpAtomic* tip);
// Draws the tip model and the tongue to it; nothing without a swing target or with a blend of
// 0, or when the tip cannot be aimed.
void zQelTongue_Render(zLasso* lasso);
// The normals of ring `cur` from its neighbours in the ring and the rings before and after it
// (either may be null). Each points at the first of a ring's 12 position-and-normal pairs.
void CalcSegNormals(xVec3* prev, xVec3* cur, xVec3* next);
// Bursts the last drawn tongue into bubbles once (nothing under 0.1 long; without free bubbles
// or temporary memory it waits for a later frame).
void zQelTongue_PopOff();
// The same with this many free bubbles in the tank.
void zQelTongue_PopOffWith(uint32_t freeBubbles);
// The segment count of a tongue with this teeth-to-tip distance (4 to 10), and the radius
// scale of control point k + 1 (k from 1 to n - 1) of n segments at that distance.
int32_t zQelTongue_SegCount(float d);
float zQelTongue_SegScale(int32_t k, int32_t n, float d);
