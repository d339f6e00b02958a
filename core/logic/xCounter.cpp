#include "core/logic/xCounter.h"

#include "core/base/xBaseKind.h"

#include "core/save/xSerial.h"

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
