/*
 * Empty bodies: these debug hooks and xprintf do nothing at all.
 */
#include "core/debug/xDebug.h"

void xDebugInit() {}
void xDebugUpdate() {}
void xDebugExit() {}
void xDebugTimestampScreen() {}
void xprintf(const char*, ...) {}
