#include "core/fx/xFX.h"

#include "platform/render/iDraw.h"

void xFXInit() {}
void xFXHighDynamicRangeInit() {}

void xFX_SceneSetup() {}
int HDR_brightening = 0;

void xFXHighDynamicRangeReset() {}

float (&xFXanimUVTrans)[2] = iFXanimUV.trans;
float (&xFXanimUVScale)[2] = iFXanimUV.scale;
float (&xFXanimUVRotMat0)[2] = iFXanimUV.rotMat0;
float (&xFXanimUVRotMat1)[2] = iFXanimUV.rotMat1;
float xFXanimUV2PTrans[2];
float xFXanimUV2PScale[2];
float xFXanimUV2PRotMat0[2];
float xFXanimUV2PRotMat1[2];
RwTexture* xFXanimUV2PTexture = nullptr;

void xFXanimUV2PSetTexture(RwTexture* texture) {
    xFXanimUV2PTexture = texture;
}

void xFXanimUVAtomicSetup(RpAtomic*, bool) {}
