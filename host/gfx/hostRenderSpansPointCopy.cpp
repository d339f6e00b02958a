// The renderer's runs and whole-triangle routines for a point-sampled texture, copied
// (see hostRenderSpanSet.inl).
#include "host/gfx/hostRenderDraw.h"

#define QV27_SPAN_TEX TEX_POINT
#define QV27_SPAN_BLEND spanContext::BLEND_COPY
#define QV27_SPAN_TABLE kSpansPointCopy
#include "host/gfx/hostRenderSpanSet.inl"
