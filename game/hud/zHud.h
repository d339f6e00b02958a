// The heads-up display: one system that keeps the game's HUD elements in a list, decides each
// frame whether they show (pause, cutscenes, the stall mode, the L button's peek), updates
// them and then the widgets, and draws them through its own camera.
#pragma once

#include "core/hud/xHud.h"

#include <cstdint>

struct RwCamera;
struct xLightKit;
struct xModelInstance;
class ztextbox;

namespace zHud {

// An element of the HUD: the game's meters derive from it.
class hud_element {
  public:
    virtual ~hud_element() = default;
    // Once per scene: events sent to the element reach handle_event; enabled.
    virtual void init();
    // When added to the HUD.
    virtual void setup() {}
    virtual void update(float) {}
    // When the scene goes: the element forgets every widget, object and model of the scene
    // it holds (they go with the scene's memory), so nothing reaches them before the next
    // scene's setup finds its own.
    virtual void destroy() {}
    // Shows the element; a peek shows it for a while only.
    virtual void show(bool) {}
    virtual void hide() {}
    virtual void handle_event(xBase*, uint32_t, const float*, xBase*, uint32_t) {}
    // Puts the element back to its start.
    virtual void reset() {}

    // The base events are sent to, and the element it belongs to.
    struct event_base {
        xBase base;
        hud_element* owner;
    };
    event_base base{{}, this};
    hud_element* next = nullptr;
};

class hud_system {
  public:
    static hud_system& instance();
    // Creates the HUD camera (view window 1 x 1, parallel, near 0.3, far 10,000) and tells
    // the widgets where the scene's objects are; once at program start.
    void startup();
    // Destroys the HUD camera and its frame.
    void shutdown();
    // Per scene: the paused-shown flag cleared, the widgets' start, the light kit
    // "hud_lightkit" found, every element's init.
    void init();
    // Calls every element's destroy and forgets them all; the widgets are disabled.
    void destroy();
    // Hides or shows the elements by the game's state (scene B402, a playing cutscene, the
    // L button's peek, the stall mode, the pause), then updates the elements in list order,
    // then the widgets.
    void update(float dt);
    // Draws the widgets through the HUD camera; nothing while a cutscene manager is active
    // or a fly-through camera runs.
    void render();
    // Calls the element's setup and pushes it at the head of the list: elements added later
    // update earlier. Beyond MAX_ELEMENTS elements nothing more is added.
    void add(hud_element* element);
    // At power-on: no elements, without a call to them (a run switched off in a scene leaves
    // its list in memory that is gone).
    void forget();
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

// The camera every widget draws through, made at start-up; null before.
RwCamera* HudCamera();
// The scene's light kit "hud_lightkit", or null.
xLightKit* HudLightKit();

// Shows (a peek) or hides every element of the HUD.
void show();
void hide();

// The scene object of that name when it is a widget of the kind; null else.
xhud::model_widget* find_model_widget(const char* name);
xhud::font_meter_widget* find_font_meter(const char* name);
xhud::unit_meter_widget* find_unit_meter(const char* name);
xhud::text_widget* find_text_widget(const char* name);
xhud::widget* find_widget(const char* name);

// A model widget and a font meter that count something: the element shows itself for four
// seconds whenever its count changes.
class ModelAndFont : public hud_element {
  public:
    using hud_element::setup;
    // Finds both widgets by name (set up, enabled, the model given the HUD light kit), then
    // reset; a name not found leaves that widget out.
    virtual void setup(const char* model_name, const char* font_name);
    void reset() override;
    void show(bool peek) override;
    void hide() override;
    void update(float dt) override;
    void destroy() override;
    void enable();
    void disable();

    xhud::model_widget* model = nullptr;
    xhud::font_meter_widget* font = nullptr;
    const uint32_t* source = nullptr; // the counter shown; null: never updates
    uint32_t last = 0;
    uint8_t autoHide = 0;
};

// The same, hidden while a conversation or one of seven text boxes is on screen.
class ModelAndFontHideOnTextBox : public ModelAndFont {
  public:
    using hud_element::setup;
    void setup(const char* model_name, const char* font_name) override;
    void show(bool peek) override;
    void update(float dt) override;
    void destroy() override;
    // Whether one of the seven text boxes is active.
    static bool IsIncludedTextboxActive();
    // A conversation runs or one of the boxes is active.
    static bool Busy();

    uint8_t showDeferred = 0;
    uint8_t hidden = 0;
    static constexpr int INCLUDED_BOXES = 7;
    static ztextbox* includedTextBoxes[INCLUDED_BOXES];
};

// Slides a bar model's texture: listed vertices move in u (axis 0) or v by the change of the
// fraction times the scale.
class TextureScroller {
  public:
    void set(float fraction);

    xhud::model_widget* model = nullptr;
    const uint16_t* indices = nullptr;
    uint16_t count = 0;
    int8_t axis = 0;
    float current = 0.0f;
    float scale = 0.0f;
};

// A bar that fills from minimum to maximum with a marker and a value meter travelling along
// it and texts for both ends; the owner fills the fields.
template <typename T> class BarMeter : public hud_element {
  public:
    void update(float dt) override;
    void reset() override;
    void show(bool peek) override;
    void hide() override;
    void destroy() override;

    xhud::widget* bar = nullptr;
    xhud::widget* marker = nullptr;
    xhud::meter_widget* meter = nullptr;
    float barLength = 0.0f; // pixels from empty to full
    float markerHome[3] = {};
    float meterHome[3] = {};
    xhud::text_widget* minText = nullptr;
    xhud::text_widget* maxText = nullptr;
    TextureScroller* scroller = nullptr;
    xhud::widget* widgets[5] = {};
    xLightKit* lightKit = nullptr;
    T ownMin = 0, ownMax = 100;
    const T* value = nullptr;
    const T* minimum = &ownMin;
    const T* maximum = &ownMax;
    T last = 0;
    uint8_t dirty = 1;
};

extern template class BarMeter<uint32_t>;
extern template class BarMeter<int32_t>;

// ---- The game's meters (members of the player object) ----------------------------------

// The car's nitro count: only while the car is the current character.
class NitroMeter : public ModelAndFontHideOnTextBox {
  public:
    using ModelAndFontHideOnTextBox::setup;
    void setup() override;
    void show(bool peek) override;
    void update(float dt) override;
    uint32_t nitros = 0;
};

// The collectible tokens; never while the car is the current character, and kept hidden
// while the "AUTO_SAVE" menu element is visible.
class WobbinFlinderMeter : public ModelAndFontHideOnTextBox {
  public:
    using ModelAndFontHideOnTextBox::setup;
    void setup() override;
    void show(bool peek) override;
    void update(float dt) override;
    void destroy() override;
    xBase* autoSave = nullptr;
};

// The treasure chests found.
class TreasureChest : public ModelAndFontHideOnTextBox {
  public:
    using ModelAndFontHideOnTextBox::setup;
    void setup() override;
};

// Health as a row of units: a lost unit, or a gained one, pops.
class WumbbyRovizMeter : public hud_element {
  public:
    void setup() override;
    void reset() override;
    void show(bool peek) override;
    void hide() override;
    void update(float dt) override;
    void destroy() override;

    xhud::unit_meter_widget* meter = nullptr;
    uint32_t lastHealth = 0, lastMaxHealth = 0;
    uint8_t first = 1;
};

// The reward points on a bar between the bounds of the current upgrade range, with a
// marker, the points travelling along it and the upgrade bound at its end.
class ManlinessMeter : public BarMeter<uint32_t> {
  public:
    static constexpr int SLOTS = 8;
    void setup() override;
    void reset() override;
    void show(bool peek) override;
    void hide() override;
    void update(float dt) override;
    void destroy() override;
    // Shows saved points at once, without counting up (after a saved game is loaded).
    void SetImmediateValue(uint32_t points);

    xhud::model_widget* icon = nullptr;
    xhud::text_widget* comboText = nullptr;
    xhud::text_widget* comboPoints = nullptr;
    uint32_t lastPoints = 0;
    uint32_t rangeLower = 0, rangeUpper = 0;
    uint32_t boundShown = 0;
    uint32_t pendingShown = 0;
    uint8_t changed = 1;
    xhud::widget* slots[SLOTS] = {};
    TextureScroller barScroller;
    uint16_t scrollIndices[64] = {};
    iSndHandle upgradeSound = 0;

    // The combo texts: 16 entries, 3 to 15 from the text assets "combo_text3" ... with their
    // effects (motive updates that rewrite the combo text each frame for 0.9 s).
    struct combo {
        char text[64];
        bool (*effect)(xhud::widget&, xhud::motive&, float);
    };
    static constexpr int COMBOS = 16;
    static combo combos[COMBOS];
    static uint32_t comboIndex, lastComboIndex;
    // The two combo widgets of the meter set up last (the delay actions know them by these).
    static xhud::text_widget* sComboText;
    static xhud::text_widget* sComboPoints;
};

// The combo clocks (one a combo) and the scrambling count of combo 15.
namespace ComboGlobals {
extern float Time[ManlinessMeter::COMBOS];
extern uint32_t Combo15Count;
} // namespace ComboGlobals

// The combo texts' delay actions: slide out upwards and clear 0.1 s later; empty the text,
// disable the widget and put it back at its record position.
void HideAndClearText(xhud::widget& w, xhud::motive& m);
void ClearText(xhud::widget& w, xhud::motive& m);
// The effect of combo k (3..15): writes the combo's text into the widget for its clock, then
// runs the delay rule on its own motive. Null for the combos without one.
bool (*ComboEffect(uint32_t k))(xhud::widget&, xhud::motive&, float);
// The pending upgrades the points meter's icon counts.
uint32_t zHudPendingUpgrades();

// The current character's health and maximum (the second character's while it is played).
uint32_t zHudHealth();
uint32_t zHudMaxHealth();

} // namespace zHud
