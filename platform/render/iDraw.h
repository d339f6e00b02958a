// The drawing of one frame.
#pragma once

void iDrawBegin();
void iDrawEnd();
// Does nothing yet. Once built: shifts the whole displayed picture on the television by (x, y).
inline void iDrawSetDisplayOffset(float, float) {} // hook: until iDraw
