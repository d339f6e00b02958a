// Boulder generators: the boulders their links collect, the choice of the next one, and
// throwing (placement, spin, spread, launches to a target, the player's ball as spawn
// object), events, and generators that cannot throw.
#include "core/entity/xBoulderGenerator.h"

#include "boulderFixture.h"
#include "core/group/xGroup.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// The fields genBytes copies into a generator asset; every default is zero, so genParams{} gives a
// generator with no spawn object, no offset, no spread and no spin.
struct genParams {
    uint32_t object = 0;
    xVec3 offset = {0, 0, 0};
    float offset_rand = 0.0f;
    xVec3 launch_vel = {0, 0, 0};
    float spread_angle = 0.0f;
    float speed_rand = 0.0f;
    xVec3 spin = {0, 0, 0};
    uint32_t flags = 0;
};

// One outgoing link of a generator: dstEvent and id become the link's destination event and
// destination asset, while genBytes sets every source event to 1.
struct link {
    uint16_t dstEvent;
    uint32_t id;
};

constexpr uint32_t kSpawnPos = 0x5350; // a 12-byte position asset
constexpr uint32_t kGen = 0x6E6;

// The deques keep each element at a fixed address as more are added. This matters because
// generators, groups, the objects map and model instances all hold pointers into them for the
// whole test.
class xBoulderGeneratorTest : public boulderWorld {
  protected:
    std::deque<xBoulderGenerator> gens;
    std::deque<xGroup> groups;
    std::deque<xEnt> ents;
    std::deque<xModelInstance> entModels;
    std::deque<xMat4x3> entMats;
    std::vector<uint8_t> spawnBytes;
    // The hook lambdas capture nothing, so any state they read between calls has to live in these
    // statics rather than in the fixture object.
    static inline xBase* movePoint = nullptr;
    static inline xVec3 movePointAt = {0, 0, 0};
    static inline std::vector<uint8_t>* spawnAsset = nullptr;

    void SetUp() override {
        boulderWorld::SetUp();
        // A fresh 12-byte spawn asset starts zero-filled, so a generator whose spawn object is
        // kSpawnPos throws from the origin until spawnAt writes a position.
        spawnBytes.resize(12);
        spawnAsset = &spawnBytes;
        // Cleared so that a pointer to a previous test's local xBase can never match in
        // movePointPos.
        movePoint = nullptr;
        xBoulderGeneratorGameHooks g{};
        g.findObject = [](uint32_t id) -> xBase* {
            auto it = objects.find(id);
            return it == objects.end() ? nullptr : it->second;
        };
        // Only kSpawnPos resolves. Its size goes back through the out parameter, and the buffer
        // returned is the fixture's own spawnBytes, so later spawnAt calls change what the
        // generator reads.
        g.findAsset = [](uint32_t id, uint32_t* size) -> void* {
            if (id != kSpawnPos)
                return nullptr;
            *size = uint32_t(spawnAsset->size());
            return spawnAsset->data();
        };
        g.sendEvent = [](xBase* from, xBase* to, uint32_t event) {
            deliver(from, to, event, nullptr);
        };
        // Succeeds only for the object registered as movePoint, copying movePointAt into pos. Any
        // other object, null included, leaves pos untouched and reports false.
        g.movePointPos = [](xBase* o, xVec3* pos) {
            if (o == nullptr || o != movePoint)
                return false;
            *pos = movePointAt;
            return true;
        };
        g.bowlBall = [] { return bowl; };
        xBoulderGeneratorSetGameHooks(g);
        // Groups resolve their member ids through the same objects lookup as the generator; their
        // other hooks stay null.
        xGroupSetGameHooks({g.findObject, nullptr, nullptr});
    }
    void TearDown() override {
        // The hooks are cleared before the base teardown, so nothing can call a lambda that reads
        // state left over from a finished test.
        xBoulderGeneratorSetGameHooks({});
        xGroupSetGameHooks({});
        boulderWorld::TearDown();
    }

    void spawnAt(const xVec3& p) {
        // The spawn asset holds x, y and z as three big-endian floats, written through be<float>
        // in that order.
        be<float>* f = reinterpret_cast<be<float>*>(spawnBytes.data());
        f[0] = p.x;
        f[1] = p.y;
        f[2] = p.z;
    }

    std::vector<uint8_t>& genBytes(const genParams& p, const std::vector<link>& links) {
        std::vector<uint8_t>& bytes =
            assets.emplace_back(sizeof(xBoulderGeneratorAsset) + 32 * links.size());
        xBoulderGeneratorAsset* a = reinterpret_cast<xBoulderGeneratorAsset*>(bytes.data());
        a->id = kGen;
        a->baseType = 54;
        a->linkCount = uint8_t(links.size());
        a->baseFlags = 1;
        a->type = xStrHash("game_object:BoulderGenerator");
        a->object = p.object;
        a->offset[0] = p.offset.x;
        a->offset[1] = p.offset.y;
        a->offset[2] = p.offset.z;
        a->offset_rand = p.offset_rand;
        a->launch_vel[0] = p.launch_vel.x;
        a->launch_vel[1] = p.launch_vel.y;
        a->launch_vel[2] = p.launch_vel.z;
        a->spread_angle = p.spread_angle;
        a->speed_rand = p.speed_rand;
        a->spin[0] = p.spin.x;
        a->spin[1] = p.spin.y;
        a->spin[2] = p.spin.z;
        a->flags = p.flags;
        // Links start right after the record; each gets source event 1 plus the caller's
        // destination event and id.
        xLinkAsset* l =
            reinterpret_cast<xLinkAsset*>(bytes.data() + sizeof(xBoulderGeneratorAsset));
        for (size_t i = 0; i < links.size(); i++) {
            l[i].srcEvent = 1;
            l[i].dstEvent = links[i].dstEvent;
            l[i].dstAssetID = links[i].id;
        }
        return bytes;
    }

    // Every object the links name must already be in objects at this point, because Setup resolves
    // them right after Init. The first test shows that Setup has collected and killed the boulders
    // by the time this returns.
    xBoulderGenerator& generator(const genParams& p, const std::vector<link>& links) {
        std::vector<uint8_t>& bytes = genBytes(p, links);
        xBoulderGenerator& g = gens.emplace_back();
        g.base.kind = &xBoulderGeneratorKind;
        xBoulderGenerator_Init(g.base, xAssetView(bytes.data(), uint32_t(bytes.size())));
        xBoulderGenerator_Setup(&g);
        return g;
    }

    // Boulders 1..n, each owned by one link.
    std::vector<link> owned(uint32_t n, const boulderParams& p = {}) {
        // Boulder i goes to link i-1 in order, so a generator built from owned(n) has boulders[i]
        // with id i + 1.
        std::vector<link> links;
        for (uint32_t i = 1; i <= n; i++) {
            boulder(i, p);
            links.push_back({307, i});
        }
        return links;
    }

    xGroup& group(uint32_t id, const std::vector<uint32_t>& members) {
        std::vector<uint8_t>& bytes = assets.emplace_back(12 + 4 * members.size());
        xGroupAsset* a = reinterpret_cast<xGroupAsset*>(bytes.data());
        a->base.id = id;
        a->base.baseType = BT_GROUP;
        a->itemCount = uint16_t(members.size());
        // The group asset is a 12-byte header followed by one big-endian id per member, with the
        // count in itemCount.
        be<uint32_t>* ids = reinterpret_cast<be<uint32_t>*>(bytes.data() + 12);
        for (size_t i = 0; i < members.size(); i++)
            ids[i] = members[i];
        xGroup& g = groups.emplace_back();
        g.base.kind = &xGroupKind;
        xGroupInit(&g.base, xAssetView(bytes.data(), uint32_t(bytes.size())));
        g.base.kind = &xGroupKind;
        objects[id] = &g.base;
        return g;
    }

    // An entity of the given base type with a model placed by m.
    xEnt& entity(uint32_t id, uint8_t baseType, const xMat4x3& m) {
        xEnt& e = ents.emplace_back();
        e.base.id = id;
        e.base.baseType = baseType;
        e.base.baseFlags = XBASE_IS_ENTITY;
        // The matrix is stored in entMats so that inst.Mat stays valid. The turned throw shows the
        // generator placing its boulder from this model matrix.
        xMat4x3& mat = entMats.emplace_back(m);
        xModelInstance& inst = entModels.emplace_back();
        inst.Mat = &mat;
        e.model = &inst;
        objects[id] = &e.base;
        return e;
    }

    static void event(xBoulderGenerator& g, uint32_t ev, const float* param = nullptr,
                      xParamWidget widget = xParamWidget::none()) {
        // Events arrive with no sender and with the given widget, which defaults to none.
        xBoulderGenerator_EventCB(nullptr, &g.base, ev, param, widget, 0);
    }
    // After a throw the newest boulder has age 1, and older throws count up from there; ages[0]
    // reaches 2 after two throws. The first index with age 1 is returned, or nullptr when nothing
    // was thrown.
    static xEntBoulder* thrown(xBoulderGenerator& g) {
        for (int i = 0; i < g.num_boulders; i++)
            if (g.ages[i] == 1)
                return g.boulders[i];
        return nullptr;
    }
};

} // namespace

TEST_F(xBoulderGeneratorTest, LinksCollectBouldersAndNestedGroupsDepthFirst) {
    boulder(1, {});
    boulder(2, {});
    boulder(3, {});
    boulder(4, {});
    group(21, {2, 22, 99, 4}); // 99 names nothing
    group(22, {3});
    group(23, {23, 1}); // holds itself
    // Trace: link 1 gives 1. Group 21 gives 2, then 3 through nested group 22, nothing for 99,
    // then 4. The link with event 5 to boulder 4 adds nothing. The repeated 1 is kept. Group 23
    // skips itself and gives 1, and 77 names nothing. That makes the six in want.
    xBoulderGenerator& g =
        generator({}, {{307, 1}, {307, 21}, {5, 4}, {307, 1}, {307, 23}, {307, 77}});
    ASSERT_EQ(g.num_boulders, 6);
    const uint32_t want[] = {1, 2, 3, 4, 1, 1};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(g.boulders[i]->ent.base.id, want[i]) << i;
        EXPECT_EQ(g.ages[i], 0);
        EXPECT_FALSE(inPlay(*g.boulders[i])); // set-up kills them
    }
    // With a null store RecurseLinks only counts, and its count matches what Setup stored.
    EXPECT_EQ(RecurseLinks(g.base.link, g.base.linkCount, nullptr), 6);
}

TEST_F(xBoulderGeneratorTest, TheChoicePrefersFreeThenCulledThenOldest) {
    const struct {
        int32_t ages[4];
        bool culled[4];
        bool free[4];
        int32_t start;
        int32_t want;
    } cases[] = {
        {{1, 2, 3, 4}, {}, {}, 0, 3},
        {{3, 1, 2, 3}, {}, {}, 0, 0},
        {{3, 1, 2, 3}, {}, {}, 2, 3},
        {{1, 2, 3, 4}, {false, true, false, false}, {}, 0, 1},
        {{1, 2, 3, 4}, {}, {false, false, true, true}, 3, 3},
        {{1, 2, 3, 4}, {}, {false, false, true, false}, 0, 2},
    };
    // Each case sets every boulder's visibility, cull state and age, then starts the scan at
    // start. With all four visible and none culled, ages 1..4 give the oldest, index 3. Ages
    // 3,1,2,3 tie at indices 0 and 3, and the first one met from start wins: 0 when starting at 0,
    // 3 when starting at 2. A culled boulder beats older ones, and a free boulder beats all of
    // them.
    xBoulderGenerator& g = generator({0, {}, 0, {}, 0, 0, {}, 0}, owned(4));
    for (const auto& k : cases) {
        for (int i = 0; i < 4; i++) {
            xEnt& e = g.boulders[i]->ent;
            // A boulder without XENT_VISIBLE counts as free, and an eventCullState of 0x40 marks
            // it as culled for the choice.
            e.flags = k.free[i] ? 0 : XENT_VISIBLE;
            e.eventCullState = k.culled[i] ? 0x40 : 0;
            g.ages[i] = k.ages[i];
        }
        g.next_boulder = k.start;
        const int32_t got = GetBoulderForGenerating(&g);
        EXPECT_EQ(got, k.want) << k.ages[0] << k.ages[1] << k.ages[2] << k.ages[3] << " from "
                               << k.start;
        // Whatever is picked, next_boulder moves one past it, wrapping at 4.
        EXPECT_EQ(g.next_boulder, (k.want + 1) % 4);
    }
}

// Each call moves next_boulder on to 1, yet two visible boulders both at age 0 keep giving index 0
// over all 30 calls, so this tie does not follow next_boulder.
TEST_F(xBoulderGeneratorTest, TwoInPlayThatWereNeverThrownAlwaysGiveTheFirst) {
    xBoulderGenerator& g = generator({}, owned(2));
    for (int t = 0; t < 30; t++) {
        for (int i = 0; i < 2; i++) {
            g.boulders[i]->ent.flags = XENT_VISIBLE;
            g.ages[i] = 0;
        }
        EXPECT_EQ(GetBoulderForGenerating(&g), 0);
    }
}

TEST_F(xBoulderGeneratorTest, TheSpinIsTurnedToTheAxisAndRadians) {
    genParams p;
    // The asset spin (0, 90, 0) is stored as an axis with x 1 and y 0 and a speed of pi/2, so the
    // 90 ends up in radians.
    p.spin = {0, 90, 0};
    xBoulderGenerator& g = generator(p, {});
    EXPECT_NEAR(g.spin_axis.x, 1.0f, 1e-6f);
    EXPECT_NEAR(g.spin_axis.y, 0.0f, 1e-6f);
    EXPECT_NEAR(g.spin_speed, 3.14159265f / 2.0f, 1e-5f);
}

TEST_F(xBoulderGeneratorTest, ASpreadKeepsTheSpeedWithinHalfTheAngle) {
    spawnAt({0, 0, 0});
    genParams p;
    p.object = kSpawnPos;
    p.launch_vel = {0, 10, 0};
    p.spread_angle = 20.0f;
    // Three boulders let the 60 throws cycle through reuse. Each throw must keep the speed at 10
    // and stay within 10 degrees, half the 20-degree spread, of straight up.
    xBoulderGenerator& g = generator(p, owned(3));
    float widest = 0.0f;
    for (int t = 0; t < 60; t++) {
        xBoulderGenerator_GenBoulder(&g);
        const xEntBoulder* b = thrown(g);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->vel.length(), 10.0f, 1e-4f);
        // fmin keeps the cosine at most 1, so rounding in a length just over 10 cannot make acos
        // return NaN.
        const float angle = std::acos(std::fmin(1.0f, b->vel.y / 10.0f)) * 180.0f / 3.14159265f;
        EXPECT_LE(angle, 10.0f + 1e-3f);
        widest = std::fmax(widest, angle);
    }
    EXPECT_GT(widest, 2.0f); // it does spread
}

TEST_F(xBoulderGeneratorTest, AThrowPlacesTheBoulderAtTheSpawnObject) {
    // A bare position ignores flag 0x1: offset and velocity stay in world axes.
    spawnAt({1, 2, 3});
    genParams p;
    p.object = kSpawnPos;
    p.offset = {0, 0, 5};
    p.launch_vel = {1, 0, 0};
    p.spin = {0, 90, 0};
    p.flags = XBOULDERGEN_LOCAL;
    xBoulderGenerator& g = generator(p, owned(1));
    event(g, 369);
    xEntBoulder& b = *g.boulders[0];
    EXPECT_TRUE(inPlay(b));
    EXPECT_EQ(sent(549, &b.ent.base), 1); // "Born"
    // The spawn point (1, 2, 3) plus offset z 5 gives z 8. The x coordinate stays at 1 because a
    // bare position adds no turn.
    EXPECT_NEAR(b.ent.frame->transform.pos.z, 8.0f, 1e-5f);
    EXPECT_NEAR(b.ent.frame->transform.pos.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre(b).z, 8.0f, 1e-5f);
    EXPECT_NEAR(b.vel.x, 1.0f, 1e-5f);
    EXPECT_NEAR(b.spin_axis.x, 1.0f, 1e-5f);
    EXPECT_EQ(g.ages[0], 1);

    // An entity turned a quarter round y: with the flag, offset, velocity and axis turn too.
    xMat4x3 m = g_I3;
    xMat3x3RotY(&m, 3.14159265f / 2.0f);
    m.pos = {10, 0, 0};
    entity(500, BT_SIMPLE_OBJECT, m);
    p.object = 500;
    // The turned generator links boulder 1 again, so b is the same boulder thrown a second time.
    xBoulderGenerator& turned = generator(p, {{307, 1}});
    event(turned, 369);
    // The offset z of 5 is carried along the entity's at row, and launch x along its right row;
    // both rows belong to the quarter turn.
    const xVec3 want = m.pos + m.at * 5.0f;
    EXPECT_NEAR(b.ent.frame->transform.pos.x, want.x, 1e-4f);
    EXPECT_NEAR(b.ent.frame->transform.pos.z, want.z, 1e-4f);
    EXPECT_NEAR(b.vel.x, m.right.x, 1e-4f);
    EXPECT_NEAR(b.vel.z, m.right.z, 1e-4f);
    EXPECT_NEAR(b.spin_axis.z, m.right.z, 1e-4f);
}

TEST_F(xBoulderGeneratorTest, LaunchesReachTheTargetUnderTheBouldersGravity) {
    spawnAt({0, 0, 0});
    genParams p;
    p.object = kSpawnPos;
    boulderParams bp;
    bp.gravity = 10.0f;
    // Both boulders take gravity 10, which is the value the launch solves against.
    xBoulderGenerator& g = generator(p, owned(2, bp));
    const struct {
        float target[3];
        float t;
        float vel[3];
    } cases[] = {
        {{3, 0, 0}, 1.0f, {3, 5, 0}},  // level target, 1 s
        {{4, 0, 0}, 0.0f, {2, 10, 0}}, // 0 means 2 s
        {{0, 6, 2}, 2.0f, {0, 13, 1}},
    };
    // The launch velocity is d / t plus g t / 2 upward. Case 1: (3, 0, 0) in 1 s gives (3, 5, 0).
    // Case 2: t of 0 becomes 2 s, giving (4/2, 10*2/2, 0) = (2, 10, 0). Case 3: (0, 6/2 + 10, 2/2)
    // = (0, 13, 1).
    for (const auto& k : cases) {
        // The four parameters carry the target x, y and z, then the flight time.
        const float param[4] = {k.target[0], k.target[1], k.target[2], k.t};
        event(g, 371, param);
        const xEntBoulder* b = thrown(g);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->vel.x, k.vel[0], 1e-4f);
        EXPECT_NEAR(b->vel.y, k.vel[1], 1e-4f);
        EXPECT_NEAR(b->vel.z, k.vel[2], 1e-4f);
    }
}

TEST_F(xBoulderGeneratorTest, LaunchingAtAWidgetAimsAtEntitiesAndMovePointsOnly) {
    spawnAt({0, 0, 0});
    genParams p;
    p.object = kSpawnPos;
    xBoulderGenerator& g = generator(p, owned(1));
    xMat4x3 m = g_I3;
    m.pos = {6, 0, 0};
    xEnt& target = entity(600, BT_SIMPLE_OBJECT, m);
    // param[0] is the flight time, 2 s, and the target comes from the widget. The entity at x 6
    // gives vel.x 6/2 = 3, and the move point at z -8 gives vel.z -4.
    const float param[4] = {2.0f, 0, 0, 0};
    event(g, 370, param, xParamWidget::fromObject(&target.base));
    EXPECT_NEAR(g.boulders[0]->vel.x, 3.0f, 1e-5f);

    // A stack object registered through movePoint; SetUp clears the pointer before the next test.
    xBase mp{};
    mp.baseType = BT_MOVE_POINT;
    movePoint = &mp;
    movePointAt = {0, 0, -8};
    event(g, 370, param, xParamWidget::fromObject(&mp));
    EXPECT_NEAR(g.boulders[0]->vel.z, -4.0f, 1e-5f);

    // A timer, or asset data, is no target: nothing is thrown.
    xEntBoulder_Kill(g.boulders[0]);
    xBase timer{};
    timer.baseType = BT_TIMER;
    event(g, 370, param, xParamWidget::fromObject(&timer));
    const uint8_t data[12] = {};
    event(g, 370, param, xParamWidget::fromAsset(data, 12));
    EXPECT_FALSE(inPlay(*g.boulders[0]));
}

TEST_F(xBoulderGeneratorTest, ThePlayersBallAsSpawnObjectIsReplacedByABoulder) {
    boulderParams bp;
    bp.pos = {3, 4, 5};
    xEntBoulder& ball = boulder(900, bp);
    // The thrown boulder takes over the ball's velocity, spin and position in place of launch_vel
    // (0, 50, 0), and the ball itself leaves play.
    ball.vel = {7, 0, 1};
    ball.spin_axis = {0, 0, 1};
    ball.spin_speed = 12.0f;
    bowl = &ball;
    genParams p;
    p.object = 900;
    p.launch_vel = {0, 50, 0};
    xBoulderGenerator& g = generator(p, owned(1));
    event(g, 369);
    xEntBoulder& b = *g.boulders[0];
    EXPECT_TRUE(inPlay(b));
    EXPECT_FALSE(inPlay(ball));
    EXPECT_NEAR(b.vel.x, 7.0f, 1e-6f);
    EXPECT_NEAR(b.vel.y, 0.0f, 1e-6f);
    EXPECT_NEAR(b.spin_axis.z, 1.0f, 1e-6f);
    EXPECT_EQ(b.spin_speed, 12.0f);
    // The ball sat at y 4, so the boulder starts there.
    EXPECT_NEAR(b.ent.frame->transform.pos.y, 4.0f, 1e-6f);
}

TEST_F(xBoulderGeneratorTest, WithoutBouldersOrSpawnObjectTheThrowEventsDoNothing) {
    spawnAt({0, 0, 0});
    genParams p;
    p.object = kSpawnPos;
    // none has a spawn position but no boulders; lost has a boulder but a spawn object id on which
    // both findObject and findAsset fail.
    xBoulderGenerator& none = generator(p, {});
    genParams nowhere;
    nowhere.object = 0xDEAD; // names nothing
    xBoulderGenerator& lost = generator(nowhere, owned(1));
    const float param[4] = {1, 2, 3, 1};
    // Every throw event gets a full parameter set, so only the lack of boulders or of a spawn
    // object can stop it.
    for (uint32_t ev : {369u, 370u, 371u, 372u}) {
        event(none, ev, param);
        event(lost, ev, param);
    }
    EXPECT_FALSE(inPlay(*lost.boulders[0]));
    EXPECT_EQ(lost.ages[0], 0);
}

TEST_F(xBoulderGeneratorTest, ResetKillsTheSetAndForgetsTheAges) {
    spawnAt({0, 0, 0});
    genParams p;
    p.object = kSpawnPos;
    xBoulderGenerator& g = generator(p, owned(2));
    // With two throws and two boulders, boulder 0 goes first and ages to 2 when boulder 1 is
    // thrown.
    event(g, 369);
    event(g, 369);
    EXPECT_TRUE(inPlay(*g.boulders[0]));
    EXPECT_EQ(g.ages[0], 2);
    // Event 10 kills both boulders and sets every age back to 0.
    event(g, 10);
    for (int i = 0; i < 2; i++) {
        EXPECT_FALSE(inPlay(*g.boulders[i]));
        EXPECT_EQ(g.ages[i], 0);
    }
}

TEST_F(xBoulderGeneratorTest, AShortAssetLeavesAGeneratorThatIgnoresItsEvents) {
    boulder(1, {});
    std::vector<uint8_t>& full = genBytes({}, {{307, 1}});
    // None of these lengths of the one-link asset passes Init: each generator is left with a null
    // eventFunc, and Setup collects no boulders.
    for (uint32_t size : {71u, 72u, 72u + 31u}) {
        // Each copy is a separate buffer cut from the full asset, so Init sees exactly size bytes.
        std::vector<uint8_t> bytes(full.begin(), full.begin() + size);
        xBoulderGenerator& g = gens.emplace_back();
        g.base.kind = &xBoulderGeneratorKind;
        xBoulderGenerator_Init(g.base, xAssetView(bytes.data(), uint32_t(bytes.size())));
        xBoulderGenerator_Setup(&g);
        EXPECT_EQ(g.base.eventFunc, nullptr) << size;
        EXPECT_EQ(g.num_boulders, 0);
    }
}

TEST_F(xBoulderGeneratorTest, AnInertBoulderIsNotOwned) {
    std::vector<uint8_t>& bytes = bytesFor(5, {});
    xEntBoulder& inert = boulders.emplace_back();
    inert.ent.base.kind = &xEntBoulderKind;
    xEntBoulder_Init(&inert, xAssetView(bytes.data(), 100)); // no boulder record
    inert.ent.base.kind = &xEntBoulderKind;
    objects[5] = &inert.ent.base;
    boulder(6, {});
    spawnAt({0, 0, 0});
    genParams p;
    p.object = kSpawnPos;
    xBoulderGenerator& g = generator(p, {{307, 5}, {307, 6}});
    // The inert boulder is skipped when links are collected, so only boulder 6 is owned, and two
    // throws still leave the inert one with no update function.
    ASSERT_EQ(g.num_boulders, 1);
    EXPECT_EQ(g.boulders[0]->ent.base.id, 6u);
    event(g, 369);
    event(g, 369);
    EXPECT_EQ(inert.ent.update, nullptr);
}
