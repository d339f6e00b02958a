/*
 * Drives alpha discard through the GameCube alpha compare. Setting it saves the current alpha-test
 * reference, resetting it restores that reference, and a flag records which of the two ran last.
 */
#include "core/render/xRenderState.h"

#include "host/gfx/hostRwRenderState.h"

namespace {
bool sAlphaDiscard = false;
RwInt32 sSavedReference = 0;
} // namespace

void xRenderStateSetAlphaDiscard(int reference) {
    sAlphaDiscard = true;
    RwRenderStateGet(rwRENDERSTATEALPHATESTFUNCTIONREF, &sSavedReference);
    RwInt32 ref = reference & 0xff;
    RwGameCubeSetAlphaCompare(GX_GEQUAL, ref, GX_AOP_AND, GX_GEQUAL, ref);
    _rwDlRenderStateSetZCompLoc(reference < 1);
}

void xRenderStateResetAlphaDiscard() {
    sAlphaDiscard = false;
    // The reference saved by the last set, or 0 when set was never called.
    RwInt32 ref = sSavedReference & 0xff;
    RwGameCubeSetAlphaCompare(GX_GEQUAL, ref, GX_AOP_AND, GX_GEQUAL, ref);
    _rwDlRenderStateSetZCompLoc(sSavedReference == 0);
}

bool xRenderStateAlphaDiscardOn() {
    return sAlphaDiscard;
}
