// Lightning.
#pragma once

inline void zLightningReset() {}

inline void zLightningUpdate(float) {}
inline void zLightningRender() {}
