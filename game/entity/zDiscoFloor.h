// Disco floors.
#pragma once

struct xScene;

struct z_disco_floor {
    static void setup() {}
    void update(xScene&, float) {}
};
