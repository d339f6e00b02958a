// The 16-bit frame copy: GXCopyTex with GX_TF_RGB565 as the destination format (and no
// halving) writes 2 bytes a texel, big-endian 5-6-5, as the console's texture format; the
// pixels' alpha is dropped. GXInitTexObj with GX_TF_RGB565 describes such texels as an
// opaque texture, expanded into the host's one 16-bit texture cache: the last RGB565 object
// described is the one that draws right.
#pragma once

#include "host/gfx/hostRwRenderState.h"

constexpr RwUInt32 GX_TF_RGB565 = 4;
