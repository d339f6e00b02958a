// The frogfish's fight without drawing: one frog in its arena about (-3, 0, -41), a player
// who walks a small circle in the middle, steps out of each charge's line and strikes
// whenever the frog teeters on the rim.
// Each frame is the frog's update (its state machine, the hit tests against the player, the
// jumps), its animation's step and its bound on the head bone; a fight that ends starts
// again. The figure is the frame's share spent on the frog.
#include "benchMain.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/enemy/zNMEMsg.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "tools/lib/skbWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The frog on its own 59 matrices; the events it sends itself are taken and dropped.
struct benchFrog : zNMEFrogfish {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[59]{};
    benchFrog() {
        typeId = 95;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.id = 0x9500;
        asset.base.baseType = 43;
        asset.base.baseFlags = 1;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[FROGFISH_BONE_HEAD].pos = {0.0f, 2.0f, 1.0f};
        model.Mat = mats;
        model.BoneCount = 58;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x9500;
        ent.base.eventFunc = NME_entwrap_event;
        CreateConfig(nullptr);
    }
    ~benchFrog() override { ent.model = nullptr; }
    int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        return 1;
    }
};

std::vector<uint8_t> skb(float length) {
    skbAnim a = skbDense(3, {0.0f, length});
    std::vector<uint8_t> out;
    std::string error;
    skbWrite(a, &out, &error);
    return out;
}

void BM_FrogfishFight(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xAnimInit();
    xrand_RandomInit();
    xAnimTempStateInit(8);
    xAnimTempTransitionInit(8);

    const zPlayerGlobals saved = globals.player;
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    xEnt player{};
    xEntFrame playerFrame{};
    player.model = &playerModel;
    player.frame = &playerFrame;
    player.bound.type = XBOUND_TYPE_SPHERE;
    globals.player.ent = &player;
    globals.player.currentCharData = nullptr; // the frog's hits are refused: no death mid-run

    {
        benchFrog frog;
        std::vector<uint8_t> rawLong = skb(1.0f), rawShort = skb(0.5f);
        xAnimFile* fileLong = xAnimFileNew(rawLong.data(), "LONG", 0, nullptr);
        xAnimFile* fileShort = xAnimFileNew(rawShort.data(), "SHORT", 0, nullptr);
        xAnimTable* table = frog.CreateAnimTable(nullptr);
        xMemPool pool{};
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        xAnimPlay* play =
            table != nullptr ? xAnimPoolAlloc(&pool, &frog, table, &frog.model) : nullptr;
        if (play == nullptr || fileLong == nullptr || fileShort == nullptr) {
            state.SkipWithError("the frog's animations were not made");
            globals.player = saved;
            xMemPopBase(level);
            return;
        }
        for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
            s->Data = s->ID == xStrHash("MeleeHover") ? fileShort : fileLong;
        frog.model.Anim = play;
        frog.Setup();

        const xVec3 centre = {-3.0f, 0.0f, -41.0f};
        auto start = [&] {
            frog.Reset();
            frog.mats[0].pos = centre + xVec3{0.0f, 0.0f, -18.0f};
            NMEMsg m{};
            m.kind = NME_MSG_SYSEVENT;
            m.data.sysevent.event = 718;
            frog.TypeHandleMail(&m);
        };
        start();
        const float dt = 1.0f / 60.0f;
        float clock = 0.0f;
        long hits = 0, fights = 0;
        auto frame = [&] {
            clock += dt;
            const float a = 0.3f * clock;
            if (frog.state == FFBOSS_CHARGE) // he steps out of the charge's line
                playerMat.pos = centre + xVec3{frog.travelDir.z, 0.0f, -frog.travelDir.x} * 9.0f;
            else
                playerMat.pos = centre + xVec3{2.0f * std::sin(a), 0.0f, 2.0f * std::cos(a)};
            player.bound.sph = {playerMat.pos + xVec3{0.0f, 0.5f, 0.0f}, 0.5f};
            if (frog.state == FFBOSS_TEETER && frog.curAnim == xStrHash("ChargeTeeter")) {
                NMEMsg m{};
                m.kind = NME_MSG_DAMAGE;
                m.data.damage.kind = 16; // three points
                frog.TypeHandleMail(&m);
                hits++;
            }
            frog.Process(dt);
            xAnimPlayUpdate(play, dt);
            frog.BUpdate(nullptr);
            if (frog.IsAlive() == 0) {
                fights++;
                start();
            }
        };
        for (int f = 0; f < 600; f++)
            frame();
        hits = 0;
        double seconds = 0.0;
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            frame();
            auto t1 = std::chrono::steady_clock::now();
            seconds += std::chrono::duration<double>(t1 - t0).count();
        }
        frog.model.Anim = nullptr;
        frog.SelfDestroy();
        globals.player = saved;
        xMemPopBase(level);
        state.counters["hits"] = static_cast<double>(hits);
        state.counters["fights"] = static_cast<double>(fights);
        if (hits == 0) {
            state.SkipWithError("the frog never teetered: the fight did not run");
            return;
        }
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        benchReport(state, "the frogfish's fight: its update, hit tests and jumps, no drawing",
                    "frame_ms", ms, kVideoFrameMs, 0.005, false,
                    "BM_FrogfishFight: wall time of a frame, mean of 20,000 frames");
    }
}
BENCHMARK(BM_FrogfishFight)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
