// The engine camera: its screen, the follow update's sub-steps and collision, and the goal
// operations.
#include "core/camera/xCamera.h"

#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/assetPackTest.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

float dist(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void expectVec(const xVec3& v, float x, float y, float z, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// A target at p facing along the horizontal direction (fx, fz).
xMat4x3 targetAt(xVec3 p, float fx, float fz) {
    xMat4x3 m = {};
    m.at = {fx, 0, fz};
    m.up = {0, 1, 0};
    m.right = {fz, 0, -fx};
    m.pos = p;
    return m;
}

struct xCameraTest : ::testing::Test {
    xCamera cam = {};
    xMat4x3 target = targetAt({0, 0, 0}, 0, 1);

    void SetUp() override {
        g_xSceneCur = nullptr;
        gCameraScreen = nullptr;
        xcam_do_collis = 1;
        xcam_collis_owner_disable = 0;
        iCameraSetNearFarClip(0.0f, 0.0f);
        xCameraInit(&cam, 640, 480);
        xCameraSetTargetMatrix(&cam, &target);
    }
    void TearDown() override {
        g_xSceneCur = nullptr;
        gCameraScreen = nullptr;
    }
};

} // namespace

// ---- The screen ----

TEST(xCamScreen, FieldOfViewAndNearClipReachTheRenderCamera) {
    ASSERT_TRUE(qv27test::startKit(64, 48));
    iCameraSetNearFarClip(0.0f, 0.0f);
    xCamScreen screen = {};
    screen.create(64, 48);
    ASSERT_NE(screen.camera, nullptr);
    EXPECT_EQ(RwRasterGetWidth(RwCameraGetRaster(screen.camera)), 64);
    EXPECT_EQ(RwRasterGetHeight(RwCameraGetZRaster(screen.camera)), 48);

    screen.set_fov(1.309f); // 75 degrees
    const RwV2d* w = RwCameraGetViewWindow(screen.camera);
    EXPECT_NEAR(w->x, 0.767f, 0.001f);
    EXPECT_NEAR(w->y, 0.575f, 0.001f);
    EXPECT_NEAR(iCameraGetFOV(screen.camera), 75.0f, 0.01f);

    // The engine camera takes the game's screen's render camera.
    gCameraScreen = &screen;
    xCamera cam = {};
    xCameraInit(&cam, 0, 0);
    EXPECT_EQ(cam.render_camera, screen.camera);
    EXPECT_EQ(cam.fov, 75.0f);
    EXPECT_EQ(cam.target_mat, nullptr);
    gCameraScreen = nullptr;

    // A new near clip waits for the next frame begun.
    iCameraSetNearFarClip(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(screen.camera), 0.1f);
    screen.begin_render(false);
    EXPECT_EQ(RwCameraGetCurrentCamera(), screen.camera);
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(screen.camera), 0.5f);
    screen.end_render();
    EXPECT_EQ(RwCameraGetCurrentCamera(), nullptr);
    iCameraSetNearFarClip(0.0f, 0.0f);

    // Placing it moves the frame it hangs on.
    xMat4x3 m = targetAt({1, 2, 3}, 1, 0);
    screen.set_world_matrix(m);
    const RwMatrix* ltm = RwFrameGetLTM(RwCameraGetFrame(screen.camera));
    EXPECT_FLOAT_EQ(ltm->pos.y, 2.0f);
    EXPECT_FLOAT_EQ(ltm->at.x, 1.0f);
    screen.destroy();
    EXPECT_EQ(screen.camera, nullptr);
    hostRwReset();
}

// ---- Goals and placement ----

TEST_F(xCameraTest, ResetPutsTheCameraBehindTheTargetLookingAlongIt) {
    target = targetAt({2, 1, 5}, 1, 0); // facing +x
    const float pitch = 0.3f;
    xCameraReset(&cam, 4.0f, 1.5f, pitch);
    expectVec(cam.mat.pos, 2 - 4, 1 + 1.5f, 5);
    expectVec(cam.prev_mat.pos, 2 - 4, 1 + 1.5f, 5);
    expectVec(cam.mat.at, std::cos(pitch), -std::sin(pitch), 0);
    EXPECT_NEAR(cam.yaw_cur, PI / 2, 1e-5f);
    EXPECT_EQ(cam.pitch_cur, pitch);
    EXPECT_EQ(cam.flags, 0x2Eu);
    EXPECT_EQ(cam.dist_goal, 4.0f);
    EXPECT_EQ(cam.height_goal, 1.5f);
    EXPECT_EQ(cam.coll_dist, 10.0f);
    for (const xCameraSpring& s : {cam.yaw_spring, cam.pitch_spring, cam.roll_spring}) {
        EXPECT_EQ(s.period, 1.0f);
        EXPECT_EQ(s.stiffness, 1.0f);
        EXPECT_EQ(s.gain, 1.0f);
    }
    EXPECT_EQ(cam.yaw_spring.carry, 0.65f);
    EXPECT_EQ(cam.pitch_spring.carry, 0.7f);
    EXPECT_EQ(cam.roll_spring.carry, 0.7f);

    // Held still, the camera stays where the reset put it.
    for (int i = 0; i < 10; i++)
        xCameraUpdate(&cam, 1.0f / 60.0f);
    expectVec(cam.mat.pos, -2, 2.5f, 5, 1e-3f);
}

TEST_F(xCameraTest, OnTheTargetsAxisTheBasisComesFromTheViewOrTheOrbitAngle) {
    target = targetAt({0, 0, 0}, 1, 0); // heading pi/2
    xCameraReset(&cam, 3.0f, 1.0f, 0.0f);
    xCameraMove(&cam, xVec3{0, 5, 0});                    // straight above, no goals
    xCameraLookYPR(&cam, 0, PI / 2, 0.3f, 0.0f, 0, 0, 0); // looking along +x, a little down
    xCameraUpdate(&cam, 1.0f / 60.0f);
    expectVec(cam.basis.at, 1, 0, 0);
    expectVec(cam.basis.right, 0, 0, -1);
    expectVec(cam.basis.up, 0, 1, 0);

    // Straight down: from the orbit angle, relative to the target's heading: -pi/2.
    xCameraMove(&cam, xVec3{0, 5, 0});
    xCameraLookYPR(&cam, 0, 0.0f, PI / 2, 0.0f, 0, 0, 0);
    xCameraUpdate(&cam, 1.0f / 60.0f);
    expectVec(cam.basis.at, -1, 0, 0);
}

TEST_F(xCameraTest, ATimedMoveReachesItsGoalsAtItsTime) {
    xCameraReset(&cam, 3.0f, 1.0f, 0.2f);
    const float orbit = PI + 0.5f; // half a radian round from behind
    xCameraMove(&cam, 0x2E, 5.0f, 2.0f, orbit, 1.0f, 0.25f, 0.25f);
    EXPECT_EQ(cam.flags & 0x1u, 0x1u);
    auto state = [&] {
        const float dx = cam.mat.pos.x - target.pos.x, dz = cam.mat.pos.z - target.pos.z;
        return xVec3{std::sqrt(dx * dx + dz * dz), cam.mat.pos.y - target.pos.y,
                     xAngleClampFast(std::atan2(dx, dz))};
    };
    for (int i = 0; i < 30; i++)
        xCameraUpdate(&cam, 1.0f / 60.0f);
    const xVec3 half = state();
    EXPECT_GT(half.x, 3.5f);
    EXPECT_LT(half.x, 4.5f);
    for (int i = 0; i < 30; i++)
        xCameraUpdate(&cam, 1.0f / 60.0f);
    const xVec3 end = state();
    EXPECT_NEAR(end.x, 5.0f, 0.05f);
    EXPECT_NEAR(end.y, 2.0f, 0.05f);
    EXPECT_NEAR(end.z, orbit, 0.02f);
    xCameraUpdate(&cam, 1.0f / 60.0f);
    EXPECT_EQ(cam.flags & 0x1u, 0u);
}

TEST_F(xCameraTest, FieldOfViewMovesByAtMostSpeedTimesDt) {
    struct step {
        float goal, speed, dt, after;
    };
    for (const step& s : {step{60, 10, 0.5f, 70}, step{60, 10, 0.5f, 65}, step{60, 10, 1.0f, 60},
                          step{90, 4, 1.0f, 64}, step{90, 0, 1.0f, 90}}) {
        xCameraFOV(&cam, s.goal, s.speed, s.dt);
        EXPECT_FLOAT_EQ(cam.fov, s.after);
    }
}

TEST_F(xCameraTest, RotateAtOnceSetsTheAnglesAndBothMatrices) {
    xCameraReset(&cam, 3.0f, 1.0f, 0.0f);
    xMat3x3 m;
    xMat3x3Euler(&m, 1.0f, 0.2f, 0.1f);
    xCameraRotate(&cam, m, 0.0f, 0.5f, 0.5f);
    EXPECT_NEAR(cam.yaw_cur, 1.0f, 1e-5f);
    EXPECT_NEAR(cam.pitch_cur, 0.2f, 1e-5f);
    EXPECT_NEAR(cam.roll_cur, 0.1f, 1e-5f);
    EXPECT_EQ(cam.rot_time, 0.0f);
    EXPECT_EQ(cam.rot_accel_mark, 0.0f);
    for (const xMat4x3* mat : {&cam.mat, &cam.prev_mat}) {
        expectVec(mat->right, m.right.x, m.right.y, m.right.z, 0);
        expectVec(mat->at, m.at.x, m.at.y, m.at.z, 0);
    }

    // By a direction: along +x, level.
    xCameraRotate(&cam, xVec3{1, 0, 0}, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(cam.yaw_cur, PI / 2, 1e-5f);
    EXPECT_EQ(cam.pitch_cur, 0.0f);
    expectVec(cam.mat.at, 1, 0, 0);
    expectVec(cam.prev_mat.at, 1, 0, 0);
}

// ---- The update ----

TEST_F(xCameraTest, AFrameRunsItsSubStepsAndOnlyTheLastSweeps) {
    xCameraReset(&cam, 3.0f, 0.7f, 0.0f);
    struct frame {
        float dt, step;
    };
    for (const frame& f :
         {frame{1.0f / 60.0f, 1.0f / 180.0f}, frame{1.0f / 30.0f, 1.0f / 150.0f}}) {
        SCOPED_TRACE(f.dt);
        // With the way clear a held-in camera moves out by 0.15 once a frame.
        cam.coll_dist = 0.6f;
        xCameraUpdate(&cam, f.dt);
        EXPECT_FLOAT_EQ(xCameraLastStep(), f.step);
        EXPECT_FLOAT_EQ(cam.coll_dist, 0.75f);
        EXPECT_NEAR(dist(cam.mat.pos, xVec3{0, 0.7f, 0}), 0.75f, 1e-5f);
    }
    // Put back at its place behind the target each frame, it moves out by 0.15 a frame
    // until it reaches the swept length.
    cam.coll_dist = 0.6f;
    for (int i = 1; i <= 20; i++) {
        xCameraMove(&cam, 0x2E, 3.0f, 0.7f, PI, 0.0f, 0.0f, 0.0f);
        xCameraUpdate(&cam, 1.0f / 60.0f);
        EXPECT_NEAR(cam.coll_dist, std::fmin(0.6f + 0.15f * i, 3.0f), 1e-4f);
    }
    EXPECT_NEAR(dist(cam.mat.pos, xVec3{0, 0.7f, 0}), 3.0f, 1e-4f);
}

TEST_F(xCameraTest, APowerOnForgetsTheLastRunsStep) {
    // A run switched off after a long frame: the next run's first update measures the
    // camera's speed over a sixtieth of a second, as a fresh program's does.
    xCameraReset(&cam, 3.0f, 0.7f, 0.0f);
    xCameraUpdate(&cam, 1.0f / 30.0f);
    ASSERT_FLOAT_EQ(xCameraLastStep(), 1.0f / 150.0f);
    OSInit();
    EXPECT_FLOAT_EQ(xCameraLastStep(), 1.0f / 60.0f);
}

TEST_F(xCameraTest, WithoutATargetOrTimeNothingChanges) {
    xCameraReset(&cam, 3.0f, 1.0f, 0.0f);
    xCameraUpdate(&cam, 1.0f / 60.0f);
    const float step = xCameraLastStep();
    const xCamera before = cam;
    for (float dt : {0.0f, -0.1f}) {
        xCameraUpdate(&cam, dt);
        EXPECT_EQ(std::memcmp(&cam, &before, sizeof(cam)), 0);
    }
    cam.target_mat = nullptr;
    xCamera noTarget = cam;
    xCameraUpdate(&cam, 1.0f / 30.0f);
    EXPECT_EQ(std::memcmp(&cam, &noTarget, sizeof(cam)), 0);
    EXPECT_EQ(xCameraLastStep(), step);
}

TEST(xCameraCollisions, OwnersSwitchCollisionOffUntilEachSwitchesItBackOn) {
    xcam_do_collis = 1;
    xcam_collis_owner_disable = 0;
    struct call {
        int enable, owner, on;
    };
    for (const call& c :
         {call{0, 3, 0}, call{1, 4, 0}, call{0, 32, 0}, call{1, 32, 0}, call{1, 40, 0},
          call{1, 3, 1}, call{0, 31, 0}, call{1, 31, 1}, call{0, -1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.enable << " " << c.owner);
        xCameraDoCollisions(c.enable, c.owner);
        EXPECT_EQ(xcam_do_collis, c.on);
    }
    EXPECT_EQ(xcam_collis_owner_disable, 0u);
}

// ---- Collision ----

namespace {

// The everything code: every entity stays a candidate of the grid walk.
const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};

constexpr uint32_t WALL_MODEL_ID = 0xB8895D14;

// A clump of one geometry: a square across x and y at z, both triangles.
mdlClump square(float z) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    g.materials.push_back(mdlMaterial{});
    g.positions = {{-2, -2, z}, {2, -2, z}, {2, 3, z}, {-2, 3, z}};
    g.triangles.push_back({{0, 1, 2}, 0});
    g.triangles.push_back({{0, 2, 3}, 0});
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// A clump read as the model reader reads it.
struct model {
    RpClump* clump = nullptr;
    RpAtomic* atomic = nullptr;

    explicit model(const mdlClump& c) {
        std::vector<uint8_t> data = mdlWriteClump(c);
        RwMemory mem = {data.data(), static_cast<RwUInt32>(data.size())};
        RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        if (RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr))
            clump = RpClumpStreamRead(s);
        RwStreamClose(s, nullptr);
        if (clump != nullptr)
            atomic = clump->atomics;
    }
    ~model() {
        if (clump != nullptr) {
            RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
            RpClumpDestroy(clump);
        }
    }
    model(const model&) = delete;
    model& operator=(const model&) = delete;
};

// A camera 3 behind a target at the origin facing +z, level with the collision start point
// (0, 0.7, 0); a wall across its way at z = -0.4 is met by the near-clip sphere (0.1) after
// 0.3. The wall asset is in the asset tables when `withWallAsset`.
struct xCameraWallTest : assetpack::fixture {
    xScene scene = {};
    xCamera cam = {};
    xMat4x3 target = targetAt({0, 0, 0}, 0, 1);
    xMat4x3 identity = g_I3;
    std::deque<xEnt> ents;
    std::deque<xModelInstance> instances;
    void* wallAsset = nullptr;

    void SetUp() override {
        assetpack::fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        const xBox area = {{50, 10, 50}, {-50, -10, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        g_xSceneCur = &scene;
        iCameraSetNearFarClip(0.0f, 0.0f);
        xcam_do_collis = 1;
    }
    void TearDown() override {
        g_xSceneCur = nullptr;
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        hostRwReset();
        assetpack::fixture::TearDown();
    }
    void loadWallAsset() {
        vjpAsset a = assetpack::asset("INVISIBLE WALL", "MODL", std::vector<uint8_t>(16, 1));
        a.id = WALL_MODEL_ID;
        const PKRAssetType types[] = {assetpack::typeRow("MODL"), {}};
        load({a}, types);
        wallAsset = xSTFindAsset(WALL_MODEL_ID, nullptr);
        ASSERT_NE(wallAsset, nullptr);
    }
    xModelInstance& instance(RpAtomic* atomic) {
        xModelInstance& m = instances.emplace_back();
        m = {};
        m.Atomic = atomic;
        m.Mat = &identity;
        return m;
    }
    // A wall entity filed in the main grid, its bound a box around the wall square.
    xEnt& wall(RpAtomic* camColl, bool visible, uint8_t boundType, uint8_t level) {
        xEnt& e = ents.emplace_back();
        e = {};
        e.base.id = 77;
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.flags = visible ? XENT_VISIBLE : 0;
        e.collisionType = XENT_COLLTYPE_STATIC;
        e.collisionLevel = level;
        e.collCheckMask = XENT_COLLTYPE_PLAYER;
        e.camCollModel = &instance(camColl);
        e.model = e.camCollModel;
        e.bound.type = boundType;
        if (boundType == XBOUND_TYPE_BOX) {
            e.bound.box.box = {{2, 3, -0.4f}, {-2, -2, -0.5f}};
            e.bound.box.center = {0, 0.5f, -0.45f};
        } else {
            e.bound.sph.center = {0, 0.7f, -0.45f};
            e.bound.sph.r = 0.1f;
        }
        e.bound.qcd = kAnywhere;
        xGridAdd(&colls_grid, &e);
        return e;
    }
    void start() {
        xCameraInit(&cam, 0, 0);
        xCameraSetTargetMatrix(&cam, &target);
        xCameraReset(&cam, 3.0f, 0.7f, 0.0f);
    }
    float fromStart() const { return dist(cam.mat.pos, xVec3{0, 0.7f, 0}); }
};

} // namespace

TEST_F(xCameraWallTest, AHitHoldsTheCameraAtLeastSixTenthsOutAndTheClearWayLetsItBack) {
    model sq(square(-0.4f));
    ASSERT_NE(sq.atomic, nullptr);
    xEnt& e = wall(sq.atomic, true, XBOUND_TYPE_BOX, 4);
    start();
    xCameraUpdate(&cam, 1.0f / 60.0f);
    EXPECT_NEAR(fromStart(), 0.6f, 1e-4f);
    EXPECT_LT(cam.mat.pos.z, 0.0f);
    EXPECT_FLOAT_EQ(cam.coll_dist, 0.6f);

    // Held there frame after frame, it stays there, on its side of the target.
    for (int i = 0; i < 5; i++) {
        xCameraUpdate(&cam, 1.0f / 60.0f);
        EXPECT_NEAR(fromStart(), 0.6f, 1e-4f);
        EXPECT_LT(cam.mat.pos.z, 0.0f);
    }

    // Hidden, the wall no longer blocks: put back at its place each frame, the camera
    // moves out by 0.15 a frame.
    e.flags = 0;
    for (const float out : {0.75f, 0.9f}) {
        xCameraMove(&cam, 0x2E, 3.0f, 0.7f, PI, 0.0f, 0.0f, 0.0f);
        xCameraUpdate(&cam, 1.0f / 60.0f);
        EXPECT_NEAR(fromStart(), out, 1e-4f);
        EXPECT_LT(cam.mat.pos.z, 0.0f);
    }

    // With collision switched off by an owner nothing holds it.
    e.flags = XENT_VISIBLE;
    xCameraDoCollisions(0, 3);
    xCameraUpdate(&cam, 1.0f / 60.0f);
    EXPECT_GT(fromStart(), 0.9f);
    xCameraDoCollisions(1, 3);
}

TEST_F(xCameraWallTest, AnInvisibleEntityBlocksOnlyWithTheWallModel) {
    loadWallAsset();
    model sq(square(-0.4f));
    ASSERT_NE(sq.atomic, nullptr);
    RpAtomic* wallAtomic = static_cast<RpAtomic*>(wallAsset);
    struct row {
        const char* what;
        bool wallModel;
        uint8_t bound, level;
        bool blocks;
    };
    for (const row& r : {row{"another model", false, XBOUND_TYPE_BOX, 4, false},
                         row{"box bound", true, XBOUND_TYPE_BOX, 4, true},
                         row{"sphere bound", true, XBOUND_TYPE_SPHERE, 4, false},
                         row{"by its triangles", true, XBOUND_TYPE_BOX, 5, true}}) {
        SCOPED_TRACE(r.what);
        xGridKill(&colls_grid);
        const xBox area = {{50, 10, 50}, {-50, -10, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xEnt& e = wall(sq.atomic, false, r.bound, r.level);
        xModelInstance& shown = instance(r.wallModel ? wallAtomic : sq.atomic);
        e.model = &shown;
        start();
        xCameraUpdate(&cam, 1.0f / 60.0f);
        EXPECT_NEAR(fromStart(), r.blocks ? 0.6f : 3.0f, 1e-3f);
    }
}
