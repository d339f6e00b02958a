// The heads-up display.
#pragma once

#include <cstdint>

namespace zHud {

// An element of the HUD.
class hud_element {
  public:
    virtual ~hud_element() = default;
    // Does nothing yet. Once built: puts the element back to its start.
    virtual void reset() {} // hook: until zHud
};

class hud_system {
  public:
    static hud_system& instance();
    // Creates the HUD camera, once at program start.
    void startup();
    // Does nothing yet. Once built: prepares the HUD for a new scene.
    void init() {} // hook: until zHud
    // Forgets every element added.
    void destroy();
    void update(float dt);
    void render();
    // Adds an element to the HUD; beyond MAX_ELEMENTS elements nothing more is added.
    void add(hud_element* element);
    // The elements added since the last destroy, in order.
    int32_t count() const { return elementCount; }
    hud_element* element(int32_t i) const {
        return i >= 0 && i < elementCount ? elements[i] : nullptr;
    }

    static constexpr int32_t MAX_ELEMENTS = 64;

  private:
    hud_element* elements[MAX_ELEMENTS] = {};
    int32_t elementCount = 0;
};

// Does nothing yet. Once built: shows (hides) the HUD, every element, at once.
inline void show() {} // hook: until zHud
inline void hide() {} // hook: until zHud

// The HUD elements the player object carries; they show nothing yet.
class ManlinessMeter : public hud_element {};
class WumbbyRovizMeter : public hud_element {};
class TreasureChest : public hud_element {};
class WobbinFlinderMeter : public hud_element {};
class NitroMeter : public hud_element {};

} // namespace zHud
