// Dangling antennas.
#pragma once

void xAntennaInit();
