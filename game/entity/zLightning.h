// Lightning.
#pragma once

inline void zLightningReset() {}
