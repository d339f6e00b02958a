// The frogfish's fight without drawing: one frog in its arena about (-3, 0, -41) with its
// tongue, a player who walks a small circle in the middle, steps out of each charge's line
// and strikes whenever the frog teeters on the rim or the tongue comes up to attack.
// Each frame is the frog's update (its state machine, camera, one-liners, feet, the hit tests
// against the player, the jumps), the tongue's (burrowing, surfacing, chase or slam, ribbon,
// burrow marks on a flat floor), their animations' steps and bounds; a fight that ends starts
// again. The figure is the frame's share spent on frog and tongue.
#include "benchMain.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/collision/xCollide.h"
#include "core/fx/xDecal.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMETongueSpin.h"
#include "game/fx/zFX.h"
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
    // The constructor points the entity at its own asset and model and sets identity on every
    // matrix, with the head bone lifted to (0, 2, 1). CreateConfig runs only after all the
    // entity's fields are filled in.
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
    // Members are destroyed before the base class's destructor runs, so clearing the pointer here
    // keeps the base from seeing this object's model after it is gone.
    ~benchFrog() override { ent.model = nullptr; }
    // Every system event is accepted with 1 and does nothing.
    int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        return 1;
    }
};

// The tongue on its own 21 matrices, the swirl running from bone 17 to bone 20.
struct benchTongue : zNMETongueSpin {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[21]{};
    // Sets up the tongue in the same way as the frog, with the base bone at height 1 and the tip
    // 1.5 ahead of it.
    benchTongue() {
        typeId = 100;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.base.id = 0x1000;
        asset.base.baseType = 43;
        asset.base.baseFlags = 1;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[TONGUE_BONE_BASE].pos = {0.0f, 1.0f, 0.0f};
        mats[TONGUE_BONE_TIP].pos = {0.0f, 1.0f, 1.5f};
        model.Mat = mats;
        model.BoneCount = 20;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x1000;
        ent.base.eventFunc = NME_entwrap_event;
        CreateConfig(nullptr);
    }
    // Clears ent.model here because the model member is gone before the base destructor runs.
    ~benchTongue() override { ent.model = nullptr; }
};

// The arena's flat floor for the burrow marks.
void flatFloor(xScene*, xRay3* ray, xCollis* c) {
    // Every ray counts as a hit. The distance is the ray origin's height, so a ray cast straight
    // down from y = 2.5 lands 2.5 away, on a floor at y = 0.
    c->flags |= XCOLLIS_HIT;
    c->dist = ray->origin.y;
}

// Writes a dense animation with keys at 0 and `length` into memory. The error text is thrown away.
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
    // The memory level is kept so that both exits can pop everything allocated after this point.
    const int level = xMemPushBase();
    xAnimInit();
    xrand_RandomInit();
    xAnimTempStateInit(8);
    xAnimTempTransitionInit(8);

    // The player globals are saved here and restored on both the failure exit and the normal exit.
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

    xDecalInit();
    zFXRibbonPoolInit(4);
    // The tongue's floor query goes to flatFloor for the whole run. Both exits set it back to
    // xRayHitsTikiLandableScene.
    zNMETongueSpin_FloorRay = flatFloor;
    {
        benchFrog frog;
        benchTongue tongue;
        // Three clip lengths in seconds: 1.0 for most states, 0.5 for the frog's MeleeHover and
        // 2.0 for the tongue's Attack2.
        std::vector<uint8_t> rawLong = skb(1.0f), rawShort = skb(0.5f), rawSlam = skb(2.0f);
        xAnimFile* fileLong = xAnimFileNew(rawLong.data(), "LONG", 0, nullptr);
        xAnimFile* fileShort = xAnimFileNew(rawShort.data(), "SHORT", 0, nullptr);
        xAnimFile* fileSlam = xAnimFileNew(rawSlam.data(), "SLAM", 0, nullptr);
        xAnimTable* table = frog.CreateAnimTable(nullptr);
        xAnimTable* tongueTable = tongue.CreateAnimTable(nullptr);
        xMemPool pool{}, tonguePool{};
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        xAnimPoolInit(&tonguePool, 1, 1, 1, 4);
        xAnimPlay* play =
            table != nullptr ? xAnimPoolAlloc(&pool, &frog, table, &frog.model) : nullptr;
        xAnimPlay* tonguePlay = tongueTable != nullptr ? xAnimPoolAlloc(&tonguePool, &tongue,
                                                                        tongueTable, &tongue.model)
                                                       : nullptr;
        // On this exit only the globals, the floor query and the memory level are restored before
        // returning.
        if (play == nullptr || tonguePlay == nullptr || fileLong == nullptr ||
            fileShort == nullptr || fileSlam == nullptr) {
            state.SkipWithError("the frog's animations were not made");
            zNMETongueSpin_FloorRay = xRayHitsTikiLandableScene;
            globals.player = saved;
            xMemPopBase(level);
            return;
        }
        for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
            s->Data = s->ID == xStrHash("MeleeHover") ? fileShort : fileLong;
        for (xAnimState* s = tongueTable->StateList; s != nullptr; s = s->Next)
            s->Data = s->ID == xStrHash("Attack2") ? fileSlam : fileLong;
        frog.model.Anim = play;
        tongue.model.Anim = tonguePlay;
        // Setup runs after each model has its animation player. The frog and tongue are then
        // linked both ways.
        frog.Setup();
        tongue.Setup();
        frog.minion = &tongue;
        tongue.boss = &frog;

        const xVec3 centre = {-3.0f, 0.0f, -41.0f};
        // Resets the fight. The frog is placed 18 units from the centre toward -z, at z = -59. The
        // tongue is placed 20 units below the centre. System event 718 is then mailed to the frog.
        auto start = [&] {
            frog.Reset();
            tongue.Reset();
            frog.mats[0].pos = centre + xVec3{0.0f, 0.0f, -18.0f};
            tongue.mats[0].pos = centre + xVec3{0.0f, -20.0f, 0.0f};
            NMEMsg m{};
            m.kind = NME_MSG_SYSEVENT;
            m.data.sysevent.event = 718;
            frog.TypeHandleMail(&m);
        };
        start();
        const float dt = 1.0f / 60.0f;
        float clock = 0.0f;
        long hits = 0, fights = 0, tongueHits = 0;
        auto frame = [&] {
            clock += dt;
            // The player walks a circle of radius 2 at 0.3 rad/s, so one lap takes about 20.9 s,
            // or 1257 frames.
            const float a = 0.3f * clock;
            // (z, 0, -x) is perpendicular to travelDir in the xz plane. For example, travelDir (1,
            // 0, 0) puts the player at centre + (0, 0, -9), which is (-3, 0, -50).
            if (frog.state == FFBOSS_CHARGE) // he steps out of the charge's line
                playerMat.pos = centre + xVec3{frog.travelDir.z, 0.0f, -frog.travelDir.x} * 9.0f;
            else
                playerMat.pos = centre + xVec3{2.0f * std::sin(a), 0.0f, 2.0f * std::cos(a)};
            // The player's bound is a sphere of radius 0.5 whose bottom touches the feet.
            player.bound.sph = {playerMat.pos + xVec3{0.0f, 0.5f, 0.0f}, 0.5f};
            // A hit is sent on every frame the frog is in the teeter state with the ChargeTeeter
            // clip, so one teeter can count more than once.
            if (frog.state == FFBOSS_TEETER && frog.curAnim == xStrHash("ChargeTeeter")) {
                NMEMsg m{};
                m.kind = NME_MSG_DAMAGE;
                m.data.damage.kind = 16; // three points
                frog.TypeHandleMail(&m);
                hits++;
            }
            // The tongue is struck on every frame of its attack state, except frames where curAnim
            // is 0 or the Down clip.
            if (tongue.state == TS_ATTACK && tongue.curAnim != 0 &&
                tongue.curAnim != xStrHash("Down")) {
                NMEMsg m{};
                m.kind = NME_MSG_DAMAGE;
                m.data.damage.kind = 16;
                tongue.TypeHandleMail(&m);
                tongueHits++;
            }
            // The frog is updated, animated and then bounded. The tongue is bounded at its root
            // position before its own update and animation step. Decals age last.
            frog.Process(dt);
            xAnimPlayUpdate(play, dt);
            frog.BUpdate(nullptr);
            tongue.BUpdate(&tongue.mats[0].pos);
            tongue.Process(dt);
            xAnimPlayUpdate(tonguePlay, dt);
            xDecalUpdate(dt);
            // A finished fight is counted and restarted within the same frame.
            if (frog.IsAlive() == 0) {
                fights++;
                start();
            }
        };
        // 600 untimed frames give 10 s of game time. Only hits is cleared afterwards, so fights
        // and tongue_hits include these warm-up frames.
        for (int f = 0; f < 600; f++)
            frame();
        hits = 0;
        double seconds = 0.0;
        for (auto _ : state) {
            // Only frame() is inside the clock, so the loop's own overhead stays out of the time.
            auto t0 = std::chrono::steady_clock::now();
            frame();
            auto t1 = std::chrono::steady_clock::now();
            seconds += std::chrono::duration<double>(t1 - t0).count();
        }
        // The animation players are detached first. The ribbon goes back to its pool, then the
        // camera and both entities are torn down before the global state is restored.
        frog.model.Anim = nullptr;
        tongue.model.Anim = nullptr;
        if (tongue.ribbon != nullptr)
            zFXRibbonPoolDelete(tongue.ribbon);
        frog.CamDestroy();
        frog.SelfDestroy();
        tongue.SelfDestroy();
        zNMETongueSpin_FloorRay = xRayHitsTikiLandableScene;
        // Resizing the ribbon pool to 0 and reinitialising decals leave no effect state behind for
        // later benchmarks.
        zFXRibbonPoolInit(0);
        xDecalInit();
        globals.player = saved;
        xMemPopBase(level);
        state.counters["hits"] = static_cast<double>(hits);
        state.counters["fights"] = static_cast<double>(fights);
        state.counters["tongue_hits"] = static_cast<double>(tongueHits);
        // A run with no teeter hit in the timed frames is reported as an error instead of a time.
        if (hits == 0) {
            state.SkipWithError("the frog never teetered: the fight did not run");
            return;
        }
        // Gives the mean milliseconds per timed frame. For example, 0.4 s over 20,000 iterations
        // gives 0.02 ms.
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        // The mean is reported against kVideoFrameMs with an aim of 0.005 of it.
        benchReport(state,
                    "the frogfish's fight with its tongue: their updates, camera, effects, hit "
                    "tests and jumps, no drawing",
                    "frame_ms", ms, kVideoFrameMs, 0.005, false,
                    "BM_FrogfishFight: wall time of a frame, mean of 20,000 frames");
    }
}
// The fixed count of 20,000 iterations is the frame count used for the mean in the report.
BENCHMARK(BM_FrogfishFight)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
