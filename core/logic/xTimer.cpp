#include "core/logic/xTimer.h"

#include "core/base/xBaseKind.h"

#include "core/save/xSerial.h"

void xTimerInit(xBase* object, xAssetView asset) {
    xTimer* t = reinterpret_cast<xTimer*>(object);
    xBaseInit(&t->base, asset.at<xBaseAsset>(0));
    t->state = XTIMER_STOPPED;
    t->runsInPause = 0;
    const xTimerAsset* a = asset.at<xTimerAsset>(0);
    if (a == nullptr) {
        // Too short to be a timer: the object exists, without a record of its own.
        t->asset = nullptr;
        t->base.linkCount = 0;
        t->secondsLeft = 0.0f;
        return;
    }
    t->asset = a;
    xBaseSetLinks(&t->base, asset, sizeof(xTimerAsset));
    t->secondsLeft = a->seconds;
}

void xTimerSave(xTimer* t, xSerial* s) {
    xBaseSave(&t->base, s);
    s->Write(static_cast<unsigned char>(t->state));
    s->Write(t->secondsLeft);
}

void xTimerLoad(xTimer* t, xSerial* s) {
    xBaseLoad(&t->base, s);
    unsigned char state = 0;
    float seconds = 0.0f;
    s->Read(&state);
    s->Read(&seconds);
    t->state = state;
    t->secondsLeft = seconds;
}

const xBaseKind xTimerKind = {
    .name = "Timer",
    .baseType = BT_TIMER,
    .size = sizeof(xTimer),
    .linksAt = sizeof(xTimerAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xTimerInit(b, a); },
    .save = [](xBase* b, xSerial* s) { xTimerSave(xKindRecord<xTimer>(b), s); },
    .load = [](xBase* b, xSerial* s) { xTimerLoad(xKindRecord<xTimer>(b), s); },
    .update = xTimerUpdate,
    .updatesWhilePaused =
        [](const xBase* b) { return reinterpret_cast<const xTimer*>(b)->runsInPause != 0; },
};
