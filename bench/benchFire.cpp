// Fire at its capacity: 500 flames in view, linked to their neighbours, updated (heat, dynamics,
// smoke) and written into particle-tank blocks each frame, by process CPU time per frame of the
// update and the pre-render alone (the pool's drawing apart; aim: 0.02 of the video frame or
// less). BM_FireFullReactive adds the 64 reactive activities a scene can hold, each a skinned
// eight-bone kelp of a "RANM" genre playing its idle clip, updated and evaluated every frame
// (their drawing apart as well), under the same aim.
#include "benchMain.h"
#include "benchScenes.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/fx/zReactive.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/skbWriter.h"
#include "tools/lib/vjpWriter.h"

#include "core/camera/xCamera.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/fx/zFire.h"
#include "game/fx/zParticleCustom.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every texture lookup from the fire gets the kit's texture.
RwTexture* sTexture = nullptr;
RwTexture* benchTexture(uint32_t) {
    return sTexture;
}
// Its address is the one non-null pointer that benchMarker returns for every id.
int sMarker = 0;
const void* benchMarker(uint32_t) {
    return &sMarker;
}

// The 64 reacting kelps: a pack holding one genre (a still box, a skinned eight-bone figure
// reacting with an idle clip that turns every bone), a scene of 64 simple objects showing the
// box, and a reaction started on each.
constexpr uint32_t kStill = 0xF1A0001, kReacting = 0xF1A0002, kIdle = 0xF1A0003;
RpAtomic* sStill = nullptr;
RpAtomic* sReacting = nullptr;
std::vector<uint8_t> sIdle;
// Only the two genre ids resolve, to the atomics that enter builds. Before enter, or after the
// destructor, both give null.
RpAtomic* reactAtomic(uint32_t id) {
    return id == kStill ? sStill : id == kReacting ? sReacting : nullptr;
}
// Only the idle hash resolves, to the skb bytes that enter writes.
void* reactAnim(uint32_t hash) {
    return hash == kIdle ? sIdle.data() : nullptr;
}

// Holds the 64-kelp setup. The deques keep the addresses of their elements fixed while
// emplace_back grows them, and this matters because the models, the matrices and the scene's list
// all hold pointers into them.
struct reactiveScene {
    zScene scene{};
    std::deque<zEntSimpleObj> objects;
    std::deque<xModelInstance> models;
    std::deque<xMat4x3> mats;
    // The scene's object array points into this vector's storage, so the vector must not grow
    // after enter sets it.
    std::vector<xBase*> list;
    // This pool is installed as xAnimScenePool, and the destructor clears that pointer before the
    // pool goes away.
    xMemPool pool{};
    // Set only when the pack fully loaded; it decides whether the destructor unloads the pack and
    // shuts xST down.
    bool loaded = false;
    zScene* keptScene = nullptr;

    // Writes the pack, loads it, builds the models and the clip, places the objects and starts
    // their reactions. It returns true only when every ZREACTIVE_SLOTS activity is in use.
    bool enter() {
        const std::string dir = QV27_BENCH_TMP "/fire";
        vjpPack p;
        vjpLayer l;
        vjpAsset a;
        a.name = "BENCH KELP GENRE";
        a.type = xFourCC('R', 'A', 'N', 'M');
        // Appends a word big-endian: kStill, 0xF1A0001, becomes the bytes 0F 1A 00 01.
        auto u32 = [&](uint32_t v) {
            for (int sh = 24; sh >= 0; sh -= 8)
                a.data.push_back(static_cast<uint8_t>(v >> sh));
        };
        // Floats go in as their bit patterns, in the same byte order.
        auto f32 = [&](float f) { u32(std::bit_cast<uint32_t>(f)); };
        // The record is 19 words (76 bytes): three zeros, 1, the still and reacting ids, 1000.0,
        // the idle id, seven zeros and four 0.0 floats.
        for (int i = 0; i < 3; i++)
            u32(0);
        u32(1);
        u32(kStill);
        u32(kReacting);
        f32(1000.0f);
        u32(kIdle);
        for (int i = 0; i < 7; i++)
            u32(0);
        for (int i = 0; i < 4; i++)
            f32(0.0f);
        // The layer lists asset index 0, the only asset in the pack.
        l.assets.push_back(0);
        p.assets.push_back(a);
        p.layers.push_back(l);
        std::vector<uint8_t> bytes;
        std::string error;
        std::filesystem::create_directories(dir);
        if (!vjpWritePack(p, &bytes, &error) || !vjpWriteFile(dir + "/KP01.VJP", bytes))
            return false;
        // The data directory becomes the pack's directory before DVDInit. snprintf cuts the path
        // to the field's size and always ends it with a null.
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        // One entry for the genre's type, with no handlers, closed by an empty entry.
        static const PKRAssetType types[] = {
            {xFourCC('R', 'A', 'N', 'M'), nullptr, nullptr, nullptr}, {}};
        const uint32_t id = xFourCC('K', 'P', '0', '1');
        // Each step runs only if the ones before it succeeded.
        loaded = xSTStartup(types) >= 1 && xSTPreLoadScene(id, nullptr, XST_KIND_VJP) != 0 &&
                 xSTQueueSceneAssets(id, XST_KIND_VJP) == 1;
        // Steps until the load reaches 1.0. At steps 100000 the flag turns false, so xSTLoadStep
        // is called at most 100,001 times.
        for (int steps = 0; loaded && xSTLoadStep(id) < 1.0f; steps++)
            loaded = steps < 100000;
        if (!loaded)
            return false;
        xSTDisconnect(id, XST_KIND_VJP);

        std::vector<uint8_t> box =
            mdlWriteClump(mdlBox({-0.1f, 0, -0.1f}, {0.1f, 2, 0.1f}, {60, 160, 60, 255}, ""));
        std::vector<uint8_t> figure = mdlWriteClump(mdlFigure());
        sStill = iModelFileNew(box.data(), static_cast<uint32_t>(box.size()));
        sReacting = iModelFileNew(figure.data(), static_cast<uint32_t>(figure.size()));
        // Dense keys at 0, 0.5, 1, 1.5 and 2 seconds for every bone of the figure.
        skbAnim idle = skbDense(MDL_FIGURE_BONES, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f});
        for (size_t b = 0; b < idle.bones.size(); b++)
            for (skbKey& k : idle.bones[b]) {
                // half = 0.1 sin(pi t / 2): t = 1 gives 0.1, while t = 0 and t = 2 give 0, so the
                // clip's first and last keys match.
                const float half = 0.1f * std::sin(3.14159265f * static_cast<float>(k.time) / 2.0f);
                k.rot[0] = std::sin(half);
                k.rot[3] = std::cos(half);
            }
        // On failure the destructor still frees whichever atomic was made.
        if (sStill == nullptr || sReacting == nullptr || !skbWrite(idle, &sIdle, &error))
            return false;
        // The destructor puts back the default services.
        gReactiveServices.find_atomic = reactAtomic;
        gReactiveServices.find_anim = reactAnim;
        xAnimInit();
        xAnimTempTransitionInit(16);
        xAnimTempStateInit(16);
        xAnimPoolInit(&pool, ZREACTIVE_SLOTS, 1, 1, 2);
        xAnimScenePool = &pool;
        // Set for the scene's lifetime; the destructor sets it back to 0.
        xModelInstStaticAlloc = 1;
        // An 8 x 8 grid 2 apart: i = 9 gives x = 2 - 8 = -6 and z = 8 + 2 = 10.
        for (int i = 0; i < ZREACTIVE_SLOTS; i++) {
            objects.emplace_back();
            zEntSimpleObj& o = objects.back();
            o.ent.ent.base.kind = &zEntSimpleObjKind;
            o.ent.ent.base.baseType = BT_SIMPLE_OBJECT;
            o.ent.ent.base.id = static_cast<uint32_t>(0x2000 + i);
            models.emplace_back();
            mats.emplace_back();
            mats.back() = g_I3;
            mats.back().pos = {float(i % 8) * 2.0f - 8.0f, -2.0f, 8.0f + float(i / 8) * 2.0f};
            xModelInstance& m = models.back();
            // Every object starts on the still box.
            m.Atomic = sStill;
            m.Mat = &mats.back();
            m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
            m.Scale = {1, 1, 1};
            o.ent.ent.model = &m;
            list.push_back(&o.ent.ent.base);
        }
        scene.objects = list.data();
        scene.numObjects = static_cast<int32_t>(list.size());
        scene.sceneID = xFourCC('K', 'P', '0', '1');
        // The current scene is swapped and put back by the destructor.
        keptScene = globals.sceneCur;
        globals.sceneCur = &scene;
        zReactiveSceneEnter();
        for (zEntSimpleObj& o : objects)
            zReactiveSelectLOD(o, 0.0f);
        return zReactiveGetState().activities_used == ZREACTIVE_SLOTS;
    }
    // Reactions are reset first, while the scene, the pool and the services they used are still in
    // place. The pack is unloaded only if it loaded.
    ~reactiveScene() {
        zReactiveReset();
        globals.sceneCur = keptScene;
        gReactiveServices = zReactiveDefaultServices();
        xAnimScenePool = nullptr;
        xModelInstStaticAlloc = 0;
        if (loaded) {
            xSTUnLoadSceneMany(xFourCC('K', 'P', '0', '1'), 7);
            xSTShutdown();
        }
        if (sStill != nullptr)
            RpAtomicDestroy(sStill);
        if (sReacting != nullptr)
            RpAtomicDestroy(sReacting);
        sStill = sReacting = nullptr;
        sIdle.clear();
    }
};

// Shared by both fire benchmarks; reactive adds the kelp scene, and its update runs inside the
// timed window.
void fireFrames(benchmark::State& state, bool reactive) {
    benchKit& kit = benchTheKit();
    RwFrameSetIdentity(kit.frame);
    RwFrameUpdateObjects(kit.frame);
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    xTransient::scene_enter({{-60.0f, -10.0f, -60.0f}, {60.0f, 10.0f, 60.0f}});
    xScreenWarp::scene_enter();
    xCamScreen screen{};
    screen.camera = kit.camera;
    // Camera screen and fire services are saved here and restored after scene_exit.
    xCamScreen* kept = gCameraScreen;
    gCameraScreen = &screen;
    sTexture = kit.texture;
    const zFire::services keptServices = zFire::gServices;
    zFire::gServices.find_texture = benchTexture;
    zFire::gServices.find_object = benchMarker;
    zFire::gServices.explode = nullptr;
    zParticleCustomSceneEnter();
    zFire::scene_enter();
    // Setup runs after scene_enter and before any flame is emitted.
    zFire::setup();
    // A 25 x 20 lattice of flames 1.5 apart in front of the camera, each with neighbours;
    // half of them keep changing strength, so they smoke.
    for (int i = 0; i < 500; i++) {
        // 25 columns by 20 rows: i = 26 is column 1, row 1, at x = 1.5 - 18 = -16.5 and z = 12 +
        // 1.5 = 13.5.
        zFire::spawn_data s = {};
        s.flags = 0x8 | 0x80;
        s.pos = {float(i % 25) * 1.5f - 18.0f, -2.0f, 12.0f + float(i / 25) * 1.5f};
        s.normal = {0, 1, 0};
        s.size = 0.5f;
        s.life = 1.0f;
        // Odd flames get strength 1 and even ones 0.2.
        s.strength = (i & 1) ? 1.0f : 0.2f;
        zFire::emit(s, nullptr);
    }
    // Read after emission, before any update.
    state.counters["flames"] = zFire::state().flames_used;
    std::unique_ptr<reactiveScene> react;
    if (reactive) {
        react = std::make_unique<reactiveScene>();
        // Once skipped, the state loop runs no iteration, so frames stays 0 and the report
        // receives 0.0.
        if (!react->enter())
            state.SkipWithError("the 64 reactions did not start");
        state.counters["reactions"] = zReactiveGetState().activities_used;
    }
    int64_t frames = 0;
    double ms = 0;
    // One camera update wraps the loop, so the untimed pool renders fall inside it.
    RwCameraBeginUpdate(kit.camera);
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        zFire::update(1.0f / 60);
        zFire::pre_render();
        xParticleBatchPreRender(1.0f / 60);
        if (reactive)
            zReactiveUpdate(1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // Drawing stays outside the clock window and the benchmark's timing.
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    RwCameraEndUpdate(kit.camera);
    // The reactions are torn down before the fire and the transients leave their scenes.
    react.reset();
    zFire::scene_exit();
    zFire::gServices = keptServices;
    gCameraScreen = kept;
    xScreenWarp::scene_exit();
    xTransient::scene_exit();
    xPTankPoolSceneExit();
    xMemPopBase(level);
    if (reactive)
        benchReport(state,
                    "500 flames updated and written into tank blocks, and 64 reactive kelps "
                    "animated",
                    "ms", frames > 0 ? ms / static_cast<double>(frames) : 0.0, kVideoFrameMs, 0.02,
                    false,
                    "BM_FireFullReactive: process CPU time of the fire's update and pre-render "
                    "and the reactions' update, per frame");
    else
        benchReport(state,
                    "500 flames updated (heat, dynamics, smoke) and written into tank blocks", "ms",
                    frames > 0 ? ms / static_cast<double>(frames) : 0.0, kVideoFrameMs, 0.02, false,
                    "BM_FireFull: process CPU time of the update and pre-render, per frame");
}

void BM_FireFull(benchmark::State& state) {
    fireFrames(state, false);
}
void BM_FireFullReactive(benchmark::State& state) {
    fireFrames(state, true);
}
// Both run through fireFrames and differ only in the reactive flag.
BENCHMARK(BM_FireFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FireFullReactive)->Unit(benchmark::kMillisecond);

} // namespace
