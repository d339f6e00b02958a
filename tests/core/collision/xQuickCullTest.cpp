#include "core/collision/xQuickCull.h"

#include "core/collision/xBound.h"
#include "core/math/xMath3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sizes 127, 254 and 63.5 on x, y and z: scales 1, 0.5 and 2, so every cell below is exact.
constexpr xBox kWorld = {{63.5f, 254.0f, 131.75f}, {-63.5f, 0.0f, 68.25f}};

xQCControl lattice() {
    xQCControl c = {};
    xQuickCullInit(&c, &kWorld);
    return c;
}

xQCData code(int8_t x0, int8_t y0, int8_t z0, int8_t x1, int8_t y1, int8_t z1) {
    return {x0, y0, z0, z0, x1, y1, z1, z1};
}

void expectCode(const xQCData& q, const xQCData& want) {
    EXPECT_EQ(q.xmin, want.xmin);
    EXPECT_EQ(q.ymin, want.ymin);
    EXPECT_EQ(q.zmin, want.zmin);
    EXPECT_EQ(q.zmin_dup, want.zmin);
    EXPECT_EQ(q.xmax, want.xmax);
    EXPECT_EQ(q.ymax, want.ymax);
    EXPECT_EQ(q.zmax, want.zmax);
    EXPECT_EQ(q.zmax_dup, want.zmax);
}

} // namespace

TEST(xQuickCull, TheLatticeSpansTheWorldBoxWithCellZeroHalfACellUp) {
    xQCControl c = lattice();
    EXPECT_FLOAT_EQ(c.world_xsz, 127.0f);
    EXPECT_FLOAT_EQ(c.world_ysz, 254.0f);
    EXPECT_FLOAT_EQ(c.world_zsz, 63.5f);
    EXPECT_FLOAT_EQ(c.scale_x, 1.0f);
    EXPECT_FLOAT_EQ(c.scale_y, 0.5f);
    EXPECT_FLOAT_EQ(c.scale_z, 2.0f);
    EXPECT_FLOAT_EQ(c.center_x, 0.5f);
    EXPECT_FLOAT_EQ(c.center_y, 128.0f);
    EXPECT_FLOAT_EQ(c.center_z, 100.25f);

    // The middle lands in cell 0, the upper corner in 63, the lower one in -64.
    xQCData q;
    const xBox mid = {{0.0f, 127.0f, 100.0f}, {0.0f, 127.0f, 100.0f}};
    xQuickCullForBox(&c, &q, &mid);
    expectCode(q, code(0, 0, 0, 0, 0, 0));
    const xBox all = kWorld;
    xQuickCullForBox(&c, &q, &all);
    expectCode(q, code(-64, -64, -64, 63, 63, 63));
    // Corners given the wrong way round still give a proper range.
    const xBox swapped = {all.lower, all.upper};
    xQuickCullForBox(&c, &q, &swapped);
    expectCode(q, code(-64, -64, -64, 63, 63, 63));

    // A world box flat on one axis measures 1 on every axis.
    const xBox flat = {{10.0f, 5.0f, 30.0f}, {-10.0f, 5.0f, 0.0f}};
    xQuickCullInit(&c, &flat);
    EXPECT_FLOAT_EQ(c.world_xsz, 1.0f);
    EXPECT_FLOAT_EQ(c.world_ysz, 1.0f);
    EXPECT_FLOAT_EQ(c.world_zsz, 1.0f);
    EXPECT_FLOAT_EQ(c.scale_x, 127.0f);
}

TEST(xQuickCull, CoordinatesBeyondTheWorldClampToTheBorderCells) {
    xQCControl c = lattice();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    xQCData q;
    const xBox huge = {{1e38f, 1000.0f, inf}, {-1e38f, -1000.0f, -inf}};
    xQuickCullForBox(&c, &q, &huge);
    expectCode(q, code(-127, -127, -127, 127, 127, 127));
    // A NaN coordinate sits in the lowest cell.
    const xBox broken = {{nan, 0.0f, 100.0f}, {nan, 0.0f, 100.0f}};
    xQuickCullForBox(&c, &q, &broken);
    EXPECT_EQ(q.xmin, -127);
    EXPECT_EQ(q.xmax, -127);

    // Two shapes beyond the same side still meet there.
    xQCData far;
    const xBox beyond = {{500.0f, 200.0f, 110.0f}, {400.0f, 100.0f, 90.0f}};
    xQuickCullForBox(&c, &far, &beyond);
    EXPECT_EQ(far.xmin, 127);
    EXPECT_EQ(xQuickCullIsects(&far, &q), 0u);
    const xBox beyond2 = {{900.0f, 200.0f, 110.0f}, {800.0f, 100.0f, 90.0f}};
    xQuickCullForBox(&c, &q, &beyond2);
    EXPECT_EQ(xQuickCullIsects(&far, &q), 1u);
}

TEST(xQuickCull, OverlapIsPerAxisAndASharedBorderCellCounts) {
    const xQCData a = code(0, 0, 0, 4, 4, 4);
    const struct {
        xQCData b;
        uint32_t hit;
    } cases[] = {
        {code(4, 4, 4, 9, 9, 9), 1},    // one shared corner cell
        {code(-9, -9, -9, 0, 0, 0), 1}, // the same from below
        {code(5, 0, 0, 9, 4, 4), 0},    // apart on x
        {code(0, 5, 0, 4, 9, 4), 0},    // apart on y
        {code(0, 0, -9, 4, 4, -1), 0},  // apart on z
        {code(1, 1, 1, 2, 2, 2), 1},    // inside
        {code(-9, -9, -9, 9, 9, 9), 1}, // around
    };
    for (const auto& t : cases) {
        EXPECT_EQ(xQuickCullIsects(&a, &t.b), t.hit);
        EXPECT_EQ(xQuickCullIsects(&t.b, &a), t.hit);
    }
    // Only z's first copy counts.
    xQCData odd = code(0, 0, 9, 4, 4, 12);
    odd.zmin_dup = 0;
    odd.zmax_dup = 4;
    EXPECT_EQ(xQuickCullIsects(&a, &odd), 0u);

    // The everything code overlaps every code, itself and the border cells included.
    xQCData all;
    xQuickCullForEverything(&all);
    expectCode(all, code(-128, -128, -128, 127, 127, 127));
    for (const xQCData& q :
         {a, code(-127, -127, -127, -127, -127, -127), code(127, 127, 127, 127, 127, 127), all})
        EXPECT_EQ(xQuickCullIsects(&all, &q), 1u);
}

TEST(xQuickCull, EachShapeTakesTheBoxAroundIt) {
    xQCControl c = lattice();
    xQCData q;

    // Radius plus 0.05: x 0.5 +- 2.05 gives cells trunc(-2.05) .. trunc(2.05).
    const xSphere s = {{0.5f, 128.0f, 100.25f}, 2.0f};
    xQuickCullForSphere(&c, &q, &s);
    expectCode(q, code(-2, -1, -4, 2, 1, 4));

    const xLine3 line = {{10.5f, 128.0f, 100.25f}, {-9.5f, 138.0f, 100.25f}};
    xQuickCullForLine(&c, &q, &line);
    expectCode(q, code(-10, 0, 0, 10, 5, 0));

    // A ray without its maximum in force spans one length of its direction; with it, up to
    // the maximum; with its minimum too, from the minimum on.
    xRay3 ray = {{0.5f, 128.0f, 100.25f}, {10.0f, 0.0f, 0.0f}, 2.0f, 3.0f, 0};
    xQuickCullForRay(&c, &q, &ray);
    expectCode(q, code(0, 0, 0, 10, 0, 0));
    ray.flags = XRAY3_USE_MAX;
    xQuickCullForRay(&c, &q, &ray);
    expectCode(q, code(0, 0, 0, 30, 0, 0));
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xQuickCullForRay(&c, &q, &ray);
    expectCode(q, code(20, 0, 0, 30, 0, 0));
    ray.flags = XRAY3_USE_MIN;
    xQuickCullForRay(&c, &q, &ray);
    expectCode(q, code(20, 0, 0, 30, 0, 0));

    // A cube of side 4 turned 45 degrees about y: the box around it reaches 2 * sqrt(2).
    xMat4x3 m = g_I3;
    const float k = std::sqrt(0.5f);
    m.right = {k, 0.0f, -k};
    m.at = {k, 0.0f, k};
    m.pos = {0.5f, 128.0f, 100.25f};
    const xBox cube = {{2.0f, 2.0f, 2.0f}, {-2.0f, -2.0f, -2.0f}};
    xQuickCullForOBB(&c, &q, &cube, &m);
    expectCode(q, code(-2, -1, -5, 2, 1, 5));
}

TEST(xQuickCull, ABoundTakesTheCodeOfItsShape) {
    xQCControl c = lattice();
    xQCData q;
    xBound b = {};
    b.type = XBOUND_TYPE_CYL;
    b.cyl = {{0.5f, 128.0f, 100.25f}, 3.0f, 4.0f};
    xQuickCullForBound(&c, &q, &b);
    expectCode(q, code(-3, -2, -6, 3, 2, 6));

    b.type = XBOUND_TYPE_BOX;
    b.box.box = {{10.5f, 148.0f, 101.25f}, {0.5f, 128.0f, 100.25f}};
    xQuickCullForBound(&c, &q, &b);
    expectCode(q, code(0, 0, 0, 10, 10, 2));

    // No shape: the code stays as it was.
    const xQCData marker = code(1, 2, 3, 4, 5, 6);
    for (uint8_t type : {uint8_t(XBOUND_TYPE_NONE), uint8_t(5), uint8_t(XBOUND_TYPE_OBB)}) {
        b.type = type;
        b.mat = nullptr;
        q = marker;
        xQuickCullForBound(&c, &q, &b);
        expectCode(q, marker);
    }
}
