// Logic objects on a small stand-in for the game's delivery: objects found by id, every
// event recorded, then passed to an enabled receiver's callback and along its links.
#pragma once

#include "core/base/xBase.h"
#include "core/logic/xLogic.h"

#include <cstring>
#include <map>
#include <vector>

namespace xlogictest {

struct sent {
    uint32_t from; // 0 for no sender
    uint32_t to;
    uint32_t event;
};

inline std::vector<sent>& sentLog() {
    static std::vector<sent> log;
    return log;
}
inline std::map<uint32_t, xBase*>& objects() {
    static std::map<uint32_t, xBase*> m;
    return m;
}

inline xBase* find(uint32_t id) {
    auto it = objects().find(id);
    return it != objects().end() ? it->second : nullptr;
}

inline void deliver(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                    uint32_t widgetID) {
    sentLog().push_back({from ? from->id : 0, to->id, event});
    if (!xBaseIsEnabled(to))
        return;
    if (to->eventFunc)
        to->eventFunc(from, to, event, param, widget, widgetID);
    for (uint32_t i = 0; i < to->linkCount; i++) {
        const xLinkAsset& l = to->link[i];
        if (l.srcEvent != event)
            continue;
        if (xBase* target = find(l.dstAssetID)) {
            float p[4] = {l.param[0], l.param[1], l.param[2], l.param[3]};
            deliver(to, target, l.dstEvent, p, xParamWidget::none(), 0);
        }
    }
}

// Installs the stand-in and forgets earlier objects and events.
struct scope {
    scope() {
        objects().clear();
        sentLog().clear();
        xLogicSetGameHooks({find, deliver});
    }
    ~scope() {
        xLogicSetGameHooks({nullptr, nullptr});
        objects().clear();
    }
};

// The events sent to the object with that id, in order.
inline std::vector<uint32_t> eventsTo(uint32_t id) {
    std::vector<uint32_t> r;
    for (const sent& s : sentLog())
        if (s.to == id)
            r.push_back(s.event);
    return r;
}

inline xLinkAsset link(uint16_t src, uint16_t dst, uint32_t to) {
    xLinkAsset l{};
    l.srcEvent = src;
    l.dstEvent = dst;
    l.dstAssetID = to;
    return l;
}

} // namespace xlogictest
