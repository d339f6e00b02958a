// The one global game record: current scene, player, pads, options and the settings read
// from the main INI file.
#pragma once

#include <cstdint>

struct _tagxPad;

struct zGlobals {
    // Set at start-up: only the active pad is polled each frame.
    int32_t padChosen;
    int32_t currentActivePad;
    // The record of the active pad, and null.
    _tagxPad* pad[2];

    // Boot scene: four characters, the first is the most significant byte of the id.
    char bootScene[4];
    // The first "PICK" asset of the loaded packs.
    void* pickupTable;

    int32_t option_vibration;
    int32_t demoType;

    // 1 while the loading thread draws the loading screen.
    uint8_t loadingScreenRunning;
};

extern zGlobals globals;
