// The bubble bowl, its targets and blasts, inside the per-frame update.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: lets go of the bowl when control is lost.
void zEntPlayerBowlReleaseOnLostControl();
// Does nothing yet. Once built: the wind-up, the rolling ball's enemy scan, the bowl
// button, the blasts and the bowl targets.
void zEntPlayerBowlUpdate(xEnt* ent, xScene* scene, float dt);

// The growing bowl blast's radius and the gauntlet blast's (0: none), and the gauntlet
// hazard (null: none). Nothing sets them until the bowl's blasts are built.
extern float sBowlBlastRadius;
extern float sGauntletBlastRadius;
extern xEnt* sGauntletHaz;
// Does nothing yet. Once built: counts the bowl targets down and strikes them.
void zEntPlayerBowlTargetUpdate(float dt);
