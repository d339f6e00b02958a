// Model files (the kit's clump streams) through the model reader; a model that loads is then
// weighed and sampled by a popper and made goo (its own geometry, a wobbled frame), the way
// effects use model data, with fewer posed bones than its skin may name; then unloaded.
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "fuzz/fuzzHost.h"
#include "game/fx/zFX.h"
#include "host/gfx/hostRpClump.h"
#include "platform/model/iModel.h"

#include <vector>

namespace {

void effectsOver(RpAtomic* atomic) {
    const RpGeometry* g = atomic->geometry;
    if (g == nullptr)
        return;
    // Two posed bones at most: a skin naming more is skinned with what there is.
    xMat4x3 mats[3] = {g_I3, g_I3, g_I3};
    xModelInstance model{};
    model.Atomic = atomic;
    model.Mat = mats;
    model.MatCapacity = 3;
    xEnt ent{};
    ent.model = &model;

    static float weights[4096];
    popper_data p{};
    p.weight = weights;
    p.weight_max = 4096;
    p.ent = &ent;
    if (setup_popper_emitter(p))
        for (int i = 0; i < 8; i++) {
            xVec3 pos, nrm;
            random_surface_point(pos, nrm, p);
        }
    for (int32_t t = 0; t < g->numTriangles && t < 4096; t++) {
        xVec3 P[3], N[3];
        eval_tri(P, N, model, t);
    }

    for (zFXGooInstance& s : zFXGooInstances) {
        s = zFXGooInstance{};
        s.state = ZFX_GOO_FREE;
    }
    zFXGooEnable(&model, 0);
    if (zFXGooInstances[0].state != ZFX_GOO_FREE)
        zFXGooUpdateInstance(&zFXGooInstances[0], 1.0f / 60.0f);
    zFX_SceneExit(nullptr); // the goo geometry given up before the model goes
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnEvery(64);
    // The reader works on the asset in place, as on a loaded layer.
    std::vector<uint8_t> bytes(data, data + size);
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (atomic != nullptr)
        effectsOver(atomic);
    iModelUnload(atomic);
    return 0;
}
