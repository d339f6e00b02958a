#include "core/model/xAntenna.h"

void xAntennaInit() {}
