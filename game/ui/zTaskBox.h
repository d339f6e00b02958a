// Task boxes.
#pragma once

class xSerial;

class ztaskbox {
  public:
    // The task box's state as one byte.
    void write(xSerial&) {}
    void read(xSerial&) {}
};
