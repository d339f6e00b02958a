// Slide tracks.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

// Seconds in the air since leaving a slide track.
extern float tslide_inair_tmr;
// Seconds since a double jump from a slide track.
extern float tslide_dbl_tmr;
// 1 from getting on a slide track until standing on ordinary ground again.
extern uint32_t tslide_ground;

// Does nothing yet. Once built: finds the slide track under the player and its direction.
void zEntPlayerTSlideUpdate(xEnt* ent, xScene* scene, float dt);
