// Render fix-ups around immediate-mode and untextured drawing, and the render hooks of
// scene entry and exit: nothing needs doing in them here.
#pragma once

struct RpAtomic;

void xRenderFixIMBegin();
void xRenderFixIMEnd();
void xRenderFixUntexturedBegin(RpAtomic* atomic);
void xRenderFixUntexturedEnd(RpAtomic* atomic);
void xRenderSceneEnter();
void xRenderSceneExit();
