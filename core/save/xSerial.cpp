#include "core/save/xSerial.h"

void xSerialStartup(int, const uint32_t*) {}
void xSerialShutdown() {}
void xSerialWipeMainBuffer() {}

int xSerial::Write_b1(int) {
    return 0;
}

int xSerial::Read_b1(int*) {
    return 0;
}
