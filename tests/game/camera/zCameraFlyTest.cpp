// Fly-throughs over a scene of their own: paths written by the fly-through writer, played
// through the follow camera's update.
#include "game/camera/zCameraFly.h"

#include "core/cutscene/xCutscene.h"
#include "core/fx/xScrFx.h"
#include "core/math/xQuat.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zCutsceneMgr.h"
#include "platform/pad/iPad.h"
#include "tools/lib/flyWriter.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace zscenetest;

namespace {

constexpr uint32_t FLY = xFourCC('F', 'L', 'Y', ' ');
constexpr float DT = 1.0f / 60.0f;

// A frame at a position with the identity rotation.
flyFrameDesc at(float x, float y = 0.0f, float z = 0.0f) {
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}};
}

// Frames moving 0.1 a frame along x (3 units a second).
std::vector<flyFrameDesc> steady(int n) {
    std::vector<flyFrameDesc> f;
    for (int i = 0; i < n; i++)
        f.push_back(at(0.1f * float(i)));
    return f;
}

rec bytesOf(const std::vector<uint8_t>& v) {
    rec r;
    r.b = v;
    return r;
}

// A fly-through object playing `data`, with an optional Stop link that disables `onStop`.
rec flyObject(const std::string& name, const std::string& data, const std::string& onStop = "") {
    rec r;
    r.base(name, 62, onStop.empty() ? 0 : 1)
        .u32(xStrHash("game_object:Flythrough"))
        .u16(1)
        .u16(0)
        .u32(xStrHash(data.c_str()));
    if (!onStop.empty())
        r.link(19, 2, onStop);
    return r;
}

class zCameraFlyTest : public sceneLoadTest {
  protected:
    xEnt ent = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 modelMat = {};
    _tagxPad pad = {};
    _tagxPad* oldPad = nullptr;
    bool camsEntered = false;

    void TearDown() override {
        zCameraFlyStop();
        globals.cmgr = nullptr;
        globals.pad[0] = oldPad;
        globals.player.controlOwner = 0;
        if (camsEntered)
            zCamSceneExit();
        sceneLoadTest::TearDown();
    }

    // Scene "FL01": a steady path, a cut path, a turn path, a two-frame path, a too-short
    // path, their objects and a marker object that hears Stop.
    void enter() {
        std::vector<flyFrameDesc> cut = {at(0),     at(0.1f),  at(0.2f),
                                         at(10.2f), at(10.3f), at(10.4f)};
        std::vector<flyFrameDesc> turn = steady(6);
        // From frame 3 on every row has turned: right, up and at take each other's places.
        for (size_t k = 3; k < turn.size(); k++) {
            turn[k].right[0] = 0, turn[k].right[1] = 1, turn[k].right[2] = 0;
            turn[k].up[0] = 0, turn[k].up[1] = 0, turn[k].up[2] = 1;
            turn[k].at[0] = 1, turn[k].at[1] = 0, turn[k].at[2] = 0;
        }
        // An object asset that ends one byte into its data id.
        rec cutoff = flyObject("FLY CUTOFF", "PATH STEADY");
        cutoff.b.resize(19);
        std::vector<uint8_t> shortData = flyWrite(steady(1));
        shortData.resize(63);
        scenePack("FL01",
                  {asset("PATH STEADY", FLY, bytesOf(flyWrite(steady(100)))),
                   asset("PATH CUT", FLY, bytesOf(flyWrite(cut))),
                   asset("PATH TURN", FLY, bytesOf(flyWrite(turn))),
                   asset("PATH TWO", FLY, bytesOf(flyWrite(steady(2)))),
                   asset("PATH THREE", FLY, bytesOf(flyWrite(steady(3)))),
                   asset("PATH SHORT", FLY, bytesOf(shortData)),
                   asset("FLY STEADY", DYNA, flyObject("FLY STEADY", "PATH STEADY", "FLY MARK")),
                   asset("FLY TWO", DYNA, flyObject("FLY TWO", "PATH TWO", "FLY MARK")),
                   asset("FLY MARK", DYNA, flyObject("FLY MARK", "PATH THREE")),
                   asset("FLY CUTOFF", DYNA, cutoff)});
        zSceneInit(code("FL01"), 0);
        zSceneSetup();
        zCamSceneEnter(scene(), g_I3);
        camsEntered = true;
        frame.transform = g_I3;
        frame.transform.pos = {0, 1, 0};
        modelMat = frame.transform;
        model.Mat = &modelMat;
        ent.frame = &frame;
        ent.model = &model;
        globals.player.ent = &ent;
        oldPad = globals.pad[0];
        globals.pad[0] = &pad;
        zCameraUpdate(&globals.camera, DT);
    }
    static uint32_t id(const char* name) { return xStrHash(name); }
    void frameOfCamera(float dt = DT) {
        pad.pressed = 0;
        zCameraUpdate(&globals.camera, dt);
    }
};

TEST_F(zCameraFlyTest, StartSavesTheCameraTakesControlAndShowsTheLetterbox) {
    enter();
    const xMat4x3 before = globals.camera.mat;
    zCameraFlyStart(id("PATH STEADY"));
    EXPECT_TRUE(zCameraIsFlyCamRunning());
    EXPECT_EQ(zCamGetDefault()->priority, 127);
    EXPECT_EQ(globals.player.controlOwner & 0x200u, 0x200u);
    EXPECT_TRUE(xScrFxLetterboxShown());
    EXPECT_EQ(std::memcmp(&zcam_backupcam.mat, &before, sizeof before), 0);
    EXPECT_FLOAT_EQ(zcam_flytime, 1.0f / 30.0f);

    // The first update shows frame 1.
    frameOfCamera(0.0f);
    EXPECT_NEAR(globals.camera.mat.pos.x, 0.1f, 1e-5f);
}

TEST_F(zCameraFlyTest, TheEndRestoresTheCameraReleasesControlAndTellsTheObject) {
    enter();
    const xMat4x3 before = globals.camera.mat;
    ASSERT_TRUE(xBaseIsEnabled(find("FLY MARK")));
    zEntEvent(find("FLY STEADY"), 18); // Run
    ASSERT_TRUE(zCameraIsFlyCamRunning());
    globals.camera.fov = 100.0f;
    globals.camera.coll_dist = 7.5f;
    int frames = 0;
    while (zCameraIsFlyCamRunning() && frames < 1000) {
        frameOfCamera(1.0f / 30.0f);
        frames++;
    }
    // 100 frames from frame 1: about 99 updates reach frame 99, the last.
    EXPECT_NEAR(frames, 99, 1);
    EXPECT_EQ(zCamGetDefault()->priority, 0);
    EXPECT_EQ(globals.player.controlOwner & 0x200u, 0u);
    EXPECT_FALSE(xScrFxLetterboxShown());
    EXPECT_FALSE(xBaseIsEnabled(find("FLY MARK"))); // it heard Stop
    EXPECT_EQ(zcam_flyasset_current, 0u);
    EXPECT_EQ(zcam_flyJustStopped, 1);
    EXPECT_FLOAT_EQ(globals.camera.fov, 75.0f);
    EXPECT_FLOAT_EQ(globals.camera.coll_dist, 7.5f);
    // Back near the pose it had (the follow camera has run on from there for a frame).
    EXPECT_NEAR(globals.camera.mat.pos.x, before.pos.x, 0.1f);
    EXPECT_NEAR(globals.camera.mat.pos.z, before.pos.z, 0.1f);
}

TEST_F(zCameraFlyTest, RestoreLeavesRenderCameraTargetsTranslationFovAndCollisionAlone) {
    enter();
    xCamera saved = globals.camera;
    saved.mat.pos = {1, 2, 3};
    saved.fov = 30.0f;
    saved.coll_dist = 1.0f;
    saved.translate_sum = {4, 5, 6};
    saved.target_mat = nullptr;
    saved.render_camera = nullptr;
    globals.camera.coll_dist = 2.0f;
    globals.camera.translate_sum = {7, 8, 9};
    xMat4x3 target = g_I3;
    globals.camera.target_mat = &target;
    RwCamera* render = globals.camera.render_camera;
    zCameraFlyRestoreBackup(&saved);
    EXPECT_EQ(globals.camera.mat.pos.x, 1.0f);
    EXPECT_EQ(globals.camera.mat.pos.z, 3.0f);
    EXPECT_EQ(globals.camera.fov, 75.0f);
    EXPECT_EQ(globals.camera.coll_dist, 2.0f);
    EXPECT_EQ(globals.camera.translate_sum.x, 7.0f);
    EXPECT_EQ(globals.camera.target_mat, &target);
    EXPECT_EQ(globals.camera.render_camera, render);
}

TEST_F(zCameraFlyTest, FewerThanThreeFramesEndOnTheFirstUpdate) {
    enter();
    zEntEvent(find("FLY TWO"), 18);
    ASSERT_TRUE(zCameraIsFlyCamRunning());
    frameOfCamera();
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    EXPECT_FALSE(xBaseIsEnabled(find("FLY MARK")));

    // Three frames play once.
    zCameraFlyStart(id("PATH THREE"));
    EXPECT_EQ(zCameraFlyUpdate(&globals.camera, DT), 1);
}

TEST_F(zCameraFlyTest, ASkipIsIgnoredUntilTheSkipTimeHasPassed) {
    enter();
    gSkipTimeFlythrough = 1.0f;
    zCameraFlyStart(id("PATH STEADY"));
    zcam_flytime = 0.9f;
    pad.pressed = 0x10000; // A
    EXPECT_EQ(zCameraFlyUpdate(&globals.camera, DT), 1);
    EXPECT_TRUE(zCameraIsFlyCamRunning());
    zcam_flytime = 1.05f;
    pad.pressed = 0x40000; // Y
    EXPECT_EQ(zCameraFlyUpdate(&globals.camera, DT), 0);
    pad.pressed = 0;
}

TEST_F(zCameraFlyTest, AJumpFarFasterThanItsNeighboursIsACut) {
    enter();
    zCameraFlyStart(id("PATH CUT"));
    // Between frames 1 and 2 (steps of 0.1 all round): interpolated.
    zcam_flytime = 1.5f / 30.0f;
    zCameraFlyUpdate(&globals.camera, 0.0f);
    EXPECT_NEAR(globals.camera.mat.pos.x, 0.15f, 1e-5f);
    // Between frames 2 and 3 the camera jumps 10 units (300 a second) after and before
    // steps of 0.1: frame 2 is held.
    zcam_flytime = 2.5f / 30.0f;
    zCameraFlyUpdate(&globals.camera, 0.0f);
    EXPECT_NEAR(globals.camera.mat.pos.x, 0.2f, 1e-5f);
}

TEST_F(zCameraFlyTest, AnOrientationJumpIsACutAndSmoothTurnsAreInterpolated) {
    zCameraFlyStart(0); // no scene: nothing
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    enter();
    zCameraFlyStart(id("PATH TURN"));
    // Frame 2 to frame 3 turns every row at once, after and before no turn at all.
    zcam_flytime = 2.5f / 30.0f;
    zCameraFlyUpdate(&globals.camera, 0.0f);
    EXPECT_NEAR(globals.camera.mat.pos.x, 0.2f, 1e-5f); // held on frame 2
    EXPECT_NEAR(globals.camera.mat.right.x, 1.0f, 1e-4f);
    EXPECT_NEAR(globals.camera.mat.at.z, 1.0f, 1e-4f);
    // Frame 1 to 2 has no turn: the position is interpolated.
    zcam_flytime = 1.5f / 30.0f;
    zCameraFlyUpdate(&globals.camera, 0.0f);
    EXPECT_NEAR(globals.camera.mat.pos.x, 0.15f, 1e-5f);
}

TEST_F(zCameraFlyTest, AnEndWhileACutsceneIsPreparedPausesUntilItStarts) {
    enter();
    xCutscene csn = {};
    zCutsceneMgr mgr = {};
    mgr.csn = &csn;
    globals.cmgr = &mgr;
    zEntEvent(find("FLY TWO"), 18);
    frameOfCamera();
    // Ended and paused: the object heard Stop, the fly-through still holds the view.
    EXPECT_TRUE(zCameraIsFlyCamRunning());
    EXPECT_EQ(zcam_flypaused, 1);
    EXPECT_FALSE(xBaseIsEnabled(find("FLY MARK")));
    EXPECT_TRUE(xScrFxLetterboxShown());
    // Stop is heard once.
    zEntEvent(find("FLY MARK"), 1);
    frameOfCamera();
    EXPECT_TRUE(xBaseIsEnabled(find("FLY MARK")));
    EXPECT_TRUE(zCameraIsFlyCamRunning());

    // The cutscene starts: the fly-through ends, then the cutscene saves the camera.
    csn.ready = 1;
    frameOfCamera();
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    EXPECT_EQ(zcam_flypaused, 0);
    EXPECT_FALSE(xScrFxLetterboxShown());
    EXPECT_EQ(zcam_cutscene, 1);
    globals.cmgr = nullptr;
    frameOfCamera();
}

TEST_F(zCameraFlyTest, ASecondFlyThroughSavesAgainSoTheEndReturnsToTheFirstOnesPose) {
    enter();
    zCameraFlyStart(id("PATH STEADY"));
    for (int i = 0; i < 10; i++)
        frameOfCamera(1.0f / 30.0f);
    const xVec3 firstPose = globals.camera.mat.pos;
    EXPECT_NEAR(firstPose.x, 1.0f, 1e-4f); // frame 10
    zCameraFlyStart(id("PATH TWO"));
    EXPECT_EQ(zcam_flyasset_current, id("PATH TWO"));
    zCameraFlyStop();
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    EXPECT_EQ(globals.camera.mat.pos.x, firstPose.x);
    EXPECT_EQ(globals.camera.mat.pos.y, firstPose.y);
    EXPECT_EQ(globals.camera.mat.pos.z, firstPose.z);
}

TEST_F(zCameraFlyTest, BadInputStartsNothing) {
    enter();
    // Data shorter than one frame: not played, and named.
    {
        qv27test::reportCapture reports;
        zCameraFlyStart(id("PATH SHORT"));
        char named[64];
        std::snprintf(named, sizeof(named), "(0x%08X) is not played: its ", id("PATH SHORT"));
        EXPECT_NE(reports.text().find(named), std::string::npos) << reports.text();
        EXPECT_NE(reports.text().find("shorter than one frame (64 bytes)"), std::string::npos)
            << reports.text();
    }
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    // An id that names no "FLY " asset (here an object asset).
    zCameraFlyStart(id("FLY STEADY"));
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    // An object asset too short for its data id (20 bytes) is not made.
    EXPECT_EQ(find("FLY CUTOFF"), nullptr);
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    // Run to a disabled object is ignored.
    xBase* steady = find("FLY STEADY");
    zEntEvent(steady, 2);
    zEntEvent(steady, 18);
    EXPECT_FALSE(zCameraIsFlyCamRunning());
    zEntEvent(steady, 1);
    zEntEvent(steady, 18);
    EXPECT_TRUE(zCameraIsFlyCamRunning());
}

TEST(zCameraFlyRecord, FramesAreSixteenLittleEndianWords) {
    const std::vector<uint8_t> b = flyWrite({at(1.5f, 2.0f, -3.0f)});
    ASSERT_EQ(b.size(), 64u);
    const zCameraFlyFrame& f = *reinterpret_cast<const zCameraFlyFrame*>(b.data());
    EXPECT_EQ(f.word[10].getf(), 1.5f);
    EXPECT_EQ(f.word[12].getf(), -3.0f);
    EXPECT_EQ(f.word[1].getf(), -1.0f); // right, negated
    EXPECT_EQ(f.word[5].getf(), 1.0f);  // up
    EXPECT_EQ(f.word[9].getf(), -1.0f); // at, negated
    // 1.5 is 0x3FC00000: the low byte first.
    EXPECT_EQ(b[40], 0x00);
    EXPECT_EQ(b[43], 0x3F);
}

} // namespace
