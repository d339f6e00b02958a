// The renderer's runs and whole-triangle routines for no texture, copied
// (see hostRenderSpanSet.inl).
#include "host/gfx/hostRenderDraw.h"

#define QV27_SPAN_TEX TEX_NONE
#define QV27_SPAN_BLEND spanContext::BLEND_COPY
#define QV27_SPAN_TABLE kSpansNoneCopy
#include "host/gfx/hostRenderSpanSet.inl"
