// Debug and profiling entry points of the original build; they do nothing.
#pragma once

void xDebugInit();
void xDebugUpdate();
void xDebugExit();
void xDebugTimestampScreen();
// Debug printing: prints nothing.
void xprintf(const char* format, ...);
