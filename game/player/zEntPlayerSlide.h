// Slide tracks.
#pragma once

struct xEnt;
struct xScene;

// Seconds in the air since leaving a slide track.
extern float tslide_inair_tmr;
// Seconds since a double jump from a slide track.
extern float tslide_dbl_tmr;

// Does nothing yet. Once built: finds the slide track under the player and its direction.
void zEntPlayerTSlideUpdate(xEnt* ent, xScene* scene, float dt);
