// The system-message display: console requirements (memory card, controller, disc) and the messages
// shown for them.
#pragma once

void xTRCInit();
void xTRCInitMessages();
// The system-message text renderer.
void RenderText(const char* text, bool centre);
