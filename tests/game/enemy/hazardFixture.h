// The hazard tests' shared set-up: a memory level with model pools, the 72 handlers
// registered, a small model for the types that need one, and a test kind that notes what
// the module asks of it.
#pragma once

#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/player/lassoModel.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace haztest {

// What the test kind heard, in order.
struct heard {
    std::string what; // "update", "render", "cleanup", "collide"
    int32_t slot;
    float value;    // update: remaining; collide: time; render: the cull mode
    uint32_t flags; // the record's flags at the time (collide: the class)
};

inline std::vector<heard>& log() {
    static std::vector<heard> l;
    return l;
}

inline int32_t slotOf(const zNMEHazard* h) {
    return static_cast<int32_t>(h - GlobalData::hazards);
}

// A kind whose Configure adds the flags asked for (and a model when it has one) and whose
// other operations note themselves; hooks let a test act inside an update or a response.
class testKind : public HAZLobber {
  public:
    uint32_t cfgFlags = HAZ_FLAG_UPDATE | HAZ_FLAG_VISIBLE;
    int32_t result = 1;
    bool wantModel = false;
    bool basicResponse = false;
    std::function<void(zNMEHazard*)> onUpdate;

    int32_t Configure(zNMEHazard* h) override {
        h->flags |= cfgFlags;
        if (wantModel && StdModelSetup(h) == 0)
            return 0;
        return result;
    }
    void Update(zNMEHazard* h, float) override {
        log().push_back({"update", slotOf(h), h->remaining, h->flags});
        if (onUpdate)
            onUpdate(h);
    }
    void Cleanup(zNMEHazard* h) override {
        log().push_back({"cleanup", slotOf(h), 0.0f, h->flags});
        Stuff_Cleanup(h);
    }
    void CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* s, float t) override {
        log().push_back({"collide", slotOf(h), t, static_cast<uint32_t>(cls)});
        if (basicResponse)
            HAZBasic::CollideResponse(h, cls, s, t);
    }
    void Render(zNMEHazard* h) override {
        RwCullMode cull = rwCULLMODECULLNONE;
        RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
        log().push_back({"render", slotOf(h), static_cast<float>(cull), h->flags});
    }
};

// A listener that notes its notes.
struct listener final : HAZNotify {
    std::vector<std::pair<int32_t, int32_t>> notes; // note, record's type then
    int32_t Notify(int32_t note, zNMEHazard* h) override {
        notes.push_back({note, h->type});
        return 0;
    }
};

class fixture : public ::testing::Test {
  protected:
    std::unique_ptr<qv27test::lassoModel> ball;
    zNMEHazardType* saved[HAZ_TYPE_COUNT] = {};
    testKind kinds[3];
    int32_t level = 0;

    // The types the test kinds stand in for.
    static constexpr int32_t kTypeA = 0, kTypeB = 13, kTypeC = 16;

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        xModelInit();
        xModelPoolInit(160, 1);
        HAZ_RegisterTypes();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++)
            saved[t] = GlobalData::haztypeHandlers[t];
        ball = std::make_unique<qv27test::lassoModel>(
            std::vector<xVec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        const int32_t types[3] = {kTypeA, kTypeB, kTypeC};
        for (int i = 0; i < 3; i++) {
            kinds[i].type = types[i];
            kinds[i].model = ball->atomic;
            GlobalData::haztypeHandlers[types[i]] = &kinds[i];
        }
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        log().clear();
    }
    void TearDown() override {
        HAZ_Reset();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++)
            GlobalData::haztypeHandlers[t] = saved[t];
        ball.reset();
        xModelInit();
        xMemPopBase(level);
    }

    // A started hazard of the type at pos with the life.
    zNMEHazard* launch(int32_t type, float life, const xVec3& pos = {0, 0, 0}) {
        zNMEHazard* h = HAZ_Acquire();
        if (h == nullptr || h->ConfigHelper(type) == 0)
            return h;
        h->Start(&pos, life);
        return h;
    }
    std::vector<std::string> whatHeard(int32_t slot) const {
        std::vector<std::string> r;
        for (const heard& e : log())
            if (e.slot == slot)
                r.push_back(e.what);
        return r;
    }
};

} // namespace haztest
