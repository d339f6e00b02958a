// The system-message display: console requirements (memory card, controller, disc) and the messages
// shown for them.
#pragma once

void xTRCInit();
void xTRCInitMessages();
// Records a disc state for the system-message display (12: a fatal read error).
void xTRCDisk(int state);
// The system-message text renderer.
void RenderText(const char* text, bool centre);
