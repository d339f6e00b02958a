// The drawing of one frame.
#pragma once

void iDrawBegin();
void iDrawEnd();
// Shifts the whole displayed picture on the television by (x, y).
inline void iDrawSetDisplayOffset(float, float) {}
