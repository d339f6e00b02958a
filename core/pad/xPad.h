// Controller input.
#pragma once

struct _tagxPad;

void xPadInit();
// Enables a pad and returns its record.
_tagxPad* xPadEnable(int idx);
void xPadRumbleEnable(int idx, int enable);
