// The heads-up display.
#pragma once

namespace zHud {

class hud_system {
  public:
    static hud_system& instance();
    // Creates the HUD camera, once at program start.
    void startup();
    // Does nothing yet. Once built: prepares the HUD for a new scene.
    void init() {} // hook: until zHud
    void destroy();
    void update(float dt);
    void render();
};

// Does nothing yet. Once built: shows (hides) the HUD, every element, at once.
inline void show() {} // hook: until zHud
inline void hide() {} // hook: until zHud

// The HUD elements the player object carries; they show nothing yet.
class ManlinessMeter {};
class WumbbyRovizMeter {};
class TreasureChest {};
class WobbinFlinderMeter {};
class NitroMeter {};

} // namespace zHud
