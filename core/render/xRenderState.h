// Switching alpha discard on and off: while it is on, the frame buffer keeps only pixels
// whose alpha reaches a reference.
#pragma once

// Keeps pixels with alpha >= the reference's low 8 bits. With a reference of 1 or more
// the depth compare moves after texturing, so discarded pixels leave the depth alone.
void xRenderStateSetAlphaDiscard(int reference);
// Back to the alpha-test reference in force when discard was switched on.
void xRenderStateResetAlphaDiscard();
bool xRenderStateAlphaDiscardOn();
