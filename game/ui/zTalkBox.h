// Talk boxes: dialogue shown with the speaker's voice.
#pragma once

struct xIniFile;
struct xScene;

class ztalkbox {
  public:
    // Reads the talk-box keys of the parsed main INI file; once, at start-up.
    static void load_settings(xIniFile& ini);
    static void reset_all() {}
    static void update_all(xScene&, float) {}
    static void render_all() {}
    // The talk box that is open; null when none.
    static ztalkbox* get_active() { return nullptr; }
};
