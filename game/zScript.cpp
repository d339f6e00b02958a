#include "game/zScript.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"

#include <cmath>

namespace {

// Set when any script receives Scene Reset (death); a run in progress stops at once, as the
// scene it was sending into is being put back.
bool sSceneReset = false;

// The first window of a script started at clock 0: what lies at time 0 goes out at once.
constexpr float kFirstWindow = 1e-9f;

} // namespace

void zScriptInit(_zScript* script, xAssetView asset) {
    xBaseInit(&script->base, asset.at<xBaseAsset>(0));
    script->base.eventFunc = zScriptEventCB;
    script->asset = asset.at<zScriptAsset>(0);
    script->events = nullptr;
    script->eventCount = 0;
    script->sending = false;
    script->rewinds = 0;
    script->base.linkCount = script->asset != nullptr ? script->base.linkCount : 0;
    if (script->asset != nullptr) {
        const uint32_t n = script->asset->eventCount;
        // A count the asset cannot hold makes a script with no events and no links.
        const zScriptEvent* events = asset.array<zScriptEvent>(sizeof(zScriptAsset), n);
        if (n == 0 || events != nullptr) {
            script->events = events;
            script->eventCount = n;
            xBaseSetLinks(&script->base, asset,
                          sizeof(zScriptAsset) + static_cast<uint64_t>(n) * sizeof(zScriptEvent));
        } else {
            script->base.linkCount = 0;
        }
    }
    zScriptReset(script);
}

void zScriptReset(_zScript* script) {
    if (script->asset != nullptr) {
        xBaseReset(&script->base, &script->asset->base);
        script->scaleFactor = script->asset->scaleFactor;
    } else {
        script->scaleFactor = 1.0f;
    }
    script->clock = 0.0f;
    script->next = 0;
    script->state = ZSCRIPT_STOPPED;
    script->rewinds++;
}

namespace {

int sendWindow(_zScript* script, float start, float end) {
    while (script->next < script->eventCount) {
        const zScriptEvent& e = script->events[script->next];
        const float time = e.time;
        if (std::isnan(time) || time < start) {
            script->next++;
            continue;
        }
        if (time >= end)
            return 0;
        const uint32_t event = e.event;
        if (event == XEVENT_SCRIPT_NOOP) {
            if (sSceneReset)
                return 1;
            script->next++;
            continue;
        }
        xBase* target = zSceneFindObject(e.target);
        if (target == nullptr) {
            if (sSceneReset)
                return 1;
            script->next++;
            continue;
        }
        const uint32_t widgetID = e.widget;
        const xParamWidget widget =
            widgetID != 0 ? zEventFindWidget(widgetID) : xParamWidget::none();
        float param[4] = {e.param[0], e.param[1], e.param[2], e.param[3]};
        if (target == &script->base) {
            // The event may reset or re-time the script: it must find the list moved on.
            script->next++;
            zEntEvent(&script->base, 0, target, event, param, widget, widgetID,
                      FORCE_EVENT_IF_ENABLED);
            return 1;
        }
        const uint32_t rewinds = script->rewinds;
        zEntEvent(&script->base, 0, target, event, param, widget, widgetID, FORCE_EVENT_IF_ENABLED);
        if (sSceneReset)
            return 1;
        // A target that reset or re-timed the script has put the list back: going on would
        // send this window's events again, and a target that does it every time would keep
        // the update from ever returning.
        if (script->rewinds != rewinds)
            return 1;
        script->next++;
    }
    zEntEvent(nullptr, 0, &script->base, XEVENT_EXPIRED, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
    return 1;
}

} // namespace

int zScriptExecuteEvents(_zScript* script, float start, float end) {
    // A run from inside this script's own run sends nothing, and leaves the scene-reset flag
    // to the run it is inside.
    if (script->sending)
        return 1;
    sSceneReset = false;
    script->sending = true;
    const int result = sendWindow(script, start, end);
    script->sending = false;
    return result;
}

int32_t zScriptEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                       uint32_t) {
    _zScript* script = reinterpret_cast<_zScript*>(to);
    switch (event) {
    case XEVENT_RESET:
    case XEVENT_SCRIPT_RESET:
        zScriptReset(script);
        break;
    case XEVENT_RUN:
        script->state = ZSCRIPT_RUNNING;
        if (script->clock == 0.0f && !script->sending) {
            zScriptExecuteEvents(script, 0.0f, kFirstWindow);
            if (script->state == ZSCRIPT_RUNNING)
                script->clock = kFirstWindow;
        }
        break;
    case XEVENT_STOP:
        if (script->state == ZSCRIPT_RUNNING)
            script->state = ZSCRIPT_STOPPED;
        break;
    case XEVENT_EXPIRED:
        zScriptReset(script);
        if (script->asset != nullptr && script->asset->loop != 0)
            script->state = ZSCRIPT_RUNNING;
        break;
    case XEVENT_SET_SCALE_FACTOR:
        if (param != nullptr)
            script->scaleFactor = param[0];
        break;
    case XEVENT_SCENE_RESET_DEATH:
        sSceneReset = true;
        break;
    case XEVENT_TIMER_SET:
        if (param != nullptr) {
            script->clock = param[0];
            script->next = 0;
            script->rewinds++;
        }
        break;
    default:
        break;
    }
    return 1;
}

const xBaseKind zScriptKind = {
    .name = "Script",
    .baseType = BT_SCRIPT,
    .size = sizeof(_zScript),
    .assetSize = sizeof(zScriptAsset),
    .init = xKindInit<zScriptInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
    .update =
        [](xBase* b, xScene*, float dt) {
            _zScript* script = xKindRecord<_zScript>(b);
            if (script->state != ZSCRIPT_RUNNING)
                return;
            if (zScriptExecuteEvents(script, script->clock, script->clock + dt) == 0)
                script->clock += dt / script->scaleFactor;
        },
};
