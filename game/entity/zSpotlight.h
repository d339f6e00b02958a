// Spotlights.
#pragma once

struct zSpotlight {
    static void setup_all() {}
    static void reset_all() {}
};
