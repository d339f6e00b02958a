// Flame emitters.
#pragma once

struct zFlameEmitter {
    static void setup_all() {}
    static void fire_reset() {}
};
