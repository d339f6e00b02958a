// The enemies' particle effects over the demo scene's level, with the demo's textures: a ring
// of sparks, a line of rain, a ring of hot exhaust and a line of clouds, emitted, advanced
// by one pre-render and drawn by the tank pool: a golden picture. A second picture: a dust
// ring, a gas fountain, a plasma arc, a fog spray and a ring of oriented rings.
#include "core/camera/xCamera.h"
#include "core/env/xEnv.h"
#include "core/math/xRand.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/scene/xScene.h"
#include "game/enemy/zNMEParFX.h"
#include "game/zGlobals.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zscenetest;
using namespace qv27test;

namespace {

// Fixture for the particle-effect pictures. The 128 x 96 kit is started before the base scene
// set-up and reset only after the base teardown, so the demo scene is entered and left while the
// kit is open.
class zDemoParFXTest : public demoSceneTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit(128, 96));
        demoSceneTest::SetUp();
        enter("DM01");
    }
    void TearDown() override {
        demoSceneTest::TearDown();
        hostRwReset();
    }
};

// Two keys with a first field of 0.0 and 1.0. The last field falls from 1.0 to 0.3, so the spark's
// scale shrinks over its keys. The rain keys below keep that field at 1.0 and change only the
// fourth byte.
const SparkyCurve kSparkKeys[2] = {{0.0f, 255, 230, 120, 255, 1.0f},
                                   {1.0f, 255, 60, 20, 255, 0.3f}};
const SparkyCurve kRainKeys[2] = {{0.0f, 170, 200, 255, 220, 1.0f},
                                  {1.0f, 170, 200, 255, 120, 1.0f}};
const ExhaustCurve kFlameKeys[3] = {
    {0.0f, 250, 240, 120, 255, 0.6f}, {0.5f, 250, 120, 40, 200, 1.0f}, {1.0f, 120, 20, 0, 0, 1.2f}};
const ExhaustCurve kCloudKeys[2] = {{0.0f, 120, 120, 150, 230, 0.7f},
                                    {1.0f, 90, 90, 120, 100, 1.0f}};

// The emitter is value-initialised, so any field not set here stays zero. For example, the spark
// ring has no gravity, while rain sets 4.0.
SparkyEmitter sparkRing() {
    SparkyEmitter e{};
    e.kind = NPAR_TYP_SPARKY;
    e.width = 0.1f;
    e.length = 0.6f;
    e.life_base = 1.0f;
    e.axial_base = 0.5f;
    e.radial_base = 2.0f;
    e.keys = kSparkKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

// Rain has a negative axial base and no radial base, unlike the spark ring. KorSeaItRain gets its
// spread from its two end points instead.
SparkyEmitter rain() {
    SparkyEmitter e{};
    e.kind = NPAR_TYP_RAIN;
    e.gravity = 4.0f;
    e.width = 0.08f;
    e.length = 0.5f;
    e.life_base = 1.0f;
    e.axial_base = -2.0f;
    e.keys = kRainKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

// The only emitter here with linear set and three keys. The middle key at 0.5 carries a scale of
// 1.0 between the 0.6 start and the 1.2 end.
ExhaustEmitter flame() {
    ExhaustEmitter e{};
    e.kind = NPAR_TYP_HEATED;
    e.linear = 1;
    e.spin = 4.0f;
    e.width = e.height = 0.6f;
    e.life_base = 1.0f;
    e.axial_base = 1.2f;
    e.radial_base = 0.4f;
    e.keys = kFlameKeys;
    e.key_count = 3;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

// Clouds live twice as long as the other three (life_base 2.0) and set no radial base.
ExhaustEmitter clouds() {
    ExhaustEmitter e{};
    e.kind = NPAR_TYP_CLOUDS;
    e.spin = 2.0f;
    e.width = e.height = 0.8f;
    e.life_base = 2.0f;
    e.axial_base = 0.3f;
    e.keys = kCloudKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

} // namespace

namespace {

// The views both pictures share: the camera raised and tilted down over the level.
struct levelView {
    // Members initialise in declaration order. So the kept screen, camera, matrix and random state
    // are read in these initialisers, before the constructor body overwrites the globals.
    testCamera cam{128, 96};
    xCamScreen screen{nullptr, 1.0f};
    xCamScreen* keptScreen = gCameraScreen;
    RwCamera* keptCamera = globals.camera.render_camera;
    xMat4x3 keptMat = globals.camera.mat;
    // The generator state is saved before the constructor's xrand_RandomInit and restored by the
    // destructor. The random state after each test is therefore the one before it.
    xRandSnapshot keptRand = xrand_Save();

    // The frame is rotated 12 degrees about x, replacing any prior transform. The translation is
    // post-concatenated, so the camera tilts first and then moves to the eye point.
    levelView() {
        const RwV3d xAxis{1.0f, 0.0f, 0.0f};
        RwFrameRotate(cam.frame, &xAxis, 12.0f, rwCOMBINEREPLACE);
        const RwV3d eye{0.0f, 2.6f, -3.5f};
        RwFrameTranslate(cam.frame, &eye, rwCOMBINEPOSTCONCAT);
        screen.camera = cam.camera;
        gCameraScreen = &screen;
        globals.camera.render_camera = cam.camera;
        // The memcpy below copies the frame's matrix straight into the camera matrix. It is
        // correct only while both types share one layout, which this check enforces at compile
        // time.
        static_assert(sizeof(RwMatrix) == sizeof(xMat4x3), "one layout");
        std::memcpy(&globals.camera.mat, RwFrameGetLTM(cam.frame), sizeof(xMat4x3));
        xrand_RandomInit();
    }
    // Every global the constructor changed goes back to its kept value, so later tests see the
    // same camera screen, camera and matrix as before.
    ~levelView() {
        xrand_Restore(keptRand);
        globals.camera.render_camera = keptCamera;
        globals.camera.mat = keptMat;
        gCameraScreen = keptScreen;
    }
    // The level, then the tanks; returns the particles drawn.
    int32_t draw(xScene* scene) {
        RwRGBA sky{60, 80, 120, 255};
        RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        xEnvRender(scene->env, false);
        xEnvRender(scene->env, false);
        // The draw log is cleared after the level is drawn and before the pool renders. The count
        // and the sum below then cover only the tank pool's draws.
        hostRpPTankClearDrawLog();
        xPTankPoolRender();
        RwCameraEndUpdate(cam.camera);
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        // Adds the particle count of each logged draw. For example, four draws of 24, 30, 14 and
        // 10 give 78.
        int32_t drawn = 0;
        for (int i = 0; i < hostRpPTankDrawCount(); i++)
            drawn += hostRpPTankDrawLog()[i].count;
        return drawn;
    }
};

// Four keys at 0, 0.33, 0.66 and 1.0. The last field rises from 0.5 to 1.75, and the fourth byte
// falls to 0 at the end.
const OrientCurve kMachKeys[4] = {{0.0f, 255, 40, 40, 255, 0.5f},
                                  {0.33f, 220, 60, 255, 230, 0.9f},
                                  {0.66f, 60, 230, 255, 170, 1.3f},
                                  {1.0f, 80, 255, 80, 0, 1.75f}};

} // namespace

TEST_F(zDemoParFXTest, SparksRainExhaustAndCloudsOverTheLevel) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    levelView view;
    zNMEParFX_RegisterTypes(); // as the enemies' start-up does
    zMODParFX mod;
    // The scene is prepared before any PartyInvite, and SceneFinish closes it after drawing.
    mod.ScenePrepare();
    for (int32_t kind : {NPAR_TYP_SPARKY, NPAR_TYP_RAIN, NPAR_TYP_HEATED, NPAR_TYP_CLOUDS}) {
        const NPARMgmt* m = zNMEParFX_PartyInvite(kind, nullptr, 0);
        ASSERT_NE(m->info, nullptr);
        EXPECT_NE(m->texture, nullptr) << kind; // the demo's textures, found by name
    }
    const SparkyEmitter ring = sparkRing();
    const SparkyEmitter drops = rain();
    const ExhaustEmitter hot = flame();
    const ExhaustEmitter cloud = clouds();
    const xVec3 ringAt{-1.1f, 2.4f, 1.0f};
    const xVec3 facing{0.0f, 0.0f, -1.0f};
    // The last argument of each emit call is its particle count: 24, 30, 14 and 10. These are the
    // four terms summed in the draw-count check.
    ring.EmitRing(&ringAt, &facing, 0.3f, 1.0f, 24);
    const xVec3 rainFrom{-2.0f, 3.4f, 1.0f}, rainTo{2.0f, 3.4f, 1.0f};
    drops.KorSeaItRain(&rainFrom, &rainTo, nullptr, 0.1f, 1.0f, 30);
    const xVec3 hotAt{1.2f, 2.0f, 1.0f};
    const xVec3 tilted{0.0f, 0.6f, -0.8f};
    hot.EmitRing(&hotAt, &tilted, 0.5f, 1.0f, 14, nullptr);
    const xVec3 lineFrom{-2.0f, 1.1f, 1.0f}, lineTo{2.0f, 1.1f, 1.0f};
    cloud.EmitLineUp(&lineFrom, &lineTo, nullptr, 1.0f, 10, 0.15f);
    // Every emitter here has a life_base of at least 1.0, above this 0.25 step. The check below
    // expects every emitted particle to still be drawn.
    xParticleBatchPreRender(0.25f);

    const int32_t drawn = view.draw(scene);
    // One tank a look: sparks, rain, exhaust, clouds.
    EXPECT_EQ(hostRpPTankDrawCount(), 4);
    EXPECT_EQ(drawn, 24 + 30 + 14 + 10);
    // Finished after drawing but before the comparison. The picture is read from the camera, not
    // from the tanks.
    mod.SceneFinish();
    expectGoldenPicture("demo_npar_effects", view.cam.picture(), 128, 96);
}

TEST_F(zDemoParFXTest, DustGasPlasmaFogAndRingsOverTheLevel) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    levelView view;
    zNMEParFX_RegisterTypes();
    zMODParFX mod;
    mod.ScenePrepare();
    for (int32_t kind : {NPAR_TYP_DUST, NPAR_TYP_POPGAS, NPAR_TYP_PLASMA, NPAR_TYP_FOGBREATH,
                         NPAR_TYP_MACHRINGS}) {
        const NPARMgmt* m = zNMEParFX_PartyInvite(kind, nullptr, 0);
        ASSERT_NE(m->info, nullptr);
        EXPECT_NE(m->texture, nullptr) << kind; // the demo's textures, found by name
    }
    // The large slam wave's dust ring, twenty puffs.
    const PuffEmitter dust = {NPAR_TYP_DUST, 1.25f, {100, 100, 100, 255}, 0.85f, 1.5f,
                              {0, -3.5f, 0}, 6.2f, 99, 1, 20, 0, 1.0f, -1.0f};
    // A popper's gas fountain.
    PopGasEmitter gas{};
    // Unset gas fields, such as axial_range's partner outward_range, stay zero from the value
    // initialisation.
    gas.kind = NPAR_TYP_POPGAS;
    gas.life = 1.2f;
    gas.colour[0] = 0;
    gas.colour[1] = 225;
    gas.colour[2] = 100;
    gas.colour[3] = 160;
    gas.end_size = 0.2f;
    gas.peak_size = 0.5f;
    gas.spin = 0.785f;
    gas.retention = 97;
    gas.count = 12;
    gas.axial_base = 1.5f;
    gas.axial_range = 1.0f;
    gas.ring_radius = 0.2f;
    gas.outward_base = 0.6f;
    // The zapper gun's plasma sputter, brighter and larger.
    PlasmaEmitter plasma{};
    // Plasma gets its spread from outward_range 1.5 on top of outward_base 3.0. Gas leaves that
    // range at zero.
    plasma.kind = NPAR_TYP_PLASMA;
    plasma.life = 1.0f;
    plasma.colour[0] = 60;
    plasma.colour[1] = 192;
    plasma.colour[2] = 255;
    plasma.colour[3] = 255;
    plasma.end_size = 0.15f;
    plasma.peak_size = 0.3f;
    plasma.retention = 93;
    plasma.count = 16;
    plasma.axial_base = 0.2f;
    plasma.ring_radius = 0.2f;
    plasma.outward_base = 3.0f;
    plasma.outward_range = 1.5f;
    // The fogger's attack breath.
    const FogBreathEmitter fog = {NPAR_TYP_FOGBREATH, 1.23f, {101, 132, 0, 200}, 0.05f, 1.4f,
                                  {0, 3.5f, 0}, 0.5f, 90, 1, 10, 5.0f, 5.0f, 0.5f, 0.35f, 1.0f};
    // The reflected projectile's rings, several at once.
    OrientEmitter rings{};
    rings.kind = NPAR_TYP_MACHRINGS;
    rings.width = rings.length = 1.0f;
    rings.life_base = 1.0f;
    rings.count_base = 1;
    rings.axial_base = 1.0f;
    rings.radial_base = 0.8f;
    rings.keys = kMachKeys;
    rings.key_count = 4;
    rings.alpha_scale = 1.0f;
    rings.size_scale = 1.0f;

    const xVec3 dustAt{-1.3f, 0.6f, 1.5f};
    dust.ImpactRing(&dustAt, nullptr);
    const xVec3 gasAt{1.4f, 0.6f, 1.5f};
    gas.Fountain(&gasAt, nullptr);
    const xVec3 arcAt{-1.2f, 2.6f, 1.0f}, arcAxis{0.0f, 0.0f, -1.0f};
    plasma.ArcWelder(&arcAt, &arcAxis, 1.0f, 0);
    // An orthonormal frame whose at axis is +x and whose right axis is -z, so the fog spews
    // sideways across the picture.
    xMat3x3 mouth{};
    mouth.right = {0.0f, 0.0f, -1.0f};
    mouth.up = {0.0f, 1.0f, 0.0f};
    mouth.at = {1.0f, 0.0f, 0.0f};
    const xVec3 mouthAt{-0.6f, 1.6f, 1.0f};
    fog.SpewVolume(&mouthAt, &mouth);
    const xVec3 ringAt{1.2f, 2.5f, 1.0f}, ringAxis{0.0f, 0.6f, -0.8f};
    // Five rings from one call, even though count_base is 1. The 5 is the term counted in the sum
    // below.
    rings.EmitRing(&ringAt, &ringAxis, 0.4f, 1.0f, 5);
    xParticleBatchPreRender(0.25f);

    const int32_t drawn = view.draw(scene);
    // One tank a look: dust, gas, plasma, fog, rings.
    EXPECT_EQ(hostRpPTankDrawCount(), 5);
    // Twenty from the dust's count field, gas.count 12, plasma.count 16, the fog's 10 and the five
    // rings: 63 in all.
    EXPECT_EQ(drawn, 20 + 12 + 16 + 10 + 5);
    mod.SceneFinish();
    expectGoldenPicture("demo_npar_puffs", view.cam.picture(), 128, 96);
}
