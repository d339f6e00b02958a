// The bubble bowl, its targets and blasts, inside the per-frame update.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: lets go of the bowl when control is lost.
void zEntPlayerBowlReleaseOnLostControl();
// Does nothing yet. Once built: the wind-up, the rolling ball's enemy scan, the bowl
// button, the blasts and the bowl targets.
void zEntPlayerBowlUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: sets off the gauntlet of the upgraded bubble bash.
void zEntPlayerExplodeGauntlet();
