// Particle emitters: interpolated values, emission counts and limits, sources and passes,
// sub-frame ages, inherited motion, distance culling, custom emissions and events, the
// shapes, and "PARE" and "PARP" assets that are short.
#include "core/particle/xParEmitter.h"

#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/fx/xClimate.h"
#include "core/group/xGroup.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "parTestAssets.h"
#include "platform/model/iModel.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace partest;
using namespace qv27test;

// Drives the particle emitter code through a fixture that keeps each asset as bytes in one map
// keyed by id and each object in a second map. It installs game hooks whose captureless lambdas
// answer the emitter's and the group's lookups from those maps. Each test builds system and
// emitter assets with the desc builders, and makeSystem and make register them before setup. The
// test then calls the emit, update, custom-emit or event entry points and reads the results off a
// system's particle group. SetUp must run its init calls and install the hooks before it builds
// the default system; TearDown exits every system, clears the hooks and pops the memory base that
// SetUp pushed.
TEST(xParInterpTest, ValuesByKind) {
    // Each row gives set() the two values, the period and a kind, then evaluates the value at time
    // t. For example, Linear from 2 to 4 over period 2 gives 3 at t 1, runs on past 4 to 5 at t 3,
    // and holds at the first value 2 when the period is 0.
    struct row {
        float v0, v1;
        uint32_t kind;
        float period, t;
        float want;
    };
    // Sine over period 4 starts at the midpoint 3 and reaches 4 a quarter period in, Cosine starts
    // at 4, and a zero period holds Sine at the midpoint. The Step rows fix where the value
    // switches from 2 to 4. ConstA gives the first value, ConstB the second, and None and a hash
    // that is not normalised give 0.
    const row rows[] = {
        {2, 4, XPARINTERP_LINEAR, 2, 1, 3},   {2, 4, XPARINTERP_LINEAR, 2, 3, 5},
        {2, 4, XPARINTERP_LINEAR, 0, 7, 2},   {2, 4, XPARINTERP_STEP, 2, 0.24f, 2},
        {2, 4, XPARINTERP_STEP, 2, 0.25f, 4}, {2, 4, XPARINTERP_STEP, 0.25f, 1.9f, 2},
        {2, 4, XPARINTERP_STEP, 0.25f, 2, 4}, {2, 4, XPARINTERP_SINE, 4, 0, 3},
        {2, 4, XPARINTERP_SINE, 4, 1, 4},     {2, 4, XPARINTERP_COSINE, 4, 0, 4},
        {2, 4, XPARINTERP_SINE, 0, 9, 3},     {2, 4, XPARINTERP_CONST_A, 1, 1, 2},
        {2, 4, XPARINTERP_CONST_B, 1, 1, 4},  {2, 4, XPARINTERP_NONE, 1, 1, 0},
        {2, 4, 0x0B326F01u, 4, 1, 0}, // a hash kind, not normalised
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " t " << r.t);
        xParInterp v;
        v.set(r.v0, r.v1, r.period, r.kind);
        EXPECT_NEAR(xParInterpCompute(static_cast<int>(r.kind), &v, r.t, 1, 0.0f), r.want, 1e-5f);
    }
    xParInterp random;
    random.set(2, 4, 1, XPARINTERP_RANDOM);
    // With 0 as the fourth argument, the Random kind returns the passed-in 77 unchanged; with 1 it
    // draws a new value in the half-open range from 2 to 4.
    EXPECT_EQ(xParInterpCompute(XPARINTERP_RANDOM, &random, 0.5f, 0, 77.0f), 77.0f);
    const float drawn = xParInterpCompute(XPARINTERP_RANDOM, &random, 0.5f, 1, 77.0f);
    EXPECT_GE(drawn, 2.0f);
    EXPECT_LT(drawn, 4.0f);
    // Normalisation: equal values are ConstA; hashes become kinds; unknown ones ConstA.
    EXPECT_EQ(xParInterpNormalizeKind(3, 3, XPARINTERP_LINEAR), XPARINTERP_CONST_A);
    // The three known hash values map to Linear, Random and Step, an unknown value such as
    // 0x12345678 falls back to ConstA, and a kind that is already normal passes through.
    EXPECT_EQ(xParInterpNormalizeKind(1, 3, 0xB7353B79u), XPARINTERP_LINEAR);
    EXPECT_EQ(xParInterpNormalizeKind(1, 3, 0x0FE111BFu), XPARINTERP_RANDOM);
    EXPECT_EQ(xParInterpNormalizeKind(1, 3, 0x0B354BD4u), XPARINTERP_STEP);
    EXPECT_EQ(xParInterpNormalizeKind(1, 3, 0x12345678u), XPARINTERP_CONST_A);
    EXPECT_EQ(xParInterpNormalizeKind(1, 3, XPARINTERP_SINE), XPARINTERP_SINE);
}

namespace {

// Fixture shared by the emitter tests; its maps own the asset bytes and the object pointers that
// the hooks hand out by id.
class xParEmitterTest : public ::testing::Test {
  protected:
    // The hook lambdas capture nothing, so they reach the current fixture through this static,
    // which SetUp sets before it installs the hooks.
    static xParEmitterTest* self;
    std::map<uint32_t, xBase*> objects;
    // std::map keeps each node in place when other ids are inserted, so the data pointers passed
    // to Init and returned by the hooks stay valid as later assets are added; assigning to an
    // existing id replaces that id's bytes.
    std::map<uint32_t, std::vector<uint8_t>> assets;
    // Kept here so TearDown can exit every system the test made.
    std::vector<std::unique_ptr<xParSys>> systems;
    std::vector<std::unique_ptr<xParEmitter>> emitters;
    // The default system, id 0x50530001, which make() uses when a property asset names no system.
    xParSys* sys = nullptr;

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        xParCmdInit();
        // Clears every registered group slot so no group from an earlier test can be found.
        for (xParGroup*& slot : sParGroupRegTable)
            slot = nullptr;
        xParMgrThreadPool();
        self = this;
        // Emitter hooks: the first resolves objects by id, and the fourth returns an asset's bytes
        // and writes their size, or returns null for an unknown id without writing the size.
        xParEmitterSetGameHooks({[](uint32_t id) { return self->find(id); }, nullptr, nullptr,
                                 [](uint32_t id, uint32_t, uint32_t* size) -> void* {
                                     auto it = self->assets.find(id);
                                     if (it == self->assets.end())
                                         return nullptr;
                                     *size = static_cast<uint32_t>(it->second.size());
                                     return it->second.data();
                                 }});
        // The group hooks resolve members and assets from the same two maps.
        xGroupSetGameHooks({[](uint32_t id) { return self->find(id); },
                            [](uint32_t id, uint32_t* size) -> void* {
                                auto it = self->assets.find(id);
                                if (it == self->assets.end())
                                    return nullptr;
                                *size = static_cast<uint32_t>(it->second.size());
                                return it->second.data();
                            },
                            nullptr});
        parsDesc s;
        s.id = 0x50530001;
        sys = makeSystem(s);
    }
    // Systems are exited before the hooks are cleared and the memory base is popped, the reverse
    // order of SetUp.
    void TearDown() override {
        for (auto& s : systems)
            xParSysExit(s.get());
        xParEmitterSetGameHooks({});
        xGroupSetGameHooks({});
        xMemPopBase(-1);
    }
    xBase* find(uint32_t id) {
        auto it = objects.find(id);
        return it != objects.end() ? it->second : nullptr;
    }
    // Stores the built asset, inits the system over a view of the stored bytes, and registers its
    // base under the asset id so that an emitter's system id resolves through the find hook.
    xParSys* makeSystem(const parsDesc& desc) {
        assets[desc.id] = desc.build();
        systems.push_back(std::make_unique<xParSys>());
        xParSys* s = systems.back().get();
        std::vector<uint8_t>& a = assets[desc.id];
        xParSysInit(s, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        s->base.kind = &xParSysKind;
        objects[desc.id] = &s->base;
        return s;
    }
    // The property asset is stored only when the emitter names one. Tests that make several
    // emitters give each one its own props id so each emitter keeps its own properties.
    xParEmitter* make(pareDesc e, parpDesc p) {
        if (p.system == 0)
            p.system = 0x50530001;
        if (e.props != 0)
            assets[e.props] = p.build();
        return makeRaw(e.build(), e.id);
    }
    // Setup runs last, after the emitter's bytes and base are in the maps, so any lookups it makes
    // by id can find them.
    xParEmitter* makeRaw(std::vector<uint8_t> bytes, uint32_t id) {
        assets[id] = std::move(bytes);
        emitters.push_back(std::make_unique<xParEmitter>());
        xParEmitter* e = emitters.back().get();
        std::vector<uint8_t>& a = assets[id];
        xParEmitterInit(e, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        e->base.kind = &xParEmitterKind;
        objects[id] = &e->base;
        xParEmitterSetup(e);
        return e;
    }
    // Walks the default system's group from first along next; callers read the result as newest
    // first.
    std::vector<xPar*> live() const {
        std::vector<xPar*> v;
        for (xPar* p = sys->group->first; p != nullptr; p = p->next)
            v.push_back(p);
        return v;
    }
    // Equal minimum and maximum give a constant rate and a constant life.
    static parpDesc rate(float r, float life = 10.0f) {
        parpDesc p;
        p.rate = {r, r};
        p.life = {life, life};
        return p;
    }
};
xParEmitterTest* xParEmitterTest::self = nullptr;

} // namespace

// At 10 a second, each 1/60 s frame adds 1/6 of a particle, so one appears every sixth frame:
// frames 6, 12 and so on up to 60, ten in all.
TEST_F(xParEmitterTest, TenASecondAtSixtyUpdatesEmitsEverySixthFrame) {
    xParEmitter* e = make({}, rate(10));
    std::vector<int> frames;
    for (int f = 1; f <= 60; f++) {
        const int before = sys->group->count;
        xParEmitterUpdate(&e->base, nullptr, 1.0f / 60.0f);
        if (sys->group->count != before)
            frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); i++)
        EXPECT_EQ(frames[i], 6 * static_cast<int>(i + 1));
    // Off: the update emits nothing and the clock stands.
    xParEmitterEventCB(nullptr, &e->base, 39, nullptr, xParamWidget::none(), 0);
    // Event 39 has turned the emitter off, so rate_time must not advance.
    const float clock = e->rate_time;
    for (int f = 0; f < 12; f++)
        xParEmitterUpdate(&e->base, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(sys->group->count, 10);
    EXPECT_EQ(e->rate_time, clock);
}

TEST_F(xParEmitterTest, ANegativeRateLeavesADebt) {
    // A rate of -10 over 0.1 s adds -1 to rate_fraction on each call, so six calls emit nothing
    // and leave -6.
    xParEmitter* e = make({}, rate(-10));
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(xParEmitterEmit(e, 0.1f, 0.1f), nullptr);
    EXPECT_NEAR(e->rate_fraction, -6.0f, 1e-4f);
    e->prop->rate.val[0] = 10.0f;
    e->prop->rate.val[1] = 10.0f;
    // The debt of 6 is paid back first: 0.6 s at 10 a second creates nothing.
    for (int f = 0; f < 6; f++)
        xParEmitterEmit(e, 0.1f, 0.1f);
    EXPECT_EQ(sys->group->count, 0);
    // Two more steps push the fraction past 1 even if the repayment left it slightly below 0.
    xParEmitterEmit(e, 0.1f, 0.1f);
    xParEmitterEmit(e, 0.1f, 0.1f);
    EXPECT_GE(sys->group->count, 1);
}

TEST_F(xParEmitterTest, ARandomRateHoldsForItsPeriod) {
    parpDesc p = rate(0);
    p.rate = {0.0f, 1000.0f, 0x0FE111BFu, 2.0f}; // Random by its name's hash
    xParEmitter* e = make({}, p);
    EXPECT_EQ(e->rate_mode, XPARINTERP_RANDOM);
    const float first = e->rate;
    // Values run from 0 to 1000 with a period of 2 s. Here 100 frames of 1/60 s come to about 1.67
    // s, inside the period, so the drawn rate must hold.
    for (int f = 0; f < 100; f++) {
        xParEmitterEmit(e, 1.0f / 60.0f, 1.0f / 60.0f);
        ASSERT_EQ(e->rate, first) << f;
    }
    // Thirty more frames bring the total to about 2.17 s, past the period, so a new draw is
    // expected to differ.
    for (int f = 0; f < 30; f++)
        xParEmitterEmit(e, 1.0f / 60.0f, 1.0f / 60.0f);
    EXPECT_NE(e->rate, first);
}

// The system holds 10, and 8 are placed by hand. A 1 s emission at 5 a second therefore fits 2 and
// still returns a particle; the next emission finds no room and returns null.
TEST_F(xParEmitterTest, TheLimitTakesWhatFitsAndDropsTheRest) {
    parsDesc limited;
    limited.id = 0x50530002;
    limited.maxPar = 10;
    xParSys* s = makeSystem(limited);
    parpDesc p = rate(5);
    p.system = limited.id;
    xParEmitter* e = make({}, p);
    for (int i = 0; i < 8; i++)
        xParGroupAddPar(s->group)->life = 10.0f;
    EXPECT_NE(xParEmitterEmit(e, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(s->group->count, 10);
    EXPECT_EQ(xParEmitterEmit(e, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(s->group->count, 10);
    // Dropped, not carried over.
    EXPECT_NEAR(e->rate_fraction, 0.0f, 1e-6f);
}

TEST_F(xParEmitterTest, GroupMembersInOrderOrOneAtRandom) {
    // Three position-only members and one too short to be read as a position.
    bytes m1, m2, m3;
    m1.fs({1, 0, 0});
    m2.fs({2, 0, 0});
    m3.fs({3, 0, 0});
    assets[0x4D000001] = m1.b;
    assets[0x4D000002] = m2.b;
    assets[0x4D000003] = m3.b;
    assets[0x4D000004] = {0, 0, 0, 1};
    const auto group = [&](uint32_t id, uint16_t flags, std::vector<uint32_t> members) {
        bytes g;
        // Group asset layout: the id, three header fields, the member count, the flags, then one
        // id per member. Flags 0 walks the members in order; flags 1 picks one at random.
        g.u32(id).u8(17).u8(0).u16(1).u16(static_cast<uint16_t>(members.size())).u16(flags);
        for (uint32_t m : members)
            g.u32(m);
        assets[id] = g.b;
        // The caller wraps the group in a unique_ptr, so it lives until the test ends while its
        // base stays registered in objects.
        auto* grp = new xGroup{};
        xGroupInit(&grp->base, xAssetView(assets[id].data(), static_cast<uint32_t>(assets[id].size())));
        grp->base.kind = &xGroupKind;
        xGroupSetup(grp);
        objects[id] = &grp->base;
        return grp;
    };
    std::unique_ptr<xGroup> inOrder(group(0x47000001, 0, {0x4D000001, 0x4D000002, 0x4D000003, 0x4D000004}));
    parsDesc limited;
    limited.id = 0x50530003;
    limited.maxPar = 4;
    xParSys* s = makeSystem(limited);
    parpDesc p = rate(2);
    p.system = limited.id;
    pareDesc desc;
    desc.id = 0x50415201;
    desc.attach = 0x47000001;
    desc.pos[0] = 9.0f;
    xParEmitter* e = make(desc, p);
    xParEmitterEmit(e, 1.0f, 1.0f);
    // 2 for each of four members, past the limit of 4; the short member at the asset's spot.
    ASSERT_EQ(s->group->count, 8);
    // Counting by x separates the members; x 9 is the emitter's own pos[0] set above.
    std::map<float, int> at;
    for (xPar* q = s->group->first; q != nullptr; q = q->next)
        at[q->pos.x]++;
    EXPECT_EQ(at[1.0f], 2);
    EXPECT_EQ(at[2.0f], 2);
    EXPECT_EQ(at[3.0f], 2);
    EXPECT_EQ(at[9.0f], 2);

    std::unique_ptr<xGroup> random(group(0x47000002, 1, {0x4D000001, 0x4D000002, 0x4D000003}));
    parsDesc open;
    open.id = 0x50530004;
    xParSys* o = makeSystem(open);
    parpDesc q = rate(5);
    q.system = open.id;
    pareDesc rs;
    rs.id = 0x50415202;
    // Its own props id keeps this emitter's property asset from replacing the first emitter's.
    rs.props = 0x50000002;
    rs.attach = 0x47000002;
    xParEmitter* r = make(rs, q);
    xParEmitterEmit(r, 1.0f, 1.0f);
    ASSERT_EQ(o->group->count, 5);
    // In random mode one member serves the whole emission, so all five particles share the first
    // particle's x.
    for (xPar* x = o->group->first; x != nullptr; x = x->next)
        EXPECT_EQ(x->pos.x, o->group->first->pos.x);
}

TEST_F(xParEmitterTest, SubFrameAgesSpreadTheParticlesOverTheFrame) {
    // A rate of 4 over a 1 s emission spaces the four particles 0.25 s apart in age. Each life is
    // the full 10 less that age, while totalLife stays 10.
    xParEmitter* e = make({}, rate(4));
    xParEmitterEmit(e, 1.0f, 1.0f);
    const std::vector<xPar*> ps = live(); // newest first
    ASSERT_EQ(ps.size(), 4u);
    const float lives[] = {10.0f, 9.75f, 9.5f, 9.25f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(ps[static_cast<size_t>(i)]->life, lives[i]) << i;
        EXPECT_FLOAT_EQ(ps[static_cast<size_t>(i)]->totalLife, 10.0f);
    }
    // A life shorter than its age dies before anything sees it.
    parsDesc other;
    other.id = 0x50530005;
    xParSys* s = makeSystem(other);
    parpDesc shortLived = rate(4, 0.3f);
    shortLived.system = other.id;
    pareDesc desc;
    desc.id = 0x50415203;
    desc.props = 0x50000003;
    // With a life of 0.3, the particles aged 0.75 and 0.5 are already past their life at birth and
    // are removed.
    xParEmitter* e2 = make(desc, shortLived);
    xParEmitterEmit(e2, 1.0f, 1.0f);
    EXPECT_EQ(s->group->count, 2); // ages 0.25 and 0 leave it alive
}

// Flags 0x1 | 0x8 go on the emitter, and flag 0x100 on the custom settings supplies the position.
// The particle's velocity picks up the move since the previous emission: 4 units over the 1 s step
// gives 4.
TEST_F(xParEmitterTest, InheritedMotionAddsFourUnitsButNotSix) {
    pareDesc desc;
    desc.flags = 0x1 | 0x8;
    xParEmitter* e = make(desc, rate(1));
    xParEmitterCustomSettings s{};
    s.flags = 0x100;
    s.pos = {0, 0, 0};
    xParEmitterEmitCustom(e, 1.0f, &s);
    EXPECT_EQ(sys->group->first->vel.x, 0.0f); // the first emission inherits nothing
    s.pos = {4, 0, 0};
    xParEmitterEmitCustom(e, 1.0f, &s);
    EXPECT_EQ(sys->group->first->vel.x, 4.0f);
    // The move from 4 to 10 is 6 units, a squared length of 36, which is above the limit, so
    // nothing is inherited.
    s.pos = {10, 0, 0};
    xParEmitterEmitCustom(e, 1.0f, &s);
    EXPECT_EQ(sys->group->first->vel.x, 0.0f);
    EXPECT_EQ(sys->group->count, 3);
}

// The inherited motion is kept up to a squared length of 25 and dropped above it.
TEST_F(xParEmitterTest, InheritedMotionIsKeptUpToFiveUnits) {
    // Squared moves of about 24.9, exactly 25 and about 25.1 lie on both sides of the limit.
    const struct {
        float move;
        float inherited;
    } rows[] = {{4.99f, 4.99f}, {5.0f, 5.0f}, {5.01f, 0.0f}};
    pareDesc desc;
    desc.flags = 0x1 | 0x8;
    xParEmitter* e = make(desc, rate(1));
    xParEmitterCustomSettings s{};
    s.flags = 0x100;
    s.pos = {0, 0, 0};
    // This first emission gives the emitter a previous position.
    xParEmitterEmitCustom(e, 1.0f, &s);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.move);
        s.pos = {0, 0, 0};
        xParEmitterEmitCustom(e, 1.0f, &s); // from the origin again: a move of 0
        s.pos = {r.move, 0, 0};
        xParEmitterEmitCustom(e, 1.0f, &s);
        EXPECT_EQ(sys->group->first->vel.x, r.inherited);
    }
}

TEST_F(xParEmitterTest, DistanceCullByMode) {
    ASSERT_TRUE(startKit());
    // Installs a test camera screen for the cull and restores the previous pointer at the end.
    testCamera cam(16, 16);
    xCamScreen screen{};
    screen.camera = cam.camera;
    xCamScreen* saved = gCameraScreen;
    gCameraScreen = &screen;
    struct row {
        uint32_t mode;
        float z;
        int alive;
    };
    // A cullDistSq of 100 is a distance of 10, and z values of 11 and 9 put the source just past
    // it and just inside it. Mode 3 keeps the near particle and removes the far one; mode 0 does
    // the reverse.
    const row rows[] = {{3, 11, 0}, {3, 9, 1}, {0, 11, 1}, {0, 9, 0}};
    uint32_t id = 0x50415210;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << " at " << r.z);
        parsDesc ps;
        // Each row gets its own system, emitter and props ids, all offset from id, so the counts
        // stay separate.
        ps.id = id + 0x1000;
        xParSys* s = makeSystem(ps);
        parpDesc p = rate(1);
        p.system = ps.id;
        pareDesc desc;
        desc.id = id;
        desc.props = id + 0x2000;
        desc.flags = 0x1 | 0x2;
        desc.cullMode = r.mode;
        desc.cullDistSq = 100.0f;
        desc.pos[2] = r.z;
        xParEmitter* e = make(desc, p);
        // Emit returns a particle in every row; only the group count shows whether the particle
        // was culled.
        EXPECT_NE(xParEmitterEmit(e, 1.0f, 1.0f), nullptr);
        EXPECT_EQ(s->group->count, r.alive);
        id++;
    }
    gCameraScreen = saved;
}

TEST_F(xParEmitterTest, CustomRateStaysWithoutRestoreAndEmitWorksOff) {
    xParEmitter* e = make({}, rate(0));
    xParEmitterCustomSettings s{};
    // Flag 0x10 applies the custom rate, and flag 0x1 restores the properties afterwards: 60 a
    // second over 0.1 s gives 6.
    s.flags = 0x10 | 0x1;
    s.rate.set(60.0f, 60.0f, 1.0f, XPARINTERP_CONST_A);
    xParEmitterEmitCustom(e, 0.1f, &s);
    EXPECT_EQ(sys->group->count, 6);
    EXPECT_EQ(e->prop->rate.val[0].get(), 0.0f); // restored
    s.flags = 0x10;
    xParEmitterEmitCustom(e, 0.1f, &s);
    EXPECT_EQ(sys->group->count, 12);
    EXPECT_EQ(e->prop->rate.val[0].get(), 60.0f); // kept in the shared properties
    // A Sine record on an emitter whose cached rate kind is ConstA gives its first value.
    s.rate.set(30.0f, 90.0f, 1.0f, XPARINTERP_SINE);
    // Read as its first value, 30 a second over 0.1 s adds 3, bringing the count to 15.
    xParEmitterEmitCustom(e, 0.1f, &s);
    EXPECT_EQ(sys->group->count, 15);

    // Emit (250) on an emitter that is Off: 1/30 s of its rate.
    xParEmitterEventCB(nullptr, &e->base, 39, nullptr, xParamWidget::none(), 0);
    e->prop->rate.val[0] = 30.0f;
    e->prop->rate.val[1] = 30.0f;
    const float clock = e->rate_time;
    // A rate of 30 for 1/30 s is one particle, and rate_time advances by 1/30, about 0.0333333.
    xParEmitterEventCB(nullptr, &e->base, 250, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(sys->group->count, 16);
    EXPECT_FLOAT_EQ(e->rate_time, clock + 0.033333335f);
    // Reset restores the flags only.
    xParEmitterEventCB(nullptr, &e->base, 10, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(e->emitFlags & XPAREMITTER_RUNNING, XPAREMITTER_RUNNING);
    EXPECT_FLOAT_EQ(e->rate_time, clock + 0.033333335f);
}

TEST_F(xParEmitterTest, ShortAssetsKeepInsideTheirRecords) {
    pareDesc desc;
    desc.id = 0x50415230;
    std::vector<uint8_t> cut = desc.build();
    // Cutting the asset to 60 bytes leaves it too short: the emitter gets no asset pointer and no
    // links, and both update and custom emit do nothing.
    cut.resize(60);
    xParEmitter* e = makeRaw(cut, desc.id);
    EXPECT_EQ(e->tasset, nullptr);
    EXPECT_EQ(e->base.linkCount, 0);
    xParEmitterUpdate(&e->base, nullptr, 0.1f);
    xParEmitterCustomSettings s{};
    s.flags = 0x1 | 0x10 | 0x100;
    EXPECT_EQ(xParEmitterEmitCustom(e, 0.1f, &s), nullptr);

    // Properties cut short: the zero dummy, which names no system and never emits.
    pareDesc p2;
    p2.id = 0x50415231;
    p2.props = 0x50000031;
    std::vector<uint8_t> props = rate(100).build();
    props.resize(300);
    assets[p2.props] = props;
    xParEmitter* d = makeRaw(p2.build(), p2.id);
    EXPECT_EQ(d->prop, &sDummyProp);
    EXPECT_EQ(d->parSys, nullptr);
    s.flags = 0x1 | 0x10 | 0x400;
    s.rate.set(100, 100, 1, 0);
    // With the dummy in place, a custom rate of 100 emits nothing and leaves the dummy's rate at
    // 0, so the shared dummy is not written.
    EXPECT_EQ(xParEmitterEmitCustom(d, 1.0f, &s), nullptr);
    EXPECT_EQ(sDummyProp.rate.val[0].get(), 0.0f);
}

namespace {

// One particle placed by a shape from source S with the asset's velocity V.
struct shapeRow {
    const char* what;
    uint8_t shape;
    std::vector<uint8_t> params;
    xVec3 S, V;
};

} // namespace

TEST_F(xParEmitterTest, ShapesPlaceAroundTheSource) {
    const auto emitMany = [&](uint8_t shape, std::vector<uint8_t> prm, xVec3 S, xVec3 V, int n,
                              uint8_t flags = 1) {
        // A static counter gives each call its own emitter id and, 0x10000 above it, its own props
        // id.
        static uint32_t id = 0x50415300;
        id++;
        pareDesc desc;
        desc.id = id;
        desc.props = id + 0x10000;
        desc.flags = flags;
        desc.shape = shape;
        desc.shapeParams = prm;
        desc.pos[0] = S.x;
        desc.pos[1] = S.y;
        desc.pos[2] = S.z;
        desc.vel[0] = V.x;
        desc.vel[1] = V.y;
        desc.vel[2] = V.z;
        xParEmitter* e = make(desc, rate(static_cast<float>(n)));
        // The default system is emptied first so that live() returns only this emission.
        while (sys->group->first != nullptr)
            xParGroupKillPar(sys->group, sys->group->first);
        xParEmitterEmit(e, 1.0f, 0.0f);
        return live();
    };
    // Rectangle edge: only the four corners.
    for (xPar* p : emitMany(3, params({2, 1}), {5, 0, 5}, {}, 40)) {
        EXPECT_EQ(std::fabs(p->pos.x - 5.0f), 2.0f);
        EXPECT_EQ(p->pos.y, 0.0f);
        EXPECT_EQ(std::fabs(p->pos.z - 5.0f), 1.0f);
    }
    // A circle of radius 0 emits at S, with no radial speed.
    for (xPar* p : emitMany(2, params({0, 3}), {1, 2, 3}, {0, 1, 0}, 10)) {
        EXPECT_EQ(p->pos.x, 1.0f);
        EXPECT_EQ(p->pos.z, 3.0f);
        EXPECT_EQ(p->vel.x, 0.0f);
        EXPECT_EQ(p->vel.y, 1.0f);
    }
    // A line with equal ends emits at A, not at S.
    for (xPar* p : emitMany(5, params({1, 2, 3, 1, 2, 3, 0}), {9, 9, 9}, {}, 10)) {
        EXPECT_EQ(p->pos.x, 1.0f);
        EXPECT_EQ(p->pos.y, 2.0f);
        EXPECT_EQ(p->pos.z, 3.0f);
    }
    // Cylinder edge and offset point ignore the asset velocity.
    for (xPar* p : emitMany(12, params({0, 1, 0}), {0, 0, 0}, {4, 5, 6}, 10)) {
        EXPECT_EQ(p->vel.x, 0.0f);
        EXPECT_EQ(p->vel.y, 0.0f);
        EXPECT_NEAR(std::sqrt(p->pos.x * p->pos.x + p->pos.z * p->pos.z), 1.0f, 1e-5f);
    }
    // The offset (1, 2, 3) is added to S at (10, 0, 0), giving 11 for x and 3 for z.
    for (xPar* p : emitMany(9, params({1, 2, 3}), {10, 0, 0}, {4, 5, 6}, 5)) {
        EXPECT_EQ(p->vel.y, 0.0f);
        EXPECT_EQ(p->pos.x, 11.0f);
        EXPECT_EQ(p->pos.z, 3.0f);
    }
    // An oriented circle with a zero normal uses (0, 1, 0): V.y along it, ring level.
    for (xPar* p : emitMany(13, params({2, 0, 0, 0, 0}), {0, 5, 0}, {7, 3, 9}, 10)) {
        EXPECT_NEAR(p->vel.x, 0.0f, 1e-6f);
        EXPECT_NEAR(p->vel.y, 3.0f, 1e-6f);
        EXPECT_NEAR(p->vel.z, 0.0f, 1e-6f);
        EXPECT_NEAR(p->pos.y, 5.0f, 1e-5f);
    }
    // Sphere edges: the upper half never below S, the lower never above.
    for (xPar* p : emitMany(10, params({2}), {0, 5, 0}, {0, 0, 3}, 50)) {
        EXPECT_GE(p->pos.y, 5.0f - 1e-5f);
        EXPECT_NEAR(xVec3Length(&p->vel), 3.0f, 1e-4f);
    }
    for (xPar* p : emitMany(11, params({2}), {0, 5, 0}, {0, 0, 3}, 50))
        EXPECT_LE(p->pos.y, 5.0f + 1e-5f);
}

TEST_F(xParEmitterTest, EntityBoneAndBoundShapes) {
    // One matrix at (4, 10, 0) with BoneCount 0; the entity's model position is this matrix's pos.
    xMat4x3 mats[1]{};
    mats[0].right = {1, 0, 0};
    mats[0].up = {0, 1, 0};
    mats[0].at = {0, 0, 1};
    mats[0].pos = {4, 10, 0};
    xModelInstance model{};
    model.Mat = mats;
    model.BoneCount = 0;
    xEnt ent{};
    ent.base.id = 0x454E5401;
    ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    ent.model = &model;
    ent.flags = XENT_VISIBLE;
    // The bound sphere's centre at x 100 is far from the model, so the bound-shape case shows
    // particles placed round the model position and not round this centre.
    ent.bound.type = XBOUND_TYPE_SPHERE;
    ent.bound.sph.center = {100, 0, 0};
    ent.bound.sph.r = 1.0f;
    // The entity is registered like any other object, so attach ids resolve to it through the find
    // hook.
    objects[ent.base.id] = &ent.base;

    const auto emitFrom = [&](uint32_t id, uint8_t shape, std::vector<uint8_t> prm) {
        pareDesc desc;
        desc.id = id;
        desc.props = id + 0x10000;
        desc.shape = shape;
        desc.shapeParams = prm;
        desc.attach = ent.base.id;
        xParEmitter* e = make(desc, rate(20));
        while (sys->group->first != nullptr)
            xParGroupKillPar(sys->group, sys->group->first);
        xParEmitterEmit(e, 1.0f, 1.0f);
        return live();
    };
    // Bone 0, fixed height (0x4), offset y 3, a circle offset shape of radius 1.
    bytes bone;
    // Particles land at y 3, not at the bone matrix's y of 10.
    bone.u8(0x4).u8(7).u8(0).u8(0).fs({0, 3, 0, 1, 0});
    std::vector<xPar*> ps = emitFrom(0x50415401, 15, bone.b);
    ASSERT_EQ(ps.size(), 20u);
    for (xPar* p : ps)
        EXPECT_FLOAT_EQ(p->pos.y, 3.0f);
    // A bone the model does not have: at S (the model's position), still.
    bytes badBone;
    badBone.u8(0x4).u8(7).u8(5).u8(0).fs({0, 3, 0, 1, 0});
    for (xPar* p : emitFrom(0x50415402, 15, badBone.b)) {
        EXPECT_EQ(p->pos.x, 4.0f);
        EXPECT_EQ(p->pos.y, 10.0f);
        EXPECT_EQ(p->vel.x, 0.0f);
    }
    // The bound's sphere in surface mode, expanded by 0.5, round the model's position.
    bytes bound;
    // Surface mode on radius 1 plus the 0.5 expansion puts every particle 1.5 from (4, 10, 0).
    bound.u8(0).u8(1).u16(0).fs({0.5f, 0.0f});
    for (xPar* p : emitFrom(0x50415403, 16, bound.b)) {
        const xVec3 d = p->pos - mats[0].pos;
        EXPECT_NEAR(xVec3Length(&d), 1.5f, 1e-4f);
    }
    // Visible-only (0x10) with a hidden entity: nothing.
    ent.flags = 0;
    pareDesc hidden;
    hidden.id = 0x50415404;
    hidden.props = 0x50425404;
    hidden.flags = 0x1 | 0x10;
    hidden.attach = ent.base.id;
    xParEmitter* h = make(hidden, rate(5));
    while (sys->group->first != nullptr)
        xParGroupKillPar(sys->group, sys->group->first);
    EXPECT_EQ(xParEmitterEmit(h, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(sys->group->count, 0);
}

namespace {

// A model file of `n` vertices on the x axis, vertex i at (i, 0, 0).
std::vector<uint8_t> vertexRow(int n) {
    // Builds one frame, one geometry holding one triangle on vertices 0, 1 and 2 with one
    // material, and one atomic; the triangle needs n of at least 3.
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    for (int i = 0; i < n; i++)
        g.positions.push_back({static_cast<float>(i), 0, 0});
    g.triangles.push_back({{0, 1, 2}, 0});
    g.materials.push_back(mdlMaterial{});
    c.geometries.push_back(g);
    c.atomics.push_back({0, 0});
    return mdlWriteClump(c);
}

} // namespace

TEST_F(xParEmitterTest, TheEntityShapePicksVerticesOfItsUnflaggedInstances) {
    // Three instances in a chain: 100 vertices at height 10, one flagged 0x8000 with 200 at
    // height 20 (never used), then 50 at height 30.
    const int counts[3] = {100, 200, 50};
    const uint16_t flags[3] = {0, 0x8000, 0};
    std::vector<uint8_t> files[3];
    RpAtomic* atomics[3] = {};
    // Unloads each loaded atomic when the test leaves, including when a failed ASSERT returns
    // early.
    struct unload {
        RpAtomic** a;
        ~unload() {
            for (int i = 0; i < 3; i++)
                if (a[i] != nullptr)
                    iModelUnload(a[i]);
        }
    } unloadAtEnd{atomics};
    xMat4x3 mats[3]{};
    xModelInstance inst[3]{};
    for (int i = 0; i < 3; i++) {
        files[i] = vertexRow(counts[i]);
        atomics[i] = iModelFileNew(files[i].data(), static_cast<uint32_t>(files[i].size()));
        ASSERT_NE(atomics[i], nullptr);
        mats[i].right = {1, 0, 0};
        mats[i].up = {0, 1, 0};
        mats[i].at = {0, 0, 1};
        mats[i].pos = {0, 10.0f * static_cast<float>(i + 1), 0};
        inst[i].Atomic = atomics[i];
        inst[i].Mat = &mats[i];
        inst[i].Flags = flags[i];
        // Links the three instances into a chain through Next, ending in null.
        inst[i].Next = i < 2 ? &inst[i + 1] : nullptr;
    }
    xEnt ent{};
    ent.base.id = 0x454E5402;
    ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    ent.model = &inst[0];
    ent.flags = XENT_VISIBLE;
    objects[ent.base.id] = &ent.base;

    const auto emitter = [&](uint32_t id, int n) {
        pareDesc desc;
        desc.id = id;
        desc.props = id + 0x10000;
        desc.shape = 6;
        // The shape's only parameter is the entity's id.
        desc.shapeParams = bytes().u32(ent.base.id).b;
        desc.pos[1] = -5.0f; // S, well away from every vertex
        desc.vel[0] = 1.0f;
        desc.vel[1] = 2.0f;
        desc.vel[2] = 3.0f;
        return make(desc, rate(static_cast<float>(n)));
    };
    const auto emitOnce = [&](xParEmitter* e) {
        while (sys->group->first != nullptr)
            xParGroupKillPar(sys->group, sys->group->first);
        xParEmitterEmit(e, 1.0f, 0.0f);
        return live();
    };

    // Every particle sits on a vertex of the first or third instance with the asset's
    // velocity; the index runs over 150 vertices, so the first gets about 2 in 3.
    xParEmitter* e = emitter(0x50415501, 450);
    std::vector<int> hitsFirst(100, 0), hitsThird(50, 0);
    for (int round = 0; round < 4; round++) {
        std::vector<xPar*> ps = emitOnce(e);
        ASSERT_EQ(ps.size(), 450u);
        for (xPar* p : ps) {
            const float x = p->pos.x;
            // Vertex x values are whole numbers from 0, and the instance matrix's y of 10 or 30
            // shows which instance a particle came from.
            ASSERT_EQ(x, std::floor(x));
            ASSERT_GE(x, 0.0f);
            EXPECT_EQ(p->pos.z, 0.0f);
            EXPECT_EQ(p->vel.x, 1.0f);
            EXPECT_EQ(p->vel.y, 2.0f);
            EXPECT_EQ(p->vel.z, 3.0f);
            if (p->pos.y == 10.0f) {
                ASSERT_LT(x, 100.0f);
                hitsFirst[static_cast<size_t>(x)]++;
            } else {
                ASSERT_EQ(p->pos.y, 30.0f) << "not on a vertex of an unflagged instance";
                ASSERT_LT(x, 50.0f);
                hitsThird[static_cast<size_t>(x)]++;
            }
        }
    }
    // Each of the 150 vertices is reached; 1800 draws split about 1200 to 600.
    int first = 0, third = 0;
    for (int h : hitsFirst) {
        EXPECT_GT(h, 0);
        first += h;
    }
    for (int h : hitsThird) {
        EXPECT_GT(h, 0);
        third += h;
    }
    EXPECT_NEAR(first, 1200, 100);
    EXPECT_NEAR(third, 600, 100);

    // With every instance flagged there is no vertex: at S with zero velocity.
    inst[0].Flags = 0x8000;
    inst[2].Flags = 0x8000;
    const std::vector<xPar*> none = emitOnce(emitter(0x50415502, 10));
    ASSERT_EQ(none.size(), 10u);
    for (xPar* p : none) {
        EXPECT_EQ(p->pos.y, -5.0f);
        EXPECT_EQ(p->pos.x, 0.0f);
        EXPECT_EQ(p->vel.y, 0.0f);
    }
}

namespace {
// File-scope state for the climate hooks, whose lambdas capture nothing.
uint32_t sFlakes = 0;
xParEmitter* sRain = nullptr;
} // namespace

TEST_F(xParEmitterTest, ClimateRainAndSnow) {
    ASSERT_TRUE(startKit());
    testCamera cam(16, 16);
    xCamScreen screen{};
    screen.camera = cam.camera;
    xCamScreen* saved = gCameraScreen;
    gCameraScreen = &screen;
    // The rain emitter makes one drop an emission (rate 60, a 1/60 frame).
    pareDesc rainDesc;
    rainDesc.id = XCLIMATE_RAIN_EMITTER;
    rainDesc.flags = 0x1;
    sRain = make(rainDesc, rate(60));
    sFlakes = 0;
    // The first hook hands out sRain for the rain id; the second adds each batch of snow flakes to
    // sFlakes.
    xClimateSetGameHooks({[](uint32_t id) { return id == XCLIMATE_RAIN_EMITTER ? sRain : nullptr; },
                          [](const xVec3*, const xVec3*, uint32_t n) { sFlakes += n; }});
    _tagClimate c{};
    xClimateInit(&c);
    EXPECT_EQ(c.rain, sRain);
    EXPECT_EQ(sRain->emitFlags & XPAREMITTER_RUNNING, 0); // emits only when asked
    EXPECT_EQ(c.strength, 0.0f);

    // Flags 0x3: rain at min + half the range.
    bytes env;
    // The buffer is 16 bytes of padding, flags 0x3, minimum 0.2 and maximum 0.6, padded to 92
    // bytes: 0.2 + (0.6 - 0.2) / 2 = 0.4.
    env.pad(16).u32(0x3).f32(0.2f).f32(0.6f).to(92);
    xClimateInitAsset(&c, reinterpret_cast<const xEnvAsset*>(env.b.data()));
    EXPECT_EQ(c.type, 1u);
    EXPECT_FLOAT_EQ(c.strength, 0.4f);

    xClimateSetRain(0.03f); // 25 x 0.03 truncates to 0
    xClimateUpdate(&c, 1.0f / 60.0f);
    EXPECT_EQ(sys->group->count, 0);
    // 25 x 0.2 = 5 emissions, each one drop at rate 60 over 1/60 s.
    xClimateSetRain(0.2f); // 5 emissions
    xClimateUpdate(&c, 1.0f / 60.0f);
    EXPECT_EQ(sys->group->count, 5);
    for (xPar* p = sys->group->first; p != nullptr; p = p->next)
        EXPECT_FLOAT_EQ(p->pos.y, 8.0f); // 8 above the point ahead of the camera

    // Snow switches at once: 0.39 makes none, 0.4 one flake a frame.
    xClimateSetSnow(0.39f);
    EXPECT_EQ(c.type, 0u);
    xClimateUpdate(&c, 1.0f / 60.0f);
    EXPECT_EQ(sFlakes, 0u);
    EXPECT_EQ(sys->group->count, 5);
    xClimateSetSnow(0.4f);
    xClimateUpdate(&c, 1.0f / 60.0f);
    EXPECT_EQ(sFlakes, 1u);
    // At 1.0 a frame adds two flakes, raising sFlakes from 1 to 3.
    xClimateSetSnow(1.0f);
    xClimateUpdate(&c, 1.0f / 60.0f);
    EXPECT_EQ(sFlakes, 3u);

    // No rain emitter: no rain.
    xClimateSetGameHooks({});
    // With the hooks cleared, no rain emitter is found, so even full rain adds nothing to the 5
    // particles already alive.
    _tagClimate none{};
    xClimateInit(&none);
    xClimateInitAsset(&none, reinterpret_cast<const xEnvAsset*>(env.b.data()));
    xClimateSetRain(1.0f);
    xClimateUpdate(&none, 1.0f / 60.0f);
    EXPECT_EQ(sys->group->count, 5);
    gCameraScreen = saved;
}

TEST_F(xParEmitterTest, RandomCellsOfAnEmptySheetAndALifeOfZero) {
    // A Tex record drawing random cells on a sheet of no rows or columns: cell (0, 0).
    parsDesc sheet;
    sheet.id = 0x50530010;
    sheet.cmds = {tex(0, 0, 1, 1, 1, 0, 0)};
    makeSystem(sheet);
    parsDesc grid;
    grid.id = 0x50530011;
    grid.cmds = {tex(0, 0, 1, 1, 1, 4, 8)};
    xParSys* g = makeSystem(grid);
    xPar p{};
    for (int i = 0; i < 20; i++) {
        // Index 9 is set before each call so that the checks see only values the call wrote.
        p.texIdx[0] = p.texIdx[1] = 9;
        // systems[1] is the empty sheet's system, because systems[0] is the default system made in
        // SetUp.
        xParEmitterEmitSetTexIdxs(&p, systems[1].get());
        EXPECT_EQ(p.texIdx[0], 0);
        EXPECT_EQ(p.texIdx[1], 0);
        xParEmitterEmitSetTexIdxs(&p, g);
        EXPECT_LT(p.texIdx[0], 8);
        EXPECT_LT(p.texIdx[1], 4);
    }
    // A life of 0: no rates, never infinities.
    parpDesc zero = rate(1, 0.0f);
    zero.sizeDeath = {3, 3};
    zero.colorDeath[0] = {0, 0};
    xParEmitter* e = make({}, zero);
    EXPECT_NE(xParEmitterEmit(e, 1.0f, 1.0f), nullptr);
    ASSERT_EQ(sys->group->count, 1);
    EXPECT_EQ(sys->group->first->sizeRate, 0.0f);
    EXPECT_EQ(sys->group->first->colorRate[0], 0.0f);
    // Animating 0.1 s removes the particle, whose life of 0 is already spent.
    xParGroupAnimate(sys->group, 0.1f);
    EXPECT_EQ(sys->group->count, 0);
}
