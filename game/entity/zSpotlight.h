// Spotlights.
#pragma once

struct zSpotlight {
    static void setup_all() {}
    static void reset_all() {}
    static void update_all(float) {}
    static void render_all() {}
    void refresh_light_volume() {}
};
