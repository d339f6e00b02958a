#include "core/model/xModel.h"

// Until the model layer is built, instances carry no geometry or animation: evaluation and
// bounds leave what the owner wrote.

void xModelInitOnce() {}
void xModelInit() {}
void xModelPoolInit(uint32_t, uint32_t) {}

void xModelUpdate(xModelInstance*, float) {}
void xModelEval(xModelInstance*) {}
void xModelEvalSingle(xModelInstance*, xBox*) {}
void xBoxForModel(xBox&, const xModelInstance*, bool) {}
void xBoxForModelLocal(xBox&, const xModelInstance*, bool) {}
void xModelAnimCollStart(xModelInstance&) {}
int32_t xModelInstStaticAlloc = 0;

namespace {
xModelStandIn sStandIn = {};
} // namespace

void xModelSetStandIn(const xModelStandIn* standIn) {
    sStandIn = standIn != nullptr ? *standIn : xModelStandIn{};
}

int32_t xModelCullGroup(xModelInstance* model) {
    return sStandIn.cullGroup != nullptr ? sStandIn.cullGroup(model) : 0;
}
int32_t xModelCullGroupPlusShadow(xModelInstance* model, float shadowReach, int32_t* shadowCulled) {
    if (sStandIn.cullGroupPlusShadow != nullptr)
        return sStandIn.cullGroupPlusShadow(model, shadowReach, shadowCulled);
    if (shadowCulled != nullptr)
        *shadowCulled = 0;
    return 0;
}
void xModelRender(xModelInstance* model) {
    if (sStandIn.render != nullptr)
        sStandIn.render(model);
}
// Without the instance pools only a given instance can be had.
xModelInstance* xModelInstanceAllocReuse(RpAtomic*, void*, uint16_t, uint8_t, uint8_t*,
                                         xModelInstance* reuse) {
    return reuse;
}
void xModelInstanceAttach(xModelInstance*, xModelInstance*) {}
