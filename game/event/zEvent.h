// Event delivery: the one way scene objects talk. An event reaches its receiver's callback
// and then runs along the receiver's links, depth first.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

// How an event treats a disabled receiver: 0 calls its callback anyway (the scene reset
// sends "Reset" this way), 1 only reaches enabled receivers.
enum ForceEvent : int32_t { FORCE_EVENT_ALWAYS = 0, FORCE_EVENT_IF_ENABLED = 1 };

// Links in data can form cycles (A forwards to B, B back to A). Data may also hold long
// plain chains, and loops that a handler ends by changing state (a counter that expires, an
// object that disables itself), so the bounds sit far beyond what such data needs: events
// nest at most this deep in one send, and each link of the first receiver may lead to at
// most this many deliveries, so one runaway branch cannot starve that receiver's other
// links. Where forwarding is cut, one report names the sender and the event.
constexpr int32_t ZEVENT_MAX_DEPTH = 1024;
constexpr int32_t ZEVENT_MAX_DELIVERIES = 16384;

// The full form. `fromEvent` is carried along for the record and not used; a null `to`
// receives nothing. Enable and Disable switch `to` first; the callback then runs when `to`
// is enabled, with force 0, or for a Disable to a kind that hears it (XKIND_HEARS_DISABLE).
// Links fire only from an enabled `to`.
void zEntEvent(xBase* from, uint32_t fromEvent, xBase* to, uint32_t event, const float* param,
               xParamWidget widget, uint32_t widgetID, ForceEvent force);

// Short forms: no sender event, force 1.
void zEntEvent(uint32_t id, uint32_t event);
void zEntEvent(const char* name, uint32_t event);
void zEntEvent(uint32_t id, uint32_t event, float p0, float p1, float p2, float p3);
void zEntEvent(xBase* to, uint32_t event);
void zEntEvent(xBase* from, xBase* to, uint32_t event);
void zEntEvent(xBase* to, uint32_t event, const float* param);
void zEntEvent(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget widget,
               uint32_t widgetID);

// Sends the event to every object of the current scene's object list except scene groups
// (base type 17), in list order, with force 1. Nothing without a scene.
void zEntEventAll(xBase* from, uint32_t fromEvent, uint32_t toEvent, const float* param);
// Sends the event, with no sender, to every object of the current scene of that base type
// (30: the dispatchers), in list order.
void zEntEventAllOfType(uint32_t event, uint32_t baseType);

// The widget a link names: the scene object with that id, else the asset's data, else none.
xParamWidget zEventFindWidget(uint32_t id);
