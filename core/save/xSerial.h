// Save-data serialisation: one bit stream per client id.
#pragma once

#include <cstdint>

void xSerialStartup(int count, const uint32_t* sizeTable);
void xSerialShutdown();
void xSerialWipeMainBuffer();

// A stream on one client's bits. Until the serialiser is in, writes go nowhere and reads
// find nothing (the value read is left as it was).
class xSerial {
  public:
    int Write_b1(int bit);
    int Read_b1(int* bit);
};
