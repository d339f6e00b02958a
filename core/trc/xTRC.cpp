#include "core/trc/xTRC.h"

_tagTRCPadInfo gTrcPad[4];

void xTRCInit() {}
void xTRCInitMessages() {}
void xTRCPad(int, _tagTRCState) {}
void RenderText(const char*, bool) {}
