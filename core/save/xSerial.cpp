#include "core/save/xSerial.h"

void xSerialStartup(int, const uint32_t*) {}
void xSerialShutdown() {}
void xSerialWipeMainBuffer() {}
