#include "core/render/xSkyDome.h"

void xSkyDome_Setup() {}
