#include "core/model/xAntenna.h"

void xAntennaInit() {}
void xAntennaScenePostInit() {}
void xAntennaSceneInit() {}
void xAntennaSceneReset() {}

void xAntennaUpdate(float) {}
