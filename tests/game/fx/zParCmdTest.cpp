// The game's particle commands: their rows, the records read big-endian in place, and each
// command's effect on a group; the emitter lookup by name and by id.
#include "game/fx/zParCmd.h"

#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/particle/xParCmd.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/str/xString.h"
#include "game/fx/zParEmitter.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "core/particle/parTestAssets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

struct rec {
    std::vector<uint8_t> v;
    rec& u8(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    rec& u32(uint32_t w) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(uint8_t(w >> s));
        return *this;
    }
    rec& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
};

// The common head: the type, then four header bytes (the fifth byte of the record is 5).
rec head(uint32_t type, uint8_t byte5 = 0) {
    rec r;
    r.u32(type).u8(0).u8(byte5).u8(0).u8(0);
    return r;
}

int sDamageCalls = 0;
int32_t (*sGameDamage)(xBase*, uint32_t) = nullptr;

class zParCmdTest : public ::testing::Test {
  protected:
    xParGroup g{};
    std::vector<uint8_t> record;
    xParCmd c{};
    xEnt player{};
    xModelInstance model{};
    xMat4x3 mat{};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        zParCmdInit();
        xParMgrThreadPool();
        g = xParGroup{};
        g.on = 1;
        mat = g_I3;
        model.Mat = &mat;
        player.model = &model;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {{0.0f, 0.0f, 0.0f}, 1.0f};
        globals.player.ent = &player;
        globals.camera.mat = g_I3;
        sDamageCalls = 0;
        sGameDamage = zParCmdDamageHook;
        zParCmdDamageHook = [](xBase*, uint32_t amount) {
            sDamageCalls += static_cast<int>(amount);
            return 1;
        };
    }
    void TearDown() override {
        while (g.first != nullptr)
            xParGroupKillPar(&g, g.first);
        globals.player.ent = nullptr;
        zParCmdDamageHook = sGameDamage;
        xMemPopBase(-1);
    }
    xPar* add(xVec3 pos = {}, xVec3 vel = {}, float life = 10.0f, float size = 0.5f) {
        xPar* p = xParGroupAddPar(&g);
        p->pos = pos;
        p->vel = vel;
        p->life = life;
        p->size = size;
        return p;
    }
    void run(const rec& r, float dt) {
        record = r.v;
        c = {1, record.data()};
        const uint32_t type = (uint32_t(record[0]) << 24) | (uint32_t(record[1]) << 16) |
                              (uint32_t(record[2]) << 8) | record[3];
        ASSERT_EQ(record.size(), xParCmdGetSize(type));
        xParCmdGetUpdateFunc(type)(&c, &g, dt);
    }
};

} // namespace

TEST_F(zParCmdTest, TheGameAddsItsEightRowsWithTheirRecordLengths) {
    const struct {
        uint32_t type, size;
    } rows[] = {{4, 44}, {14, 16}, {16, 28}, {26, 12}, {27, 12}, {28, 16}, {22, 20}, {17, 16}};
    for (const auto& r : rows) {
        EXPECT_EQ(xParCmdGetSize(r.type), r.size) << r.type;
        EXPECT_NE(xParCmdGetUpdateFunc(r.type), nullptr) << r.type;
    }
    // The engine's own rows are still there.
    EXPECT_NE(xParCmdGetUpdateFunc(0), nullptr);
}

TEST_F(zParCmdTest, AJetOfSourceZeroFollowsThePlayerAndPushesTheCentresXToMinusX) {
    // push (1, 0.5, 1), strength 1, no softening, radius 10.
    const auto jet = [](uint8_t source) {
        rec r = head(4, source);
        r.f32(0).f32(0).f32(0).f32(1).f32(0.5f).f32(1).f32(1).f32(0).f32(100);
        return r;
    };
    mat.pos = {10.0f, 0.0f, 0.0f};
    xPar* p = add({10.0f, 0.0f, -2.0f});
    run(jet(0), 1.0f);
    // d = (0, 0, 2): dist 2, k 0.5; d.x = 0 counts as >= 0.
    EXPECT_FLOAT_EQ(p->vel.x, -0.5f);
    EXPECT_FLOAT_EQ(p->vel.y, 0.25f);
    EXPECT_FLOAT_EQ(p->vel.z, -0.5f);

    // The player moves away: the particle is out of the radius now.
    mat.pos = {30.0f, 0.0f, 0.0f};
    run(jet(0), 1.0f);
    EXPECT_FLOAT_EQ(p->vel.x, -0.5f);

    // Source byte at offset 5 set: the record's centre (0, 0, 0) holds, not the player.
    p->vel = {0, 0, 0};
    p->pos = {-4.0f, 0.0f, 0.0f};
    run(jet(1), 1.0f);
    EXPECT_FLOAT_EQ(p->vel.x, -0.25f); // d.x = 4 >= 0
}

TEST_F(zParCmdTest, KillDistanceKillsByTheSideAroundTheCamera) {
    const struct {
        uint32_t side;
        float dist;
        bool killed;
    } cases[] = {{0, 4.9f, true}, {0, 5.1f, false}, {1, 4.9f, false}, {1, 5.1f, true}};
    for (const auto& k : cases) {
        globals.camera.mat.pos = {1.0f, 2.0f, 3.0f};
        xPar* p = add({1.0f + k.dist, 2.0f, 3.0f});
        rec r = head(17);
        r.f32(25.0f).u32(k.side);
        run(r, 0.1f);
        EXPECT_EQ(p->life == -1.0f, k.killed) << k.side << " " << k.dist;
        xParGroupKillPar(&g, p);
    }
}

TEST_F(zParCmdTest, MagnetismKillsNearThePointAboveThePlayerAndSlowsWithinTwo) {
    mat.pos = {0.0f, 0.0f, 0.0f};
    xPar* near = add({0.0f, 1.2f, 0.0f});
    xPar* one = add({0.0f, 2.0f, 0.0f});
    xPar* far = add({0.0f, 4.0f, 0.0f});
    rec r = head(27);
    r.f32(1.0f);
    run(r, 1.0f);
    EXPECT_EQ(near->life, -1.0f);
    EXPECT_EQ(one->life, 10.0f);
    // Pulled by 1 toward the point, then multiplied by 1 x 0.49.
    EXPECT_NEAR(one->vel.y, -0.49f, 1e-6f);
    EXPECT_NEAR(far->vel.y, -1.0f, 1e-6f);
}

TEST_F(zParCmdTest, DamageTestsEveryStrideThParticleFromOffsetNineOrTen) {
    // Ten particles all inside the player; the oldest is the last of the list.
    for (int i = 0; i < 10; i++)
        add({0.0f, 0.0f, 0.0f});
    rec r = head(28);
    r.u32(0).u32(1);
    for (int frame = 0; frame < 8; frame++) {
        const xRandSnapshot snap = xrand_Save();
        const bool nine = (xrand_RandomInt32() & 1u) != 0;
        xrand_Restore(snap);
        sDamageCalls = 0;
        run(r, 0.016f);
        EXPECT_EQ(sDamageCalls, nine ? 1 : 0) << frame;
    }

    // Fourteen particles from offset 9 with stride 2: indices 9, 11 and 13, one call each;
    // one of them too old to hurt (life 0.1) is skipped.
    for (int i = 0; i < 4; i++)
        add({0.0f, 0.0f, 0.0f});
    xPar* list[14];
    int n = 0;
    for (xPar* p = g.first; p != nullptr; p = p->next)
        list[n++] = p;
    ASSERT_EQ(n, 14);
    list[11]->life = 0.1f;
    list[13]->size = 4.0f; // tested as a sphere of radius 2
    list[13]->pos = {2.5f, 0.0f, 0.0f};
    list[12]->pos = {10.0f, 0.0f, 0.0f}; // outside
    r = head(28);
    r.u32(0).u32(2);
    int calls = 0, frames = 0;
    while (frames < 16) {
        const xRandSnapshot snap = xrand_Save();
        const bool nine = (xrand_RandomInt32() & 1u) != 0;
        xrand_Restore(snap);
        sDamageCalls = 0;
        run(r, 0.016f);
        if (nine) {
            EXPECT_EQ(sDamageCalls, 2);
            calls++;
        } else {
            EXPECT_EQ(sDamageCalls, 1); // indices 10 and 12, the second outside
        }
        frames++;
    }
    EXPECT_GT(calls, 0);

    // A stride below 1 tests nothing.
    r = head(28);
    r.u32(0).u32(0);
    sDamageCalls = 0;
    run(r, 0.016f);
    EXPECT_EQ(sDamageCalls, 0);
}

TEST_F(zParCmdTest, ADamageStrideBelowOneIsRefusedWhenTheSystemIsRead) {
    // Kill distance, damage with strides 0, 3, -1 and 1: the load keeps the kill distance and
    // the strides 3 and 1, each in place in the asset.
    const auto damage = [](int32_t stride) {
        partest::bytes r;
        r.u32(28).u8(1).pad(3).u32(0).u32(static_cast<uint32_t>(stride));
        return r.b;
    };
    partest::parsDesc d;
    d.cmds = {partest::cmd(17, 16, {25.0f}), damage(0), damage(3), damage(-1), damage(1)};
    std::vector<uint8_t> a = d.build();
    xParSys sys{};
    xParSysInit(&sys, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
    ASSERT_EQ(sys.cmdCount, 3u);
    EXPECT_EQ(sys.cmd[0].tasset, a.data() + 36);
    EXPECT_EQ(sys.cmd[1].tasset, a.data() + 36 + 16 + 16);
    EXPECT_EQ(sys.cmd[2].tasset, a.data() + 36 + 16 + 3 * 16);
    EXPECT_EQ(reinterpret_cast<const xParCmdDamagePlayerAsset*>(sys.cmd[1].tasset)->stride.get(), 3);
    EXPECT_EQ(reinterpret_cast<const xParCmdDamagePlayerAsset*>(sys.cmd[2].tasset)->stride.get(), 1);
    xParSysExit(&sys);
}

TEST_F(zParCmdTest, CustomModes) {
    const auto custom = [](uint32_t mode) {
        rec r = head(16);
        r.u32(mode);
        for (int i = 0; i < 4; i++)
            r.u32(0);
        return r;
    };
    xPar* p = add({0.5f, 0.0f, 0.5f}, {1.0f, 2.0f, 3.0f}, 10.0f, 0.5f);
    run(custom(11), 0.5f);
    EXPECT_FLOAT_EQ(p->vel.z, 3.0f * 0.98f);
    run(custom(7), 0.5f); // unknown: nothing
    EXPECT_FLOAT_EQ(p->vel.z, 3.0f * 0.98f);
    run(custom(2), 0.5f);
    EXPECT_EQ(p->vel.x, 0.0f);
    EXPECT_EQ(p->vel.z, 0.0f);

    // Mode 10: near the player (squared distance below 2) shrinks to 0.1 at least, farther
    // grows to 1 at most.
    xPar* far = add({3.0f, 0.0f, 0.0f}, {}, 10.0f, 0.995f);
    run(custom(10), 0.5f);
    EXPECT_FLOAT_EQ(p->size, 0.1f);
    EXPECT_FLOAT_EQ(far->size, 1.0f);

    // Mode 0: the player at the origin, d = (-0.5, 0, -0.5): both signs +1.
    p->size = 0.5f;
    run(custom(0), 0.25f);
    const float dist = std::sqrt(0.5f + 0.001f);
    EXPECT_NEAR(p->size, 1.0f / (10.0f * (1.0f / dist) * 2.0f), 1e-5f);
    // On one side in x and the other in z the signs cancel: the size stays.
    p->pos = {0.5f, 0.0f, -0.5f};
    p->size = 0.5f;
    run(custom(0), 0.25f);
    EXPECT_EQ(p->size, 0.5f);
}

TEST_F(zParCmdTest, CameraMatrixAcceleratesAlongTheAxesThatAreNotZero) {
    globals.camera.mat.right = {0.0f, 0.0f, 1.0f};
    globals.camera.mat.up = {0.0f, 1.0f, 0.0f};
    globals.camera.mat.at = {1.0f, 0.0f, 0.0f};
    xPar* p = add();
    rec r = head(22);
    r.f32(2.0f).f32(0.0f).f32(4.0f);
    run(r, 0.5f);
    EXPECT_FLOAT_EQ(p->vel.x, 2.0f);
    EXPECT_FLOAT_EQ(p->vel.y, 0.0f);
    EXPECT_FLOAT_EQ(p->vel.z, 1.0f);
}

TEST(zParEmitterFind, ByNameAndByIdFindTheSameEmitterAndOnlyAnEmitter) {
    zSceneObjSlot slots[16] = {};
    zSceneObjHashtableInit(slots, 16);
    xParEmitter emitter{};
    emitter.base.kind = &xParEmitterKind;
    emitter.base.id = xStrHash("FOUNTAIN_JET");
    xBase other{};
    other.id = xStrHash("NOT_AN_EMITTER");
    ASSERT_TRUE(zSceneObjHashtableAdd(emitter.base.id, &emitter.base));
    ASSERT_TRUE(zSceneObjHashtableAdd(other.id, &other));
    EXPECT_EQ(zParEmitterFind("fountain_jet"), &emitter);
    EXPECT_EQ(zParEmitterFind(xStrHash("FOUNTAIN_JET")), &emitter);
    EXPECT_EQ(zParEmitterFind("NOT_AN_EMITTER"), nullptr);
    EXPECT_EQ(zParEmitterFind("NOBODY"), nullptr);
    zSceneObjHashtableExit();
}
