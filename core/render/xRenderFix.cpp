/*
 * Each hook has an empty body, so calling one has no effect.
 */
#include "core/render/xRenderFix.h"

void xRenderFixIMBegin() {}
void xRenderFixIMEnd() {}
void xRenderFixUntexturedBegin(RpAtomic*) {}
void xRenderFixUntexturedEnd(RpAtomic*) {}
void xRenderSceneEnter() {}
void xRenderSceneExit() {}
