#include "core/render/xRenderBuffer.h"

void xRenderBufferInit() {}
