// Particle locators: where each emission volume puts its samples (a seeded table of
// volumes), the frame they are laid in (fixed, following an entity's model or a bone), model
// vertices, and the pool of 128 activity records with its packing on release.
#include "game/fx/zParticleLocator.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/fx/zParticleGenerator.h"
#include "host/gfx/hostRpWorld.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr float kPi = 3.14159265f;

void putF(zParticleAsset& a, uint32_t at, float f) {
    be<float> v;
    v = f;
    std::memcpy(a.volume + at, &v, sizeof(v));
}

zParticleAsset volumeAsset(uint8_t kind, bool edge, float p0 = 0, float p1 = 0, float p2 = 0) {
    zParticleAsset a{};
    a.volumeKind = kind;
    a.volumeFlags = edge ? 1 : 0;
    putF(a, 0, p0);
    putF(a, 4, p1);
    putF(a, 8, p2);
    return a;
}

// A line volume: flat ends (cylinder) or round ones (capsule), radius and length.
zParticleAsset lineAsset(bool flat, bool edge, float radius, float length) {
    zParticleAsset a = volumeAsset(3, edge, 0, radius, length);
    a.volume[0] = flat ? 1 : 0;
    return a;
}

const xBaseKind kEntityKind = {.name = "test entity", .baseType = 11, .flags = XKIND_ENTITY};

class zParticleLocatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        zParticleLocator::scene_enter();
    }
    void TearDown() override { xMemPopBase(-1); }

    static std::vector<xVec3> samples(const zParticleAsset& a, int n, xEnt* ent = nullptr) {
        zParticleLocator loc;
        loc.create();
        std::vector<xVec3> out(static_cast<size_t>(n));
        if (!loc.activate(a, ent))
            return {};
        loc.update(0.0f);
        loc.make_locations(out.data(), sizeof(xVec3), n, 0);
        loc.deactivate();
        return out;
    }
    static float len(const xVec3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
    static float radial(const xVec3& p) { return std::sqrt(p.x * p.x + p.y * p.y); }
};

// A flat square of four vertices at (±h, ±h, z).
RpAtomic* square(float h, float z) {
    RpGeometry* g = RpGeometryCreate(4, 2, 0);
    if (g == nullptr)
        return nullptr;
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    const RwV3d corners[4] = {{-h, -h, z}, {h, -h, z}, {-h, h, z}, {h, h, z}};
    for (int i = 0; i < 4; i++)
        mt->verts[i] = corners[i];
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    return atomic;
}

} // namespace

// The volumes' shapes, each over 4000 samples.
TEST_F(zParticleLocatorTest, EachVolumePutsItsSamplesWhereItsShapeIs) {
    const int n = 4000;
    struct row {
        const char* what;
        zParticleAsset asset;
        bool (*inside)(const xVec3& p);
    };
    const row rows[] = {
        {"point", volumeAsset(0, false), [](const xVec3& p) { return len(p) == 0.0f; }},
        {"sphere surface at R", volumeAsset(1, true, 2.0f),
         [](const xVec3& p) { return std::fabs(len(p) - 2.0f) < 2e-3f; }},
        {"sphere solid within R", volumeAsset(1, false, 2.0f),
         [](const xVec3& p) { return len(p) <= 2.0f + 1e-4f; }},
        {"circle edge in the xy plane at R", volumeAsset(2, true, 3.0f, 2 * kPi),
         [](const xVec3& p) { return p.z == 0.0f && std::fabs(radial(p) - 3.0f) < 2e-3f; }},
        {"circle solid within R", volumeAsset(2, false, 3.0f, 2 * kPi),
         [](const xVec3& p) { return p.z == 0.0f && radial(p) <= 3.0f + 1e-4f; }},
        {"line of radius 0 on the segment", lineAsset(true, false, 0.0f, 5.0f),
         [](const xVec3& p) { return p.x == 0.0f && p.y == 0.0f && p.z >= 0.0f && p.z < 5.0f; }},
        {"cylinder surface", lineAsset(true, true, 1.5f, 4.0f),
         [](const xVec3& p) {
             return std::fabs(radial(p) - 1.5f) < 2e-3f && p.z >= 0.0f && p.z < 4.0f;
         }},
        {"cylinder solid", lineAsset(true, false, 1.5f, 4.0f),
         [](const xVec3& p) { return radial(p) <= 1.5f + 1e-4f && p.z >= 0.0f && p.z < 4.0f; }},
        {"capsule surface", lineAsset(false, true, 1.0f, 2.0f),
         [](const xVec3& p) {
             const float zc = p.z < 0 ? p.z : (p.z > 2.0f ? p.z - 2.0f : 0.0f);
             return std::fabs(std::sqrt(radial(p) * radial(p) + zc * zc) - 1.0f) < 2e-3f;
         }},
    };
    for (const row& r : rows) {
        const std::vector<xVec3> s = samples(r.asset, n);
        ASSERT_EQ(s.size(), size_t(n)) << r.what;
        int outside = 0;
        for (const xVec3& p : s)
            outside += r.inside(p) ? 0 : 1;
        EXPECT_EQ(outside, 0) << r.what;
    }
}

// An arc of π samples the angles [0, π); 2π, or more, the whole circle.
TEST_F(zParticleLocatorTest, ACircleArcLimitsTheAnglesAndTwoPiOrMoreIsWhole) {
    struct row {
        float arc;
        bool whole;
    } rows[] = {{kPi, false}, {2 * kPi, true}, {7.0f, true}};
    for (const row& r : rows) {
        const std::vector<xVec3> s = samples(volumeAsset(2, true, 1.0f, r.arc), 4000);
        ASSERT_FALSE(s.empty());
        int below = 0, left = 0;
        float minAngle = 10, maxAngle = -10;
        for (const xVec3& p : s) {
            const float a = std::atan2(p.y, p.x);
            minAngle = std::fmin(minAngle, a);
            maxAngle = std::fmax(maxAngle, a);
            below += p.y < -1e-3f;
            left += p.x < 0.0f;
        }
        if (r.whole) {
            EXPECT_GT(below, 1500) << r.arc;
        } else {
            EXPECT_EQ(below, 0) << "an arc of π stays in [0, π)";
            EXPECT_LT(minAngle, 0.01f);
            EXPECT_GT(maxAngle, kPi - 0.01f);
            EXPECT_GT(left, 1500) << "both halves of the arc";
        }
    }
}

// Caps take the share of sphere against side: surface 2R / (L + 2R), solid 4/3 R / (L + 4/3
// R); with L = 0 every sample is a cap sample.
TEST_F(zParticleLocatorTest, CapsuleCapsTakeTheirShareAndAllOfItWithoutLength) {
    struct row {
        bool edge;
        float radius, length, share;
    } rows[] = {
        {true, 1.0f, 2.0f, 0.5f},
        {false, 1.0f, 2.0f, (4.0f / 3.0f) / (2.0f + 4.0f / 3.0f)},
        {true, 1.0f, 6.0f, 0.25f},
    };
    const int n = 8000;
    for (const row& r : rows) {
        const std::vector<xVec3> s = samples(lineAsset(false, r.edge, r.radius, r.length), n);
        ASSERT_EQ(s.size(), size_t(n));
        int caps = 0;
        for (const xVec3& p : s)
            caps += (p.z <= 0.0f || p.z >= r.length) ? 1 : 0;
        EXPECT_NEAR(static_cast<float>(caps) / n, r.share, 0.025f) << r.radius << " " << r.length;
    }
    // No length: side points would all lie at z = 0; caps lie off it.
    for (bool edge : {true, false}) {
        const std::vector<xVec3> s = samples(lineAsset(false, edge, 1.0f, 0.0f), n);
        int flat = 0;
        for (const xVec3& p : s)
            flat += p.z == 0.0f;
        EXPECT_EQ(flat, 0) << edge;
    }
}

// A fixed frame lays the offsets out from the asset's offset angles and position.
TEST_F(zParticleLocatorTest, AFixedFrameTurnsAndMovesTheOffsets) {
    zParticleAsset a = lineAsset(true, false, 0.0f, 4.0f);
    for (int i = 0; i < 3; i++)
        a.offsetPos[i] = float(i + 1);
    a.offsetAngles[0] = kPi / 2; // yaw: at = +x
    const std::vector<xVec3> s = samples(a, 500);
    ASSERT_EQ(s.size(), 500u);
    for (const xVec3& p : s) {
        EXPECT_GE(p.x, 1.0f - 1e-4f);
        EXPECT_LT(p.x, 5.0f + 1e-4f);
        EXPECT_NEAR(p.y, 2.0f, 1e-4f);
        EXPECT_NEAR(p.z, 3.0f, 1e-4f);
    }
    zParticleLocator loc;
    loc.create();
    ASSERT_TRUE(loc.activate(a, nullptr));
    xVec3 c;
    loc.get_center(c);
    EXPECT_NEAR(c.x, 3.0f, 1e-4f) << "a line's centre is half way along it";
    loc.deactivate();
}

// With all six offsets +0.0 the model's own matrix is the frame and the bone is not used;
// any other offset, −0.0 included, switches to the built frame; the bone index is clamped
// to the bone count.
TEST_F(zParticleLocatorTest, EntityAttachmentFollowsTheModelOrTheBuiltFrame) {
    xMat4x3 mats[4];
    for (xMat4x3& m : mats)
        m = g_I3;
    mats[0].pos = {10.0f, 0.0f, 0.0f};
    mats[1].pos = {0.0f, 10.0f, 0.0f};
    mats[2].pos = {0.0f, 20.0f, 0.0f};
    mats[3].pos = {0.0f, 30.0f, 0.0f};
    xModelInstance model{};
    model.Mat = mats;
    model.BoneCount = 3;
    xEnt ent{};
    ent.model = &model;

    zParticleAsset a = volumeAsset(0, false);
    a.attachMode = 1;
    a.bone = 9;
    zParticleLocator loc;
    loc.create();
    ASSERT_TRUE(loc.activate(a, &ent));
    loc.update(0.0f);
    EXPECT_EQ(loc.get_frame(), &mats[0]) << "no offset: the model's own matrix, live";
    loc.deactivate();

    struct row {
        const char* what;
        int field; // 0..2 position, 3..5 angles
        float value;
        xVec3 expected;
    } rows[] = {
        {"-0.0 in x: the built frame over the clamped bone 3", 0, -0.0f, {10.0f, 30.0f, 0.0f}},
        {"z 1 over bone 3", 2, 1.0f, {10.0f, 30.0f, 1.0f}},
    };
    for (const row& r : rows) {
        zParticleAsset b = a;
        if (r.field < 3)
            b.offsetPos[r.field] = r.value;
        else
            b.offsetAngles[r.field - 3] = r.value;
        zParticleLocator l2;
        l2.create();
        ASSERT_TRUE(l2.activate(b, &ent)) << r.what;
        l2.update(0.0f);
        ASSERT_NE(l2.get_frame(), &mats[0]) << r.what;
        xVec3 p;
        l2.make_locations(&p, sizeof(p), 1, 0);
        EXPECT_NEAR(p.x, r.expected.x, 1e-4f) << r.what;
        EXPECT_NEAR(p.y, r.expected.y, 1e-4f) << r.what;
        EXPECT_NEAR(p.z, r.expected.z, 1e-4f) << r.what;
        l2.deactivate();
    }
    // Bone 0 follows the model itself.
    a.bone = 0;
    a.offsetPos[1] = 2.0f;
    ASSERT_TRUE(loc.activate(a, &ent));
    loc.update(0.0f);
    EXPECT_NEAR(loc.get_frame()->pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(loc.get_frame()->pos.y, 2.0f, 1e-4f);
    loc.deactivate();
    // Without a model the frame is fixed.
    ent.model = nullptr;
    ASSERT_TRUE(loc.activate(a, &ent));
    EXPECT_NEAR(loc.get_frame()->pos.y, 2.0f, 1e-4f);
    EXPECT_NEAR(loc.get_frame()->pos.x, 0.0f, 1e-4f);
    loc.deactivate();
}

// Model vertices are the instance's, through the model's matrices; skipped models give
// none; a chain past eight models samples eight; without entity, with the unusable flag or
// without vertices the volume fails.
TEST_F(zParticleLocatorTest, ModelVolumesSampleTheChainsVertices) {
    std::vector<xMat4x3> mats(10, g_I3);
    std::vector<xModelInstance> chain(10);
    for (size_t i = 0; i < chain.size(); i++) {
        chain[i] = {};
        chain[i].Atomic = square(1.0f, float(i));
        ASSERT_NE(chain[i].Atomic, nullptr);
        chain[i].Mat = &mats[i];
        chain[i].Next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
    }
    xEnt ent{};
    ent.model = &chain[0];

    zParticleAsset a = volumeAsset(4, false);
    a.attachMode = 1;
    a.volume[1] = 0x01; // skip the first
    std::vector<xVec3> s = samples(a, 2000, &ent);
    ASSERT_EQ(s.size(), 2000u);
    int seen[10] = {};
    for (const xVec3& p : s) {
        EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-4f);
        const int z = static_cast<int>(std::lround(p.z));
        ASSERT_GE(z, 0);
        ASSERT_LT(z, 10);
        seen[z]++;
    }
    EXPECT_EQ(seen[0], 0) << "skipped";
    for (int z = 1; z <= 8; z++)
        EXPECT_GT(seen[z], 100) << z;
    EXPECT_EQ(seen[9], 0) << "eight models are all the volume keeps";

    // The expanding sampler hands out vertices too, never an unwritten offset.
    zParticleAsset e = a;
    putF(e, 4, 0.5f);
    s = samples(e, 200, &ent);
    ASSERT_EQ(s.size(), 200u);
    for (const xVec3& p : s)
        EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-4f);

    zParticleLocator loc;
    loc.create();
    EXPECT_FALSE(loc.activate(a, nullptr)) << "no entity";
    zParticleAsset unusable = a;
    unusable.volume[0] = 1;
    EXPECT_FALSE(loc.activate(unusable, &ent));
    zParticleAsset none = a;
    none.volume[1] = 0xFF;
    xModelInstance* tail = chain[7].Next;
    chain[7].Next = nullptr;
    EXPECT_FALSE(loc.activate(none, &ent)) << "every model skipped: no vertices";
    chain[7].Next = tail;
    EXPECT_EQ(zParticleLocator::activities_used(), 0);
    EXPECT_FALSE(loc.active());
    for (xModelInstance& m : chain)
        RpAtomicDestroy(m.Atomic);
}

// 128 records: the 129th activation fails, as does attach mode 2; releasing a middle record
// moves the last one into its place, and that locator keeps its own frame.
TEST_F(zParticleLocatorTest, ThePoolHoldsOneHundredTwentyEightAndPacksOnRelease) {
    std::vector<zParticleAsset> assets(ZPARTICLE_LOCATOR_ACTIVITIES + 1, volumeAsset(0, false));
    std::vector<zParticleLocator> locs(assets.size());
    for (size_t i = 0; i < assets.size(); i++) {
        assets[i].offsetPos[0] = float(i);
        locs[i].create();
    }
    for (int i = 0; i < ZPARTICLE_LOCATOR_ACTIVITIES; i++)
        ASSERT_TRUE(locs[i].activate(assets[i], nullptr)) << i;
    EXPECT_TRUE(locs[0].activate(assets[0], nullptr)) << "already active";
    EXPECT_FALSE(locs[ZPARTICLE_LOCATOR_ACTIVITIES].activate(assets.back(), nullptr));
    EXPECT_EQ(zParticleLocator::activities_used(), ZPARTICLE_LOCATOR_ACTIVITIES);

    locs[5].deactivate();
    EXPECT_EQ(zParticleLocator::activities_used(), ZPARTICLE_LOCATOR_ACTIVITIES - 1);
    zParticleLocator& moved = locs[ZPARTICLE_LOCATOR_ACTIVITIES - 1];
    ASSERT_TRUE(moved.active());
    EXPECT_EQ(moved.activity->owner, &moved);
    EXPECT_EQ(moved.get_frame(), &moved.activity->world_frame);
    xVec3 p;
    moved.make_locations(&p, sizeof(p), 1, 0);
    EXPECT_EQ(p.x, float(ZPARTICLE_LOCATOR_ACTIVITIES - 1));
    locs[5].deactivate(); // no effect
    EXPECT_EQ(zParticleLocator::activities_used(), ZPARTICLE_LOCATOR_ACTIVITIES - 1);

    zParticleAsset tag = volumeAsset(0, false);
    tag.attachMode = 2;
    EXPECT_FALSE(locs[5].activate(tag, nullptr));
    EXPECT_EQ(zParticleLocator::activities_used(), ZPARTICLE_LOCATOR_ACTIVITIES - 1);
    EXPECT_TRUE(locs[ZPARTICLE_LOCATOR_ACTIVITIES].activate(assets.back(), nullptr));
}
