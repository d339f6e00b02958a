#include "core/logic/xCounter.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/logic/xLogic.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"

#include <cmath>
#include <cstdio>

namespace {

// A count from the file's float: truncated toward zero and held to what 16 bits can say, so
// a huge or non-numeric value gives a defined count.
int16_t countFromFloat(float f) {
    if (std::isnan(f))
        return 0;
    if (f <= -32768.0f)
        return INT16_MIN;
    if (f >= 32767.0f)
        return INT16_MAX;
    return static_cast<int16_t>(f);
}

// After a step: 0 or below expires the counter, 1 to 20 sends the matching CountN, both to
// the counter itself so that its callback and then its links see them.
void announce(_xCounter* c) {
    if (c->count <= 0)
        xLogicSendEvent(&c->base, &c->base, XEVENT_EXPIRED);
    else if (c->count <= 20)
        xLogicSendEvent(&c->base, &c->base, XEVENT_COUNT1 - 1 + static_cast<uint32_t>(c->count));
}

} // namespace

void xCounterInit(xBase* object, xAssetView asset) {
    _xCounter* c = reinterpret_cast<_xCounter*>(object);
    xBaseInit(&c->base, asset.at<xBaseAsset>(0));
    c->state = XCOUNTER_COUNTING;
    const xCounterAsset* a = asset.at<xCounterAsset>(0);
    if (a == nullptr) {
        // Too short to be a counter: the object exists, without a record of its own.
        c->asset = nullptr;
        c->base.linkCount = 0;
        c->count = 0;
        return;
    }
    c->asset = a;
    c->base.eventFunc = xCounterEventCB;
    xBaseSetLinks(&c->base, asset, sizeof(xCounterAsset));
    c->count = a->count;
}

void xCounterReset(xBase* b) {
    _xCounter* c = reinterpret_cast<_xCounter*>(b);
    if (c->asset == nullptr)
        return;
    const xLinkAsset* link = b->link;
    const uint8_t linkCount = b->linkCount;
    const uint8_t baseType = b->baseType;
    xBaseInit(b, &c->asset->base);
    // The links were checked against the asset's size when the counter was made; the
    // asset's own link count may be more than what fits. The base type is the one the
    // counter was created with: a reset is no new creation.
    b->link = link;
    b->linkCount = linkCount;
    b->baseType = baseType;
    c->state = XCOUNTER_COUNTING;
    c->count = c->asset->count;
}

int32_t xCounterEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                        uint32_t) {
    _xCounter* c = reinterpret_cast<_xCounter*>(to);
    if (event == XEVENT_RESET) {
        c->state = XCOUNTER_COUNTING;
        c->count = c->asset != nullptr ? static_cast<int16_t>(c->asset->count) : 0;
        return 1;
    }
    if (event == XEVENT_EXPIRED) {
        c->count = 0;
        c->state = XCOUNTER_EXPIRED;
        return 1;
    }
    if (c->state == XCOUNTER_EXPIRED)
        return 1;
    switch (event) {
    case XEVENT_INCREMENT:
    case XEVENT_DECREMENT: {
        // Wraps at the ends of 16 bits, as the count's storage does.
        const int32_t step = event == XEVENT_INCREMENT ? 1 : -1;
        c->count = static_cast<int16_t>(c->count + step);
        announce(c);
        break;
    }
    case XEVENT_SET_COUNT:
        // A counter given as the widget lends its count; only a real counter object is read.
        if (widget.object != nullptr && widget.object->kind == &xCounterKind)
            c->count = reinterpret_cast<const _xCounter*>(widget.object)->count;
        else if (param != nullptr)
            c->count = countFromFloat(param[0]);
        break;
    case XEVENT_COUNT0:
        c->count = 0;
        break;
    default:
        if (event >= XEVENT_COUNT1 && event <= XEVENT_COUNT20)
            c->count = static_cast<int16_t>(event - (XEVENT_COUNT1 - 1));
        break;
    }
    return 1;
}

void xCounterParseTag(xtextbox::jot& j, const xtextbox&, const xtextbox&,
                      const xtextbox::split_tag& ti) {
    j.flags.first = xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE;
    j.flags.second = 0;
    if (ti.action.size != 1 || ti.action.text == nullptr || ti.action.text[0] != ':' ||
        ti.value.size == 0 || ti.value.text == nullptr)
        return;
    // The name runs to the first "}", looking at most one byte past the value, and only
    // while that byte still lies inside the tag.
    unsigned long limit = ti.value.size;
    const char* valueEnd = ti.value.text + ti.value.size;
    if (ti.tag.text != nullptr && valueEnd >= ti.tag.text && valueEnd < ti.tag.text + ti.tag.size)
        limit++;
    unsigned long n = 0;
    while (n < limit && ti.value.text[n] != '}')
        n++;
    const uint32_t id = xStrHash(ti.value.text, n);
    if (id == 0)
        return;
    xBase* b = xLogicFindObject(id);
    if (b == nullptr || b->kind != &xCounterKind || j.context == nullptr)
        return;
    char number[16];
    std::snprintf(number, sizeof(number), "%d", reinterpret_cast<const _xCounter*>(b)->count);
    std::snprintf(static_cast<char*>(j.context), 32, "%.*s", 31, number);
    j.context_size = 32;
    j.flags.second |= xtextbox::JOT_DYNAMIC | xtextbox::JOT_INSERT;
}

const xtextbox::tag_type xCounterTag = {{"Counter", 7}, xCounterParseTag, nullptr, nullptr};

void xCounterStartup() {
    xtextbox::register_tags(&xCounterTag, 1);
}

void xCounterSave(_xCounter* c, xSerial* s) {
    s->Write_b1(xBaseIsEnabled(&c->base) ? 1 : 0);
    s->Write(static_cast<unsigned char>(c->state));
    s->Write(static_cast<short>(c->count));
}

void xCounterLoad(_xCounter* c, xSerial* s) {
    int enabled = 0;
    unsigned char state = 0;
    short count = 0;
    s->Read_b1(&enabled);
    s->Read(&state);
    s->Read(&count);
    if (enabled)
        xBaseEnable(&c->base);
    else
        xBaseDisable(&c->base);
    c->state = state;
    c->count = count;
}

const xBaseKind xCounterKind = {
    .name = "Counter",
    .baseType = BT_COUNTER,
    .size = sizeof(_xCounter),
    .linksAt = sizeof(xCounterAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xCounterInit(b, a); },
    .reset = [](xBase* b, xScene*) { xCounterReset(b); },
    .save = [](xBase* b, xSerial* s) { xCounterSave(xKindRecord<_xCounter>(b), s); },
    .load = [](xBase* b, xSerial* s) { xCounterLoad(xKindRecord<_xCounter>(b), s); },
};
