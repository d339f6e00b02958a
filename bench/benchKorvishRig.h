// What the Korvish fights' benchmarks share: a small box model for their thrown hazards, the
// count of those in flight, a ring of evade points in a group, one animation slot whose clock
// the frame advances, and a boss standing on its own 31 matrices.
#pragma once

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zNMEKorvish.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zMovePoint.h"
#include "tools/lib/mdlWriter.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"
#include "core/collision/xGrid.h"
#include "core/mem/xMemMgr.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace benchkorvish {

// A box 0.6 across.
inline mdlClump boxModel() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = {220, 220, 220, 255};
    g.materials.push_back(m);
    mdlAddBox(g, {-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}, 0);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// Both fights stand over DM01's level: the engine started, the level read, the behaviour
// manager running the enemies' goals and the three grids laid over the yard. Answers the box
// model their thrown hazards wear, or null with the benchmark skipped and why.
inline RpAtomic* startArena(benchmark::State& state, benchDemoLevel& level) {
    OSInit();
    xMemInit();
    xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return nullptr;
    }
    const RwBBox box = {{40.0f, 20.0f, 40.0f}, {-40.0f, -1.0f, -40.0f}};
    if (!level.load("DM01", &box)) {
        state.SkipWithError("the demo level could not be read");
        return nullptr;
    }
    std::vector<uint8_t> bytes = mdlWriteClump(boxModel());
    RpAtomic* model = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (model == nullptr) {
        state.SkipWithError("the model could not be read");
        return nullptr;
    }
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr || zNMEGoals_RegisterTypes(mgr->GetFactory()) != 1) {
        state.SkipWithError("the behaviour manager did not start");
        return nullptr;
    }
    const xBox area = {{40, 20, 40}, {-40, -1, -40}};
    xGridInit(&colls_grid, &area, 16, 16, 1);
    xGridInit(&colls_oso_grid, &area, 2, 2, 2);
    xGridInit(&npcs_grid, &area, 8, 8, 3);
    return model;
}

// The hazards of `type` in flight.
inline int hazardsInFlight(int32_t type) {
    int n = 0;
    for (const zNMEHazard& h : GlobalData::hazards)
        n += (h.flags & HAZ_FLAG_INUSE) != 0 && h.type == type ? 1 : 0;
    return n;
}

// Six evade points on a ring 12 across the middle, the first at angle `from`, in a group.
struct evadeRing {
    std::vector<xMovePointAsset> pa;
    std::vector<zMovePoint> pts;
    std::vector<xParamWidget> items;
    xGroupAsset ga{};
    xGroup group{};
    explicit evadeRing(float from) : pa(6), pts(6) {
        for (int i = 0; i < 6; i++) {
            const float a = 1.0471976f * float(i) + from;
            pts[i] = {};
            pts[i].base.kind = &zMovePointKind;
            pts[i].base.baseType = 13;
            pts[i].asset = &pa[i];
            pts[i].pos = {12.0f * std::cos(a), 0.0f, 12.0f * std::sin(a)};
            pts[i].on = 1;
        }
        for (zMovePoint& p : pts)
            items.push_back(xParamWidget::fromObject(&p.base));
        ga.itemCount = 6;
        group.base.kind = &xGroupKind;
        group.asset = &ga;
        group.item = items.data();
        group.flg_group = XGROUP_RESOLVED;
    }
};

// One animation slot whose state the picks set and whose clock the frame advances (the
// attack 1.5 s, the leap's prep and landing 0.5 s, the rest 2 s): no animation data is read.
struct slot {
    xAnimFile file{};
    xAnimState state{};
    xAnimSingle single{};
    xAnimPlay play{};
    void attach(xModelInstance& m) {
        state.Data = &file;
        single.State = &state;
        play.NumSingle = 1;
        play.Single = &single;
        m.Anim = &play;
    }
    void start(uint32_t id) {
        if (id == 0)
            return;
        const bool attack = id == xStrHash("Attack01") || id == xStrHash("Attack02") ||
                            id == xStrHash("Attack03") || id == xStrHash("Attack04");
        const bool leap = id == xStrHash("LeapPrep") || id == xStrHash("LeapDone");
        state.ID = id;
        file.Duration = attack ? 1.5f : (leap ? 0.5f : 2.0f);
        single.Time = 0.0f;
    }
};

template <class T> struct standing : T {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[31]{};
    slot anim;
    uint8_t record[112] = {};
    explicit standing(int32_t type) {
        this->typeId = type;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[KORVISH_BONE_HAND].pos = {0.0f, 2.0f, 0.5f};
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.baseFlags = 1;
        asset.flags = 1;
        model.Mat = mats;
        model.BoneCount = 30;
        anim.attach(model);
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph = {{0, 1, 0}, 1.0f};
        this->dynAsset = record;
        this->dynAssetSize = sizeof(record);
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    ~standing() override { this->SelfDestroy(); }
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override {
        const uint32_t id = T::AnimPick(gid, spot, goal);
        anim.start(id);
        return id;
    }
};

} // namespace benchkorvish
