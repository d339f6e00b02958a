// Engine effects and the glow pass.
#pragma once

void xFXHighDynamicRangeInit();

struct RwTexture;
// The texture of the animated-UV pass; null clears it.
void xFXanimUV2PSetTexture(RwTexture* texture);
