// Disco floors.
#pragma once

struct z_disco_floor {
    static void setup() {}
};
