// The shared immediate-mode vertex buffer that the effect renderers fill.
#pragma once

void xRenderBufferInit();
