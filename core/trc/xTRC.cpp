#include "core/trc/xTRC.h"

void xTRCInit() {}
void xTRCInitMessages() {}
void RenderText(const char*, bool) {}
