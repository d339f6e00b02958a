// The system-message display: console requirements (memory card, controller, disc) and the messages
// shown for them.
#pragma once

#include <cstdint>

enum _tagTRCState { TRC_Unknown = 0, TRC_PadMissing = 1, TRC_PadInserted = 2 };

// The system message's record of each controller.
struct _tagTRCPadInfo {
    int32_t word;
    int32_t id; // pad number
    _tagTRCState state;
};
extern _tagTRCPadInfo gTrcPad[4];

void xTRCInit();
void xTRCInitMessages();
// The controller hook; it does nothing.
void xTRCPad(int pad, _tagTRCState state);
// The system-message text renderer.
void RenderText(const char* text, bool centre);
