// The heads-up display.
#pragma once

namespace zHud {

class hud_system {
  public:
    static hud_system& instance();
    // Creates the HUD camera, once at program start.
    void startup();
    void destroy();
    void update(float dt);
    void render();
};

} // namespace zHud
