// The heads-up display: one system that keeps the game's HUD elements in a list, decides each
// frame whether they show (pause, cutscenes, the stall mode, the L button's peek), updates
// them and then the widgets, and draws.
#pragma once

#include <cstdint>

namespace zHud {

// An element of the HUD: the game's meters derive from it.
class hud_element {
  public:
    virtual ~hud_element() = default;
    // Once per scene.
    virtual void init() {}
    // When added to the HUD.
    virtual void setup() {}
    virtual void update(float) {}
    virtual void destroy() {}
    // Shows the element; a peek shows it for a while only.
    virtual void show(bool) {}
    virtual void hide() {}
    // Does nothing yet. Once built: puts the element back to its start.
    virtual void reset() {} // hook: until the game's HUD meters

    hud_element* next = nullptr;
};

class hud_system {
  public:
    static hud_system& instance();
    // Creates the HUD camera, once at program start.
    void startup();
    // Per scene: the paused-shown flag cleared, the widgets' start, every element's init.
    void init();
    // Calls every element's destroy and forgets them all; the widgets are disabled.
    void destroy();
    // Hides or shows the elements by the game's state (scene B402, a cutscene, the L
    // button's peek, the stall mode, the pause), then updates the elements in list order,
    // then the widgets.
    void update(float dt);
    void render();
    // Calls the element's setup and pushes it at the head of the list: elements added later
    // update earlier. Beyond MAX_ELEMENTS elements nothing more is added.
    void add(hud_element* element);
    void show(bool peek);
    void hide();
    // The elements in list order (the last added first).
    int32_t count() const { return elementCount; }
    hud_element* element(int32_t i) const;

    static constexpr int32_t MAX_ELEMENTS = 64;

  private:
    hud_element* head = nullptr;
    int32_t elementCount = 0;
    uint8_t pausedShown = 0;
};

// Shows (a peek) or hides every element of the HUD.
void show();
void hide();

// The HUD elements the player object carries; they show nothing yet.
class ManlinessMeter : public hud_element {};
class WumbbyRovizMeter : public hud_element {};
class TreasureChest : public hud_element {};
class WobbinFlinderMeter : public hud_element {};
class NitroMeter : public hud_element {};

} // namespace zHud
