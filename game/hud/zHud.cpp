#include "game/hud/zHud.h"

#include "core/base/xBaseKind.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/camera/zCameraFly.h"
#include "game/entity/zEntModelInfo.h"
#include "game/scene/zScene.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTextBox.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iCutscene.h"
#include "platform/model/iModel.h"
#include "platform/pad/iPad.h"

#include <cstdio>

namespace zHud {

namespace {

constexpr uint32_t ASSET_LKIT = xFourCC('L', 'K', 'I', 'T');

RwCamera* sHudCamera = nullptr;
xLightKit* sHudLightKit = nullptr;

bool inSceneB402() {
    const zScene* sc = globals.sceneCur;
    return sc != nullptr && sc->sceneID == xFourCC('B', '4', '0', '2');
}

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
    if (first == nullptr || n <= 0 || first->kind != &kind)
        return nullptr;
    *count = n;
    return first;
}

bool textBoxStyle(uint32_t id, xtextbox* style, char* text, uint32_t size) {
    xBase* b = zSceneFindObject(id);
    if (b == nullptr || b->kind != &zTextBoxKind)
        return false;
    ztextbox& box = *reinterpret_cast<ztextbox*>(b);
    if (box.asset == nullptr)
        return false;
    box.refresh();
    *style = box.tb;
    box.get_text(text, size);
    return true;
}

xModelInstance* modelInfo(void* data, uint32_t size) {
    if (!zEntIsModelInfo(data, size))
        return nullptr;
    return zEntRecurseModelInfo(data, size, nullptr);
}

void registerServices() {
    xhud::set_game_services({sceneObjects, textBoxStyle, modelInfo});
}

int32_t EventHandlerFunc(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                         uint32_t widgetID) {
    hud_element* e = reinterpret_cast<hud_element::event_base*>(to)->owner;
    if (e != nullptr)
        e->handle_event(nullptr, event, param, widget.object, widgetID);
    return 1;
}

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

void hud_element::init() {
    base.owner = this;
    base.base.eventFunc = EventHandlerFunc;
    base.base.baseFlags |= XBASE_ENABLED;
}

hud_system& hud_system::instance() {
    static hud_system sInstance;
    return sInstance;
}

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
    const RwV2d window = {1.0f, 1.0f};
    RwCameraSetViewWindow(cam, &window);
    RwCameraSetProjection(cam, rwPARALLEL);
    RwCameraSetNearClipPlane(cam, 0.3f);
    RwCameraSetFarClipPlane(cam, 10000.0f);
    sHudCamera = cam;
}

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

void hud_system::destroy() {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->destroy();
    head = nullptr;
    elementCount = 0;
    xhud::destroy();
}

void hud_system::add(hud_element* element) {
    if (element == nullptr || elementCount >= MAX_ELEMENTS)
        return;
    element->setup();
    element->next = head;
    head = element;
    elementCount++;
}

hud_element* hud_system::element(int32_t i) const {
    hud_element* e = head;
    for (int32_t k = 0; e != nullptr && k < i; k++)
        e = e->next;
    return i >= 0 ? e : nullptr;
}

void hud_system::show(bool peek) {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->show(peek);
}

void hud_system::hide() {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->hide();
}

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

void hud_system::render() {
    if (globals.cmgr != nullptr || zCameraIsFlyCamRunning())
        return;
    xhud::render(sHudCamera, sHudLightKit);
}

void show() {
    hud_system::instance().show(true);
}

void hide() {
    hud_system::instance().hide();
}

// ---- ModelAndFont ----

void ModelAndFont::setup(const char* model_name, const char* font_name) {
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
    reset();
}

void ModelAndFont::reset() {
    if (model != nullptr)
        model->clear_motives();
    if (font != nullptr)
        font->clear_motives();
    hide();
}

void ModelAndFont::hide() {
    autoHide = 1;
    if (model != nullptr)
        model->hide(xhud::top, true, false);
    if (font != nullptr)
        font->hide(xhud::top, true, false);
}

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

void ModelAndFont::update(float) {
    if (source == nullptr || *source == last)
        return;
    if (font != nullptr)
        font->set_value(static_cast<float>(*source));
    last = *source;
    show(true);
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

bool ModelAndFontHideOnTextBox::IsIncludedTextboxActive() {
    for (ztextbox* t : includedTextBoxes)
        if (t != nullptr && t->active())
            return true;
    return false;
}

bool ModelAndFontHideOnTextBox::Busy() {
    return ztalkbox::get_active() != nullptr || IsIncludedTextboxActive();
}

void ModelAndFontHideOnTextBox::show(bool peek) {
    if (Busy() && !zGameIsPaused()) {
        showDeferred = 1;
        return;
    }
    ModelAndFont::show(peek);
    hidden = 0;
}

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
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const float delta = (f - current) * scale;
    current = f;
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
        if (axis != 0)
            uv[k].v += delta;
        else
            uv[k].u += delta;
    }
    iModelUnlock(atomic);
}

// ---- BarMeter ----

namespace {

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

template <typename T> void BarMeter<T>::update(float) {
    if (value == nullptr || minimum == nullptr || maximum == nullptr || scroller == nullptr)
        return;
    if (*value == last && !dirty)
        return;
    // A range of 0 has no fraction: the bar stays as it is.
    if (*maximum == *minimum)
        return;
    dirty = 0;
    last = *value;
    const T range = static_cast<T>(*maximum - *minimum);
    const T offset = static_cast<T>(*value - *minimum);
    scroller->set(static_cast<float>(offset) / static_cast<float>(range));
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

template class BarMeter<uint32_t>;
template class BarMeter<int32_t>;

} // namespace zHud
