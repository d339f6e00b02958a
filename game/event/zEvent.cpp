/*
 * Delivers events to scene objects. zEntEvent switches Enable and Disable first, runs the
 * receiver's callback, then walks the receiver's links and sends each matching link's event on to
 * the link's target, recursing depth first. File-scope counters bound that recursion. sDepth
 * counts nested sends and a guard object raises and lowers it. sDeliveriesLeft is a budget
 * refilled at each top-level send and again for each link of the first receiver. reportCut prints
 * at most one message per top-level send once either bound stops forwarding. The short forms and
 * the scene-wide senders all end in the full form with force 1.
 */
#include "game/event/zEvent.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

namespace {

// Events nest through links and through callbacks that send events of their own; both
// count, since a cycle can run through either.
int32_t sDepth = 0;
// Deliveries still allowed before forwarding is cut; refilled at depth 0 and again before each
// link forwarded at depth 1.
int32_t sDeliveriesLeft = 0;
// Set by the first cut report and cleared at each top-level send, so a runaway cycle prints once
// rather than once per cut delivery.
bool sCutReported = false;

void reportCut(const xBase* from, uint32_t event) {
    if (sCutReported)
        return;
    sCutReported = true;
    const char* sender = from ? xSTAssetName(from->id) : nullptr;
    const char* name = xEventName(event);
    // The sender prints as its asset name, as "unnamed" when the string table has none, or as
    // "none" when there is no sender.
    OSReport("zEntEvent: forwarding cut: sender %s (0x%08X), event %s (%u)\n",
             sender ? sender
             : from ? "unnamed"
                    : "none",
             from ? from->id : 0u, name ? name : "unnamed", event);
}

// A callback can be left by the console switching off mid-frame; the depth must still
// come back down.
struct depthGuard {
    depthGuard() { sDepth++; }
    ~depthGuard() { sDepth--; }
    depthGuard(const depthGuard&) = delete;
    depthGuard& operator=(const depthGuard&) = delete;
};

void setEventState(xBase* to, uint32_t event) {
    uint8_t state;
    // Only the four collision events change the entity's state; any other event leaves it as it
    // was.
    if (event == XEVENT_COLLISION_ON || event == XEVENT_COLLISION_VISIBLE_ON)
        state = 1;
    else if (event == XEVENT_COLLISION_OFF || event == XEVENT_COLLISION_VISIBLE_OFF)
        state = 2;
    else
        return;
    xEnt* ent = xEntFromBase(to);
    // Bits 4 and 5 of eventCullState hold the state (1 on, 2 off) and the other bits are kept; for
    // example 0x0F with an off event becomes 0x2F.
    ent->eventCullState = static_cast<uint8_t>((ent->eventCullState & ~0x30) | (state << 4));
}

void forwardLinks(xBase* from, xBase* to, uint32_t event) {
    for (uint32_t i = 0; i < to->linkCount; i++) {
        const xLinkAsset& link = to->link[i];
        if (link.srcEvent != event)
            continue;
        const uint32_t chk = link.chkAssetID;
        // A link with a check id fires only when the sender is that object, and never when there
        // is no sender; a zero check id accepts any sender.
        if (chk != 0 && (from == nullptr || from->id != chk))
            continue;
        // Targets not found in the scene are skipped without a report.
        xBase* target = zSceneFindObject(link.dstAssetID);
        if (target == nullptr)
            continue;
        const uint32_t widgetID = link.paramWidgetAssetID;
        xParamWidget widget = widgetID != 0 ? zEventFindWidget(widgetID) : xParamWidget::none();
        // The link's parameters are file data; the receiver gets them in host order.
        float param[4] = {link.param[0], link.param[1], link.param[2], link.param[3]};
        // Each link of the first receiver has a budget of its own.
        if (sDepth == 1)
            sDeliveriesLeft = ZEVENT_MAX_DELIVERIES;
        // The receiver becomes the sender; its own guard has already raised the depth, so the
        // target's send runs one level deeper.
        zEntEvent(to, event, target, link.dstEvent, param, widget, widgetID,
                  FORCE_EVENT_IF_ENABLED);
    }
}

// A receiver may end the scene it belongs to (a set-state event that leaves play); the walk
// stops there rather than read a list that is gone.
template <typename Fn> void forSceneObjects(Fn fn) {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        // Checked before each object, so a scene change by the previous receiver ends the walk;
        // null slots are skipped.
        if (globals.sceneCur != sc)
            return;
        if (xBase* b = sc->objects[i])
            fn(b);
    }
}

} // namespace

void zEntEventAll(xBase* from, uint32_t fromEvent, uint32_t toEvent, const float* param) {
    forSceneObjects([&](xBase* b) {
        // Scene groups receive nothing from this walk.
        if (b->baseType != BT_GROUP)
            zEntEvent(from, fromEvent, b, toEvent, param, xParamWidget::none(), 0,
                      FORCE_EVENT_IF_ENABLED);
    });
}

void zEntEventAllOfType(uint32_t event, uint32_t baseType) {
    forSceneObjects([&](xBase* b) {
        if (b->baseType == baseType)
            zEntEvent(nullptr, 0, b, event, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_IF_ENABLED);
    });
}

xParamWidget zEventFindWidget(uint32_t id) {
    // A scene object wins over an asset with the same id.
    if (xBase* object = zSceneFindObject(id))
        return xParamWidget::fromObject(object);
    uint32_t size = 0;
    if (const void* data = xSTFindAsset(id, &size))
        return xParamWidget::fromAsset(data, size);
    return xParamWidget::none();
}

void zEntEvent(xBase* from, uint32_t, xBase* to, uint32_t event, const float* param,
               xParamWidget widget, uint32_t widgetID, ForceEvent force) {
    if (to == nullptr)
        return;
    // A top-level send starts a fresh budget and allows a new report; a nested send is cut at the
    // depth bound or when the budget is spent.
    if (sDepth == 0) {
        sDeliveriesLeft = ZEVENT_MAX_DELIVERIES;
        sCutReported = false;
    } else if (sDepth >= ZEVENT_MAX_DEPTH || sDeliveriesLeft <= 0) {
        reportCut(from, event);
        return;
    }
    // Counted before delivery, so the budget counts every receiver reached, this one included.
    sDeliveriesLeft--;
    depthGuard guard;

    // Before anything else, so "Disable" is not forwarded and "Enable" is.
    if (event == XEVENT_ENABLE)
        xBaseEnable(to);
    else if (event == XEVENT_DISABLE)
        xBaseDisable(to);

    // A kind flagged to hear Disable still gets its callback, although the switch above has just
    // disabled it.
    const bool hearsDisable = event == XEVENT_DISABLE && to->kind != nullptr &&
                              (to->kind->flags & XKIND_HEARS_DISABLE) != 0;
    if (to->eventFunc != nullptr &&
        (xBaseIsEnabled(to) || force == FORCE_EVENT_ALWAYS || hearsDisable)) {
        to->eventFunc(from, to, event, param, widget, widgetID);
        // Only entities carry the collision state, and it is set only after their callback has
        // run.
        if (xBaseIsEntity(to))
            setEventState(to, event);
    }

    // Enabled is tested again after the callback, which may have changed it; a Disable therefore
    // never forwards along links.
    if (xBaseIsEnabled(to) && to->link != nullptr)
        forwardLinks(from, to, event);
}

void zEntEvent(uint32_t id, uint32_t event) {
    if (xBase* to = zSceneFindObject(id))
        zEntEvent(nullptr, 0, to, event, nullptr, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

void zEntEvent(const char* name, uint32_t event) {
    // A null name sends nothing; any other name is hashed into an id and looked up in the scene.
    if (name != nullptr)
        zEntEvent(xStrHash(name), event);
}

void zEntEvent(uint32_t id, uint32_t event, float p0, float p1, float p2, float p3) {
    if (xBase* to = zSceneFindObject(id)) {
        float param[4] = {p0, p1, p2, p3};
        zEntEvent(nullptr, 0, to, event, param, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
    }
}

void zEntEvent(xBase* to, uint32_t event) {
    zEntEvent(nullptr, 0, to, event, nullptr, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

void zEntEvent(xBase* from, xBase* to, uint32_t event) {
    zEntEvent(from, 0, to, event, nullptr, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

void zEntEvent(xBase* to, uint32_t event, const float* param) {
    zEntEvent(nullptr, 0, to, event, param, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

void zEntEvent(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget widget,
               uint32_t widgetID) {
    zEntEvent(from, 0, to, event, param, widget, widgetID, FORCE_EVENT_IF_ENABLED);
}
