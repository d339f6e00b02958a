// The global random-number generator.
#pragma once

void xrand_RandomInit();

// 1 when the code is one of the region codes (without regard to case), else 0.
int xRegionCodeIsValid(const char* code);
