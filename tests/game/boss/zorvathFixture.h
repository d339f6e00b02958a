// The final boss as the tests and the benchmark make him without a scene: Zorvath on a model of
// two matrices at the origin, facing +z, with a config and the program's boss pointer
// (`Zorvath::me`) on him while he lives.
#pragma once

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "game/boss/zNMEZorvath.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMENPCWrapper.h"

namespace zorvathtest {

struct zorvathAtOrigin : zNMEZorvath {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[2]{};
    zorvathAtOrigin() {
        typeId = NPC_TYPE_ZORVATH;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.id = 0x9800;
        asset.base.baseType = 43;
        asset.base.baseFlags = 1;
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x9800;
        ent.base.eventFunc = NME_entwrap_event;
        CreateConfig(nullptr);
        Zorvath::me = this;
    }
    ~zorvathAtOrigin() override {
        ent.model = nullptr;
        if (Zorvath::me == this)
            Zorvath::me = nullptr;
    }
    xMat4x3& mat() { return mats[0]; }
};

} // namespace zorvathtest
