#include "game/player/zEntPlayerSlide.h"

float tslide_inair_tmr = 0.0f;
float tslide_dbl_tmr = 0.0f;
uint32_t tslide_ground = 0;

// hook: until the slide tracks
void zEntPlayerTSlideUpdate(xEnt*, xScene*, float) {}
