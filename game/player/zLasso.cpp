#include "game/player/zLasso.h"

zLasso* sLasso = nullptr;

// hook: until the lasso rope
void zLasso_InitTimer(zLasso*, float) {}

// hook: until the lasso rope
void zLasso_ResetTimer(zLasso*, float) {}
