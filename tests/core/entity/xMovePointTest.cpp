#include "core/entity/xMovePoint.h"

#include "core/math/xRand.h"
#include "core/math/xSpline.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"
#include "host/os/hostOS.h"

#include "core/base/xBaseKind.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace {

// The row a scene creates move points by: look-ups by id take only objects of it.
const xBaseKind kMovePointKind = {
    .name = "Move point", .baseType = XMOVEPOINT_BASE_TYPE, .size = sizeof(xMovePoint)};

std::map<uint32_t, xBase*>& registry() {
    static std::map<uint32_t, xBase*> r;
    return r;
}
xBase* resolve(uint32_t id) {
    auto it = registry().find(id);
    return it != registry().end() ? it->second : nullptr;
}

// A point's asset bytes: the record, then its connected ids.
struct pointAsset {
    std::vector<uint8_t> bytes;
    xMovePointAsset* record() { return reinterpret_cast<xMovePointAsset*>(bytes.data()); }
};

// Move points with ids, positions, weights and connections, set up in a scene whose
// objects the registry resolves. Their memory is a level of the heap, popped after each test.
class xMovePointTest : public ::testing::Test {
  protected:
    int level = 0;
    xScene scene{};
    std::deque<pointAsset> assets;
    std::deque<xMovePoint> points;

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        registry().clear();
        scene.resolvID = resolve;
        xrand_RandomInit();
    }
    void TearDown() override {
        xMemPopBase(level);
        registry().clear();
    }

    xMovePoint* point(uint32_t id, xVec3 pos, uint16_t weight, std::vector<uint32_t> links,
                      uint8_t on = 1, uint8_t bezier = 0) {
        pointAsset& a = assets.emplace_back();
        a.bytes.resize(sizeof(xMovePointAsset) + 4 * links.size());
        xMovePointAsset* r = a.record();
        r->base.id = id;
        r->base.baseType = XMOVEPOINT_BASE_TYPE;
        r->base.baseFlags = 1;
        r->pos[0] = pos.x;
        r->pos[1] = pos.y;
        r->pos[2] = pos.z;
        r->weight = weight;
        r->on = on;
        r->bezier = bezier;
        r->numPoints = uint16_t(links.size());
        r->delay = 1.5f;
        be<uint32_t>* ids = reinterpret_cast<be<uint32_t>*>(r + 1);
        for (size_t i = 0; i < links.size(); i++)
            ids[i] = links[i];
        xMovePoint& p = points.emplace_back();
        xMovePointInit(&p, r, uint32_t(a.bytes.size()));
        p.base.kind = &kMovePointKind;
        registry()[id] = &p.base;
        return &p;
    }
    void setupAll() {
        for (xMovePoint& p : points)
            xMovePointSetup(&p, &scene);
    }
    // How often each point is chosen in `n` draws.
    std::map<const xMovePoint*, int> draws(const xMovePoint* from, const xMovePoint* prev, int n) {
        std::map<const xMovePoint*, int> count;
        for (int i = 0; i < n; i++) {
            xMovePoint* next = nullptr;
            xMovePointGetNext(from, prev, &next, nullptr);
            count[next]++;
        }
        return count;
    }
};

} // namespace

TEST(xMovePointAsset, LayoutMatchesTheFile) {
    EXPECT_EQ(sizeof(xMovePointAsset), 40u);
    EXPECT_EQ(offsetof(xMovePointAsset, pos), 8u);
    EXPECT_EQ(offsetof(xMovePointAsset, weight), 20u);
    EXPECT_EQ(offsetof(xMovePointAsset, on), 22u);
    EXPECT_EQ(offsetof(xMovePointAsset, bezier), 23u);
    EXPECT_EQ(offsetof(xMovePointAsset, numPoints), 26u);
    EXPECT_EQ(offsetof(xMovePointAsset, delay), 28u);
    uint8_t bytes[44] = {};
    bytes[20] = 0x01;
    bytes[21] = 0x02; // weight 258
    bytes[26] = 0x00;
    bytes[27] = 0x01; // one connected point
    bytes[40] = 0x12;
    bytes[43] = 0x78;
    const xMovePointAsset* a = reinterpret_cast<const xMovePointAsset*>(bytes);
    EXPECT_EQ(uint16_t(a->weight), 258);
    EXPECT_EQ(uint16_t(a->numPoints), 1);
    EXPECT_EQ(uint32_t(xMovePointIDs(a)[0]), 0x12000078u);
}

TEST_F(xMovePointTest, InitTakesTheAssetsValues) {
    xMovePoint* p = point(1, {1, 2, 3}, 5, {2, 3}, 0);
    EXPECT_EQ(xMovePointGetPos(p)->y, 2.0f);
    EXPECT_EQ(p->on, 0);
    EXPECT_EQ(p->delay, 1.5f);
    EXPECT_EQ(p->spl, nullptr);
    EXPECT_EQ(p->numIDs, 2);
    EXPECT_NE(p->nodes, nullptr);
}

TEST_F(xMovePointTest, ACountWhoseIdsDoNotFitIsRefused) {
    point(2, {0, 0, 0}, 1, {});
    xMovePoint* p = point(1, {0, 0, 0}, 1, {2});
    // The file claims 1000 ids in an asset with room for one.
    xMovePointAsset* r = assets[1].record();
    r->numPoints = 1000;
    xMovePointInit(p, r, uint32_t(assets[1].bytes.size()));
    EXPECT_EQ(p->numIDs, 0);
    xMovePointSetup(p, &scene);
    xMovePoint* next = reinterpret_cast<xMovePoint*>(1);
    EXPECT_EQ(xMovePointGetNext(p, nullptr, &next, nullptr), 0.0f);
    EXPECT_EQ(next, nullptr);
}

TEST_F(xMovePointTest, SetupSkipsIdsThatAreNotMovePoints) {
    xBase other{};
    other.id = 50;
    other.baseType = 5;
    registry()[50] = &other;
    xMovePoint* a = point(1, {0, 0, 0}, 1, {99, 50, 2, 3});
    xMovePoint* b = point(2, {1, 0, 0}, 4, {});
    xMovePoint* c = point(3, {2, 0, 0}, 6, {});
    setupAll();
    ASSERT_EQ(a->numNodes, 2);
    EXPECT_EQ(a->nodes[0], b);
    EXPECT_EQ(a->nodes[1], c);
    EXPECT_EQ(a->nodeWeightSum, 10u);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(c->prev, a);
    // Set-up again starts the sum afresh.
    xMovePointSetup(a, &scene);
    EXPECT_EQ(a->nodeWeightSum, 10u);
}

TEST_F(xMovePointTest, PointsSwitchedOffPassTheirShareOn) {
    // r in 0..7: 0-2 fall on the point that is off and pass to the next one on, 3 is B's
    // own, 4-7 are C's: B and C are each chosen half the time.
    xMovePoint* from = point(1, {0, 0, 0}, 1, {2, 3, 4});
    point(2, {1, 0, 0}, 3, {}, 0);
    xMovePoint* b = point(3, {2, 0, 0}, 1, {});
    xMovePoint* c = point(4, {3, 0, 0}, 4, {});
    setupAll();
    auto count = draws(from, nullptr, 4000);
    EXPECT_EQ(count.size(), 2u);
    EXPECT_NEAR(count[b], 2000, 150);
    EXPECT_NEAR(count[c], 2000, 150);
}

TEST_F(xMovePointTest, TheShareOfTheLastPointsFallsBackToTheLastOneOn) {
    // r 0 is A's own; B is off and last in the list, so its share (r 1..3) falls back to
    // the last point on, A.
    xMovePoint* from = point(1, {0, 0, 0}, 1, {2, 3});
    xMovePoint* a = point(2, {1, 0, 0}, 1, {});
    point(3, {2, 0, 0}, 3, {}, 0);
    setupAll();
    auto count = draws(from, nullptr, 200);
    EXPECT_EQ(count[a], 200);
}

TEST_F(xMovePointTest, ADeadEndTurnsBack) {
    xMovePoint* a = point(1, {0, 0, 0}, 1, {2});
    xMovePoint* b = point(2, {0, 0, 4}, 1, {1});
    setupAll();
    xMovePoint* next = nullptr;
    xVec3 dir{};
    EXPECT_EQ(xMovePointGetNext(b, a, &next, &dir), 4.0f);
    EXPECT_EQ(next, a);
    EXPECT_EQ(dir.z, -1.0f);
}

TEST_F(xMovePointTest, DirectionsAndDistances) {
    struct row {
        xVec3 to;
        xVec3 dir;
        float dist;
    };
    const row rows[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 5.0f},
        {{0, 0, 1}, {0, 0, 1}, 1.0f},
        {{0, 0, 0}, {0, 1, 0}, 0.0f}, // at the same place
    };
    uint32_t id = 10;
    for (const row& r : rows) {
        SCOPED_TRACE(r.dist);
        xMovePoint* from = point(id, {0, 0, 0}, 1, {id + 1});
        xMovePoint* to = point(id + 1, r.to, 1, {});
        id += 2;
        xMovePointSetup(from, &scene);
        xMovePoint* next = nullptr;
        xVec3 dir{};
        EXPECT_NEAR(xMovePointGetNext(from, nullptr, &next, &dir), r.dist, 1e-5f);
        EXPECT_EQ(next, to);
        EXPECT_NEAR(dir.x, r.dir.x, 1e-5f);
        EXPECT_NEAR(dir.y, r.dir.y, 1e-5f);
        EXPECT_NEAR(dir.z, r.dir.z, 1e-5f);
        // Without a direction wanted, the result is 0.
        EXPECT_EQ(xMovePointGetNext(from, nullptr, &next, nullptr), 0.0f);
        EXPECT_EQ(next, to);
    }
}

TEST_F(xMovePointTest, NoPointOnGivesNone) {
    xMovePoint* from = point(1, {0, 0, 0}, 1, {2, 3});
    point(2, {1, 0, 0}, 1, {}, 0);
    point(3, {2, 0, 0}, 1, {}, 0);
    setupAll();
    xMovePoint* next = from;
    xVec3 dir{7, 7, 7};
    EXPECT_EQ(xMovePointGetNext(from, nullptr, &next, &dir), 0.0f);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(dir.x, 7.0f);
}

TEST_F(xMovePointTest, AllWeightsZeroPickAnEligiblePoint) {
    xMovePoint* from = point(1, {0, 0, 0}, 1, {2, 3, 4});
    xMovePoint* prev = point(2, {1, 0, 0}, 0, {});
    point(3, {2, 0, 0}, 0, {}, 0);
    xMovePoint* c = point(4, {3, 0, 0}, 0, {});
    setupAll();
    EXPECT_EQ(from->nodeWeightSum, 0u);
    auto count = draws(from, prev, 50);
    EXPECT_EQ(count[c], 50);
}

TEST_F(xMovePointTest, ResetTakesOnAndWaitFromTheAsset) {
    xMovePoint* p = point(1, {0, 0, 0}, 1, {});
    p->on = 0;
    p->delay = 9.0f;
    xBaseDisable(&p->base);
    xMovePointReset(p);
    EXPECT_EQ(p->on, 1);
    EXPECT_EQ(p->delay, 1.5f);
    EXPECT_TRUE(xBaseIsEnabled(&p->base));
}

TEST_F(xMovePointTest, ACornerCurveThroughTheCorner) {
    point(1, {0, 0, 0}, 1, {2});
    xMovePoint* m = point(2, {3, 0, 0}, 1, {3}, 1, 1);
    point(3, {3, 0, 3}, 1, {});
    setupAll();
    xMovePointSplineSetup(m);
    xSpline3* s = m->spl;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->N, 1u);
    EXPECT_EQ(s->points[0].x, 0.0f);
    EXPECT_EQ(s->points[1].z, 3.0f);
    // Controls P/3 + 2M/3 = (2, 0, 0) and 2M/3 + N/3 = (3, 0, 1).
    EXPECT_NEAR(s->p12[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(s->p12[0].z, 0.0f, 1e-5f);
    EXPECT_NEAR(s->p12[1].x, 3.0f, 1e-5f);
    EXPECT_NEAR(s->p12[1].z, 1.0f, 1e-5f);
    EXPECT_EQ(s->arcSamples, 20u);
    ASSERT_NE(s->arcLength, nullptr);
    // Built once: a second set-up keeps it.
    xMovePointSplineSetup(m);
    EXPECT_EQ(m->spl, s);
    xMovePointSplineDestroy(m);
    EXPECT_EQ(m->spl, nullptr);
}

TEST_F(xMovePointTest, ACornerCurveRunsOnWhenTheNextPointCurvesToo) {
    point(1, {0, 0, 0}, 1, {2});
    xMovePoint* m = point(2, {3, 0, 0}, 1, {3}, 1, 1);
    point(3, {3, 0, 3}, 1, {4}, 1, 1);
    point(4, {6, 0, 3}, 1, {});
    setupAll();
    xMovePointSplineSetup(m);
    ASSERT_NE(m->spl, nullptr);
    EXPECT_EQ(m->spl->points[0].x, 0.0f);
    EXPECT_EQ(m->spl->points[1].x, 6.0f);
    EXPECT_EQ(m->spl->points[1].z, 3.0f);
    EXPECT_EQ(m->spl->p12[0].x, 3.0f); // M
    EXPECT_EQ(m->spl->p12[1].z, 3.0f); // N
    EXPECT_EQ(m->spl->p12[1].x, 3.0f);
}

TEST_F(xMovePointTest, NoCurveWithoutItsFlagOrNeighbours) {
    xMovePoint* lone = point(1, {0, 0, 0}, 1, {2}, 1, 1); // no previous point
    xMovePoint* plain = point(2, {1, 0, 0}, 1, {3});      // no curve flag
    xMovePoint* end = point(3, {2, 0, 0}, 1, {}, 1, 1);   // no next point
    setupAll();
    for (xMovePoint* p : {lone, plain, end}) {
        xMovePointSplineSetup(p);
        EXPECT_EQ(p->spl, nullptr);
    }
}

TEST_F(xMovePointTest, APointThatKeptNoRecordIsNoNode) {
    // A move point whose record was too short keeps no asset (its kind's initialiser says
    // so); a point that names it passes it over, and its own spline set-up does nothing.
    xMovePoint* a = point(1, {0, 0, 0}, 1, {2, 3}, 1, 1);
    xMovePoint* c = point(3, {2, 0, 0}, 6, {});
    xMovePoint& empty = points.emplace_back();
    empty.base.id = 2;
    empty.base.baseType = XMOVEPOINT_BASE_TYPE;
    empty.base.kind = &kMovePointKind;
    empty.asset = nullptr;
    registry()[2] = &empty.base;
    setupAll();
    ASSERT_EQ(a->numNodes, 1);
    EXPECT_EQ(a->nodes[0], c);
    EXPECT_EQ(a->nodeWeightSum, 6u);
    xMovePointSplineSetup(&empty);
    EXPECT_EQ(empty.spl, nullptr);
}
