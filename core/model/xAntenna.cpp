#include "core/model/xAntenna.h"

void xAntennaInit() {}
void xAntennaUpdate(float) {}
