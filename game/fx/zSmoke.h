// Smoke.
#pragma once

inline void zSmokeUpdate(float) {}
