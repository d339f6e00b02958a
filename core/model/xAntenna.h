// Dangling antennas.
#pragma once

void xAntennaInit();
// Per-frame update of the dangling antennas.
void xAntennaUpdate(float dt);
