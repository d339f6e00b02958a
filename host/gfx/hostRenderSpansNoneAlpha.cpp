// The renderer's runs and whole-triangle routines for no texture, blended by alpha
// (see hostRenderSpanSet.inl).
#include "host/gfx/hostRenderDraw.h"

#define QV27_SPAN_TEX TEX_NONE
#define QV27_SPAN_BLEND spanContext::BLEND_ALPHA
#define QV27_SPAN_TABLE kSpansNoneAlpha
#include "host/gfx/hostRenderSpanSet.inl"
