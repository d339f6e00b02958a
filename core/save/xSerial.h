// Save-data serialisation: one bit stream per client id.
#pragma once

#include <cstdint>

void xSerialStartup(int count, const uint32_t* sizeTable);
void xSerialShutdown();
void xSerialWipeMainBuffer();
