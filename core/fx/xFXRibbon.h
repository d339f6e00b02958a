// Ribbons: trails of quads left behind moving points.
#pragma once

struct xFXRibbon {
    static void render_all() {}
};
