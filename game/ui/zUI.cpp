/*
 * Shared base of the UI element kinds (text, image, model, box, user string, controller). Each
 * element has an ops table of optional per-kind overrides and an optional custom object; the
 * zUIDo* functions call the override when present, else the base behaviour, with custom hooks
 * around it. zUIEventHandler lets the custom and the kind's handler take an event first, then
 * applies visibility, focus, selection, brightening and motion changes. zUISignal reports an
 * element's own events to its custom and fires its links, or sends them to an installed signal
 * handler. A motion is an asset of timed commands: zUIRunMotion snapshots the base rect, colour
 * and glow, and each update advances motionTime, rebuilds the frame from that snapshot, and
 * handles looping and finishing.
 */
#include "game/ui/zUI.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/ui/zUICustom.h"
#include "game/ui/zUIMgr.h"
#include "platform/pad/iPad.h"

#include <algorithm>
#include <cmath>

namespace {

enum : uint32_t {
    EV_ENABLE = 1,
    EV_DISABLE = 2,
    EV_VISIBLE = 3,
    EV_INVISIBLE = 4,
    EV_PAD_START = 71,
    EV_UI_SELECT = 79,
    EV_UI_UNSELECT = 80,
    EV_UI_FOCUS_ON = 81,
    EV_UI_FOCUS_OFF = 82,
    EV_UI_FOCUS_ON_SELECT = 94,
    EV_UI_FOCUS_OFF_UNSELECT = 95,
    EV_UI_RESET = 210,
    EV_UI_SET_MOTION = 554,
    EV_UI_MOTION_FINISHED = 555,
    EV_UI_MOTION_LOOP = 556,
    EV_UI_VISIBLE_FOCUS_SELECT = 644,
    EV_UI_UNFOCUS_UNSELECT_INVISIBLE = 645,
    EV_UI_MOTION_IN_FINISHED = 647,
    EV_UI_MOTION_OUT_FINISHED = 648,
    EV_UI_RESET_MOTION = 659,
    EV_UI_BRIGHTEN = 662,
    EV_UI_UNBRIGHTEN = 663,
    EV_UI_AUTO_MENU_RUN = 702,
    EV_UI_AUTO_MENU_RUN_UP = 703, // then down, left, right
    EV_UI_FLIP_VISIBILITY = 800,
};

// The pad signals of the automatic menu's directions: up, down, left, right.
const uint32_t kAutoMenuPad[4] = {73, 74, 76, 75};

// Base type given to the temporary sender that names a finished motion.
constexpr uint8_t BT_UI_MOTION = 83;
constexpr uint32_t ASSET_UI_MOTION = xFourCC('U', 'I', 'M', ' ');

// The pad buttons an element reads, in the order they win when several arrive together.
struct padSignal {
    uint32_t button;
    uint32_t event;
};
// Read in order, and only the first pressed entry signals in one update.
const padSignal kPadSignals[15] = {
    {0x1, 71},     {0x2, 72},     {0x100000, 697}, {0x10000, 63}, {0x20000, 65},
    {0x80000, 66}, {0x40000, 64}, {0x100, 67},     {0x200, 68},   {0x1000, 69},
    {0x2000, 70},  {0x10, 73},    {0x40, 74},      {0x80, 76},    {0x20, 75},
};

// Bytes of each motion command kind, header included.
const uint32_t kCommandSize[8] = {32, 44, 36, 28, 44, 28, 32, 32};

// Hooks installed from outside: an allocator for zUIAllocate, and a signal handler that replaces
// scene delivery of link events.
zUIStaticAllocator sAllocator = nullptr;
void* sAllocatorUser = nullptr;
zUISignalHandler sSignalHandler = nullptr;
void* sSignalUser = nullptr;

// Fires the links of `owner` (sender `from`) whose source event is `event`.
void fireLinks(const xBase& owner, xBase* from, uint32_t event) {
    // Each link whose source event matches fires, in the order stored. With a handler installed,
    // the destination goes by id and the widget is built from the raw asset. Otherwise the
    // destination is looked up in the scene, and missing ones are skipped.
    if (owner.link == nullptr)
        return;
    for (uint32_t i = 0; i < owner.linkCount; i++) {
        const xLinkAsset& l = owner.link[i];
        if (l.srcEvent != event)
            continue;
        const float param[4] = {l.param[0], l.param[1], l.param[2], l.param[3]};
        const uint32_t widgetID = l.paramWidgetAssetID;
        if (sSignalHandler != nullptr) {
            uint32_t size = 0;
            const void* data = widgetID != 0 ? xSTFindAsset(widgetID, &size) : nullptr;
            const xParamWidget w =
                data != nullptr ? xParamWidget::fromAsset(data, size) : xParamWidget::none();
            sSignalHandler(from, l.dstAssetID, l.dstEvent, param, w, widgetID, sSignalUser);
            continue;
        }
        xBase* to = zSceneFindObject(l.dstAssetID);
        if (to == nullptr)
            continue;
        const xParamWidget w = widgetID != 0 ? zEventFindWidget(widgetID) : xParamWidget::none();
        zEntEvent(from, event, to, l.dstEvent, param, w, widgetID, FORCE_EVENT_IF_ENABLED);
    }
}

const zUIOps& opsOf(const zUI& ui) {
    return *ui.ops;
}

float wrapAngle(float a) {
    a = std::fmod(a, 360.0f);
    if (a <= 0.0f)
        a += 360.0f;
    return a;
}

// A byte value moved by an eased amount, truncated.
uint8_t byteStep(uint8_t from, float eased) {
    // Adds the eased amount to the start byte, truncating toward zero and clamping to 0..255.
    // Example: going from 200 to 100, halfway eases to -50, which gives 150.
    const int v = static_cast<int>(from) + static_cast<int>(eased);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Jumps a running motion to its end, applies it there and stops it.
void finishAndStop(zUI& ui) {
    // Clearing the loop makes the apply finish instead of wrapping, so the element rests on the
    // motion's last frame.
    if (ui.motion) {
        ui.motionLoop = 0;
        ui.motionTime = ui.motion.asset->endTime;
        zUIApplyMotion(ui);
    }
    // Also clears any select or unselect motion that the finishing logic may have just started.
    ui.motion = {};
    ui.motionTime = 0.0f;
}

// Adds the eased effect of every command at the element's time to the frame.
void evalCommands(const zUI& ui, zUIMotionFrame& f) {
    // Commands follow the header back to back, each sized by kind from kCommandSize. Disabled
    // commands and commands not yet started still advance the walk but add nothing. Offsets and
    // angles add up; later scale, colour and scroll commands overwrite earlier ones.
    const zUIMotion& m = ui.motion;
    const float t = ui.motionTime;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m.asset);
    uint32_t at = sizeof(zUIMotionAsset);
    for (uint32_t i = 0; i < m.asset->numCommands; i++) {
        if (m.size < at || m.size - at < sizeof(zUIMotionCommand))
            return;
        const zUIMotionCommand& c = *reinterpret_cast<const zUIMotionCommand*>(bytes + at);
        const uint32_t kind = c.kind;
        if (kind >= 8)
            return; // a kind without a size: nothing after it can be found
        const uint32_t size = kCommandSize[kind];
        if (m.size - at < size)
            return; // runs past the asset: stop at the last whole command
        const uint8_t* d = bytes + at + sizeof(zUIMotionCommand);
        at += size;
        // Start and end times, then the ease-in and ease-out durations.
        const float S = c.start, E = c.end, A = c.easeIn, B = c.easeOut;
        if (!c.enabled || t < S)
            continue;
        auto ease = [&](float X) { return zUIEase(X, t, S, E, A, B); };
        auto f32 = [&](int k) {
            return static_cast<float>(reinterpret_cast<const be<float>*>(d)[k]);
        };
        switch (kind) {
        case 0:
            f.offsetX += ease(f32(0));
            f.offsetY += ease(f32(1));
            break;
        case 1: {
            // Scale eases from 1 toward the target. Example: target 2, eased halfway, gives 1.5. A
            // centred scale with a pivot also shifts the offset by (scale-1) times the pivot.
            const float sx = 1.0f + ease(f32(0) - 1.0f), sy = 1.0f + ease(f32(1) - 1.0f);
            const bool centred = d[8] != 0;
            const float px = reinterpret_cast<const be<float>*>(d + 12)[0];
            const float py = reinterpret_cast<const be<float>*>(d + 12)[1];
            if (!centred) {
                f.scaleX = sx;
                f.scaleY = sy;
            } else {
                f.centreScaleX = sx;
                f.centreScaleY = sy;
                if (px != 0.0f || py != 0.0f) {
                    f.offsetX += (sx - 1.0f) * px;
                    f.offsetY += (sy - 1.0f) * py;
                }
            }
            break;
        }
        case 2: {
            f.angle += ease(f32(0));
            const float px = f32(1), py = f32(2);
            if (f.angle != 0.0f && (px != 0.0f || py != 0.0f)) {
                // Rotates the pivot by the accumulated angle and moves the offset by the
                // difference. Example: angle 90 with pivot (10, 0) adds (-10, 10).
                const float th = (360.0f - wrapAngle(f.angle)) * 0.01745329f;
                const float cs = std::cos(th), sn = std::sin(th);
                f.offsetX += px * cs + py * sn - px;
                f.offsetY += -px * sn + py * cs - py;
            }
            break;
        }
        case 3:
            // Alpha eases from the first byte to the second.
            f.color[3] = byteStep(d[0], ease(static_cast<float>(d[1]) - d[0]));
            break;
        case 4: {
            // Linear rather than eased: u is the elapsed fraction, clamped to 1. Example: 1 second
            // into a 4-second command gives u = 0.25. A zero or negative length jumps to the end
            // value.
            const float D = E - S;
            const float u = D > 0.0f ? std::min(1.0f, (t - S) / D) : 1.0f;
            const float a = f32(0) + (f32(2) - f32(0)) * u;
            const float b = f32(1) + (f32(3) - f32(1)) * u;
            if (d[17] != 0) {
                f.extraA = a;
                f.extraB = b;
            } else if (d[16] != 0) {
                f.centreScaleX = a;
                f.centreScaleY = b;
            } else {
                f.scaleX = a;
                f.scaleY = b;
            }
            break;
        }
        case 5:
            // Glow eases from the first byte to the second.
            f.glow = byteStep(d[0], ease(static_cast<float>(d[1]) - d[0]));
            break;
        case 6:
            // Red, green and blue ease from bytes 0 to 2 toward bytes 3 to 5.
            for (int k = 0; k < 3; k++)
                f.color[k] = byteStep(d[k], ease(static_cast<float>(d[k + 3]) - d[k]));
            break;
        case 7:
            // Scroll values are set, not added.
            f.scrollU = ease(f32(0));
            f.scrollV = ease(f32(1));
            break;
        }
    }
}

} // namespace

// ---- Lookups ---------------------------------------------------------------------------------

zUIMotion zUIFindMotion(uint32_t id) {
    // Id 0, a missing asset, a wrong type, or data shorter than the header all give an empty
    // motion, which tests false.
    if (id == 0)
        return {};
    uint32_t size = 0;
    void* data = xSTFindAssetOfType(id, ASSET_UI_MOTION, &size);
    if (data == nullptr || size < sizeof(zUIMotionAsset))
        return {};
    return {static_cast<const zUIMotionAsset*>(data), size};
}

// Only the six UI kinds are accepted, and the element is read from the start of the object. An
// element with a short asset counts as none.
zUI* zUIOf(xBase* b) {
    if (b == nullptr)
        return nullptr;
    const xBaseKind* k = b->kind;
    if (k == &zUITextKind || k == &zUIImageKind || k == &zUIModelKind || k == &zUIBoxKind ||
        k == &zUIUserStringKind || k == &zUIControllerKind) {
        zUI* ui = reinterpret_cast<zUI*>(b);
        return ui->asset != nullptr ? ui : nullptr;
    }
    return nullptr;
}

const zUI* zUIOf(const xBase* b) {
    return zUIOf(const_cast<xBase*>(b));
}

void zUISetStaticAllocator(zUIStaticAllocator fn, void* user) {
    sAllocator = fn;
    sAllocatorUser = user;
}

bool zUIStaticAllocatorSet() {
    return sAllocator != nullptr;
}

void zUISetSignalHandler(zUISignalHandler fn, void* user) {
    sSignalHandler = fn;
    sSignalUser = user;
}

// Uses the installed allocator when there is one, else the active heap.
void* zUIAllocate(uint32_t size) {
    if (sAllocator != nullptr)
        return sAllocator(size, sAllocatorUser);
    return xMemAlloc(gActiveHeap, size, 0);
}

// ---- Init, reset, motions ------------------------------------------------------------------

void zUI_Init(zUI& ui, const zUIAsset* asset, const zUIOps* ops) {
    // The custom is created and initialised, and both motions looked up, before the reset runs, so
    // the reset's custom hook and motion state are ready.
    ui.asset = asset;
    ui.ops = ops;
    ui.custom = nullptr;
    ui.hdrPass = 0;
    ui.hadFocus = 0;
    ui.motion = {};
    if (asset == nullptr) {
        // Too short for its kind: the element keeps its base and takes no events.
        ui.base.eventFunc = nullptr;
        return;
    }
    ui.base.eventFunc = zUIEventHandler;
    ui.custom = zUICustomCreate(ui, asset->customHash, asset->customParam);
    ui.selectMotion = zUIFindMotion(asset->selectMotion);
    ui.unselectMotion = zUIFindMotion(asset->unselectMotion);
    if (ui.custom != nullptr)
        ui.custom->Init();
    zUIDoReset(ui);
}

// Puts the asset's rect, colour and glow back and drops any motion.
void zUIBaseDoResetMotion(zUI& ui) {
    const zUIAsset& a = *ui.asset;
    ui.rect = {a.x, a.y, a.w, a.h};
    for (int k = 0; k < 4; k++)
        ui.color[k] = a.color[k];
    ui.glow = a.glow;
    ui.motion = {};
    ui.motionTime = 0.0f;
    ui.motionFinished = 0;
    ui.motionLoop = 0;
}

void zUIBaseDoReset(zUI& ui) {
    zUIDoResetMotion(ui);
    // A full reset also restores the motion state, then reads the visible, focus, selected and
    // brighten bits from the flags.
    const uint32_t fl = ui.flags();
    ui.depth = ui.asset->depth;
    ui.visible = (fl & ZUI_VISIBLE) != 0;
    ui.focus = (fl & ZUI_FOCUS) != 0;
    ui.selected = (fl & ZUI_SELECTED) != 0;
    ui.brighten = (fl & ZUI_BRIGHTEN) != 0;
}

void zUIBaseDoInitMotion(zUI& ui) {
    // Motion frames are applied to this snapshot, so applying the same frame twice does not
    // compound.
    ui.baseRect = ui.rect;
    for (int k = 0; k < 4; k++)
        ui.baseColor[k] = ui.color[k];
    ui.baseGlow = ui.glow;
}

void zUIBaseApplyMotionFrame(zUI& ui, const zUIMotionFrame& f) {
    // Offsets and top-left scaling come first, then the centred scale about the scaled rect's
    // centre. Example: rect (10, 10, 100, 50) with centreScaleX 2 becomes x -40, width 200, and
    // its centre stays at 60.
    zUIRect r = ui.baseRect;
    r.x += f.offsetX;
    r.y += f.offsetY;
    r.w *= f.scaleX;
    r.h *= f.scaleY;
    r.x -= (f.centreScaleX - 1.0f) * r.w * 0.5f;
    r.w *= f.centreScaleX;
    r.y -= (f.centreScaleY - 1.0f) * r.h * 0.5f;
    r.h *= f.centreScaleY;
    ui.rect = r;
    for (int k = 0; k < 4; k++)
        ui.color[k] = f.color[k];
    ui.glow = f.glow;
}

float zUIEase(float X, float t, float s, float e, float a, float b) {
    // The speed profile rises over the ease-in, holds, then falls over the ease-out, returning how
    // much of X is done at t. Example: X 10, s 0, e 4, a 1, b 1 give 0.42 at t 0.5, 5 at t 2 and
    // 9.58 at t 3.5. When the eases overlap the whole length, the full X is returned.
    if (t >= e)
        return X;
    const float D = e - s, el = t - s;
    const float den = D - (a + b) * 0.5f;
    if (den <= 0.0f)
        return X;
    const float v = X / den;
    if (t < s + a)
        return v * el * el / (2.0f * a);
    if (t <= e - b)
        return v * (el - a * 0.5f);
    return X - v * (D - el) * (D - el) / (2.0f * b);
}

void zUIApplyMotion(zUI& ui) {
    // A looping motion loops at most this many times in one step, whatever its data says.
    for (int pass = 0; pass < 64 && ui.motion; pass++) {
        // Colour and glow start from the element's current values, so commands that do not touch
        // them leave them unchanged.
        zUIMotionFrame f;
        for (int k = 0; k < 4; k++)
            f.color[k] = ui.color[k];
        f.glow = ui.glow;

        const float end = ui.motion.asset->endTime;
        // A loop with no length would loop for ever: such a motion ends instead.
        const bool looping = ui.motionLoop != 0 && end > 0.0f;
        bool ended = false;
        float overshoot = 0.0f;
        // Time past the end is clamped, and a looping motion keeps the excess. Example: end 2 and
        // time 2.5 keep 0.5; time 7 keeps fmod(5, 2) = 1.
        if (ui.motionTime > end) {
            if (looping) {
                overshoot = ui.motionTime - end;
                if (overshoot > end)
                    overshoot = std::fmod(overshoot, end);
            }
            ui.motionTime = end;
            ended = true;
        }
        // The custom works on a copy, so its changes reach only this apply.
        evalCommands(ui, f);
        if (ui.custom != nullptr) {
            zUIMotionFrame copy = f;
            ui.custom->PreApplyMotionFrame(copy);
            opsOf(ui).doApplyMotionFrame(ui, copy);
            ui.custom->PostApplyMotionFrame(copy);
        } else {
            opsOf(ui).doApplyMotionFrame(ui, f);
        }
        if (!ended)
            return;

        // The loop signal's handlers may change the motion; if they do, the excess time is
        // dropped.
        if (looping) {
            const zUIMotion before = ui.motion;
            zUISignal(ui, EV_UI_MOTION_LOOP);
            if (!(ui.motion == before))
                overshoot = 0.0f;
            // With no excess time, the motion waits at its end until the next update pushes it
            // past the end again.
            if (!ui.motion || overshoot <= 0.0f)
                return;
            // Time restarts at loopTime plus the excess, or at 0 if that passes the end. Example:
            // loopTime 1 and excess 0.5 give 1.5.
            const float t = ui.motion.asset->loopTime + overshoot;
            ui.motionTime = t > static_cast<float>(ui.motion.asset->endTime) ? 0.0f : t;
            continue;
        }
        // The finished logic runs once per run of a motion.
        if (ui.motionFinished)
            return;
        ui.motionFinished = 1;
        const zUIMotion done = ui.motion;
        // After any other motion ends on a visible element that is not fully transparent, it falls
        // back to its select or unselect motion, depending on `selected`.
        if (!(done == ui.selectMotion) && !(done == ui.unselectMotion) && ui.visible &&
            ui.color[3] != 0) {
            if (ui.selected && ui.selectMotion)
                zUISelect(ui);
            else if (ui.unselectMotion)
                zUIUnselect(ui);
            else
                ui.motion = {};
        } else {
            ui.motion = {};
        }
        // If the fallback did not start anything new, the ended motion is dropped.
        if (ui.motion == done)
            ui.motion = {};
        // The temporary sender carries the motion's id, so links can tell which motion ended. The
        // finished event goes first, then the in or out event.
        xBase sender{};
        sender.id = done.asset->id;
        sender.baseType = BT_UI_MOTION;
        const uint32_t how = done.asset->in ? EV_UI_MOTION_IN_FINISHED : EV_UI_MOTION_OUT_FINISHED;
        if (ui.custom != nullptr)
            ui.custom->HandleEvent(&sender, EV_UI_MOTION_FINISHED, nullptr, xParamWidget::none(),
                                   0);
        fireLinks(ui.base, &sender, EV_UI_MOTION_FINISHED);
        if (ui.custom != nullptr)
            ui.custom->HandleEvent(&sender, how, nullptr, xParamWidget::none(), 0);
        fireLinks(ui.base, &sender, how);
        return;
    }
}

void zUIRunMotion(zUI& ui, zUIMotion motion, bool loop, bool reset) {
    if (reset) {
        // Without reset, the running motion jumps to its end, so its final state becomes the base
        // for the new one.
        zUIDoResetMotion(ui);
    } else if (ui.motion) {
        ui.motionLoop = 0;
        ui.motionTime = ui.motion.asset->endTime;
        zUIApplyMotion(ui);
    }
    if (ui.custom != nullptr)
        ui.custom->PreInitMotion();
    if (ui.ops->doInitMotion != nullptr)
        ui.ops->doInitMotion(ui);
    else
        zUIBaseDoInitMotion(ui);
    if (ui.custom != nullptr)
        ui.custom->PostInitMotion();
    // Applied once at time 0, so the first frame shows right away.
    ui.motionTime = 0.0f;
    ui.motion = motion;
    ui.motionFinished = 0;
    ui.motionLoop = loop ? 1 : 0;
    zUIApplyMotion(ui);
}

// ---- Operations ------------------------------------------------------------------------------

uint32_t zUIGetSortKey(const zUI& ui) {
    // Kinds without their own key sort by object id.
    return opsOf(ui).getSortKey != nullptr ? opsOf(ui).getSortKey(ui) : ui.base.id;
}

// Kinds without their own answer are taken to blend.
bool zUIBlends(const zUI& ui) {
    return opsOf(ui).blends != nullptr ? opsOf(ui).blends(ui) : true;
}

void zUIDoSetup(zUI& ui) {
    if (opsOf(ui).doSetup != nullptr)
        opsOf(ui).doSetup(ui);
    if (ui.custom != nullptr)
        ui.custom->Setup();
}

void zUIDoReset(zUI& ui) {
    if (opsOf(ui).doReset != nullptr)
        opsOf(ui).doReset(ui);
    else
        zUIBaseDoReset(ui);
    if (ui.custom != nullptr)
        ui.custom->Reset();
}

void zUIDoResetMotion(zUI& ui) {
    if (opsOf(ui).doResetMotion != nullptr)
        opsOf(ui).doResetMotion(ui);
    else
        zUIBaseDoResetMotion(ui);
    if (ui.custom != nullptr)
        ui.custom->ResetMotion();
}

void zUIDoRender(const zUI& ui) {
    if (opsOf(ui).doRender != nullptr)
        opsOf(ui).doRender(ui);
}

void zUIDoUpdate(zUI& ui, float dt, uint32_t buttons) {
    if (opsOf(ui).doUpdate != nullptr)
        opsOf(ui).doUpdate(ui, dt, buttons);
    else
        zUIBaseDoUpdate(ui, dt, buttons);
}

void zUIDoExit(zUI& ui) {
    // On exit the custom goes before the kind's handler, the reverse of the other hooks.
    if (ui.custom != nullptr)
        ui.custom->Exit();
    if (opsOf(ui).doExit != nullptr)
        opsOf(ui).doExit(ui);
}

void zUIBaseDoUpdate(zUI& ui, float dt, uint32_t buttons) {
    // Pad input is read only when the element had focus or always takes input, and only while pad
    // 0 is inserted. At most one signal is sent per update.
    if ((ui.hadFocus || (ui.flags() & ZUI_ALWAYS_INPUT)) && gTrcPad[0].state == TRC_PadInserted) {
        for (const padSignal& p : kPadSignals) {
            if ((buttons & p.button) == 0)
                continue;
            if (p.event == EV_PAD_START)
                xTRCClearPadMsg();
            zUISignal(ui, p.event);
            if (ui.flags() & ZUI_AUTO_MENU) {
                // After the direction's signal, the focus walks to the neighbour that way.
                for (uint32_t d = 0; d < 4; d++)
                    if (p.event == kAutoMenuPad[d])
                        zUIAutoMenu(ui, d);
            }
            break;
        }
    }
    // A motion advances only while the element is visible.
    if (ui.visible && ui.motion) {
        ui.motionTime += dt;
        zUIApplyMotion(ui);
    }
}

void zUISignal(zUI& ui, uint32_t event) {
    // The element is its own sender.
    if (ui.custom != nullptr)
        ui.custom->HandleEvent(&ui.base, event, nullptr, xParamWidget::none(), 0);
    fireLinks(ui.base, &ui.base, event);
}

void zUIBaseVisible(zUI& ui) {
    ui.visible = 1;
    if (ui.flags() & ZUI_VISIBLE_FOCUS)
        ui.focus = 1;
    // Showing an element also wakes the UI manager.
    zUIMgrWake();
}

void zUIBaseInvisible(zUI& ui) {
    ui.visible = 0;
    if (ui.flags() & ZUI_INVISIBLE_UNFOCUS)
        ui.focus = 0;
}

void zUIVisible(zUI& ui) {
    if (opsOf(ui).visible != nullptr)
        opsOf(ui).visible(ui);
    else
        zUIBaseVisible(ui);
}

void zUIInvisible(zUI& ui) {
    if (opsOf(ui).invisible != nullptr)
        opsOf(ui).invisible(ui);
    else
        zUIBaseInvisible(ui);
}

void zUIAutoMenu(zUI& ui, uint32_t direction) {
    // Directions are 0 up, 1 down, 2 left and 3 right. Example: A's right is B, which is hidden,
    // and B's right is C, which is visible, so focus moves from A to C.
    if (direction > 3)
        return;
    // Passes over neighbours that are hidden or whose controller refuses; a chain that comes
    // back on itself or runs on too long ends the walk without a move.
    zUI* to = nullptr;
    const zUI* at = &ui;
    for (uint32_t steps = 0; steps < ZUI_AUTO_MENU_MAX_STEPS; steps++) {
        const zUIAsset& a = *at->asset;
        const uint32_t next = direction == 0 ? a.up : direction == 1 ? a.down
                              : direction == 2 ? a.left
                                               : a.right;
        zUI* n = next != 0 ? zUIOf(zSceneFindObject(next)) : nullptr;
        if (n == nullptr || n == &ui)
            return;
        if (n->visible && (n->custom == nullptr || n->custom->PreAutoMenu())) {
            to = n;
            break;
        }
        at = n;
    }
    if (to == nullptr)
        return;
    // The signals run first, then focus and selection move through the event handler, so customs
    // and kind handlers can step in.
    zUISignal(ui, EV_UI_AUTO_MENU_RUN);
    zUISignal(ui, EV_UI_AUTO_MENU_RUN_UP + direction);
    zUIEventHandler(&ui.base, &ui.base, EV_UI_FOCUS_OFF_UNSELECT, nullptr, xParamWidget::none(),
                    0);
    zUIEventHandler(&ui.base, &to->base, EV_UI_FOCUS_ON_SELECT, nullptr, xParamWidget::none(), 0);
}

void zUIFocusOn(zUI& ui) {
    // With ZUI_FOCUS_VISIBILITY, visibility follows focus.
    ui.focus = 1;
    if (ui.flags() & ZUI_FOCUS_VISIBILITY) {
        zUIVisible(ui);
        zUISignal(ui, EV_VISIBLE);
    }
}

void zUIFocusOff(zUI& ui) {
    ui.focus = 0;
    if (ui.flags() & ZUI_FOCUS_VISIBILITY) {
        zUIInvisible(ui);
        zUISignal(ui, EV_INVISIBLE);
    }
}

void zUISelect(zUI& ui) {
    ui.selected = 1;
    // The select motion runs with its loop and reset flags. Without a select motion flag, the
    // unselect flag makes any running motion jump to its end and stop.
    const uint32_t fl = ui.flags();
    if (fl & ZUI_SELECT_MOTION) {
        if (ui.selectMotion)
            zUIRunMotion(ui, ui.selectMotion, (fl & ZUI_LOOP_SELECT) != 0,
                         (fl & ZUI_RESET_BEFORE_SELECT) != 0);
    } else if (fl & ZUI_UNSELECT_MOTION) {
        finishAndStop(ui);
    }
}

void zUIUnselect(zUI& ui) {
    // The mirror of zUISelect, for the unselect motion.
    ui.selected = 0;
    const uint32_t fl = ui.flags();
    if (fl & ZUI_UNSELECT_MOTION) {
        if (ui.unselectMotion)
            zUIRunMotion(ui, ui.unselectMotion, (fl & ZUI_LOOP_UNSELECT) != 0,
                         (fl & ZUI_RESET_BEFORE_UNSELECT) != 0);
    } else if (fl & ZUI_SELECT_MOTION) {
        finishAndStop(ui);
    }
}

// ---- Events ----------------------------------------------------------------------------------

namespace {

void baseHandleEvent(zUI& ui, uint32_t event, const float* param, uint32_t widgetID) {
    // Events that no custom or kind handler consumed.
    switch (event) {
    case EV_ENABLE:
        xBaseEnable(&ui.base);
        break;
    case EV_DISABLE:
        xBaseDisable(&ui.base);
        break;
    case EV_VISIBLE:
        zUIVisible(ui);
        break;
    case EV_INVISIBLE:
        zUIInvisible(ui);
        break;
    case EV_UI_SELECT:
        zUISelect(ui);
        break;
    case EV_UI_UNSELECT:
        zUIUnselect(ui);
        break;
    case EV_UI_FOCUS_ON:
        zUIFocusOn(ui);
        break;
    case EV_UI_FOCUS_OFF:
        zUIFocusOff(ui);
        break;
    case EV_UI_FOCUS_ON_SELECT:
        // Compound events change state first, then send their signals in the same order.
        zUIFocusOn(ui);
        zUISelect(ui);
        zUISignal(ui, EV_UI_FOCUS_ON);
        zUISignal(ui, EV_UI_SELECT);
        break;
    case EV_UI_FOCUS_OFF_UNSELECT:
        zUIFocusOff(ui);
        zUIUnselect(ui);
        zUISignal(ui, EV_UI_FOCUS_OFF);
        zUISignal(ui, EV_UI_UNSELECT);
        break;
    case EV_UI_RESET:
        zUIDoReset(ui);
        break;
    case EV_UI_SET_MOTION:
        // Motions are found by id and checked to be motion assets; an id that names none is
        // ignored.
        if (widgetID == 0) {
            // Id 0 ends the running motion on its final frame.
            finishAndStop(ui);
        } else if (const zUIMotion m = zUIFindMotion(widgetID)) {
            // param[0] turns looping on and param[1] turns reset on; with no parameters, both stay
            // off.
            const bool loop = param != nullptr && param[0] != 0.0f;
            const bool reset = param != nullptr && param[1] != 0.0f;
            zUIRunMotion(ui, m, loop, reset);
        }
        break;
    case EV_UI_VISIBLE_FOCUS_SELECT:
        zUIVisible(ui);
        zUIFocusOn(ui);
        zUISelect(ui);
        zUISignal(ui, EV_VISIBLE);
        zUISignal(ui, EV_UI_FOCUS_ON);
        zUISignal(ui, EV_UI_SELECT);
        break;
    case EV_UI_UNFOCUS_UNSELECT_INVISIBLE:
        zUIFocusOff(ui);
        zUIUnselect(ui);
        zUIInvisible(ui);
        zUISignal(ui, EV_UI_FOCUS_OFF);
        zUISignal(ui, EV_UI_UNSELECT);
        zUISignal(ui, EV_INVISIBLE);
        break;
    case EV_UI_RESET_MOTION:
        zUIDoResetMotion(ui);
        break;
    case EV_UI_BRIGHTEN:
        ui.brighten = 1;
        break;
    case EV_UI_UNBRIGHTEN:
        ui.brighten = 0;
        break;
    case EV_UI_FLIP_VISIBILITY:
        // Flips visibility and signals the new visibility.
        if (!ui.visible) {
            zUIVisible(ui);
            zUISignal(ui, EV_VISIBLE);
        } else {
            zUIInvisible(ui);
            zUISignal(ui, EV_INVISIBLE);
        }
        break;
    default:
        break;
    }
}

} // namespace

int32_t zUIEventHandler(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID) {
    // Non-UI objects and elements with a short asset ignore events; every call answers 1.
    zUI* ui = zUIOf(to);
    if (ui == nullptr)
        return 1;
    // A custom returning false takes the event. A kind handler returning true takes it. Only
    // events left over reach the base handling.
    if (ui->custom != nullptr &&
        !ui->custom->HandleEvent(from, event, param, widget, widgetID))
        return 1;
    if (ui->ops->doHandleEvent != nullptr &&
        ui->ops->doHandleEvent(*ui, from, event, param, widget, widgetID))
        return 1;
    baseHandleEvent(*ui, event, param, widgetID);
    return 1;
}
