// Shrapnel: the asset walk and its checks, the fragment pool and its life cycle, locations,
// the cinematic carrier and the projectile's flight and bounces.
#include "game/fx/zShrapnel.h"

#include "../assetPackTest.h"
#include "core/math/xRand.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/fx/zCineFX.h"
#include "core/model/xModel.h"
#include "core/particle/xParEmitter.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwTypes.h"
#include "host/os/hostOS.h"
#include "testUtil.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using assetpack::bytes;

namespace {

// A location record as putLoc writes it: kind, bone index, offset, 16 zero bytes and spread, 40
// bytes in all.
struct loc {
    uint32_t kind = 0;
    int32_t bone = 0;
    xVec3 off = {0, 0, 0};
    float spread = 0.0f;
};

void putLoc(bytes& b, const loc& l) {
    b.u32(l.kind)
        .u32(uint32_t(l.bone))
        .f32(l.off.x)
        .f32(l.off.y)
        .f32(l.off.z)
        .zero(16)
        .f32(l.spread);
}

// The 24-byte record head: type, id, parent id, a zero word, life and delay.
void putHead(bytes& b, uint32_t type, uint32_t id, uint32_t pa, float life, float delay) {
    b.u32(type).u32(id).u32(pa).u32(0).f32(life).f32(delay);
}

// Projectile fields the tests vary. A most of -1 leaves the bounces limited only by life, as the
// "forever" case shows.
struct proj {
    uint32_t id = 1, parent = 0;
    float life = 5.0f, delay = 0.0f;
    uint32_t flags = 0x8;
    loc launch, vel, rot;
    float bounce = 0.5f;
    int32_t most = -1;
    uint32_t child = 0;
    float gravity = 0.0f;
};

// Writes the head, then the model hash and a zero word, then five locations (launch, velocity, an
// empty one, rotation, an empty one), then bounce, most, flags, child hash and a zero word, then
// two 1.0 floats, two zero words and gravity.
void putProj(bytes& b, const proj& p) {
    putHead(b, ZFRAG_PROJECTILE, p.id, p.parent, p.life, p.delay);
    // Names the MODL asset loadShrp always adds, so each projectile resolves a model.
    b.u32(xStrHash("frag_box")).u32(0);
    putLoc(b, p.launch);
    putLoc(b, p.vel);
    putLoc(b, loc{});
    putLoc(b, p.rot);
    putLoc(b, loc{});
    b.f32(p.bounce).u32(uint32_t(p.most)).u32(p.flags).u32(p.child).u32(0);
    b.f32(1.0f).f32(1.0f).u32(0).u32(0).f32(p.gravity);
}

void putSound(bytes& b, uint32_t id, float delay) {
    // A sound record: head, a zero word and one empty location. With delay 100 it waits without
    // running out during a test.
    putHead(b, ZFRAG_SOUND, id, 0, 1.0f, delay);
    b.u32(0);
    putLoc(b, loc{});
}

// The 12-byte asset header: record count, the asset's name hash and a zero word. Records are
// appended after it.
bytes shrp(const std::string& name, uint32_t count) {
    bytes b;
    b.u32(count).u32(xStrHash(name.c_str())).u32(0);
    return b;
}

// MODL needs a reader and unloader so frag_box becomes an RpAtomic that xSTFindAssetOfType can
// return. The table ends with an empty row.
const PKRAssetType kTypes[] = {
    [] {
        PKRAssetType t{};
        t.typetag = xFourCC('M', 'O', 'D', 'L');
        t.readXForm = Model_Read;
        t.unload = Model_Unload;
        return t;
    }(),
    assetpack::typeRow("SHRP"),
    assetpack::typeRow("CRV "),
    PKRAssetType{},
};

// Level ground at y = 0 for the bouncing projectiles.
uint32_t groundHit(xParabola* p, zScene*, xCollis* c) {
    *c = xCollis{};
    // Solves y0 + b·t + a·t² = 0 with a = -g/2 for the time the path reaches y = 0.
    const float a = -0.5f * p->gravity, b = p->initVel.y, y0 = p->initPos.y;
    float t = -1.0f;
    // Without gravity the path is a line and meets the ground only when moving down. For example,
    // y0 = 1.25 and b = -10 give t = 0.125.
    if (a == 0.0f) {
        if (b < 0.0f)
            t = -y0 / b;
    } else {
        // For g = 10, b = 0 and y0 = 0.253125: a = -5 and disc = 5.0625, whose root is 2.25. The
        // roots are ±0.225, and the later one, 0.225, is the hit.
        const float disc = b * b - 4.0f * a * y0;
        if (disc >= 0.0f) {
            const float r1 = (-b - std::sqrt(disc)) / (2.0f * a);
            const float r2 = (-b + std::sqrt(disc)) / (2.0f * a);
            // The later root is where it comes down.
            t = std::fmax(r1, r2);
        }
    }
    // A root outside [minTime, maxTime) is a miss, and so is one at or before 1e-5 (NaN fails this
    // test too). A miss reports distance 1e38.
    if (t < p->minTime || t >= p->maxTime || !(t > 1e-5f)) {
        c->dist = 1e38f;
        return 0;
    }
    c->flags = 1;
    // dist carries the hit time along the path, with an upward normal.
    c->dist = t;
    c->norm = {0.0f, 1.0f, 0.0f};
    return 1;
}

class zShrapnelTest : public assetpack::fixture {
  protected:
    zScene scene{};
    xModelInstance parent{};
    // Four identity matrices that parent.Mat points at. Tests move parentMat[0] to check where
    // fragments start or follow.
    xMat4x3 parentMat[4];
    // Raw bytes of every SHRP asset in load order, so a test can compare what the pack holds after
    // loading.
    std::vector<std::vector<uint8_t>> kept;
    // The frag_box bounding radius. Drop tests add it to the launch height, since the sweep lowers
    // the start by that radius.
    float radius = 0.0f;

    void SetUp() override {
        assetpack::fixture::SetUp();
        xrand_RandomInit();
        xModelInstStaticAlloc = 1;
        for (xMat4x3& m : parentMat)
            m = g_I3;
        parent.Mat = parentMat;
        globals.sceneCur = &scene;
        // Every projectile's ground test goes through groundHit, so bounces happen at y = 0.
        zShrapnelHitsEnv = groundHit;
        zShrapnel_GameInit();
    }
    // A second start of the console within the test, as its own set-up leaves it.
    void restart() {
        assetpack::fixture::TearDown();
        assetpack::fixture::SetUp();
        xModelInstStaticAlloc = 1;
    }
    void TearDown() override {
        // Reset releases fragments before SceneInit(nullptr) drops the table.
        zShrapnel_SceneReset();
        zShrapnel_SceneInit(nullptr);
        globals.sceneCur = nullptr;
        xModelInstStaticAlloc = 0;
        assetpack::fixture::TearDown();
    }
    void loadShrp(std::vector<std::pair<std::string, bytes>> assets) {
        std::vector<vjpAsset> list;
        // A unit box model is loaded with every set of assets, so projectiles naming frag_box
        // always find it.
        list.push_back(assetpack::asset(
            "frag_box", "MODL",
            mdlWriteClump(mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {200, 90, 40, 255}))));
        for (auto& [name, b] : assets) {
            kept.push_back(b.v);
            list.push_back(assetpack::asset(name, "SHRP", b.v));
        }
        load(list, kTypes);
        // Builds the scene's shrapnel table from the assets just loaded.
        zShrapnel_SceneInit(&scene);
        RpAtomic* a = atomic();
        ASSERT_NE(a, nullptr);
        radius = RpAtomicGetBoundingSphere(a)->radius;
    }
    static RpAtomic* atomic() {
        return static_cast<RpAtomic*>(
            xSTFindAssetOfType(xStrHash("frag_box"), xFourCC('M', 'O', 'D', 'L'), nullptr));
    }
    static void launch(const char* name, xModelInstance* model, const xVec3* vel = nullptr,
                       zFragCB cb = nullptr) {
        zShrapnelLaunchCB l = zShrapnel_FindLaunchCB(xStrHash(name));
        ASSERT_NE(l, nullptr) << name;
        // Calls the launcher with the name hash it was found by. ASSERT_NE only returns from this
        // helper, not from the test.
        l(xStrHash(name), model, vel, cb);
    }
    static void frames(int n, float dt) {
        for (int i = 0; i < n; i++)
            zShrapnel_Update(dt);
    }
    static int count(zFrag* first) {
        int n = 0;
        for (zFrag* f = first; f != nullptr; f = f->next)
            n++;
        return n;
    }
};

// Counts fragments placed through the launch callback. A captureless lambda converts to zFragCB,
// so the state lives here instead of in a capture.
int sPlaced = 0;

} // namespace

TEST_F(zShrapnelTest, TheWalkStopsAtARecordThatIsNoFragmentOrDoesNotFit) {
    std::vector<std::pair<std::string, bytes>> assets;
    // Each of these types is not a fragment type. The walk keeps sound 1 and stops at the bad
    // head, never reaching sound 3 after the 64 zero bytes.
    for (uint32_t bad : {0u, 1u, 7u, 11u, 200u}) {
        bytes b = shrp("bad" + std::to_string(bad), 3);
        putSound(b, 1, 0.0f);
        putHead(b, bad, 2, 0, 1.0f, 0.0f);
        b.zero(64);
        putSound(b, 3, 0.0f);
        assets.push_back({"bad" + std::to_string(bad), b});
    }
    bytes claims = shrp("claims", 5); // two records there
    putSound(claims, 1, 0.0f);
    putSound(claims, 2, 0.0f);
    assets.push_back({"claims", claims});
    bytes cut = shrp("cut", 2);
    putSound(cut, 1, 0.0f);
    putSound(cut, 2, 0.0f);
    // Cutting 10 bytes leaves the second sound record incomplete, so only the first is kept.
    cut.v.resize(cut.v.size() - 10);
    assets.push_back({"cut", cut});
    bytes tiny;
    // 8 bytes cannot hold the 12-byte header, so no side is built.
    tiny.u32(1).u32(xStrHash("tiny")); // shorter than the head
    assets.push_back({"tiny", tiny});
    loadShrp(assets);

    for (uint32_t bad : {0u, 1u, 7u, 11u, 200u}) {
        const zShrapnelSide* s = zShrapnel_Find(xStrHash(("bad" + std::to_string(bad)).c_str()));
        ASSERT_NE(s, nullptr) << bad;
        EXPECT_EQ(s->count, 1u) << bad;
    }
    EXPECT_EQ(zShrapnel_Find(xStrHash("claims"))->count, 2u);
    EXPECT_EQ(zShrapnel_Find(xStrHash("cut"))->count, 1u);
    EXPECT_EQ(zShrapnel_Find(xStrHash("tiny")), nullptr);
    EXPECT_EQ(zShrapnel_FindLaunchCB(xStrHash("nothing")), nullptr);

    // A burst of what could be walked places just that.
    launch("claims", &parent);
    // Only the two records the walk found are placed, not the claimed five.
    EXPECT_EQ(zShrapnel_NumActive(), 2);

    // After a scene's exit the table is gone; objects of the next scene that ask before its
    // set-up reaches the shrapnel have it built from the packs there.
    zShrapnel_SceneExit();
    EXPECT_EQ(zShrapnel_NumActive(), 0);
    // A launcher lookup after exit rebuilds the table from the packs still loaded.
    EXPECT_NE(zShrapnel_FindLaunchCB(xStrHash("claims")), nullptr);
}

// A run switched off mid-scene never reaches the scene's exit. The next run's power-on
// forgets that run's table and fragments: the pool starts empty, and an object of the next
// scene made before its set-up has the table built from the packs then, not answered from the
// run before's (where its burst is not).
TEST_F(zShrapnelTest, APowerOnForgetsTheTableAndFragmentsOfTheRunBefore) {
    // Delayed by 100 s so both fragments are still waiting when the power-on comes.
    bytes before = shrp("before", 2);
    putSound(before, 1, 100.0f);
    putSound(before, 2, 100.0f);
    loadShrp({{"before", before}});
    launch("before", &parent);
    ASSERT_EQ(zShrapnel_NumActive(), 2);

    OSInit();
    EXPECT_EQ(zShrapnel_NumActive(), 0);
    EXPECT_EQ(zShrapnel_Waiting(), nullptr);
    EXPECT_EQ(zShrapnel_Find(xStrHash("before")), nullptr);
}

TEST_F(zShrapnelTest, ABurstStopsWhenThePoolIsFull) {
    bytes filler = shrp("filler", 145);
    for (uint32_t i = 0; i < 145; i++)
        putSound(filler, i + 1, 100.0f);
    bytes ten = shrp("ten", 10);
    for (uint32_t i = 0; i < 10; i++)
        putSound(ten, i + 1, 100.0f);
    loadShrp({{"filler", filler}, {"ten", ten}});
    launch("filler", &parent);
    EXPECT_EQ(zShrapnel_NumActive(), 145);
    sPlaced = 0;
    launch("ten", &parent, nullptr, [](zFrag*, const zFragAsset*) { sPlaced++; });
    // Only 5 of the 10 fit, so the pool holds 150 fragments and the callback runs only for those
    // placed.
    EXPECT_EQ(sPlaced, 5);
    EXPECT_EQ(zShrapnel_NumActive(), 150);
    // A scene reset releases every fragment, the waiting ones too.
    zShrapnel_SceneReset();
    EXPECT_EQ(zShrapnel_NumActive(), 0);
    EXPECT_EQ(zShrapnel_Waiting(), nullptr);
}

TEST_F(zShrapnelTest, ADelayedFragmentStartsTheFrameAfterItsDelayRunsOutAndLivesFromThen) {
    proj p;
    p.life = 2.0f;
    p.delay = 0.5f;
    bytes b = shrp("late", 1);
    putProj(b, p);
    loadShrp({{"late", b}});
    launch("late", &parent);
    // Two frames of 0.25 s use up the 0.5 s delay, but the fragment still waits.
    frames(2, 0.25f); // the delay reaches 0
    EXPECT_EQ(count(zShrapnel_Waiting()), 1);
    EXPECT_EQ(zShrapnel_Projectiles(), nullptr);
    frames(1, 0.25f);
    ASSERT_NE(zShrapnel_Projectiles(), nullptr);
    // It starts on the third frame, and that frame's 0.25 s already comes off its life: 2 − 0.25 =
    // 1.75.
    EXPECT_FLOAT_EQ(zShrapnel_Projectiles()->life, 1.75f);
    // Seven more frames take the remaining 1.75 s down to 0. Removal comes only on the next frame.
    frames(7, 0.25f); // life 0
    EXPECT_NE(zShrapnel_Projectiles(), nullptr);
    frames(1, 0.25f);
    EXPECT_EQ(zShrapnel_Projectiles(), nullptr);
    EXPECT_EQ(zShrapnel_NumActive(), 0);
}

TEST_F(zShrapnelTest, ParentIdsNameTheBurstsModelOrAnEarlierProjectilesOwnModel) {
    proj first; // frozen where it starts
    first.flags = 0x88;
    first.launch.off = {0.0f, 5.0f, 0.0f};
    proj onFirst = first;
    onFirst.id = 2;
    onFirst.parent = 1;
    onFirst.launch.off = {0.0f, 1.0f, 0.0f};
    proj unknown = onFirst;
    unknown.id = 3;
    unknown.parent = 99; // no earlier fragment: the burst's model
    bytes b = shrp("chain", 3);
    putProj(b, first);
    putProj(b, onFirst);
    putProj(b, unknown);
    loadShrp({{"chain", b}});
    // The burst's model sits at x = 3, so fragments placed on it or on a fragment placed on it
    // inherit that x.
    parentMat[0].pos = {3.0f, 0.0f, 0.0f};
    launch("chain", &parent);
    ASSERT_EQ(zShrapnel_NumActive(), 3);
    xVec3 pos[4] = {};
    // Indexed by asset id 1 to 3 to read each fragment's start.
    for (zFrag* f = zShrapnel_Waiting(); f != nullptr; f = f->next)
        pos[f->asset->id] = f->proj.path.initPos;
    EXPECT_EQ(pos[1].y, 5.0f);
    EXPECT_EQ(pos[2].x, 3.0f);
    // Placed on fragment 1's model at y = 5, plus its own offset 1, gives y = 6 at x = 3.
    EXPECT_EQ(pos[2].y, 6.0f);
    EXPECT_EQ(pos[3].y, 1.0f);
}

TEST_F(zShrapnelTest, BoneIndicesOutsideTheMatricesEvaluateAtTheRoot) {
    xMat4x3 mats[30];
    for (xMat4x3& m : mats)
        m = g_I3;
    mats[0].pos = {1.0f, 2.0f, 3.0f};
    mats[29].pos = {10.0f, 0.0f, 0.0f};
    xModelInstance m{};
    m.Mat = mats;
    // Bone indices 0 to 29 address the 30 matrices. Other indices fall back to the root.
    m.BoneCount = 29; // 30 matrices
    const struct {
        int32_t bone;
        float x;
    } cases[] = {{30, 1.0f}, {-1, 1.0f}, {29, 11.0f}, {0, 1.0f}, {1000, 1.0f}};
    for (const auto& c : cases) {
        bytes b;
        putLoc(b, loc{2, c.bone, {0.0f, 1.0f, 0.0f}, 0.0f});
        xVec3 out;
        zFragLoc_InitVec(reinterpret_cast<const zFragLocation*>(b.v.data()), &out, &m);
        EXPECT_EQ(out.x, c.x) << c.bone;
        EXPECT_EQ(out.y, 3.0f) << c.bone;
    }
}

TEST_F(zShrapnelTest, ATagGetsSpreadOnlyAsAMatrix) {
    loadShrp({});
    xMat4x3 mat = g_I3;
    mat.pos = {5.0f, 0.0f, 0.0f};
    xModelInstance m{};
    m.Atomic = atomic();
    m.Mat = &mat;
    bytes b;
    // Tag at the box's corner (0.5, 0.5, 0.5), spread 2.
    b.u32(4).f32(0.5f).f32(0.5f).f32(0.5f).zero(20).f32(2.0f);
    const zFragLocation* l = reinterpret_cast<const zFragLocation*>(b.v.data());
    bool spread = false;
    // Eight tries, so a nonzero random spread is almost sure to appear at least once.
    for (int i = 0; i < 8; i++) {
        xVec3 v;
        zFragLoc_InitVec(l, &v, &m);
        // The vector form ignores the spread: the box corner plus the matrix's x = 5.
        EXPECT_NEAR(v.x, 5.5f, 1e-5f);
        EXPECT_NEAR(v.y, 0.5f, 1e-5f);
        EXPECT_NEAR(v.z, 0.5f, 1e-5f);
        xMat4x3 out;
        zFragLoc_InitMat(l, &out, &m);
        const xVec3 d = out.pos - xVec3{5.5f, 0.5f, 0.5f};
        EXPECT_LE(xVec3Length(&d), 2.0f + 1e-5f);
        spread = spread || xVec3Length(&d) > 1e-4f;
        // The spread moves only the position; the rotation stays identity.
        EXPECT_EQ(out.right.x, 1.0f);
    }
    EXPECT_TRUE(spread);
}

TEST_F(zShrapnelTest, ACinematicCarrierOutlivesItsLongestFragmentByASecond) {
    proj p;
    p.flags = 0x88;
    p.life = 2.0f;
    p.delay = 0.5f;
    proj shortOne = p;
    shortOne.id = 2;
    shortOne.life = 1.0f;
    shortOne.delay = 0.0f;
    bytes b = shrp("cine", 2);
    putProj(b, p);
    putProj(b, shortOne);
    loadShrp({{"cine", b}});
    RwMatrix mats[2] = {};
    mats[0].right = {1, 0, 0};
    mats[0].up = {0, 1, 0};
    mats[0].at = {0, 0, 1};
    mats[0].pos = {1.0f, 2.0f, 3.0f};
    // A cinematic burst from an atomic and matrices instead of a launcher. It adds a hidden
    // carrier fragment.
    zShrapnel_CinematicInit(zShrapnel_Find(xStrHash("cine")), atomic(), mats, nullptr, nullptr);
    ASSERT_EQ(zShrapnel_NumActive(), 3);
    zFrag* carrier = nullptr;
    for (zFrag* f = zShrapnel_Waiting(); f != nullptr; f = f->next)
        if (f->proj.flags & ZFRAG_PROJ_HIDDEN)
            carrier = f;
    ASSERT_NE(carrier, nullptr);
    // The longest fragment ends at delay 0.5 + life 2 = 2.5 s, and the carrier lives one second
    // more: 3.5 s.
    EXPECT_FLOAT_EQ(carrier->life, 3.5f);
    EXPECT_EQ(carrier->proj.model->Mat[0].pos.z, 3.0f);
    // Its pieces start from the carrier's pose.
    for (zFrag* f = zShrapnel_Waiting(); f != nullptr; f = f->next) {
        if (f == carrier)
            continue;
        EXPECT_EQ(f->parent[0], carrier->proj.model);
    }
    // At 3.25 s both pieces are gone and only the carrier flies.
    frames(13, 0.25f); // 3.25 s
    EXPECT_EQ(count(zShrapnel_Projectiles()), 1);
    // 3.75 s passes the carrier's 3.5 s, so nothing is left.
    frames(2, 0.25f);
    EXPECT_EQ(zShrapnel_NumActive(), 0);

    // Nothing without an atomic or matrices.
    zShrapnel_CinematicInit(zShrapnel_Find(xStrHash("cine")), nullptr, mats, nullptr, nullptr);
    zShrapnel_CinematicInit(zShrapnel_Find(xStrHash("cine")), atomic(), nullptr, nullptr, nullptr);
    EXPECT_EQ(zShrapnel_NumActive(), 0);
}

TEST_F(zShrapnelTest, BurstPiecesRiseAndSpread) {
    proj p;
    // 40 pieces with random launch velocity sample its range: up between 4 and 7, sideways between
    // -3 and 3.
    p.flags = 0; // a burst away from the parent
    bytes b = shrp("burst", 40);
    for (uint32_t i = 0; i < 40; i++) {
        p.id = i + 1;
        putProj(b, p);
    }
    proj still;
    still.flags = 0x8;
    still.vel.off = {0.0f, 5.0f, 0.0f}; // no sideways speed: spins about x
    bytes s = shrp("still", 20);
    for (uint32_t i = 0; i < 20; i++) {
        still.id = i + 1;
        putProj(s, still);
    }
    loadShrp({{"burst", b}, {"still", s}});
    launch("burst", &parent);
    for (zFrag* f = zShrapnel_Waiting(); f != nullptr; f = f->next) {
        const xVec3& v = f->proj.path.initVel;
        EXPECT_GE(v.y, 4.0f);
        EXPECT_LT(v.y, 7.0f);
        EXPECT_GE(v.x, -3.0f);
        EXPECT_LT(v.x, 3.0f);
        EXPECT_GE(v.z, -3.0f);
        EXPECT_LT(v.z, 3.0f);
    }
    zShrapnel_SceneReset();
    launch("still", &parent);
    for (zFrag* f = zShrapnel_Waiting(); f != nullptr; f = f->next) {
        EXPECT_EQ(f->proj.axis.x, 1.0f);
        EXPECT_EQ(f->proj.axis.y, 0.0f);
        // With a launch speed of 5, the spins seen lie in [2.5, 7.5).
        EXPECT_GE(f->proj.spin, 2.5f);
        EXPECT_LT(f->proj.spin, 7.5f);
    }
}

TEST_F(zShrapnelTest, ABounceReflectsByTheRestitution) {
    proj p;
    p.flags = 0x9;
    p.vel.off = {0.0f, -10.0f, 0.0f};
    // Loaded once only to read the radius the launch height needs. restart then loads the real
    // asset.
    loadShrp({});
    // The ground is met 0.125 s in once the sweep lowers the start by the model's radius.
    p.launch.off = {0.0f, radius + 1.25f, 0.0f};
    bytes b = shrp("drop", 1);
    putProj(b, p);
    restart();
    loadShrp({{"drop", b}});
    launch("drop", &parent);
    // After 0.1 s the ground, met at 0.125 s, is not reached yet.
    frames(2, 0.05f);
    ASSERT_NE(zShrapnel_Projectiles(), nullptr);
    EXPECT_EQ(zShrapnel_Projectiles()->proj.bounces, 0);
    frames(1, 0.05f);
    const zFragProjectile& f = zShrapnel_Projectiles()->proj;
    EXPECT_EQ(f.bounces, 1);
    EXPECT_NEAR(f.path.initVel.x, 0.0f, 1e-5f);
    // The third frame passes the hit: the fall at -10 is reflected and scaled by the bounce of
    // 0.5, giving +5.
    EXPECT_NEAR(f.path.initVel.y, 5.0f, 1e-4f);
    EXPECT_NEAR(f.path.initVel.z, 0.0f, 1e-5f);
}

TEST_F(zShrapnelTest, MostBouncesZeroEndsAtTheFirstHitAndHandsItsFallToTheEndBurst) {
    loadShrp({});
    const float r = radius;
    proj fall;
    fall.flags = 0x9;
    fall.gravity = 10.0f;
    fall.most = 0;
    fall.child = xStrHash("after");
    // From height 0.253125 under gravity 10, the ground is met at 0.225 s (see groundHit).
    fall.launch.off = {0.0f, r + 0.253125f, 0.0f}; // meets the ground at 0.225 s
    proj after;                                    // takes the velocity it is handed and stays
    after.flags = 0x88;
    bytes b = shrp("fall", 1);
    putProj(b, fall);
    bytes a = shrp("after", 1);
    putProj(a, after);
    proj forever = fall;
    forever.most = -1;
    forever.child = 0;
    // Bounce 1 and no bounce limit keep it flying until its 3 s life runs out.
    forever.bounce = 1.0f;
    forever.life = 3.0f;
    bytes c = shrp("forever", 1);
    putProj(c, forever);
    restart();
    loadShrp({{"fall", b}, {"after", a}, {"forever", c}});

    launch("fall", &parent);
    // 0.2 s, still before the 0.225 s hit.
    frames(4, 0.05f);
    EXPECT_EQ(count(zShrapnel_Projectiles()), 1);
    frames(1, 0.05f); // 0.25 s: past the hit
    EXPECT_EQ(zShrapnel_Projectiles(), nullptr);
    zFrag* child = zShrapnel_Waiting();
    ASSERT_NE(child, nullptr);
    EXPECT_NEAR(child->proj.path.initVel.x, 0.0f, 1e-6f);
    // The child gets the velocity at the frame's time, not at the hit: −10 × 0.25 = −2.5.
    EXPECT_NEAR(child->proj.path.initVel.y, -10.0f * 0.25f, 1e-4f);
    EXPECT_NEAR(child->proj.path.initVel.z, 0.0f, 1e-6f);
    zShrapnel_SceneReset();

    launch("forever", &parent);
    frames(59, 0.05f); // 2.95 s
    ASSERT_NE(zShrapnel_Projectiles(), nullptr);
    // By 2.95 s it has met the ground at 0.225, 0.675, 1.125 and so on.
    EXPECT_GE(zShrapnel_Projectiles()->proj.bounces, 3);
    // 3.05 s passes its 3 s life.
    frames(2, 0.05f);
    EXPECT_EQ(zShrapnel_Projectiles(), nullptr);
}

// A projectile bounces while its count of hits is at most its most bounces: with 2 it bounces
// at its first two hits and ends at the third, long before its life runs out. Dropped onto
// the ground without loss, it meets it at 0.225 s and about every 0.45 s after.
TEST_F(zShrapnelTest, MostBouncesTwoBouncesTwiceAndEndsAtTheThirdHit) {
    loadShrp({});
    proj drop;
    drop.flags = 0x9;
    drop.gravity = 10.0f;
    drop.most = 2;
    drop.bounce = 1.0f;
    drop.life = 5.0f;
    drop.launch.off = {0.0f, radius + 0.253125f, 0.0f};
    bytes b = shrp("twice", 1);
    putProj(b, drop);
    restart();
    loadShrp({{"twice", b}});
    launch("twice", &parent);
    // The highest bounce count seen. It stays -1 until the projectile is in flight, so its absence
    // before launch is not taken as the end.
    int32_t most = -1; // -1 until it flies
    float endedAt = -1.0f;
    for (int i = 1; i <= 100 && endedAt < 0.0f; i++) {
        frames(1, 0.02f);
        if (zShrapnel_Projectiles() != nullptr)
            most = std::max(most, zShrapnel_Projectiles()->proj.bounces);
        else if (most >= 0)
            endedAt = 0.02f * float(i);
    }
    EXPECT_EQ(most, 2);
    // Each hit is seen the frame after it, and each bounce starts its next flight then.
    EXPECT_GT(endedAt, 1.125f);
    EXPECT_LT(endedAt, 1.3f) << "ended at the third hit, not by its life";
}

// The scene's shrapnel table holds 128 assets, 1,024 fragment records and 128 particle
// records. Each cap that a scene's assets go past says so once a scene, naming the asset
// where it was reached; what fits keeps working.
TEST_F(zShrapnelTest, EachCapReachedSaysSoOnceASceneNamingTheAssetAndWhatFitsWorks) {
    // A particle record: head, a location, a location with an upward offset, 388 zero bytes and
    // three zero words.
    auto particle = [](bytes& b, uint32_t id) {
        putHead(b, ZFRAG_PARTICLE, id, 0, 1.0f, 0.0f);
        putLoc(b, loc{});
        putLoc(b, loc{0, 0, {0.0f, 1.0f, 0.0f}, 0.0f});
        b.zero(388).u32(0).u32(0).u32(0);
    };
    struct row {
        const char* cap;
        std::vector<std::pair<std::string, bytes>> assets;
        const char* says;                                     // the asset named and where
        // A count of ~0u means the asset must have no side at all.
        std::vector<std::pair<std::string, uint32_t>> counts; // records kept; ~0u: no asset
    };
    std::vector<row> rows;
    {
        // 130 one-record assets. Only the first 128 are kept, and the message names many128, the
        // first one dropped.
        row r{"assets", {}, "\"many128\"", {}};
        for (int i = 0; i < 130; i++) {
            const std::string name = "many" + std::to_string(i);
            bytes b = shrp(name, 1);
            putSound(b, 1, 100.0f);
            r.assets.push_back({name, b});
        }
        r.counts = {{"many0", 1}, {"many127", 1}, {"many128", ~0u}, {"many129", ~0u}};
        rows.push_back(r);
    }
    {
        row r{"records", {}, "\"second\" (", {}};
        bytes first = shrp("first", 1000), second = shrp("second", 100), third = shrp("third", 5);
        for (uint32_t i = 0; i < 1000; i++)
            putSound(first, i + 1, 100.0f);
        for (uint32_t i = 0; i < 100; i++)
            putSound(second, i + 1, 100.0f);
        for (uint32_t i = 0; i < 5; i++)
            putSound(third, i + 1, 100.0f);
        r.assets = {{"first", first}, {"second", second}, {"third", third}};
        // 1024 − 1000 leaves 24 records for the second asset, so the cap is reached at its record
        // 25 and the third gets none.
        r.counts = {{"first", 1000}, {"second", 24}, {"third", 0}};
        rows.push_back(r);
    }
    {
        row r{"particles", {}, "\"puffs\" (", {}};
        bytes puffs = shrp("puffs", 130);
        for (uint32_t i = 0; i < 130; i++)
            particle(puffs, i + 1);
        r.assets = {{"puffs", puffs}};
        // All 130 records stay on the side, but only the first 128 get particle settings, as
        // checked below.
        r.counts = {{"puffs", 130}};
        rows.push_back(r);
    }
    const char* where[] = {"more than 128 shrapnel assets",
                           "more than 1024 fragment records in the scene; from its record 25 on",
                           "more than 128 particle fragments in the scene; from its record 129 on"};
    for (size_t k = 0; k < rows.size(); k++) {
        const row& r = rows[k];
        SCOPED_TRACE(r.cap);
        // Each later row loads into a fresh pack, so one row's assets do not add to another's
        // caps.
        if (k > 0)
            restart();
        qv27test::reportCapture said;
        loadShrp(r.assets);
        for (const auto& [name, n] : r.counts) {
            const zShrapnelSide* side = zShrapnel_Find(xStrHash(name.c_str()));
            if (n == ~0u) {
                EXPECT_EQ(side, nullptr) << name;
                continue;
            }
            ASSERT_NE(side, nullptr) << name;
            EXPECT_EQ(side->count, n) << name;
        }
        // Built again in the same scene (an early lookup, then the set-up): said once.
        zShrapnel_SceneInit(&scene);
        const std::string text = said.text();
        const size_t at = text.find(where[k]);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(where[k], at + 1), std::string::npos) << "once: " << text;
        EXPECT_NE(text.find(r.says), std::string::npos) << text;

        // What fits works: a burst of the first asset runs its fragments.
        const std::string first = r.counts.front().first;
        launch(first.c_str(), &parent);
        // The burst is bounded by the pool: 1000 records give 150 active, while 1 and 130 fit as
        // they are.
        EXPECT_EQ(zShrapnel_NumActive(),
                  std::min<int>(ZSHRAPNEL_POOL_SIZE, static_cast<int>(r.counts.front().second)));
        frames(3, 0.1f);
        if (k == 2) {
            const zShrapnelSide* puffs = zShrapnel_Find(xStrHash("puffs"));
            EXPECT_NE(puffs->frags[127].settings, nullptr);
            EXPECT_EQ(puffs->frags[128].settings, nullptr);
            // Even records without settings still run, so all 130 particle fragments are active.
            EXPECT_EQ(count(zShrapnel_Running(ZFRAG_PARTICLE)), 130);
        }
        // The next scene says it again.
        zShrapnel_SceneExit();
        said.text().clear();
        zShrapnel_SceneInit(&scene);
        EXPECT_NE(said.text().find(where[k]), std::string::npos) << said.text();
    }
}

TEST_F(zShrapnelTest, ParticleSettingsAreANativeCopyAndTheAssetStaysAsRead) {
    bytes b = shrp("puff", 1);
    putHead(b, ZFRAG_PARTICLE, 1, 0, 1.0f, 0.0f);
    // A location of kind 1, which makes the particle follow the parent's moving matrix.
    putLoc(b, loc{1, 0, {0.0f, 1.0f, 0.0f}, 0.0f}); // follows
    // This location's offset (0, 2, 0) becomes the settings' velocity.
    putLoc(b, loc{0, 0, {0.0f, 2.0f, 0.0f}, 0.0f});
    b.zero(312).u32(0x300).zero(4);
    b.zero(48).f32(0.0f).f32(0.0f).u32(0).zero(8);
    b.u32(0).u32(xStrHash("no emitter")).u32(0);
    bytes d = shrp("warp", 1);
    putHead(d, ZFRAG_DISTORTION, 1, 0, 1.0f, 0.0f);
    // A warp hash that matches no type, so its fragment is released when it starts.
    d.u32(xStrHash("NoSuchWarp"));
    putLoc(d, loc{1, 0, {}, 0.0f});
    d.u32(1).f32(1).f32(1).f32(1).f32(1).f32(0.5f);
    loadShrp({{"puff", b}, {"warp", d}});
    launch("puff", &parent);
    launch("warp", &parent);
    // The parent moves after launch. A following particle picks up x = 4 in the frames that come
    // after.
    parentMat[0].pos = {4.0f, 0.0f, 0.0f};
    frames(3, 0.1f);
    EXPECT_EQ(count(zShrapnel_Running(ZFRAG_PARTICLE)), 1);
    // The unknown warp type released its fragment at its start.
    EXPECT_EQ(zShrapnel_Running(ZFRAG_DISTORTION), nullptr);
    const zFragSide* side = zShrapnel_Find(xStrHash("puff"))->frags;
    ASSERT_NE(side->settings, nullptr);
    EXPECT_EQ(side->settings->pos.x, 4.0f); // follows the parent
    EXPECT_EQ(side->settings->vel.y, 2.0f);
    // The live settings are a separate copy, so each asset's bytes in the pack still match what
    // was loaded.
    for (const char* name : {"puff", "warp"}) {
        uint32_t size = 0;
        const void* data = xSTFindAsset(xStrHash(name), &size);
        // kept holds the assets in load order: puff first, warp second.
        const std::vector<uint8_t>& orig = kept[std::string(name) == "puff" ? 0 : 1];
        ASSERT_EQ(size, orig.size());
        EXPECT_EQ(std::memcmp(data, orig.data(), size), 0) << name;
    }
}

// Cutscene effect entries burst the model they follow in its first frame, by the shrapnel
// asset's name or by the shrapnel of an enemy type.
TEST_F(zShrapnelTest, CutsceneEntriesBurstTheirModelByAssetNameOrEnemyType) {
    proj p;
    p.flags = 0x88;
    p.life = 2.0f;
    bytes b = shrp("cine", 1);
    putProj(b, p);
    loadShrp({{"cine", b}});
    RwMatrix mats[XCSN_MAX_MATRICES] = {};
    mats[0].right = {1, 0, 0};
    mats[0].up = {0, 1, 0};
    mats[0].at = {0, 0, 1};
    zNMEShrapnelRow* row = nullptr;
    // The enemy shrapnel table's row for type 90 is redirected to "cine" and restored from its
    // copy at the end, so later tests see it unchanged.
    for (zNMEShrapnelRow& r : g_nmeShrapnelTable)
        if (r.type == 90)
            row = &r;
    ASSERT_NE(row, nullptr);
    const zNMEShrapnelRow kept = *row;
    row->id = xStrHash("cine");
    row->asset = zShrapnel_Find(row->id);

    struct entryCase {
        const char* what;
        bool byName;
        uint32_t flags;
        uint32_t model;
        bool bursts;
    };
    const entryCase cases[] = {
        {"by name, first frame", true, NCIN_FLAG_ACTIVE | NCIN_FLAG_FIRSTFRAME, 0, true},
        {"by enemy type, first frame", false, NCIN_FLAG_ACTIVE | NCIN_FLAG_FIRSTFRAME, 0, true},
        {"a later frame", true, NCIN_FLAG_ACTIVE, 0, false},
        {"another model", false, NCIN_FLAG_ACTIVE | NCIN_FLAG_FIRSTFRAME, 1, false},
    };
    for (const entryCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from an empty pool so its active count stands alone.
        zShrapnel_SceneReset();
        NCINEntry e{};
        e.flags = k.flags;
        // The by-name entry carries the asset name in its data; the enemy-type entry finds the
        // asset through type 90.
        e.data = k.byName ? const_cast<char*>("cine") : nullptr;
        e.enemyType = 90;
        if (k.byName)
            NCIN_EjectShrapnel_AR(nullptr, &e, atomic(), mats, k.model, 0);
        else
            NCIN_NMEEjectShrapnel_AR(nullptr, &e, atomic(), mats, k.model, 0);
        // A burst comes only in the first frame and only for model 0. The later-frame and
        // other-model cases place nothing.
        EXPECT_EQ(zShrapnel_NumActive(), k.bursts ? 2 : 0) << "the piece and its carrier";
    }
    *row = kept;
    zShrapnel_SceneReset();
}
