#include "core/logic/xCounter.h"

#include "core/save/xSerial.h"

void xCounterReset(xBase* b) {
    _xCounter* c = reinterpret_cast<_xCounter*>(b);
    const xLinkAsset* link = b->link;
    const uint8_t linkCount = b->linkCount;
    xBaseInit(b, &c->asset->base);
    // The links were checked against the asset's size when the counter was made; the
    // asset's own link count may be more than what fits.
    b->link = link;
    b->linkCount = linkCount;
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
