// The lasso rope of the second character: its phases start from the swing callbacks.
#pragma once

struct zLasso;

// The one rope record (null while the rope is not built: no phase runs).
extern zLasso* sLasso;

// Starts a phase of the rope's motion from rest, lasting `duration` seconds. Does nothing yet.
void zLasso_InitTimer(zLasso* lasso, float duration);
// Starts a phase from the values the rope holds now. Does nothing yet.
void zLasso_ResetTimer(zLasso* lasso, float duration);
