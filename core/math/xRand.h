// The global random-number generator.
#pragma once

void xrand_RandomInit();
