/*
 * Compares a game variable with a constant and answers by sending an event to itself, so that its
 * links carry the answer on. At creation it finds the variable once by name hash in the
 * null-terminated zVarEntryTable and caches it. On request it reads the value through the
 * variable's callback, optionally on a scene object the asset names. Save and load keep only the
 * base record; the asset and variable come back through init.
 */
#include "game/zConditional.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zVar.h"

namespace {

constexpr uint32_t EV_EVALUATE = 60;
constexpr uint32_t EV_EVALUATE_COUNTER_VALUE = 671;

const zVarEntry* findVar(uint32_t nameHash) {
    if (zVarEntryTable == nullptr)
        return nullptr;
    // The scan is linear and stops at the entry with a null name; when hashes repeat, the first
    // match wins.
    for (const zVarEntry* e = zVarEntryTable; e->varName != nullptr; e++)
        if (e->varNameID == nameHash)
            return e;
    return nullptr;
}

uint32_t readVar(const _zConditional* cond, const zVarEntry* var) {
    xBase* object = nullptr;
    // The callback gets a scene object only when the variable reads one and the asset names one;
    // otherwise it gets null.
    if (zVarReadsObject(var->entry) && cond->asset->value_asset != 0)
        object = zSceneFindObject(cond->asset->value_asset);
    return var->varCB(object);
}

void answer(_zConditional* cond, uint32_t event) {
    zEntEvent(&cond->base, 0, &cond->base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

} // namespace

void zConditionalInit(_zConditional* cond, xAssetView view) {
    xBaseInit(&cond->base, view.at<xBaseAsset>(0));
    cond->base.eventFunc = zConditionalEventCB;
    cond->asset = view.at<zCondAsset>(0);
    cond->var = nullptr;
    // The event callback is already set, and it returns at once for a null asset, so a short asset
    // answers nothing.
    if (cond->asset == nullptr) {
        cond->base.linkCount = 0;
        return;
    }
    xBaseSetLinks(&cond->base, view, sizeof(zCondAsset));
    cond->var = findVar(cond->asset->expr1);
}

int32_t zConditional_Evaluate(_zConditional* cond) {
    if (cond->var == nullptr || cond->asset == nullptr)
        return 0;
    const uint32_t v = readVar(cond, cond->var);
    // The comparison is unsigned: a callback returning 0xFFFFFFFF is greater than a constant of 5.
    const uint32_t c = cond->asset->constNum;
    switch (static_cast<uint32_t>(cond->asset->op)) {
    case 0:
        return v == c;
    case 1:
        return v > c;
    case 2:
        return v < c;
    case 3:
        return v >= c;
    case 4:
        return v <= c;
    case 5:
        return v != c;
    default:
        return 0;
    }
}

int32_t zConditionalEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                            uint32_t) {
    _zConditional* cond = reinterpret_cast<_zConditional*>(to);
    if (cond->asset == nullptr)
        return 1;
    switch (event) {
    case XEVENT_RESET:
        xBaseReset(&cond->base, &cond->asset->base);
        break;
    case EV_EVALUATE:
        answer(cond, zConditional_Evaluate(cond) ? XEVENT_TRUE : XEVENT_FALSE);
        break;
    case EV_EVALUATE_COUNTER_VALUE: {
        // The lookup runs again here instead of using the cached cond->var.
        const zVarEntry* var = findVar(cond->asset->expr1);
        if (var == nullptr)
            break;
        const uint32_t v = readVar(cond, var);
        // 1..20 map onto consecutive events: v = 1 sends XEVENT_COUNT1, and v = 5 sends
        // XEVENT_COUNT1 + 4.
        if (v == 0)
            answer(cond, XEVENT_COUNT0);
        else if (v <= 20)
            answer(cond, XEVENT_COUNT1 - 1 + v);
        break;
    }
    default:
        break;
    }
    return 1;
}

void zConditionalSave(_zConditional* cond, xSerial* s) {
    // The cast holds because base is the first member of _zConditional.
    xBaseSave(reinterpret_cast<xBase*>(cond), s);
}
void zConditionalLoad(_zConditional* cond, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(cond), s);
}

const xBaseKind zConditionalKind = {
    .name = "Conditional",
    .baseType = BT_CONDITIONAL,
    .size = sizeof(_zConditional),
    .assetSize = sizeof(zCondAsset),
    .init = xKindInit<zConditionalInit>,
    .save = [](xBase* b, xSerial* s) { zConditionalSave(xKindRecord<_zConditional>(b), s); },
    .load = [](xBase* b, xSerial* s) { zConditionalLoad(xKindRecord<_zConditional>(b), s); },
};
