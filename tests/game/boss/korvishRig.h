// A Korvish boss standing on its own matrices for the tests of his fights: 31 matrices (the
// hand, bone 30, at (0, 2, 0.5)), one animation slot whose state the picks set, the events he
// sends himself, his dynamic record; and move points in a group.
#pragma once

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zNMEKorvish.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zMovePoint.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace korvishtest {

// Durations of the test's animations: the attack 1.5 s, the leap's prep and landing 0.5 s,
// the reactions 1.0 s, the loops 2.0 s.
inline float durationOf(uint32_t id) {
    for (const char* n : {"Attack01", "Attack02", "Attack03", "Attack04"})
        if (id == xStrHash(n))
            return 1.5f;
    if (id == xStrHash("LeapPrep") || id == xStrHash("LeapDone"))
        return 0.5f;
    for (const char* n :
         {"Damage01", "Damage02", "Damage03", "Damage04", "Defeat01", "Defeat02", "Defeat03"})
        if (id == xStrHash(n))
            return 1.0f;
    return 2.0f;
}

// One animation slot: a pick started is a state whose id and time the test reads.
struct animSlot {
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
        state.ID = id;
        file.Duration = durationOf(id);
        single.Time = 0.0f;
    }
};

template <class T> struct rig : T {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[31]{};
    animSlot anim;
    std::vector<uint32_t> events;
    std::vector<uint8_t> record;
    std::vector<std::pair<int32_t, int32_t>> picks;

    explicit rig(int32_t type) {
        this->typeId = type;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[KORVISH_BONE_HAND].pos = {0.0f, 2.0f, 0.5f};
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.baseFlags = XBASE_ENABLED;
        asset.flags = XENT_VISIBLE;
        model.Mat = mats;
        model.BoneCount = 30;
        anim.attach(model);
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.base.eventFunc = NME_entwrap_event;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph = {{0, 1, 0}, 1.0f};
        this->savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        giveRecord(108, 0, 0);
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    ~rig() override {
        this->SelfDestroy();
        this->ent.model = nullptr;
    }
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override {
        picks.push_back({gid, spot});
        const uint32_t id = T::AnimPick(gid, spot, goal);
        anim.start(id);
        return id;
    }
    int32_t SysEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        events.push_back(event);
        return 1;
    }
    // A record of `fixed` bytes with the follow id at 96 and the group id at 100.
    void giveRecord(uint32_t fixed, uint32_t follow, uint32_t group) {
        record.assign(fixed, 0);
        auto put = [&](uint32_t at, uint32_t w) {
            if (at + 4 <= fixed)
                for (int i = 0; i < 4; i++)
                    record[at + i] = uint8_t(w >> (24 - 8 * i));
        };
        put(96, follow);
        put(100, group);
        this->dynAsset = record.data();
        this->dynAssetSize = uint32_t(record.size());
    }
    int32_t active() const { return this->psyche->GIDOfActive(); }
    int32_t base() const {
        return this->psyche->staktop >= 0 ? this->psyche->goalstak[0]->GetID() : 0;
    }
    uint32_t playing() const { return anim.state.ID; }
    xVec3& pos() { return mats[0].pos; }
};

// Move points and a group holding them (and whatever else a test puts in).
struct evadeGroup {
    std::vector<xMovePointAsset> assets;
    std::vector<zMovePoint> pts;
    std::vector<xParamWidget> items;
    xGroupAsset asset{};
    xGroup group{};
    explicit evadeGroup(const std::vector<xVec3>& at) : assets(at.size()), pts(at.size()) {
        for (size_t i = 0; i < at.size(); i++) {
            assets[i] = {};
            pts[i] = {};
            pts[i].base.id = 0x500 + uint32_t(i);
            pts[i].base.kind = &zMovePointKind;
            pts[i].base.baseType = BT_MOVE_POINT;
            pts[i].asset = &assets[i];
            pts[i].pos = at[i];
            pts[i].on = 1;
            items.push_back(xParamWidget::fromObject(&pts[i].base));
        }
        build();
    }
    void build() {
        asset.itemCount = uint16_t(items.size());
        group.base.kind = &xGroupKind;
        group.base.baseType = BT_GROUP;
        group.asset = &asset;
        group.ids = nullptr;
        group.item = items.data();
        group.flg_group = XGROUP_RESOLVED;
    }
};

} // namespace korvishtest
