// Talk boxes: dialogue shown with the speaker's voice.
#pragma once

struct xIniFile;

class ztalkbox {
  public:
    // Reads the talk-box keys of the parsed main INI file; once, at start-up.
    static void load_settings(xIniFile& ini);
    static void reset_all() {}
};
