/*
 * The HUD layer: a single hud_system keeps a list of hud_element objects, pushed at the head by
 * add, and each frame forwards show, hide and update to them before letting xhud update and render
 * its widgets through a parallel-projection camera and an optional light kit. Elements find their
 * widgets by hashing a name and looking it up in the current scene. ModelAndFont pairs a model and
 * a font meter driven by a watched counter. Its HideOnTextBox variant holds back shows while a
 * talk box or a listed message box is up. BarMeter turns a value's place between two bounds into a
 * texture scroll and a marker shift. ManlinessMeter adds the upgrade icon and the animated combo
 * texts.
 */
#include "game/hud/zHud.h"

#include "core/base/xBaseKind.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/camera/zCameraFly.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCar.h"
#include "game/player/zRewardsMgr.h"
#include "game/entity/zEntModelInfo.h"
#include "game/scene/zScene.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTextBox.h"
#include "game/ui/zUI.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iCutscene.h"
#include "platform/model/iModel.h"
#include "platform/pad/iPad.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zHud {

namespace {

// The four-character type that hud_system::init asks the pack for when it looks up the HUD light
// kit.
constexpr uint32_t ASSET_LKIT = xFourCC('L', 'K', 'I', 'T');

// Made once by startup and destroyed by shutdown. It stays null when creation failed or after
// forget.
RwCamera* sHudCamera = nullptr;
// Prepared by init from the "hud_lightkit" asset, or null when the pack has none. Models set up
// while it is null keep their own light kit.
xLightKit* sHudLightKit = nullptr;

// Update hides the whole HUD in this one scene and skips every element's update there.
bool inSceneB402() {
    const zScene* sc = globals.sceneCur;
    return sc != nullptr && sc->sceneID == xFourCC('B', '4', '0', '2');
}

// True only when a cutscene manager exists, holds a cutscene, and that cutscene's ready flag is
// set.
bool cutscenePlaying() {
    const zCutsceneMgr* m = globals.cmgr;
    return m != nullptr && m->csn != nullptr && m->csn->ready != 0;
}

// The scene's records of a widget kind: its per-type array when that array was made by the
// kind's own row.
xBase* sceneObjects(const xBaseKind& kind, int32_t* count) {
    *count = 0;
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return nullptr;
    xBase* first = sc->baseList[kind.baseType];
    const int32_t n = sc->baseCount[kind.baseType];
    // An empty array is refused, and so is one whose first record belongs to another kind sharing
    // the base type. Callers therefore never treat a record of another kind as this one.
    if (first == nullptr || n <= 0 || first->kind != &kind)
        return nullptr;
    *count = n;
    return first;
}

// Copies a text box's style, and its text into the caller's buffer of `size` bytes. It returns
// false, leaving both untouched, when the id is not a text box or the box has no asset.
bool textBoxStyle(uint32_t id, xtextbox* style, char* text, uint32_t size) {
    xBase* b = zSceneFindObject(id);
    if (b == nullptr || b->kind != &zTextBoxKind)
        return false;
    ztextbox& box = *reinterpret_cast<ztextbox*>(b);
    if (box.asset == nullptr)
        return false;
    // Refreshed before the copy, so the style handed out is taken after the box's own refresh.
    box.refresh();
    *style = box.tb;
    box.get_text(text, size);
    return true;
}

// Gives null unless the data is a model-info record; otherwise builds the instance chain it
// describes.
xModelInstance* modelInfo(void* data, uint32_t size) {
    if (!zEntIsModelInfo(data, size))
        return nullptr;
    return zEntRecurseModelInfo(data, size, nullptr);
}

// Hands xhud the three scene lookups. Both startup and init call it, so the services are in place
// whichever of them runs first.
void registerServices() {
    xhud::set_game_services({sceneObjects, textBoxStyle, modelInfo});
}

// The event function hud_element::init installs. `to` is the element's event_base, whose owner
// points back at the element. The event is forwarded with no sender and reported handled; an
// event_base with no owner is ignored.
int32_t EventHandlerFunc(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                         uint32_t widgetID) {
    hud_element* e = reinterpret_cast<hud_element::event_base*>(to)->owner;
    if (e != nullptr)
        e->handle_event(nullptr, event, param, widget.object, widgetID);
    return 1;
}

// A null name finds nothing. Any other name is hashed and looked up among the current scene's
// objects.
xBase* findNamed(const char* name) {
    return name != nullptr ? zSceneFindObject(xStrHash(name)) : nullptr;
}

} // namespace

RwCamera* HudCamera() {
    return sHudCamera;
}

xLightKit* HudLightKit() {
    return sHudLightKit;
}

// Each finder resolves the name with findNamed and converts the result with the matching xhud as_
// function.
xhud::widget* find_widget(const char* name) {
    return xhud::as_widget(findNamed(name));
}
xhud::model_widget* find_model_widget(const char* name) {
    return xhud::as_model_widget(findNamed(name));
}
xhud::font_meter_widget* find_font_meter(const char* name) {
    return xhud::as_font_meter(findNamed(name));
}
xhud::unit_meter_widget* find_unit_meter(const char* name) {
    return xhud::as_unit_meter(findNamed(name));
}
xhud::text_widget* find_text_widget(const char* name) {
    return xhud::as_text_widget(findNamed(name));
}

// Links the base back to its element so EventHandlerFunc can reach it, then installs that handler
// and enables the base so events get through.
void hud_element::init() {
    base.owner = this;
    base.base.eventFunc = EventHandlerFunc;
    base.base.baseFlags |= XBASE_ENABLED;
}

// A function-local static, so forget, called from the power-on hook, reaches the same instance as
// every other caller.
hud_system& hud_system::instance() {
    static hud_system sInstance;
    return sInstance;
}

// The services are registered on every call, but the camera is made only once. Any failure leaves
// sHudCamera null, and a failed frame destroys the new camera so nothing is kept half-built.
void hud_system::startup() {
    registerServices();
    if (sHudCamera != nullptr)
        return;
    RwCamera* cam = RwCameraCreate();
    if (cam == nullptr)
        return;
    iCameraPerformRenderWareHack(cam);
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        RwCameraDestroy(cam);
        return;
    }
    RwCameraSetFrame(cam, frame);
    // A 1 by 1 view window with parallel projection and clip planes from 0.3 to 10000.
    const RwV2d window = {1.0f, 1.0f};
    RwCameraSetViewWindow(cam, &window);
    RwCameraSetProjection(cam, rwPARALLEL);
    RwCameraSetNearClipPlane(cam, 0.3f);
    RwCameraSetFarClipPlane(cam, 10000.0f);
    sHudCamera = cam;
}

// The frame is detached from the camera before either is destroyed. The pointer is then cleared so
// a later startup makes a fresh camera.
void hud_system::shutdown() {
    if (sHudCamera == nullptr)
        return;
    if (RwFrame* frame = RwCameraGetFrame(sHudCamera)) {
        RwCameraSetFrame(sHudCamera, nullptr);
        RwFrameDestroy(frame);
    }
    RwCameraDestroy(sHudCamera);
    sHudCamera = nullptr;
}

// The pause latch is cleared and xhud initialised before the light kit is prepared. Then each
// element's init runs in list order, which is newest first.
void hud_system::init() {
    registerServices();
    pausedShown = 0;
    xhud::init();
    uint32_t size = 0;
    void* kit = xSTFindAssetOfType(xStrHash("hud_lightkit"), ASSET_LKIT, &size);
    sHudLightKit = kit != nullptr ? xLightKit_Prepare(kit, size) : nullptr;
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->init();
}

void hud_system::forget() {
    // The list is dropped without calling any element's destroy.
    head = nullptr;
    elementCount = 0;
    pausedShown = 0;
    sHudLightKit = nullptr;
    // The camera was the switched-off run's, made by its rendering kit in memory that
    // power-on lays out anew: start-up makes the next run's own.
    sHudCamera = nullptr;
    // The text boxes the hiding elements watch were found in that run's scene, whose exit
    // never came: the next run's menus would ask them whether they are up.
    for (ztextbox*& t : ModelAndFontHideOnTextBox::includedTextBoxes)
        t = nullptr;
}

namespace {
// Registered during static initialisation, so every power-on hook run calls forget on the single
// instance.
const bool sPowerOnHooked = hostAddPowerOnHook([] { hud_system::instance().forget(); });
} // namespace

// Elements are destroyed while xhud still exists, and only then is xhud torn down.
void hud_system::destroy() {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->destroy();
    head = nullptr;
    elementCount = 0;
    xhud::destroy();
}

// A null element, or one added once MAX_ELEMENTS are held, is ignored. Setup runs before linking,
// and the element goes to the head, so the list runs from the last added to the first.
void hud_system::add(hud_element* element) {
    if (element == nullptr || elementCount >= MAX_ELEMENTS)
        return;
    element->setup();
    element->next = head;
    head = element;
    elementCount++;
}

// Index 0 is the last element added. An index past the end walks off the list and gives null, and
// so does any negative index.
hud_element* hud_system::element(int32_t i) const {
    hud_element* e = head;
    for (int32_t k = 0; e != nullptr && k < i; k++)
        e = e->next;
    return i >= 0 ? e : nullptr;
}

// Forwards the peek flag unchanged to every element.
void hud_system::show(bool peek) {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->show(peek);
}

void hud_system::hide() {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->hide();
}

// The order matters. In scene B402 everything is hidden and no element updates. A playing cutscene
// hides the HUD but carries on, so a press of L in the same frame still peeks it, as long as the
// player owns control and pad 0 is not missing. Stall mode hides. The pause latch then shows once
// as a pause begins and hides once as it ends. Elements update last, then xhud.
void hud_system::update(float dt) {
    if (inSceneB402()) {
        hide();
        return;
    }
    if (cutscenePlaying())
        hide();
    const _tagxPad* pad = globals.pad[0];
    if (pad != nullptr && (pad->pressed & XPAD_L) != 0 && globals.player.controlOwner == 0 &&
        gTrcPad[0].state != TRC_PadMissing)
        show(true);
    if (gGameMode == eGameMode_Stall) {
        hide();
    } else if (!pausedShown && zGameIsPaused()) {
        show(true);
        pausedShown = 1;
    } else if (pausedShown && !zGameIsPaused()) {
        hide();
        pausedShown = 0;
    }
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->update(dt);
    xhud::update(dt);
}

// Nothing is drawn while any cutscene manager exists, whether or not it is playing, nor while the
// fly camera runs.
void hud_system::render() {
    if (globals.cmgr != nullptr || zCameraIsFlyCamRunning())
        return;
    xhud::render(sHudCamera, sHudLightKit);
}

// A show for every element with peek true.
void show() {
    hud_system::instance().show(true);
}

void hide() {
    hud_system::instance().hide();
}

// ---- ModelAndFont ----

void ModelAndFont::setup(const char* model_name, const char* font_name) {
    // A missing widget leaves its pointer null, and every method below checks for that. Each
    // instance in the model's chain gets the HUD light kit when one was prepared.
    model = find_model_widget(model_name);
    if (model != nullptr) {
        model->setup();
        model->enabled = 1;
        if (model->model != nullptr && sHudLightKit != nullptr)
            for (xModelInstance* m = model->model; m != nullptr; m = m->Next)
                m->LightKit = sHudLightKit;
    }
    font = find_font_meter(font_name);
    if (font != nullptr) {
        font->setup();
        font->enabled = 1;
    }
    // Setup ends hidden, with autoHide set, through reset.
    reset();
}

// Pending motives are dropped before the hide, so the hide is not overtaken by older ones.
void ModelAndFont::reset() {
    if (model != nullptr)
        model->clear_motives();
    if (font != nullptr)
        font->clear_motives();
    hide();
}

// Setting autoHide turns later shows into peeks that hide themselves again after 4 seconds.
void ModelAndFont::hide() {
    autoHide = 1;
    if (model != nullptr)
        model->hide(xhud::top, true, false);
    if (font != nullptr)
        font->hide(xhud::top, true, false);
}

// A non-peek show clears autoHide, and it stays clear until the next hide. Example: after hide(),
// show(true) shows both widgets for 4 seconds, while show(false) leaves them up.
void ModelAndFont::show(bool peek) {
    if (!peek)
        autoHide = 0;
    xhud::widget* both[2] = {model, font};
    for (xhud::widget* w : both) {
        if (w == nullptr)
            continue;
        w->show(xhud::top, true, false);
        if (autoHide)
            w->delay_hide_widget(xhud::top, 4.0f);
    }
}

// With no source, or an unchanged count, nothing happens. A change is written to the font,
// remembered, and peeked.
void ModelAndFont::update(float) {
    if (source == nullptr || *source == last)
        return;
    if (font != nullptr)
        font->set_value(static_cast<float>(*source));
    last = *source;
    show(true);
}

// Only the pointers are forgotten; the widgets belong to the scene.
void ModelAndFont::destroy() {
    model = nullptr;
    font = nullptr;
}

void ModelAndFont::enable() {
    if (model != nullptr)
        model->enabled = 1;
    if (font != nullptr)
        font->enabled = 1;
}

void ModelAndFont::disable() {
    if (model != nullptr)
        model->enabled = 0;
    if (font != nullptr)
        font->enabled = 0;
}

// ---- ModelAndFontHideOnTextBox ----

ztextbox* ModelAndFontHideOnTextBox::includedTextBoxes[INCLUDED_BOXES] = {};

// The seven named boxes fill a static array that every instance shares, so each setup overwrites
// it for all of them. A name that resolves to anything other than a text box is stored as null.
void ModelAndFontHideOnTextBox::setup(const char* model_name, const char* font_name) {
    ModelAndFont::setup(model_name, font_name);
    showDeferred = 0;
    hidden = 0;
    static const char* const names[INCLUDED_BOXES] = {
        "MESSAGE_01_TEXTBOX", "MESSAGE_02_TEXTBOX", "MESSAGE_03_TEXTBOX", "MNUC TELEPORT BOX",
        "TALK_TO_NPC_PROMPT", "PROMPT_TEXTBOX",     "TEXTBOX_BUNGEE_HELP"};
    for (int i = 0; i < INCLUDED_BOXES; i++) {
        xBase* b = findNamed(names[i]);
        includedTextBoxes[i] =
            b != nullptr && b->kind == &zTextBoxKind ? reinterpret_cast<ztextbox*>(b) : nullptr;
    }
}

// Clears the shared array for every instance, not just this one.
void ModelAndFontHideOnTextBox::destroy() {
    ModelAndFont::destroy();
    for (ztextbox*& t : includedTextBoxes)
        t = nullptr;
}

// True when any listed box that was found is active.
bool ModelAndFontHideOnTextBox::IsIncludedTextboxActive() {
    for (ztextbox* t : includedTextBoxes)
        if (t != nullptr && t->active())
            return true;
    return false;
}

// Busy while a talk box is active or any listed message box is up.
bool ModelAndFontHideOnTextBox::Busy() {
    return ztalkbox::get_active() != nullptr || IsIncludedTextboxActive();
}

// While busy and not paused, the show is only remembered, to be replayed by update. During a pause
// the HUD shows over the boxes.
void ModelAndFontHideOnTextBox::show(bool peek) {
    if (Busy() && !zGameIsPaused()) {
        showDeferred = 1;
        return;
    }
    ModelAndFont::show(peek);
    hidden = 0;
}

// The base update runs first; a change it finds may ask for a show, which is deferred while busy.
// Once no longer busy, a deferred show is replayed as a peek. While busy and unpaused, the widgets
// are hidden once; the `hidden` latch stops repeats until the next show clears it.
void ModelAndFontHideOnTextBox::update(float dt) {
    ModelAndFont::update(dt);
    if (!Busy()) {
        if (showDeferred) {
            showDeferred = 0;
            show(true);
        }
        return;
    }
    if (!zGameIsPaused() && !hidden) {
        hidden = 1;
        hide();
    }
}

// ---- TextureScroller ----

void TextureScroller::set(float f) {
    // `current` takes the clamped value before any early return, so a skipped call is not replayed
    // later. Example: with scale -0.5 and current 0.2, set(0.6) moves the listed coordinates by
    // -0.2.
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const float delta = (f - current) * scale;
    current = f;
    // Changes within 0.00001 leave the texture untouched.
    if (delta >= -0.00001f && delta <= 0.00001f)
        return;
    if (model == nullptr || model->model == nullptr || model->model->Atomic == nullptr ||
        indices == nullptr)
        return;
    RpAtomic* atomic = model->model->Atomic;
    int n = 0;
    RwTexCoords* uv = iModelLockAndGetTextureCoords(atomic, &n);
    if (uv == nullptr)
        return;
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t k = indices[i];
        if (k >= n)
            continue; // an index past the bar's vertices
        // A non-zero axis slides v; axis 0 slides u.
        if (axis != 0)
            uv[k].v += delta;
        else
            uv[k].u += delta;
    }
    // Unlocked only after the atomic was locked successfully above.
    iModelUnlock(atomic);
}

// ---- BarMeter ----

namespace {

// Both overloads write the bound in the same colour tag; BarMeter<T> picks the one that matches T.
void printBound(xhud::text_widget* t, uint32_t v) {
    char s[32];
    std::snprintf(s, sizeof(s), "{c=ffffe600}%u", v);
    t->set_text(s);
}
void printBound(xhud::text_widget* t, int32_t v) {
    char s[32];
    std::snprintf(s, sizeof(s), "{c=ffffe600}%d", v);
    t->set_text(s);
}

} // namespace

// Nothing happens until all four pointers are set, and nothing while the value is unchanged unless
// dirty is set.
template <typename T> void BarMeter<T>::update(float) {
    if (value == nullptr || minimum == nullptr || maximum == nullptr || scroller == nullptr)
        return;
    if (*value == last && !dirty)
        return;
    // A range of 0 has no fraction: the bar stays as it is.
    if (*maximum == *minimum)
        return;
    // Dirty and last are cleared only here, after the range check, so an empty range leaves the
    // update pending.
    dirty = 0;
    last = *value;
    const T range = static_cast<T>(*maximum - *minimum);
    const T offset = static_cast<T>(*value - *minimum);
    scroller->set(static_cast<float>(offset) / static_cast<float>(range));
    // The shift is the bar length scaled by the value's fraction of the range, divided by 640.
    // Example: bounds 100 and 300, value 200, barLength 200 give fraction 0.5 and d = 100 × (200 /
    // 200) / 640 = 0.15625.
    const float d = (static_cast<float>(offset) * (barLength / static_cast<float>(range))) / 640.0f;
    if (marker != nullptr)
        marker->current.x = marker->home.x = markerHome[0] + d;
    if (meter != nullptr) {
        meter->set_value(static_cast<float>(*value));
        meter->current.x = meter->home.x = meterHome[0] + d;
    }
    if (minText != nullptr)
        printBound(minText, *minimum);
    if (maxText != nullptr)
        printBound(maxText, *maximum);
}

template <typename T> void BarMeter<T>::reset() {
    for (xhud::widget* w : widgets)
        if (w != nullptr)
            w->clear_motives();
}

// Bar meters slide out at the bottom; ModelAndFont uses the top.
template <typename T> void BarMeter<T>::hide() {
    for (xhud::widget* w : widgets)
        if (w != nullptr)
            w->hide(xhud::bottom, true, true);
}

template <typename T> void BarMeter<T>::show(bool) {
    for (xhud::widget* w : widgets)
        if (w != nullptr)
            w->show(xhud::bottom, true, true);
}

template <typename T> void BarMeter<T>::destroy() {
    bar = marker = nullptr;
    meter = nullptr;
    minText = maxText = nullptr;
    scroller = nullptr;
    for (xhud::widget*& w : widgets)
        w = nullptr;
    lightKit = nullptr;
    // The next scene's widgets start at their records' places: its first update places them
    // for the value, changed or not (the meter outlives its scenes with the player).
    last = 0;
    dirty = 1;
}

// Instantiated for the two types that printBound covers.
template class BarMeter<uint32_t>;
template class BarMeter<int32_t>;

// ---- The game's meters ----

namespace {

bool carIsCurrent() {
    // Player index 2 is the car.
    return gCurrentPlayer == 2;
}

// The nitros the player's car holds; a count below 0 shows as none.
uint32_t carNitros() {
    zCar* car = zEntPlayerCarGetCar();
    // A missing car counts as 0 nitros.
    const int32_t n = car != nullptr ? *car->GetVarNitros() : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 0u;
}

// Whether the object is a menu element on screen; anything else under the name is not.
bool menuElementVisible(const xBase* b) {
    const zUI* ui = zUIOf(b);
    return ui != nullptr && ui->visible != 0;
}

// Walks the instance chain, and does nothing when no light kit was prepared.
void giveLightKit(xModelInstance* m) {
    for (; m != nullptr && sHudLightKit != nullptr; m = m->Next)
        m->LightKit = sHudLightKit;
}

// Makes the instance (when there is one) 0.001 in every axis and adds the motives that grow
// `value` (three floats: x, y, z) back by 1.0 at k a second over at most a second.
void pop(xhud::widget& w, float* x, float* y, float* z, float dt) {
    if (!(dt > 0.0f))
        return; // no frame time: no speed to grow at
    // Example: dt 0.0167 gives k of about 6.
    const float k = 0.1f / dt;
    float* axes[3] = {x, y, z};
    for (float* a : axes) {
        if (a == nullptr)
            continue;
        *a = 0.001f;
        xhud::motive m{};
        m.value = a;
        m.speed = k;
        m.end = 1.0f;
        m.life = 1.0f;
        m.start_speed = k;
        m.update = xhud::linear_motive_update;
        w.add_motive(m);
    }
}

} // namespace

// Health below 0 shows as 0.
uint32_t zHudHealth() {
    const int32_t h = zEntPlayerHealth();
    return h > 0 ? static_cast<uint32_t>(h) : 0u;
}

uint32_t zHudMaxHealth() {
    const zPlayerGlobals& p = globals.player;
    // Player 1 reads dorrelData and any other index reads tamblorData; a negative maximum becomes
    // 0.
    const int32_t m = gCurrentPlayer == 1 ? p.dorrelData.MaxHealth : p.tamblorData.MaxHealth;
    return m > 0 ? static_cast<uint32_t>(m) : 0u;
}

// The source points at the meter's own nitros copy, which update refreshes, so the base update can
// spot a change. Last is primed so the first update does not flash the meter.
void NitroMeter::setup() {
    ModelAndFontHideOnTextBox::setup("HUD_MODEL_NITRO", "HUD_FONT_NITRO");
    nitros = carNitros();
    source = &nitros;
    last = nitros;
    if (font != nullptr)
        font->set_value(static_cast<float>(nitros));
    // Off the car the widgets start hidden with autoHide set.
    if (!carIsCurrent()) {
        autoHide = 1;
        if (model != nullptr)
            model->hide(xhud::top, true, false);
        if (font != nullptr)
            font->hide(xhud::top, true, false);
    }
}

void NitroMeter::show(bool peek) {
    if (carIsCurrent())
        ModelAndFontHideOnTextBox::show(peek);
}

// Off the car nothing updates. On the car the count is refreshed before the base compares it.
void NitroMeter::update(float dt) {
    if (!carIsCurrent())
        return;
    nitros = carNitros();
    ModelAndFontHideOnTextBox::update(dt);
}

// The source reads virarovCount as unsigned. On the car the widgets are disabled, and show
// re-enables them later.
void WobbinFlinderMeter::setup() {
    ModelAndFontHideOnTextBox::setup("HUD_MODEL_WOBBIN_FLINDER", "HUD_FONT_WOBBIN_FLINDER");
    source = reinterpret_cast<const uint32_t*>(&globals.player.virarovCount);
    last = *source;
    if (font != nullptr)
        font->set_value(static_cast<float>(last));
    if (carIsCurrent())
        disable();
    // Looked up again at every setup, since each scene has its own objects.
    autoSave = findNamed("AUTO_SAVE");
}

// Never shown on the car. Otherwise the widgets are re-enabled, and while the auto-save menu is on
// screen the show is deferred until the base update replays it.
void WobbinFlinderMeter::show(bool peek) {
    if (carIsCurrent())
        return;
    enable();
    if (menuElementVisible(autoSave)) {
        showDeferred = 1;
        return;
    }
    ModelAndFontHideOnTextBox::show(peek);
}

void WobbinFlinderMeter::update(float dt) {
    if (carIsCurrent())
        return;
    // While auto-save shows, the meter is hidden every frame and the base update is skipped, so a
    // count change is noticed only afterwards.
    if (menuElementVisible(autoSave)) {
        hide();
        return;
    }
    ModelAndFontHideOnTextBox::update(dt);
}

void WobbinFlinderMeter::destroy() {
    ModelAndFontHideOnTextBox::destroy();
    autoSave = nullptr;
}

// The same pattern as WobbinFlinderMeter, on the sock total, without its car or auto-save checks.
void TreasureChest::setup() {
    ModelAndFontHideOnTextBox::setup("HUD_MODEL_TREASURE_CHEST", "HUD_FONT_TREASURE_CHEST");
    source = reinterpret_cast<const uint32_t*>(&globals.player.totalSocks);
    last = *source;
    if (font != nullptr)
        font->set_value(static_cast<float>(last));
}

// Without the meter widget nothing else is set up, and every method below checks for that. The
// maximum and each unit's model instances, which receive the light kit, are set before the reset.
void WumbbyRovizMeter::setup() {
    meter = find_unit_meter("HUD_UNIT_METER_HEALTH");
    if (meter == nullptr)
        return;
    meter->setup();
    meter->enabled = 1;
    lastHealth = zHudHealth();
    lastMaxHealth = zHudMaxHealth();
    meter->max_value = static_cast<float>(lastMaxHealth);
    for (auto& unit : meter->model)
        for (xModelInstance* m : unit)
            giveLightKit(m);
    reset();
}

// Sets `first` so the next update and show act whether or not health changed.
void WumbbyRovizMeter::reset() {
    if (meter != nullptr)
        meter->clear_motives();
    lastHealth = zHudHealth();
    lastMaxHealth = zHudMaxHealth();
    first = 1;
}

void WumbbyRovizMeter::destroy() {
    meter = nullptr;
}

void WumbbyRovizMeter::hide() {
    if (meter != nullptr)
        meter->hide(xhud::top, true, false);
}

// The meter is shown when health matches the last value seen, or on the first call; `first` is
// cleared there. A changed health is only recorded, and the row is not shown again. With peek set
// it hides 4 seconds later.
void WumbbyRovizMeter::show(bool peek) {
    if (meter == nullptr)
        return;
    const uint32_t health = zHudHealth();
    if (lastHealth == health || first) {
        first = 0;
        meter->show(xhud::top, true, false);
    } else {
        lastHealth = health;
    }
    if (peek)
        meter->delay_hide_widget(xhud::top, 4.0f);
}

void WumbbyRovizMeter::update(float dt) {
    if (meter == nullptr)
        return;
    const uint32_t health = zHudHealth(), maxHealth = zHudMaxHealth();
    // Nothing happens while health and maximum are unchanged, unless this is the first update
    // after a reset.
    if (health == lastHealth && maxHealth == lastMaxHealth && !first)
        return;
    meter->set_value_immediate(static_cast<float>(health));
    if (!first && health >= 1) {
        meter->show(xhud::top, true, false);
        // The unit that changed: the one just emptied, or the one just filled.
        const uint32_t unit = health < lastHealth ? health : health - 1;
        if (unit < xhud::UNIT_METER_UNITS) {
            const bool full = health >= lastHealth;
            if (xModelInstance* m = meter->model[unit][full ? 1 : 0])
                pop(*meter, &m->Scale.x, &m->Scale.y, &m->Scale.z, dt);
        }
    }
    // The health is remembered by the show: a changed count does not show the row again (that
    // would complete the pop at once).
    lastMaxHealth = maxHealth;
    meter->max_value = static_cast<float>(maxHealth);
    show(true);
}

// Slot map: 0 bar, 1 notch, 2 points, 4 upgrade bound text, 5 icon, 6 combo text, 7 combo points.
// Slot 3 stays null.
void ManlinessMeter::setup() {
    lastPoints = 0;
    // Every scene the meter joins starts it as its construction did: the points shown once,
    // the upgrade bound shaken once and the pending upgrades popped anew (the sound handle
    // was the previous scene's). The player object outlives its scenes.
    changed = 1;
    boundShown = 0;
    pendingShown = 0;
    upgradeSound = 0;
    for (xhud::widget*& w : slots)
        w = nullptr;
    xhud::model_widget* barModel = find_model_widget("HUD_MODEL_MANILESS_POINTS");
    if (barModel != nullptr) {
        barModel->setup();
        barModel->enabled = 1;
        const xAssetView rec(const_cast<xDynAsset*>(barModel->asset), 40);
        // The bar length is the float at byte 28 of the bar asset's 40-byte record, less 28.
        barLength = rec.f32(28) - 28.0f;
        bar = barModel;
        slots[0] = barModel;
        // The scroller slides the vertices of the bar's lower-left quarter of its texture.
        barScroller = TextureScroller{};
        barScroller.model = barModel;
        barScroller.axis = 1;
        // With axis 1 and scale -0.5, the listed v coordinates move by half the fraction's change.
        // Example: going from 0 to 1 moves them by -0.5.
        barScroller.scale = -0.5f;
        if (barModel->model != nullptr && barModel->model->Atomic != nullptr) {
            int n = 0;
            RwTexCoords* uv = iModelLockAndGetTextureCoords(barModel->model->Atomic, &n);
            uint16_t count = 0;
            // At most 64 vertices are collected: those whose u lies in [0, 0.5] and v in [0.5, 1].
            for (int i = 0; uv != nullptr && i < n && count < 64; i++)
                if (uv[i].u >= 0.0f && uv[i].u <= 0.5f && uv[i].v >= 0.5f && uv[i].v <= 1.0f)
                    scrollIndices[count++] = static_cast<uint16_t>(i);
            if (uv != nullptr)
                iModelUnlock(barModel->model->Atomic);
            barScroller.indices = scrollIndices;
            barScroller.count = count;
        }
        scroller = &barScroller;
    }
    if (xhud::model_widget* notch = find_model_widget("HUD_MODEL_MANILESS_POINTS_NOTCH")) {
        notch->setup();
        notch->enabled = 1;
        // The marker's home sits 0.00625 left of the notch's place.
        markerHome[0] = notch->current.x - 0.00625f;
        markerHome[1] = notch->current.y;
        markerHome[2] = notch->current.z;
        marker = notch;
        slots[1] = notch;
    }
    if (xhud::font_meter_widget* points = find_font_meter("HUD_FONT_MANLINESS_POINTS")) {
        points->setup();
        points->enabled = 1;
        // The points' home sits half the widget's width left of, and half its height above, its
        // current place.
        meterHome[0] = points->current.x - 0.5f * points->current.w;
        meterHome[1] = points->current.y - 0.5f * points->current.h;
        meterHome[2] = points->current.z;
        meter = points;
        points->set_value_immediate(static_cast<float>(globals.player.shinyPoints));
        slots[2] = points;
    }
    value = &globals.player.shinyPoints;
    // The bounds point at the meter's own fields, which update recomputes from the upgrade level.
    minimum = &rangeLower;
    maximum = &rangeUpper;
    icon = find_model_widget("HUD_MODEL_UPGRADE_ICON");
    if (icon != nullptr) {
        icon->setup();
        // The icon starts disabled; update enables it when upgrades are pending.
        icon->enabled = 0;
        slots[5] = icon;
        giveLightKit(icon->model);
    }
    if (bar != nullptr)
        giveLightKit(static_cast<xhud::model_widget*>(bar)->model);
    if (marker != nullptr)
        giveLightKit(static_cast<xhud::model_widget*>(marker)->model);
    if (xhud::text_widget* bound = find_text_widget("HUD_TEXT_MANLINESS_UPGRADE")) {
        bound->setup();
        bound->enabled = 1;
        maxText = bound;
        slots[4] = bound;
    }
    const uint32_t level = globals.player.upgradeLevel;
    // Levels from 13 up all read the last entry, index 13.
    rangeUpper = zRewardsMgr::upgradeSlotsPoints[level < 14 ? level : 13];
    comboText = find_text_widget("HUD_TEXT_COMBO_TEXT");
    comboPoints = find_text_widget("HUD_TEXT_COMBO_POINTS");
    xhud::text_widget* combosWidgets[2] = {comboText, comboPoints};
    for (int i = 0; i < 2; i++) {
        if (combosWidgets[i] == nullptr)
            continue;
        combosWidgets[i]->setup();
        combosWidgets[i]->enabled = 0;
        slots[6 + i] = combosWidgets[i];
    }
    // Copied into statics so HideAndClearText and ClearText can tell the combo widgets apart.
    sComboText = comboText;
    sComboPoints = comboPoints;
    for (int k = 0; k < COMBOS; k++) {
        combos[k].text[0] = '\0';
        combos[k].effect = ComboEffect(static_cast<uint32_t>(k));
        // Indices 0 to 2 keep empty text, and ComboEffect gives them no effect. A missing string
        // also leaves the text empty; a long one is cut to fit.
        if (k < 3)
            continue;
        char name[32];
        std::snprintf(name, sizeof(name), "combo_text%d", k);
        if (const char* t = xTextFindString(xStrHash(name), nullptr)) {
            std::strncpy(combos[k].text, t, sizeof(combos[k].text) - 1);
            combos[k].text[sizeof(combos[k].text) - 1] = '\0';
        }
    }
    comboIndex = lastComboIndex = 0;
    reset();
}

// Motives are dropped before the hide so none of them undo it.
void ManlinessMeter::reset() {
    for (xhud::widget* w : slots)
        if (w != nullptr)
            w->clear_motives();
    hide();
}

void ManlinessMeter::destroy() {
    BarMeter<uint32_t>::destroy();
    icon = nullptr;
    comboText = comboPoints = nullptr;
    for (xhud::widget*& w : slots)
        w = nullptr;
    barScroller = TextureScroller{};
    sComboText = sComboPoints = nullptr;
}

void ManlinessMeter::hide() {
    for (xhud::widget* w : slots)
        if (w != nullptr)
            w->hide(xhud::top, true, false);
}

// Each slot has its own rule; the icon's pop and the combo texts' animation come from motives
// added here or in update.
void ManlinessMeter::show(bool peek) {
    const uint32_t pending = zHudPendingUpgrades();
    for (int i = 0; i < SLOTS; i++) {
        xhud::widget* w = slots[i];
        if (w == nullptr)
            continue;
        switch (i) {
        case 4:
            w->show(xhud::top, true, false);
            if (peek) {
                // The bound text shakes once for each new upper bound; boundShown remembers the
                // last one shaken.
                if (rangeUpper != boundShown) {
                    boundShown = rangeUpper;
                    xhud::motive m{};
                    m.value = &w->current.x;
                    m.speed = 0.01f;
                    m.accel = 0.7f;
                    m.update = xhud::shake_motive_update;
                    w->add_motive(m);
                }
                w->delay_hide_widget(xhud::top, 4.2f);
            }
            break;
        case 5:
            if (pending == 0)
                w->enabled = 0;
            // When the pending count is the one already seen, the icon is restored to full scale
            // and shown. A new count is only recorded here, so update's growing motives are left
            // alone.
            if (pending == pendingShown) {
                if (icon != nullptr) {
                    if (icon->model != nullptr)
                        icon->model->Scale = {1.0f, 1.0f, 1.0f};
                    icon->scale_x = icon->scale_y = 1.0f;
                }
                w->show(xhud::top, true, false);
            } else {
                pendingShown = pending; // the pop comes from the update
            }
            w->delay_hide_widget(xhud::top, 4.2f);
            break;
        case 6: {
            // The combo text shows only if enabled, the index is valid, and its clock is 0 or the
            // index differs from the last one shown.
            if (!w->enabled || comboIndex >= COMBOS ||
                (ComboGlobals::Time[comboIndex] != 0.0f && comboIndex == lastComboIndex))
                break;
            lastComboIndex = comboIndex;
            ComboGlobals::Time[comboIndex] = 0.0f;
            w->show(xhud::top, true, false);
            xhud::motive m{};
            m.end = 0.9f;
            // When the delay ends, HideAndClearText runs. For combos 3 and up, the letter effect
            // replaces the update; it ends by calling delay_motive_update, so the same delay still
            // applies.
            m.context = HideAndClearText;
            m.life = 1.0f;
            m.update = xhud::delay_motive_update;
            if (comboIndex >= 3 && combos[comboIndex].effect != nullptr) {
                if (comboIndex == 15)
                    ComboGlobals::Combo15Count = 0;
                if (comboIndex == 14) {
                    xhud::motive shake{};
                    shake.value = &w->current.x;
                    shake.speed = 0.01f;
                    shake.accel = 0.7f;
                    shake.update = xhud::shake_motive_update;
                    w->add_motive(shake);
                }
                m.update = combos[comboIndex].effect;
            }
            w->add_motive(m);
            break;
        }
        case 7: {
            if (!w->enabled)
                break;
            w->show(xhud::top, true, false);
            xhud::motive m{};
            m.end = 0.9f;
            m.context = HideAndClearText;
            m.life = 1.0f;
            m.update = xhud::delay_motive_update;
            w->add_motive(m);
            break;
        }
        default: // the bar, the marker, the points
            w->show(xhud::top, true, false);
            if (peek)
                w->delay_hide_widget(xhud::top, i == 2 ? 4.0f : 4.2f);
            break;
        }
    }
}

void ManlinessMeter::update(float dt) {
    const uint32_t points = globals.player.shinyPoints;
    const uint32_t pending = zHudPendingUpgrades();
    // All work is skipped unless the points changed or setup's `changed` flag is still set.
    if (points != lastPoints || changed) {
        changed = 0;
        const zRewardsMgr* rewards = globals.player.rewardsMgr;
        comboIndex = rewards != nullptr ? rewards->GetLastComboIndex() : 0;
        const uint32_t comboPts = rewards != nullptr ? rewards->GetLastComboManlinessPoints() : 0;
        lastPoints = points;
        const uint32_t level = globals.player.upgradeLevel;
        // The lower bound is the previous level's threshold, or 0 at level 0 or above 14. Example:
        // level 2 gives upgradeSlotsPoints[1] to upgradeSlotsPoints[2].
        rangeLower = level >= 1 && level <= 14 ? zRewardsMgr::upgradeSlotsPoints[level - 1] : 0;
        rangeUpper = zRewardsMgr::upgradeSlotsPoints[level < 14 ? level : 13];
        BarMeter<uint32_t>::update(dt);
        if (comboPts != 0 && comboPoints != nullptr) {
            comboPoints->enabled = 1;
            char t[xhud::TEXT_WIDGET_SIZE];
            std::snprintf(t, sizeof(t), "{c=ffffe600}{font=0}{font=0}{w*0.9}{h*0.9}+%d",
                          static_cast<int>(comboPts));
            comboPoints->set_text(t);
        }
        // Combos 0 to 2 have no text to show.
        if (comboIndex >= 3 && comboText != nullptr)
            comboText->enabled = 1;
        if (icon != nullptr) {
            if (pending != 0) {
                icon->enabled = 1;
                // A new pending count shrinks the icon to 0.001 and grows it back through linear
                // motives. The show at the end of update then records the count.
                if (pending != pendingShown) {
                    if (icon->model != nullptr)
                        icon->model->Scale = {0.001f, 0.001f, 0.001f};
                    icon->scale_x = icon->scale_y = 0.001f;
                    icon->show(xhud::top, true, false);
                    if (dt > 0.0f) {
                        float* axes[2] = {&icon->scale_x, &icon->scale_y};
                        for (float* a : axes) {
                            xhud::motive m{};
                            m.value = a;
                            m.speed = 0.1f / dt;
                            m.end = 1.0f;
                            m.life = 1.0f;
                            m.start_speed = m.speed;
                            m.update = xhud::linear_motive_update;
                            icon->add_motive(m);
                        }
                    } else {
                        icon->scale_x = icon->scale_y = 1.0f; // no frame time to grow over
                    }
                    // A new sound is played only once the previous one has stopped; a handle of -1
                    // stops any more plays.
                    if (upgradeSound != -1 && !xSndMgrIsPlaying(upgradeSound))
                        upgradeSound = xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("CHEAT_SUCCESS")),
                                                   0, nullptr, nullptr, nullptr, nullptr, nullptr);
                }
            } else {
                if (icon->model != nullptr)
                    icon->model->Scale = {0.001f, 0.001f, 0.001f};
                icon->scale_x = icon->scale_y = 0.001f;
                icon->enabled = 0;
            }
        }
        show(true);
    }
    // Checked every frame, so the icon is disabled as soon as no upgrades are pending, even when
    // the points are unchanged.
    if (pending == 0 && icon != nullptr)
        icon->enabled = 0;
}

// Sets the shown number without motion; the bar and the marker are not moved.
void ManlinessMeter::SetImmediateValue(uint32_t points) {
    if (meter != nullptr)
        meter->set_value_immediate(static_cast<float>(points));
}

// ---- The combo texts ----

ManlinessMeter::combo ManlinessMeter::combos[ManlinessMeter::COMBOS] = {};
uint32_t ManlinessMeter::comboIndex = 0;
uint32_t ManlinessMeter::lastComboIndex = 0;
xhud::text_widget* ManlinessMeter::sComboText = nullptr;
xhud::text_widget* ManlinessMeter::sComboPoints = nullptr;

namespace ComboGlobals {
// One clock per combo. advance moves it forward; it is zeroed when its combo is shown or cleared.
float Time[ManlinessMeter::COMBOS] = {};
uint32_t Combo15Count = 0;
} // namespace ComboGlobals

uint32_t zHudPendingUpgrades() {
    const int16_t n = globals.player.skillPointsLeft;
    // A negative count of skill points left shows as none.
    return n > 0 ? static_cast<uint32_t>(n) : 0u;
}

namespace {

// Text slices by position: text[from .. to - 1], empty when to <= from.
struct slice {
    char s[64];
    // Example: "HELLO" sliced from 1 to 3 gives "EL", and from 3 to 1 gives "". At most 63
    // characters are kept.
    slice(const char* text, int from, int to) {
        const int L = static_cast<int>(std::strlen(text));
        if (from < 0)
            from = 0;
        if (to > L)
            to = L;
        int n = to - from;
        if (n < 0)
            n = 0;
        if (n > 63)
            n = 63;
        std::memcpy(s, text + (n > 0 ? from : 0), static_cast<size_t>(n));
        s[n] = '\0';
    }
};

// Prefix that scales the following text to 0.9 of its size.
constexpr const char* SIZE9 = "{font=0}{w*0.9}{h*0.9}";

// Writes the formatted text into the widget: never past its 128 characters.
template <typename... A> void write(xhud::widget& w, const char* fmt, A... args) {
    xhud::text_widget* t = xhud::as_text_widget(&w.base);
    if (t == nullptr)
        return;
    char out[xhud::TEXT_WIDGET_SIZE];
    // snprintf cuts anything longer than the widget's buffer.
    std::snprintf(out, sizeof(out), fmt, args...);
    t->set_text(out);
}

void plain(xhud::widget& w, const char* text) {
    char fmt[64];
    // The text is passed as a %s argument, so a '%' inside it is printed as it stands.
    std::snprintf(fmt, sizeof(fmt), "%s{c=ffffe600}%%s", SIZE9);
    write(w, fmt, text);
}

// The combo's clock (restarted once it reached 0.9, then advanced) and the characters shown.
int advance(uint32_t k, float dt, const char* text) {
    float& clock = ComboGlobals::Time[k];
    // The reveal loops: once the clock reaches 0.9 it starts again.
    if (clock >= 0.9f)
        clock = 0.0f;
    clock += dt;
    const int L = static_cast<int>(std::strlen(text));
    if (L == 0)
        return 0;
    // Example: a 9-letter text with the clock at 0.3 gives 0.5 + 0.3 / 0.1 = 3.5, so 3 letters.
    int n = static_cast<int>(0.5f + clock / (0.9f / static_cast<float>(L)));
    return n > L ? L : n;
}

// The size swings around 0.4. A result at or below 0 becomes 0.01, and 0.01 is added in both
// cases. Example: amplitude 0.6 gives 0.02 at the trough and 1.01 at the peak.
float pulse(float amplitude, float clock) {
    float s = amplitude * std::sin(2.0f * clock) + 0.4f;
    if (!(s > 0.0f))
        s = 0.01f;
    return s + 0.01f;
}

template <uint32_t K> bool comboEffect(xhud::widget& w, xhud::motive& m, float dt) {
    const char* text = ManlinessMeter::combos[K].text;
    const int L = static_cast<int>(std::strlen(text));
    const int n = advance(K, dt, text);
    char fmt[256];
    switch (K) {
    case 3:
    case 14:
        plain(w, text);
        break;
    // Typewriter reveal: the first n letters.
    case 4:
        if (n != 0)
            write(w, "{c=ffffe600}%s", slice(text, 0, n).s);
        break;
    // The revealed part in one colour and the rest in the normal one.
    case 5:
        std::snprintf(fmt, sizeof(fmt), "%s{c=ffdd3333}%%s{c=ffffe600}%%s{~:c}", SIZE9);
        write(w, fmt, slice(text, 0, n).s, slice(text, n, L).s);
        break;
    // Only the newest revealed letter is coloured differently.
    case 6:
        if (n == 0) {
            plain(w, text);
            break;
        }
        std::snprintf(fmt, sizeof(fmt), "%s{c=ffffe600}%%s{c=ff3333dd}%%c{c=ffffe600}%%s{~:c}",
                      SIZE9);
        write(w, fmt, slice(text, 0, n - 1).s, text[n - 1], slice(text, n, L).s);
        break;
    // The two newest letters take two colours; a reveal that runs past the end restarts the clock.
    case 7:
        if (n == 0 || n > L) {
            ComboGlobals::Time[K] = 0.0f;
            plain(w, text);
        } else if (n == 1) {
            std::snprintf(fmt, sizeof(fmt), "%s{c=ffffe600}%%s{c=ff3333dd}%%c{c=ffffe600}%%s{~:c}",
                          SIZE9);
            write(w, fmt, "", text[0], slice(text, 1, L).s);
        } else {
            std::snprintf(fmt, sizeof(fmt),
                          "%s{c=ffffe600}%%s{c=ff3333dd}%%c{c=ffdd3333}%%c{c=ffffe600}%%s{~:c}",
                          SIZE9);
            write(w, fmt, slice(text, 0, n - 2).s, text[n - 2], text[n - 1], slice(text, n, L).s);
        }
        break;
    // The newest letter is drawn at 0.8 size.
    case 8:
        if (n == 0) {
            plain(w, text);
            break;
        }
        std::snprintf(
            fmt, sizeof(fmt),
            "%s{c=ffffe600}%%s{font=0}{w*0.8}{h*0.8}{c=ffffe600}%%c%s{c=ffffe600}%%s{~:c}", SIZE9,
            SIZE9);
        write(w, fmt, slice(text, 0, n - 1).s, text[n - 1], slice(text, n, L).s);
        break;
    case 9:
        std::snprintf(
            fmt, sizeof(fmt),
            "%s{c=ffffe600}%%s{font=0}{w*0.8}{h*0.8}{c=ff3333dd}%%c%s{c=ffffe600}%%s{~:c}", SIZE9,
            SIZE9);
        write(w, fmt, slice(text, 0, n).s, text[n], slice(text, n, L).s);
        break;
    // The whole text pulses in size with the clock.
    case 10: {
        const float s = pulse(0.6f, ComboGlobals::Time[K]);
        write(w, "{font=0}{w*%4.2f}{h*%4.2f}{c=ffffe600}%s", s, s, text);
        break;
    }
    // Only the letter at position n pulses.
    case 11: {
        const float s = pulse(0.5f, ComboGlobals::Time[K]);
        std::snprintf(fmt, sizeof(fmt),
                      "%s{c=ffffe600}%%s{font=0}{w*%%4.2f}{h*%%4.2f}{c=ff3333dd}%%c%s{c=ffffe600}"
                      "%%s{~:c}",
                      SIZE9, SIZE9);
        write(w, fmt, slice(text, 0, n).s, s, s, text[n], slice(text, n, L).s);
        break;
    }
    // Two coloured letters move in from both ends. Example: "ABCDEF" with n 2 gives A, B coloured,
    // CD, E coloured, F. Once past halfway the clock restarts.
    case 12:
        if (n > L / 2) {
            ComboGlobals::Time[K] = 0.0f;
            plain(w, text);
        } else if (n == 0) {
            plain(w, text);
        } else {
            std::snprintf(
                fmt, sizeof(fmt),
                "%s{c=ffffe600}%%s{c=ff3333dd}%%c{c=ffffe600}%%s{c=ffdd3333}%%c{c=ffffe600}"
                "%%s{~:c}",
                SIZE9);
            write(w, fmt, slice(text, 0, n - 1).s, text[n - 1], slice(text, n, L - n).s,
                  text[L - n], slice(text, L - n + 1, L).s);
        }
        break;
    // The text grows from its end: its last n letters.
    case 13:
        std::snprintf(fmt, sizeof(fmt), "%s{c=ffffe600}%%s{~:c}", SIZE9);
        write(w, fmt, text + (L - n));
        break;
    case 15: {
        slice prefix(text, 0, n);
        if (n >= 1) {
            // The newest letter scrambles: it runs up the letters by a growing count; it is
            // compared with its own place in the text (n - 1).
            const uint8_t c = static_cast<uint8_t>(prefix.s[n - 1]);
            // Only character codes 65 to 122 ('A' to 'z') are scrambled. Leaving that range resets
            // the count to 65 and 0.
            if (c >= 65 && c <= 122) {
                ComboGlobals::Combo15Count++;
                uint32_t changed = c + ComboGlobals::Combo15Count;
                if (changed > 122) {
                    changed = 65;
                    ComboGlobals::Combo15Count = 0;
                }
                prefix.s[n - 1] = static_cast<char>(changed);
                if (static_cast<uint8_t>(text[n - 1]) == changed)
                    ComboGlobals::Combo15Count = 0;
            } else {
                prefix.s[n - 1] = text[n - 1];
                ComboGlobals::Combo15Count = 0;
            }
        }
        plain(w, prefix.s);
        break;
    }
    default:
        break;
    }
    // The delay's own timing carries on under every effect.
    return xhud::delay_motive_update(w, m, dt);
}

} // namespace

// Combos 0 to 2 and any index past the table have no effect.
bool (*ComboEffect(uint32_t k))(xhud::widget&, xhud::motive&, float) {
    static bool (*const effects[ManlinessMeter::COMBOS])(xhud::widget&, xhud::motive&, float) = {
        nullptr,         nullptr,         nullptr,         comboEffect<3>,
        comboEffect<4>,  comboEffect<5>,  comboEffect<6>,  comboEffect<7>,
        comboEffect<8>,  comboEffect<9>,  comboEffect<10>, comboEffect<11>,
        comboEffect<12>, comboEffect<13>, comboEffect<14>, comboEffect<15>};
    return k < static_cast<uint32_t>(ManlinessMeter::COMBOS) ? effects[k] : nullptr;
}

void HideAndClearText(xhud::widget& w, xhud::motive&) {
    // Slides out upwards as a hide does, the other motives kept running.
    w.hide(xhud::top, false, false);
    // The combo text is set back to its full, unanimated text as it leaves.
    if (&w == ManlinessMeter::sComboText) {
        const uint32_t k = ManlinessMeter::comboIndex;
        if (k < static_cast<uint32_t>(ManlinessMeter::COMBOS))
            plain(w, ManlinessMeter::combos[k].text);
    }
    // A centred widget only fades in the hide: it is cleared all the same.
    xhud::motive m{};
    m.end = 0.1f;
    m.context = ClearText;
    m.life = 0.2f;
    m.update = xhud::delay_motive_update;
    w.add_motive(m);
}

// Runs at the end of HideAndClearText's delay. The combo text also zeroes its clock and scramble
// count and resets the rewards manager's last combo; the points widget resets its last points.
void ClearText(xhud::widget& w, xhud::motive&) {
    if (xhud::text_widget* t = xhud::as_text_widget(&w.base))
        t->set_text("");
    w.enabled = 0;
    zRewardsMgr* rewards = globals.player.rewardsMgr;
    if (&w == ManlinessMeter::sComboText) {
        const uint32_t k = rewards != nullptr ? rewards->GetLastComboIndex() : 0;
        if (k < static_cast<uint32_t>(ManlinessMeter::COMBOS))
            ComboGlobals::Time[k] = 0.0f;
        ComboGlobals::Combo15Count = 0;
        if (rewards != nullptr)
            rewards->ResetLastComboIndex();
    }
    if (&w == ManlinessMeter::sComboPoints && rewards != nullptr)
        rewards->ResetLastComboManlinessPoints();
    // Moved back home, undoing any shake that shifted x.
    w.current.x = w.home.x;
    w.current.y = w.home.y;
    w.current.z = w.home.z;
}

} // namespace zHud
