// Enemies for the mail tests: a common enemy with a model matrix (its position), that notes
// the mail its class is offered and takes it or not, in the NPC manager's list.
#pragma once

#include "core/base/xBaseKind.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEMsg.h"
#include "game/npc/zNPCMgr.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace mailkit {

// A copy of a mail as the class saw it.
struct seen {
    uint32_t receiver;
    int32_t kind;
    uint32_t sender;
    uint32_t dataKind;
    NMEMsg mail;
};
inline std::vector<seen> sSeen;

struct mailEnemy : zNMECommon {
    xEntAsset asset{};
    xMat4x3 mat[2] = {};
    xModelInstance model{};
    int32_t takes = 1;       // what TypeHandleMail answers to mail
    int32_t takesEvents = 0; // and to wrapped engine events (left to the default)
    int32_t alive = 1;
    std::vector<seen> mine;
    int32_t boos = 0;
    std::function<void(mailEnemy&, NMEMsg*)> onMail; // runs after noting a mail
    std::function<void(mailEnemy&)> onBoo;

    mailEnemy(uint32_t id, int32_t type, xVec3 pos) {
        typeId = type;
        asset.base.id = id;
        asset.base.baseType = 43;
        asset.base.baseFlags = 0x0001;
        asset.flags = 0x01;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.redMult = asset.greenMult = asset.blueMult = asset.seeThru = 1.0f;
        Init(&asset);
        ent.base.kind = &zNMECommonKind;
        ent.asset = &asset;
        CreateConfig(nullptr);
        Reset();
        mat[0] = g_I3;
        mat[0].pos = pos;
        model.Mat = mat;
        model.BoneCount = 0;
        ent.model = &model;
        ent.bound.sph.center = pos;
    }
    ~mailEnemy() override { ent.model = nullptr; }
    int32_t TypeHandleMail(NMEMsg* m) override {
        const seen s{m->receiver, m->kind, m->sender, m->dataKind, *m};
        sSeen.push_back(s);
        mine.push_back(s);
        if (onMail)
            onMail(*this, m);
        return m->kind == NME_MSG_SYSEVENT ? takesEvents : takes;
    }
    int32_t IsAlive() override { return alive; }
    void Boo(const zNMECommon*) override {
        boos++;
        if (onBoo)
            onBoo(*this);
    }
};

// The NPC manager with the enemies a test makes, sorted by id; the post office emptied.
class fixture : public ::testing::Test {
  protected:
    std::deque<mailEnemy> enemies;
    zMODMessage office;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        zNPCMgr_Startup();
        zNPCMgr_scenePrepare(128);
        zNMEMsg_Startup();
        office.SceneReset();
        sSeen.clear();
        globals.player.ent = nullptr;
        globals.cmgr = nullptr;
    }
    void TearDown() override {
        office.SceneReset();
        XOrdReset(zNPCMgr_GetNPCList());
        zNPCMgr_sceneFinish();
        zNPCMgr_Shutdown();
        xMemPopBase(-1);
        globals.player.ent = nullptr;
    }
    mailEnemy& add(uint32_t id, int32_t type, xVec3 pos = {0.0f, 0.0f, 0.0f}) {
        mailEnemy& e = enemies.emplace_back(id, type, pos);
        XOrdAppend(zNPCMgr_GetNPCList(), &e);
        zNPCMgr_SortList();
        return e;
    }
    // Receivers of the mail the classes saw, in order.
    static std::vector<uint32_t> receivers() {
        std::vector<uint32_t> out;
        for (const seen& s : sSeen)
            out.push_back(s.receiver);
        return out;
    }
};

} // namespace mailkit
