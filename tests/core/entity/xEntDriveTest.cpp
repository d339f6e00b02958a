#include "core/entity/xEntDrive.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A driver with a model (its matrix is its pose) and a rider with a motion frame.
struct ride {
    xMat4x3 driverMat = g_I3;
    xModelInstance driverModel{};
    xEnt driver{};
    xEntFrame riderFrame{};
    xEnt rider{};
    xEntDrive drv{};

    ride() {
        driverModel.Mat = &driverMat;
        driver.model = &driverModel;
        riderFrame.transform = g_I3;
        riderFrame.transform.pos = {2.0f, 1.0f, 0.0f};
        rider.frame = &riderFrame;
        xEntDriveInit(&drv, &rider);
    }
    // One frame: the driver moves by d, then the rider's update carries it.
    xVec3 frame(const xVec3& d, float dt) {
        const xVec3 before = riderFrame.transform.pos;
        driverMat.pos += d;
        xEntDriveUpdate(&drv, nullptr, dt, nullptr);
        return riderFrame.transform.pos - before;
    }
};

void expectVec(const xVec3& got, const xVec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

} // namespace

// A 0.3 s mount: strength 1/3 after 0.1 s, 1 from 0.3 s on; the rider moves by strength x
// the driver's move, then exactly with it.
TEST(xEntDrive, MountBlendsInAndThenCarriesExactly) {
    ride r;
    xEntDriveMount(&r.drv, &r.driver, 0.3f, nullptr);
    EXPECT_EQ(r.driver.riderCount, 1);
    EXPECT_EQ(r.drv.s, 0.0f);
    const xVec3 one{1.0f, 0.0f, 0.0f};
    expectVec(r.frame(one, 0.1f), one * (1.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(r.drv.s, 1.0f / 3.0f, 1e-6f);
    r.frame(one, 0.1f);
    r.frame(one, 0.1f);
    EXPECT_NEAR(r.drv.s, 1.0f, 1e-6f); // 0.3 s, to the rounding of the summed frame times
    r.frame(one, 0.1f);
    EXPECT_EQ(r.drv.s, 1.0f);
    for (int i = 0; i < 5; i++) {
        const xVec3 moved = r.frame(one, 1.0f / 60.0f);
        EXPECT_EQ(moved.x, 1.0f);
        EXPECT_EQ(moved.y, 0.0f);
        EXPECT_EQ(moved.z, 0.0f);
        EXPECT_EQ(r.riderFrame.positionDelta.x, 1.0f);
    }
}

TEST(xEntDrive, ANegativeTimeMountsAtOnce) {
    ride r;
    xEntDriveMount(&r.drv, &r.driver, -1.0f, nullptr);
    EXPECT_EQ(r.drv.s, 1.0f);
    const xVec3 moved = r.frame({0.0f, 2.0f, 0.0f}, 0.1f);
    expectVec(moved, {0.0f, 2.0f, 0.0f}, 0.0f);
}

// The rider's own move during the frame is kept: only the driver's move is added.
TEST(xEntDrive, TheRidersOwnMoveIsKept) {
    ride r;
    xEntDriveMount(&r.drv, &r.driver, -1.0f, nullptr);
    r.riderFrame.transform.pos += {0.0f, 0.0f, 3.0f};
    const xVec3 moved = r.frame({1.0f, 0.0f, 0.0f}, 0.1f);
    expectVec(moved, {1.0f, 0.0f, 0.0f}, 1e-6f);
    expectVec(r.riderFrame.transform.pos, {3.0f, 1.0f, 3.0f}, 1e-6f);
}

// A 0.3 s dismount at full strength leaves 2/3 after 0.1 s and nothing after 0.3 s;
// remounting during the fade resumes at the strength left.
TEST(xEntDrive, DismountFadesOutAndRemountResumes) {
    ride r;
    xEntDriveMount(&r.drv, &r.driver, -1.0f, nullptr);
    xEntDriveDismount(&r.drv, 0.3f);
    EXPECT_EQ(r.driver.riderCount, 0);
    const xVec3 one{1.0f, 0.0f, 0.0f};
    expectVec(r.frame(one, 0.1f), one * (2.0f / 3.0f), 1e-5f);

    ride fade = r;
    fade.driverModel.Mat = &fade.driverMat;
    fade.driver.model = &fade.driverModel;
    fade.rider.frame = &fade.riderFrame;
    fade.drv.driven = &fade.rider;
    fade.drv.odriver = &fade.driver;
    fade.frame(one, 0.1f);
    expectVec(fade.frame(one, 0.1f), {0.0f, 0.0f, 0.0f}, 1e-6f);
    fade.frame(one, 0.1f);
    EXPECT_EQ(fade.drv.os, 0.0f);

    xEntDriveMount(&r.drv, &r.driver, 0.3f, nullptr);
    EXPECT_NEAR(r.drv.s, 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(r.drv.odriver, nullptr);
    expectVec(r.frame(one, 0.05f), one * (5.0f / 6.0f), 1e-4f);
    r.frame(one, 0.05f);
    EXPECT_EQ(r.drv.s, 1.0f);
    // A dismount at half strength fades over half the time.
    ride half;
    xEntDriveMount(&half.drv, &half.driver, 0.2f, nullptr);
    half.frame(one, 0.1f);
    xEntDriveDismount(&half.drv, 0.3f);
    EXPECT_NEAR(half.drv.otmr, 0.15f, 1e-6f);
    xEntDriveDismount(&half.drv, 0.3f); // without a driver: nothing
    EXPECT_NEAR(half.drv.otmr, 0.15f, 1e-6f);
}

// With flag 1 the rider turns with the driver's yaw.
TEST(xEntDrive, YawFollowsTheDriver) {
    ride r;
    r.drv.flags = XENTDRIVE_FOLLOW_YAW;
    xEntDriveMount(&r.drv, &r.driver, -1.0f, nullptr);
    xMat3x3Euler(&r.driverMat, 0.5f, 0.0f, 0.0f);
    r.frame({0, 0, 0}, 0.1f);
    expectVec(r.riderFrame.transform.at, r.driverMat.at, 1e-5f);
    expectVec(r.riderFrame.transform.right, r.driverMat.right, 1e-5f);
    // The rider is carried round with the driver too: it keeps its place in its frame.
    xVec3 local;
    xMat4x3Tolocal(&local, &r.driverMat, &r.riderFrame.transform.pos);
    expectVec(local, {2.0f, 1.0f, 0.0f}, 1e-5f);
    // Without the flag the rows stay.
    ride still;
    xEntDriveMount(&still.drv, &still.driver, -1.0f, nullptr);
    xMat3x3Euler(&still.driverMat, 0.5f, 0.0f, 0.0f);
    still.frame({0, 0, 0}, 0.1f);
    expectVec(still.riderFrame.transform.at, {0, 0, 1}, 0.0f);
}

// Held at a point of a triangle, the rider follows the surface itself (here a corner of
// the driver's geometry moves), and takes the triangle its own record reports.
TEST(xEntDrive, ATriangleContactFollowsTheSurface) {
    RwV3d verts[5] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}};
    RpTriangle tris[2] = {{{0, 1, 2}, 0}, {{3, 4, 1}, 0}};
    RpMorphTarget morph{};
    morph.verts = verts;
    RpGeometry geom{};
    geom.numTriangles = 2;
    geom.numVertices = 5;
    geom.numMorphTargets = 1;
    geom.triangles = tris;
    geom.morphTarget = &morph;
    RpAtomic atomic{};
    atomic.geometry = &geom;

    ride r;
    r.driverModel.Atomic = &atomic;
    r.driverMat.pos = {10.0f, 0.0f, 0.0f};
    xCollis coll{};
    coll.flags = XCOLLIS_REQ_TRI;
    coll.tri = {0, 0.5f, 0.0f}; // halfway along the first edge: (1, 0, 0) of the model
    r.riderFrame.transform.pos = {11.0f, 0.0f, 0.0f};
    xEntDriveMount(&r.drv, &r.driver, -1.0f, &coll);
    EXPECT_EQ(r.drv.flags & XENTDRIVE_TRI, XENTDRIVE_TRI);

    // The corner lifts by 2: the point halfway along its edge lifts by 1.
    verts[1].y = 2.0f;
    expectVec(r.frame({0, 0, 0}, 0.1f), {0.0f, 1.0f, 0.0f}, 1e-6f);
    // The driver moves as a whole: so does the point.
    expectVec(r.frame({0, 0, 3}, 0.1f), {0.0f, 0.0f, 3.0f}, 1e-6f);

    // The rider's record now reports the second triangle; from then on its point counts.
    coll.tri = {1, 0.5f, 0.0f}; // halfway from (4, 0, 0) to (4, 0, 2)
    r.frame({0, 0, 0}, 0.1f);
    EXPECT_EQ(r.drv.tri.index, 1u);
    verts[3].y = 1.0f;
    verts[4].y = 1.0f;
    expectVec(r.frame({0, 0, 0}, 0.1f), {0.0f, 1.0f, 0.0f}, 1e-6f);

    xEntDriveDismount(&r.drv, 0.3f);
    EXPECT_EQ(r.drv.flags & XENTDRIVE_TRI, 0u);
}

// Mounted straight from a triangle contact onto a driver with a motion frame and no model:
// there is no triangle to follow, and the frame carries the rider.
TEST(xEntDrive, ADriverWithoutAModelTakesNoTriangleContact) {
    RwV3d verts[3] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    RpTriangle tri = {{0, 1, 2}, 0};
    RpMorphTarget morph{};
    morph.verts = verts;
    RpGeometry geom{};
    geom.numTriangles = 1;
    geom.numVertices = 3;
    geom.numMorphTargets = 1;
    geom.triangles = &tri;
    geom.morphTarget = &morph;
    RpAtomic atomic{};
    atomic.geometry = &geom;

    ride r;
    r.driverModel.Atomic = &atomic;
    xCollis coll{};
    coll.flags = XCOLLIS_REQ_TRI;
    coll.tri = {0, 0.5f, 0.0f};
    xEntDriveMount(&r.drv, &r.driver, -1.0f, &coll);
    ASSERT_EQ(r.drv.flags & XENTDRIVE_TRI, XENTDRIVE_TRI);

    xEntFrame carrierFrame{};
    carrierFrame.transform = g_I3;
    xEnt carrier{};
    carrier.frame = &carrierFrame;
    for (xCollis* with : {static_cast<xCollis*>(nullptr), &coll}) {
        xEntDriveMount(&r.drv, &carrier, -1.0f, with);
        EXPECT_EQ(r.drv.flags & XENTDRIVE_TRI, 0u);
        const xVec3 before = r.riderFrame.transform.pos;
        carrierFrame.transform.pos += {0.0f, 0.0f, 2.0f};
        xEntDriveUpdate(&r.drv, nullptr, 0.1f, nullptr);
        expectVec(r.riderFrame.transform.pos - before, {0.0f, 0.0f, 2.0f}, 1e-6f);
    }
}
