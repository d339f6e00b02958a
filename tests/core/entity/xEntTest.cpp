#include "core/entity/xEnt.h"

#include "core/base/xBaseKind.h"

#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// An entity asset as it sits in a pack: the 80-byte head, then (for these tests, with no
// kind fields) the links.
struct EntAssetData {
    xEntAsset a;
    xLinkAsset links[4];
};
static_assert(sizeof(EntAssetData) == 80 + 4 * 32);

void setVec(be<float> v[3], float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// A single-instance model with room for a root and two bone matrices.
struct TestModel {
    xModelInstance inst{};
    xMat4x3 mats[3];
    TestModel() {
        for (auto& m : mats)
            m = g_I3;
        inst.Mat = mats;
        inst.Alpha = 1.0f;
    }
    TestModel(const TestModel&) = delete;
};

struct TestEnt {
    EntAssetData data{};
    xEnt ent{};
    TestModel model;

    explicit TestEnt(uint32_t id, uint8_t baseType = 6) {
        data.a.base.id = id;
        data.a.base.baseType = baseType;
        data.a.base.baseFlags = XBASE_ENABLED;
        setVec(data.a.scale, 1, 1, 1);
        data.a.redMult = 1.0f;
        data.a.greenMult = 1.0f;
        data.a.blueMult = 1.0f;
        data.a.seeThru = 1.0f;
    }
    TestEnt(const TestEnt&) = delete;

    xLinkAsset& addLink(uint16_t src, uint16_t dst, uint32_t target, float p0 = 0) {
        xLinkAsset& l = data.links[data.a.base.linkCount];
        data.a.base.linkCount = static_cast<uint8_t>(data.a.base.linkCount + 1);
        l.srcEvent = src;
        l.dstEvent = dst;
        l.dstAssetID = target;
        l.param[0] = p0;
        return l;
    }
    void init(bool withModel = true) {
        xEntInit(&ent, &data.a);
        xBaseSetLinks(&ent.base, xAssetView(&data, sizeof(data)), sizeof(xEntAsset));
        if (withModel)
            ent.model = &model.inst;
    }
    const xVec3& pos() const { return model.mats[0].pos; }
};

// The scene's id lookup, as the game installs it.
std::vector<xBase*> sObjects;
xBase* resolve(uint32_t id) {
    for (xBase* b : sObjects)
        if (b->id == id)
            return b;
    return nullptr;
}

class xEntTest : public ::testing::Test {
  protected:
    xScene scene{};
    std::vector<xEnt*> ents;

    void SetUp() override {
        sObjects.clear();
        scene.resolvID = resolve;
        scene.flags = 5;
        scene.gravity = -50.0f;
        scene.drag = 0.08f;
        g_xSceneCur = &scene;
        xEntSetGameHooks({});
        const xBox area = {{100, 100, 100}, {-100, -100, -100}};
        xGridInit(&colls_grid, &area, 20, 20, 1);
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        g_xSceneCur = nullptr;
        xEntSetGameHooks({});
        sObjects.clear();
    }
    void add(xBase* b) { sObjects.push_back(b); }
    // Files an entity in the scene's list of all entities and in the main grid (what the
    // scene ray walks).
    void addToScene(xEnt* e) {
        add(&e->base);
        xGridAdd(&colls_grid, e);
        ents.push_back(e);
        scene.ents = ents.data();
        scene.numEnts = static_cast<uint16_t>(ents.size());
    }
};

void expectVecNear(const xVec3& a, const xVec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void expectMatNear(const xMat4x3& a, const xMat4x3& b, float eps = 1e-5f) {
    expectVecNear(a.right, b.right, eps);
    expectVecNear(a.up, b.up, eps);
    expectVecNear(a.at, b.at, eps);
    expectVecNear(a.pos, b.pos, eps);
}

} // namespace

// ---- The asset record -------------------------------------------------------------------

TEST(xEntAsset, LayoutMatchesTheFile) {
    static_assert(offsetof(xEntAsset, flags) == 8);
    static_assert(offsetof(xEntAsset, moreFlags) == 11);
    static_assert(offsetof(xEntAsset, surfaceID) == 12);
    static_assert(offsetof(xEntAsset, ang) == 16);
    static_assert(offsetof(xEntAsset, pos) == 28);
    static_assert(offsetof(xEntAsset, scale) == 40);
    static_assert(offsetof(xEntAsset, redMult) == 52);
    static_assert(offsetof(xEntAsset, seeThru) == 64);
    static_assert(offsetof(xEntAsset, modelInfoID) == 72);
    static_assert(offsetof(xEntAsset, animListID) == 76);

    // Big-endian bytes as a pack holds them, read where they lie.
    std::vector<unsigned char> bytes(80, 0);
    const unsigned char head[] = {0xDE, 0xAD, 0xBE, 0xEF, 6, 0, 0x00, 0x01, 0x03, 12, 0x0B, 0x20};
    std::memcpy(bytes.data(), head, sizeof head);
    const unsigned char surf[] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(&bytes[12], surf, 4);
    const unsigned char posY[] = {0x40, 0x40, 0x00, 0x00}; // 3.0f
    std::memcpy(&bytes[32], posY, 4);
    const unsigned char model[] = {0x92, 0x3E, 0xE3, 0x15};
    std::memcpy(&bytes[72], model, 4);

    const xEntAsset* a = reinterpret_cast<const xEntAsset*>(bytes.data());
    EXPECT_EQ(uint32_t(a->base.id), 0xDEADBEEFu);
    EXPECT_EQ(a->base.baseType, 6);
    EXPECT_EQ(a->flags, 0x03);
    EXPECT_EQ(a->subtype, 12);
    EXPECT_EQ(a->pflags, 0x0B);
    EXPECT_EQ(a->moreFlags, 0x20);
    EXPECT_EQ(uint32_t(a->surfaceID), 0x12345678u);
    EXPECT_EQ(float(a->pos[1]), 3.0f);
    EXPECT_EQ(uint32_t(a->modelInfoID), 0x923EE315u);
}

// ---- Init and the collision-type defaults -------------------------------------------------

TEST_F(xEntTest, InitTakesTheAssetAndInstallsTheDefaults) {
    xEntSceneInit();
    TestEnt t(0x100);
    t.data.a.flags = 0x03;
    t.data.a.subtype = 5;
    t.data.a.pflags = 0x09;
    t.data.a.moreFlags = 0xA0;
    setVec(t.data.a.pos, 1, 2, 3);
    std::memset(&t.ent, 0xCC, sizeof t.ent); // init must not rely on a zeroed record ...
    t.ent.visUpdate = nullptr;               // ... except for the two slots it leaves
    t.ent.endUpdate = nullptr;
    xEntInit(&t.ent, &t.data.a);

    EXPECT_EQ(t.ent.asset, &t.data.a);
    EXPECT_TRUE(xBaseIsEntity(&t.ent.base));
    EXPECT_EQ(t.ent.update, &xEntUpdate);
    EXPECT_EQ(t.ent.boundUpdate, &xEntDefaultBoundUpdate);
    EXPECT_EQ(t.ent.render, &xEntRender);
    EXPECT_EQ(t.ent.translate, &xEntDefaultTranslate);
    EXPECT_EQ(t.ent.move, nullptr);
    EXPECT_EQ(t.ent.flags, 0x03);
    EXPECT_EQ(t.ent.subtype, 5);
    EXPECT_EQ(t.ent.physFlags, 0x09);
    EXPECT_EQ(t.ent.extraFlags, 0xA0);
    EXPECT_EQ(t.ent.miscFlags, 0);
    EXPECT_EQ(t.ent.effects, nullptr);
    EXPECT_EQ(t.ent.effectCount, 0);
    EXPECT_EQ(t.ent.driver, nullptr);
    EXPECT_EQ(t.ent.stackedRider, nullptr);
    EXPECT_EQ(t.ent.model, nullptr);
    EXPECT_EQ(t.ent.frame, nullptr);
    EXPECT_EQ(t.ent.collis, nullptr);
    EXPECT_EQ(t.ent.shadow, nullptr);
    EXPECT_EQ(t.ent.animColl, nullptr);
    EXPECT_EQ(t.ent.gridBound.data, &t.ent);
    EXPECT_EQ(uint16_t(t.ent.gridBound.gx), 0xFFFF);
    EXPECT_EQ(uint16_t(t.ent.gridBound.gz), 0xFFFF);
    EXPECT_EQ(t.ent.gridBound.grid, nullptr);
    EXPECT_EQ(t.ent.gridBound.head, nullptr);
    EXPECT_EQ(t.ent.gridBound.next, nullptr);
    EXPECT_EQ(t.ent.gridBound.oversize, 0);
    EXPECT_EQ(t.ent.gridBound.deleted, 234);

    // The first entity after the scene init sets both corners; later ones extend the box.
    expectVecNear(xEntGetAllEntsBox()->upper, {1, 2, 3});
    expectVecNear(xEntGetAllEntsBox()->lower, {1, 2, 3});
    TestEnt u(0x101);
    setVec(u.data.a.pos, -4, 5, 0);
    xEntInit(&u.ent, &u.data.a);
    expectVecNear(xEntGetAllEntsBox()->upper, {1, 5, 3});
    expectVecNear(xEntGetAllEntsBox()->lower, {-4, 2, 0});
}

namespace {
void dummyMove(xEnt*, xScene*, float, xEntFrame*) {}
} // namespace

TEST_F(xEntTest, InitForTypeAppliesTheTable) {
    const struct {
        uint8_t type;
        uint8_t physFlags; // from a start of 0x0E
        bool moveKept;
        bool frame;
        uint8_t check, pen;
        bool collis;
    } cases[] = {
        {1, 0x0C, true, false, 0x18, 0x00, false}, {2, 0x0C, true, false, 0x18, 0x18, false},
        {4, 0x0D, false, true, 0x18, 0x18, false}, {8, 0x0F, false, false, 0x10, 0x10, false},
        {16, 0x0F, false, true, 0x00, 0x00, true}, {3, 0x0E, true, false, 0x55, 0x66, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        TestEnt t(0x200);
        t.init();
        t.ent.physFlags = 0x0E;
        t.ent.move = dummyMove;
        t.ent.update = nullptr;
        t.ent.render = nullptr;
        t.ent.collCheckMask = 0x55;
        t.ent.collPenMask = 0x66;
        t.ent.collisionType = c.type;
        xEntInitForType(&t.ent);
        EXPECT_EQ(t.ent.physFlags, c.physFlags);
        EXPECT_EQ(t.ent.move != nullptr, c.moveKept);
        EXPECT_EQ(t.ent.frame != nullptr, c.frame);
        EXPECT_EQ(t.ent.collCheckMask, c.check);
        EXPECT_EQ(t.ent.collPenMask, c.pen);
        EXPECT_EQ(t.ent.update, &xEntUpdate);
        EXPECT_EQ(t.ent.render, &xEntRender);
        ASSERT_EQ(t.ent.collis != nullptr, c.collis);
        if (c.collis) {
            EXPECT_EQ(t.ent.collis->chk_flags, 0x2F);
            EXPECT_EQ(t.ent.collis->pen_flags, 0x2E);
            EXPECT_EQ(t.ent.collis->post_cb, nullptr);
            EXPECT_EQ(t.ent.collis->depen_cb, nullptr);
        }
        if (c.frame) {
            const xEntFrame zero{};
            EXPECT_EQ(std::memcmp(t.ent.frame, &zero, sizeof zero), 0);
        }
    }
}

TEST_F(xEntTest, StackableOrAnimatedEntitiesGetAFrameWhateverTheirType) {
    const struct {
        uint8_t type, flags;
        uint16_t extra;
        bool frame;
    } cases[] = {
        {8, 0, 0, false},
        {8, XENT_STACKABLE, 0, true},
        {8, 0, XENT_ANIMATED_COLLISION, true},
        {2, XENT_STACKABLE, 0, true},
        {1, 0, 0, false},
        {0, XENT_STACKABLE, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << int(c.flags) << " " << c.extra);
        TestEnt t(0x210);
        t.init();
        t.ent.flags = c.flags;
        t.ent.extraFlags = c.extra;
        t.ent.collisionType = c.type;
        xEntInitForType(&t.ent);
        EXPECT_EQ(t.ent.frame != nullptr, c.frame);
    }
}

// ---- Set-up ---------------------------------------------------------------------------------

TEST_F(xEntTest, SetupFollowsDrivenbyLinks) {
    constexpr uint16_t DRIVENBY = 216;
    TestEnt platform(0x300), rider(0x301), rider2(0x302);
    xBase notAnEntity{};
    notAnEntity.id = 0x303;
    notAnEntity.baseType = 7;
    for (TestEnt* t : {&platform, &rider, &rider2})
        add(&t->ent.base);
    add(&notAnEntity);

    platform.init();
    platform.ent.collisionType = XENT_COLLTYPE_STATIC;
    xEntInitForType(&platform.ent);
    ASSERT_EQ(platform.ent.frame, nullptr);

    rider.addLink(1, DRIVENBY, 0x999);       // not in the scene: skipped
    rider.addLink(1, DRIVENBY, 0x303);       // not an entity: skipped
    rider.addLink(1, DRIVENBY, 0x300, 1.9f); // the platform, mode 1 (truncated)
    rider.init();
    xEntSetup(&rider.ent);

    EXPECT_EQ(rider.ent.driver, &platform.ent);
    EXPECT_EQ(rider.ent.driveMode, 1);
    EXPECT_EQ(platform.ent.riderCount, 1);
    // The platform had no frame, so it became a dynamic entity to be followed.
    EXPECT_EQ(platform.ent.collisionType, XENT_COLLTYPE_DYNAMIC);
    ASSERT_NE(platform.ent.frame, nullptr);
    xEntFrame* frame = platform.ent.frame;

    // A second rider: the platform keeps its frame, the count goes on; the mode truncates
    // toward zero, and a value no integer holds cannot upset the conversion.
    rider2.addLink(1, DRIVENBY, 0x300, -0.7f);
    rider2.init();
    xEntSetup(&rider2.ent);
    EXPECT_EQ(rider2.ent.driveMode, 0);
    EXPECT_EQ(platform.ent.frame, frame);
    EXPECT_EQ(platform.ent.riderCount, 2);

    rider2.data.links[0].param[0] = 1e30f;
    xEntSetup(&rider2.ent);
    EXPECT_EQ(rider2.ent.driveMode, INT32_MAX);
    rider2.data.links[0].param[0] = std::nanf("");
    xEntSetup(&rider2.ent);
    EXPECT_EQ(rider2.ent.driveMode, 0);
}

TEST_F(xEntTest, ADrivenbyLinkToItselfIsRefused) {
    constexpr uint16_t DRIVENBY = 216;
    TestEnt self(0x320);
    add(&self.ent.base);
    self.addLink(1, DRIVENBY, 0x320, 0.0f);
    self.init();
    self.ent.collisionType = XENT_COLLTYPE_STATIC;
    xEntInitForType(&self.ent);
    xEntSetup(&self.ent);
    EXPECT_EQ(self.ent.driver, nullptr);
    EXPECT_EQ(self.ent.riderCount, 0);
    EXPECT_EQ(self.ent.collisionType, XENT_COLLTYPE_STATIC); // not made dynamic to drive itself
}

TEST_F(xEntTest, LinksWithoutStorageAreNotWalked) {
    // A kind that never points the links into its asset leaves them null while the count
    // read from the file stays: nothing may be read.
    TestEnt t(0x310);
    t.addLink(58, 216, 0x310);
    xEntInit(&t.ent, &t.data.a);
    t.ent.model = &t.model.inst;
    ASSERT_EQ(t.ent.base.link, nullptr);
    ASSERT_EQ(t.ent.base.linkCount, 1);
    xEntSetup(&t.ent);
    EXPECT_EQ(t.ent.driver, nullptr);
    EXPECT_FALSE(t.ent.extraFlags & XENT_HITTABLE);
}

TEST_F(xEntTest, HittableComesFromTheKindOrTheLinks) {
    const struct {
        uint8_t baseType, subtype;
        uint16_t srcEvent; // 0: no link
        bool hittable;
    } cases[] = {
        {43, 0, 0, true},   {27, 0, 0, true},   {24, 0, 0, true},    {47, 0, 0, true},
        {6, 12, 0, true},   {6, 11, 0, false},  {11, 12, 0, false},  {11, 0, 58, true},
        {11, 0, 355, true}, {11, 0, 362, true}, {11, 0, 354, false}, {11, 0, 363, false},
        {11, 0, 455, true}, {11, 0, 643, true}, {11, 0, 59, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.baseType) << "/" << int(c.subtype) << " " << c.srcEvent);
        TestEnt t(0x320, c.baseType);
        t.data.a.subtype = c.subtype;
        if (c.srcEvent)
            t.addLink(c.srcEvent, 1, 0x777);
        t.init();
        xEntSetup(&t.ent);
        EXPECT_EQ((t.ent.extraFlags & XENT_HITTABLE) != 0, c.hittable);
        t.ent.extraFlags = 0;
        xEntReset(&t.ent);
        EXPECT_EQ((t.ent.extraFlags & XENT_HITTABLE) != 0, c.hittable);
    }
}

TEST_F(xEntTest, ShadowReceivingByKindModelAndShadowList) {
    const struct {
        uint8_t baseType;
        uint32_t pipeFlags;
        uint32_t modelID;
        bool receives;
    } cases[] = {
        {6, 0, 0, true},           // a receiver kind keeps the asset's flag
        {6, 0x0100, 0, false},     // ... unless its model's pipe is blended
        {1, 0, 0, false},          // other kinds never receive
        {1, 0, 0x923EE315, true},  // the shadow list turns it on for good
        {1, 0, 0x923EE321, true},  //
        {1, 0, 0x923EE322, false}, // the one id in the range that is not listed
        {1, 0, 0x923EE324, true},  //
        {6, 0x8000, 0x923EE323, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.baseType) << " " << std::hex << c.modelID);
        TestEnt t(0x330, c.baseType);
        t.data.a.base.baseFlags = XBASE_ENABLED | XBASE_KEEP;
        t.data.a.modelInfoID = c.modelID;
        t.model.inst.PipeFlags = c.pipeFlags;
        t.init();
        xEntSetup(&t.ent);
        EXPECT_EQ((t.ent.base.baseFlags & XBASE_KEEP) != 0, c.receives);
        // Reset derives the same answer, and the asset keeps what the list decided.
        xEntReset(&t.ent);
        EXPECT_EQ((t.ent.base.baseFlags & XBASE_KEEP) != 0, c.receives);
    }

    // A listed model set the asset's own flag: a reset from an asset that had it clear still
    // finds it set, for a kind whose flag is otherwise cleared.
    TestEnt t(0x331, 1);
    t.data.a.base.baseFlags = XBASE_ENABLED;
    t.data.a.modelInfoID = 0x923EE318;
    t.init();
    xEntSetup(&t.ent);
    EXPECT_EQ(uint16_t(t.data.a.base.baseFlags), XBASE_ENABLED | XBASE_KEEP);
    t.ent.base.baseFlags &= static_cast<uint16_t>(~XBASE_KEEP);
    xEntReset(&t.ent);
    EXPECT_TRUE(t.ent.base.baseFlags & XBASE_KEEP);
}

TEST_F(xEntTest, SetupClaimsItsSurfaceAndTakesTheAssetColours) {
    // Only an object created as a surface is claimed: one that merely reports the surface
    // type (an object of another kind, its base type from data) is left alone.
    static const xBaseKind surfaceKind = {.name = "Surface", .baseType = BT_SURFACE};
    static const xBaseKind otherKind = {.name = "Other", .baseType = 5};
    xSurface surf{};
    surf.base.id = 0x400;
    surf.base.baseType = XSURFACE_BASE_TYPE;
    surf.base.kind = &surfaceKind;
    add(&surf.base);
    xBase other{};
    other.id = 0x401;
    other.baseType = XSURFACE_BASE_TYPE;
    other.kind = &otherKind;
    add(&other);

    TestEnt t(0x402, 11);
    t.data.a.surfaceID = 0x400;
    t.data.a.redMult = 0.5f;
    t.data.a.greenMult = 0.25f;
    t.data.a.blueMult = 0.75f;
    t.data.a.seeThru = 0.125f;
    t.data.a.flags = XENT_STACKABLE;
    TestModel second;
    t.model.inst.Next = &second.inst;
    t.init();
    xEntSetup(&t.ent);
    EXPECT_EQ(surf.state, 1u);
    EXPECT_EQ(surf.ent, &t.ent);
    EXPECT_EQ(t.model.inst.Surface, &surf);
    EXPECT_EQ(second.inst.Surface, &surf);
    EXPECT_FLOAT_EQ(t.model.inst.RedMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(t.model.inst.GreenMultiplier, 0.25f);
    EXPECT_FLOAT_EQ(t.model.inst.BlueMultiplier, 0.75f);
    EXPECT_FLOAT_EQ(t.model.inst.Alpha, 0.125f);
    EXPECT_EQ(t.ent.physFlags, XENT_PHYS_GRAVITY); // stackable: starts falling

    // An id naming something that is not a surface is left alone.
    TestEnt u(0x403, 11);
    u.data.a.surfaceID = 0x401;
    u.init();
    xEntSetup(&u.ent);
    EXPECT_EQ(u.model.inst.Surface, nullptr);

    // The kinds' own set-up may find no model (its asset missing): nothing is coloured.
    TestEnt v(0x404, 11);
    v.init(false);
    xEntSetup(&v.ent);
    EXPECT_EQ(v.ent.model, nullptr);
}

// ---- Reset ----------------------------------------------------------------------------------

namespace {
int sVisCalls = 0;
void countVis(xEnt*) {
    sVisCalls++;
}
} // namespace

TEST_F(xEntTest, ResetRebuildsTheScaledTransform) {
    TestEnt t(0x500);
    setVec(t.data.a.ang, 0.3f, 0.2f, 0.1f);
    setVec(t.data.a.scale, 2, 3, 4);
    setVec(t.data.a.pos, 5, 6, 7);
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&t.ent);
    t.ent.bound.type = XBOUND_TYPE_SPHERE;
    TestModel coll;
    t.ent.collModel = &coll.inst;
    t.model.mats[0].flags = 0xFFFF;
    t.ent.frame->velocity = {1, 2, 3};
    t.ent.frame->prevVelocity = {1, 2, 3};
    t.ent.frame->positionDelta = {1, 2, 3};
    t.ent.frame->velocityDelta = {1, 2, 3};
    t.ent.frame->rotation.angle = 1.0f;
    xEntReset(&t.ent);

    xMat4x3 want = g_I3;
    xMat3x3Euler(&want, 0.3f, 0.2f, 0.1f);
    want.right *= 2.0f;
    want.up *= 3.0f;
    want.at *= 4.0f;
    want.pos = {5, 6, 7};
    expectMatNear(t.model.mats[0], want);
    EXPECT_EQ(t.model.mats[0].flags, 0u);
    expectMatNear(coll.mats[0], want);

    const xEntFrame& f = *t.ent.frame;
    expectMatNear(f.transform, want);
    expectMatNear(f.prevTransform, want);
    expectVecNear(f.velocity, g_O3);
    expectVecNear(f.prevVelocity, g_O3);
    expectVecNear(f.positionDelta, g_O3);
    expectVecNear(f.velocityDelta, g_O3);
    expectVecNear(f.rotation.axis, {0.3f, 0.2f, 0.1f});
    EXPECT_EQ(f.rotation.angle, 0.0f);
    expectVecNear(f.prevRotation.axis, {0.3f, 0.2f, 0.1f});

    // The bound was placed at the model's position by the default bound update.
    expectVecNear(t.ent.bound.sph.center, {5, 6.7f, 7});
    EXPECT_FLOAT_EQ(t.ent.bound.sph.r, 0.7f);
}

TEST_F(xEntTest, ResetTakesAlphaFromTheMaterialNotTheAsset) {
    TestEnt t(0x510, 11);
    t.data.a.redMult = 0.5f;
    t.data.a.seeThru = 0.25f;
    TestModel second;
    t.model.inst.Next = &second.inst;
    t.model.inst.Scale = {2, 2, 2};
    second.inst.Scale = {3, 3, 3};
    t.init();
    xEntSetup(&t.ent);
    EXPECT_FLOAT_EQ(t.model.inst.Alpha, 0.25f);

    t.ent.visUpdate = countVis;
    sVisCalls = 0;
    t.ent.miscFlags = 7;
    xEntReset(&t.ent);
    // An atomic without geometry answers with an opaque material.
    EXPECT_FLOAT_EQ(t.model.inst.Alpha, 1.0f);
    EXPECT_FLOAT_EQ(second.inst.Alpha, 1.0f);
    EXPECT_FLOAT_EQ(second.inst.RedMultiplier, 0.5f);
    expectVecNear(t.model.inst.Scale, g_O3);
    expectVecNear(second.inst.Scale, g_O3);
    EXPECT_EQ(t.model.inst.ChainBound.upper.x, -1e38f);
    EXPECT_EQ(t.ent.miscFlags, 0);
    EXPECT_EQ(sVisCalls, 1); // simple objects are told their visibility

    TestEnt u(0x511, 6);
    u.init();
    u.ent.visUpdate = countVis;
    sVisCalls = 0;
    xEntReset(&u.ent);
    EXPECT_EQ(sVisCalls, 0);
}

// ---- Save and load --------------------------------------------------------------------------

namespace {

// Saves the entity into a client, rewinds and loads it back.
void roundTrip(xEnt* from, xEnt* to) {
    st_SERIAL_PERCID_SIZE table[1] = {};
    xSerialStartup(128, table);
    xSerial s;
    s.setClient(0x454E5431u);
    xEntSave(from, &s);
    s.setClient(0x454E5431u);
    xEntLoad(to, &s);
    xSerialShutdown();
}

} // namespace

TEST_F(xEntTest, SaveAndLoadRoundTripTheState) {
    const struct {
        bool enabled, visible;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.visible);
        TestEnt a(0x600), b(0x600);
        a.init();
        b.init();
        if (!c.enabled)
            xBaseDisable(&a.ent.base);
        a.ent.flags = c.visible ? 0x03 : 0x02;
        b.ent.flags = c.visible ? 0x02 : 0x03;
        b.ent.visUpdate = countVis;
        sVisCalls = 0;
        roundTrip(&a.ent, &b.ent);
        EXPECT_EQ(xBaseIsEnabled(&b.ent.base), c.enabled);
        EXPECT_EQ(b.ent.flags, c.visible ? 0x03 : 0x02); // only the visible bit travels
        EXPECT_EQ(sVisCalls, 1);
    }
}

TEST_F(xEntTest, LoadingNothingHidesAndDisablesAndNotifies) {
    // A cursor bound to no client reads nothing: the entity comes back disabled and hidden,
    // and its kind hears about the visibility.
    TestEnt t(0x610);
    t.init();
    t.ent.flags = 0x03;
    t.ent.visUpdate = countVis;
    sVisCalls = 0;
    xSerial s;
    xEntLoad(&t.ent, &s);
    EXPECT_FALSE(xBaseIsEnabled(&t.ent.base));
    EXPECT_EQ(t.ent.flags, 0x02);
    EXPECT_EQ(sVisCalls, 1);
}

// ---- Physics ----------------------------------------------------------------------------------

namespace {
// One physics step for a frame at the origin; returns how far it moved.
xVec3 physicsStep(xEnt* ent, xScene* scene, xVec3 v, xVec3 w, float dt) {
    ent->frame->transform = g_I3;
    ent->frame->velocity = v;
    ent->frame->prevVelocity = w;
    xEntApplyPhysics(ent, scene, dt);
    return ent->frame->transform.pos;
}
} // namespace

TEST_F(xEntTest, GravityOnlyWithTheScenesFlag) {
    TestEnt t(0x700);
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&t.ent);
    t.ent.physFlags = XENT_PHYS_VELOCITY | XENT_PHYS_GRAVITY;
    const float dt = 0.1f;
    physicsStep(&t.ent, &scene, g_O3, g_O3, dt);
    EXPECT_FLOAT_EQ(t.ent.frame->velocity.y, -5.0f);
    // Average of this and last frame's velocity.
    EXPECT_FLOAT_EQ(t.ent.frame->transform.pos.y, -0.25f);

    scene.flags = 4;
    physicsStep(&t.ent, &scene, g_O3, g_O3, dt);
    EXPECT_EQ(t.ent.frame->velocity.y, 0.0f);

    scene.flags = 5;
    t.ent.physFlags = XENT_PHYS_VELOCITY;
    physicsStep(&t.ent, &scene, g_O3, g_O3, dt);
    EXPECT_EQ(t.ent.frame->velocity.y, 0.0f);
}

TEST_F(xEntTest, DampingAsGiven) {
    TestEnt t(0x710);
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&t.ent);
    t.ent.physFlags = XENT_PHYS_DAMPING;
    physicsStep(&t.ent, &scene, {10, 0, -20}, g_O3, 0.5f);
    expectVecNear(t.ent.frame->velocity, {9.6f, 0, -19.2f});
    scene.flags = 1;
    physicsStep(&t.ent, &scene, {10, 0, -20}, g_O3, 0.5f);
    expectVecNear(t.ent.frame->velocity, {10, 0, -20});
}

TEST_F(xEntTest, FallSpeedIsLimitedOnlyWhenFalling) {
    TestEnt t(0x720);
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&t.ent);
    t.ent.physFlags = 0;
    const float dt = 1.0f / 30.0f;
    const float limit = 18.9f * dt;
    const struct {
        xVec3 v;
        xVec3 want; // displacement
    } cases[] = {
        {{0, -100, 0}, {0, -limit, 0}},                           // falling fast: limited
        {{0, -10, 0}, {0, -10 * dt, 0}},                          // falling slowly: as is
        {{0, 100, 0}, {0, 100 * dt, 0}},                          // rising: never limited
        {{300, -100, 400}, {0.6f * limit, -limit, 0.8f * limit}}, // both parts limited
        {{300, 100, 400}, {300 * dt, 100 * dt, 400 * dt}},        // rising sideways: as is
        {{0.0001f, -10, 0}, {0, -10 * dt, 0}},                    // a sideways crawl is dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
        expectVecNear(physicsStep(&t.ent, &scene, c.v, c.v, dt), c.want);
    }
}

TEST_F(xEntTest, UpdateRunsPhysicsOnlyWithTheVelocityFlag) {
    // Not stackable: the gravity bit alone does not make the entity fall.
    TestEnt t(0x730);
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&t.ent);
    t.model.mats[0].pos = {0, 10, 0};
    t.ent.physFlags = XENT_PHYS_GRAVITY;
    for (int i = 0; i < 5; i++)
        xEntUpdate(&t.ent, &scene, 1.0f / 30.0f);
    EXPECT_EQ(t.pos().y, 10.0f);

    t.ent.physFlags = XENT_PHYS_GRAVITY | XENT_PHYS_VELOCITY;
    xEntUpdate(&t.ent, &scene, 1.0f / 30.0f);
    EXPECT_LT(t.pos().y, 10.0f);
}

// ---- Requests to the transform ---------------------------------------------------------------

TEST_F(xEntTest, MotionRequestsHonourTheirFlags) {
    const float q = kPi / 2;
    xMat4x3 yawed = g_I3; // at points along +x
    xMat3x3RotY(&yawed, q);
    const struct {
        const char* what;
        uint32_t bits;
        xVec3 posDelta, velDelta;
        xRot rotation, rotDelta;
        xVec3 wantPos, wantVel;
    } cases[] = {
        {"world delta", XENT_REQ_POS, {0, 0, 1}, {}, {{0, 1, 0}, q}, {}, {0, 0, 1}, {}},
        {"local delta",
         XENT_REQ_POS | XENT_REQ_LOCAL,
         {0, 0, 1},
         {},
         {{0, 1, 0}, q},
         {},
         {1, 0, 0},
         {}},
        {"local velocity",
         XENT_REQ_VEL | XENT_REQ_LOCAL,
         {},
         {0, 0, 2},
         {{0, 1, 0}, q},
         {},
         {},
         {2, 0, 0}},
        // Turning back to yaw 0 before or after a local step changes where it goes.
        {"rotate after",
         XENT_REQ_POS | XENT_REQ_LOCAL | XENT_REQ_ROT,
         {0, 0, 1},
         {},
         {{0, 1, 0}, q},
         {{0, 0, 0}, -q},
         {1, 0, 0},
         {}},
        {"rotate first",
         XENT_REQ_POS | XENT_REQ_LOCAL | XENT_REQ_ROT | XENT_REQ_ROT_FIRST,
         {0, 0, 1},
         {},
         {{0, 1, 0}, q},
         {{0, 0, 0}, -q},
         {0, 0, 1},
         {}},
        {"nothing asked", 0, {0, 0, 1}, {0, 0, 1}, {{0, 1, 0}, q}, {{0, 0, 0}, -q}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xEntFrame f{};
        f.transform = yawed;
        f.requestBits = c.bits;
        f.positionDelta = c.posDelta;
        f.velocityDelta = c.velDelta;
        f.rotation = c.rotation;
        f.rotationDelta = c.rotDelta;
        xEntMotionToMatrix(nullptr, &f);
        expectVecNear(f.transform.pos, c.wantPos);
        expectVecNear(f.velocity, c.wantVel);
        if (c.bits & XENT_REQ_POS)
            expectVecNear(f.positionDelta, g_O3);
        if (c.bits & XENT_REQ_ROT) {
            EXPECT_EQ(f.rotationDelta.angle, 0.0f);
            expectVecNear(f.transform.at, {0, 0, 1});
        } else {
            expectVecNear(f.transform.at, yawed.at);
        }
    }
}

TEST_F(xEntTest, RotationRequestsInEulerAndAxisAngleModes) {
    xEntFrame f{};
    f.transform = g_I3;
    f.transform.pos = {1, 2, 3};
    f.requestBits = XENT_REQ_ROT | XENT_REQ_EULER;
    f.rotation.axis = {0.25f, 0.0f, 0.0f};
    f.rotationDelta.axis = {0.25f, 0.5f, 0.1f};
    f.rotationDelta.angle = 3.0f;
    xEntMotionToMatrix(nullptr, &f);
    xMat4x3 want = g_I3;
    xMat3x3Euler(&want, 0.5f, 0.5f, 0.1f);
    want.pos = {1, 2, 3};
    expectMatNear(f.transform, want);
    expectVecNear(f.rotation.axis, {0.5f, 0.5f, 0.1f});
    EXPECT_EQ(f.rotationDelta.angle, 0.0f);

    // Axis and angle: the angle wraps into 0..2pi.
    f.requestBits = XENT_REQ_ROT;
    f.rotation.axis = {0, 1, 0};
    f.rotation.angle = 6.0f;
    f.rotationDelta.angle = 1.0f;
    xEntMotionToMatrix(nullptr, &f);
    EXPECT_NEAR(f.rotation.angle, 7.0f - 2 * kPi, 1e-5f);
    xMat3x3RotY(&want, 7.0f);
    expectMatNear(f.transform, want);
}

// ---- Riding ---------------------------------------------------------------------------------

TEST_F(xEntTest, DriveModesFollowTheDriver) {
    // The driver stood at (5, 0, 0) last frame; this frame it either moved by (1, 0, 3) or
    // turned a quarter about the vertical at its position.
    const xVec3 pivot = {5, 0, 0};
    xMat4x3 moved = g_I3;
    moved.pos = {6, 0, 3};
    xMat4x3 turned = g_I3;
    xMat3x3RotY(&turned, kPi / 2);
    turned.pos = pivot;
    const struct {
        int32_t mode;
        const xMat4x3* driverNow;
        xVec3 wantPos;
        xVec3 wantRight;
    } cases[] = {
        {0, &moved, {8, 1, 3}, {1, 0, 0}},    // the driver's translation
        {0, &turned, {7, 1, 0}, {1, 0, 0}},   // mode 0 ignores a turn
        {1, &turned, {5, 1, -2}, {0, 0, -1}}, // mode 1 swings the rider round and turns it
        {1, &moved, {8, 1, 3}, {1, 0, 0}},
        {2, &moved, {7, 1, 0}, {1, 0, 0}}, // other modes do nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << (c.driverNow == &moved ? " moved" : " turned"));
        TestEnt driver(0x800), rider(0x801);
        driver.init();
        driver.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
        xEntInitForType(&driver.ent);
        driver.ent.frame->prevTransform = g_I3;
        driver.ent.frame->prevTransform.pos = pivot;
        driver.ent.frame->transform = *c.driverNow;

        rider.init();
        rider.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
        xEntInitForType(&rider.ent);
        rider.ent.bound.type = XBOUND_TYPE_SPHERE;
        rider.ent.bound.sph.center = {7, 1, 0};
        rider.model.mats[0].pos = {7, 1, 0};
        rider.ent.frame->transform = rider.model.mats[0];
        rider.ent.driver = &driver.ent;
        rider.ent.driveMode = c.mode;
        xEntMove(&rider.ent, &scene, 1.0f / 30.0f);

        expectVecNear(rider.ent.frame->transform.pos, c.wantPos);
        expectVecNear(rider.model.mats[0].pos, c.wantPos);
        expectVecNear(rider.ent.bound.sph.center, c.wantPos);
        expectVecNear(rider.ent.frame->transform.right, c.wantRight);
        expectVecNear(rider.model.mats[0].right, c.wantRight);
    }
}

TEST_F(xEntTest, ADriverWithoutAFrameIsNotFollowed) {
    TestEnt driver(0x810), rider(0x811);
    driver.init();
    rider.init();
    rider.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&rider.ent);
    rider.ent.frame->transform.pos = {1, 2, 3};
    rider.ent.driver = &driver.ent;
    xEntMove(&rider.ent, &scene, 1.0f / 30.0f);
    expectVecNear(rider.ent.frame->transform.pos, {1, 2, 3});
}

// ---- Stacked entities -----------------------------------------------------------------------

namespace {

// A stackable dynamic entity with a sphere bound, standing at `y`.
void makeStackable(TestEnt& t, float y) {
    t.data.a.flags = XENT_VISIBLE | XENT_STACKABLE;
    setVec(t.data.a.pos, 0, y, 0);
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_DYNAMIC;
    xEntInitForType(&t.ent);
    t.ent.bound.type = XBOUND_TYPE_SPHERE;
    xEntSetup(&t.ent);
    xEntReset(&t.ent);
}

// A static box whose top is at y = 0.
void makeFloor(TestEnt& t) {
    t.init();
    t.ent.collisionType = XENT_COLLTYPE_STATIC;
    xEntInitForType(&t.ent);
    t.ent.bound.type = XBOUND_TYPE_BOX;
    t.ent.bound.box.box = {{10, 0, 10}, {-10, -1, -10}};
    xBoundUpdate(&t.ent.bound);
}

struct DestroyedCB {
    xEnt* ent = nullptr;
    void (*cb)(zDestructible*, void*) = nullptr;
    void* context = nullptr;
    int calls = 0;
};
DestroyedCB sDestroyed;

bool recordDestroyedCB(xEnt* e, void (*cb)(zDestructible*, void*), void* context) {
    sDestroyed.ent = e;
    sDestroyed.cb = cb;
    sDestroyed.context = context;
    sDestroyed.calls++;
    return true;
}

} // namespace

TEST_F(xEntTest, AStackableEntityFallsAndComesToRest) {
    TestEnt floor(0x900), box(0x901);
    makeFloor(floor);
    makeStackable(box, 3.0f);
    addToScene(&floor.ent);
    addToScene(&box.ent);
    EXPECT_EQ(box.ent.physFlags, XENT_PHYS_GRAVITY);

    const float dt = 1.0f / 30.0f;
    float lastY = box.pos().y;
    int frames = 0;
    while (box.ent.physFlags != 0 && frames < 100) {
        xEntUpdate(&box.ent, &scene, dt);
        // Never faster than the fall-speed limit.
        EXPECT_LE(lastY - box.pos().y, 18.9f * dt + 1e-4f);
        lastY = box.pos().y;
        frames++;
    }
    ASSERT_EQ(box.ent.physFlags, 0);
    EXPECT_GT(frames, 5);
    EXPECT_NEAR(box.pos().y, 0.0f, 1e-4f); // its bottom rests on the floor's top
    EXPECT_EQ(box.ent.driver, &floor.ent);
    EXPECT_EQ(floor.ent.riderCount, 1);
    EXPECT_EQ(floor.ent.stackedRider, &box.ent);

    // At rest it stays.
    for (int i = 0; i < 5; i++)
        xEntUpdate(&box.ent, &scene, dt);
    EXPECT_NEAR(box.pos().y, 0.0f, 1e-4f);
}

TEST_F(xEntTest, TheStackingRayNeverFindsTheEntityItself) {
    // Alone in the scene, with nothing below: the ray starts inside the entity's own sphere,
    // which would be hit at once if it were not moved out of the way for the cast.
    TestEnt box(0x910);
    makeStackable(box, 3.0f);
    addToScene(&box.ent);
    for (int i = 0; i < 10; i++)
        xEntUpdate(&box.ent, &scene, 1.0f / 30.0f);
    EXPECT_EQ(box.ent.physFlags, XENT_PHYS_GRAVITY);
    EXPECT_EQ(box.ent.driver, nullptr);
    EXPECT_LT(box.pos().y, 2.5f);
    // The bound is back as it was, around the entity.
    EXPECT_EQ(box.ent.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_FLOAT_EQ(box.ent.bound.sph.r, 0.7f);
    EXPECT_NEAR(box.ent.bound.sph.center.y, box.pos().y + 0.7f, 1e-4f);

    // A box bound is restored too (its corners share storage with the sphere's radius).
    TestEnt crate(0x911);
    makeStackable(crate, 3.0f);
    addToScene(&crate.ent);
    crate.ent.bound.type = XBOUND_TYPE_BOX;
    crate.ent.boundUpdate = nullptr;
    crate.ent.bound.box.box = {{0.5f, 4, 0.5f}, {-0.5f, 3, -0.5f}};
    xBoundUpdate(&crate.ent.bound);
    const xBound before = crate.ent.bound;
    xEntUpdate(&crate.ent, &scene, 1.0f / 30.0f);
    EXPECT_EQ(crate.ent.driver, nullptr);
    EXPECT_EQ(std::memcmp(&crate.ent.bound, &before, sizeof before), 0);
}

TEST_F(xEntTest, AnEntityOnAFallingSupportWaitsForIt) {
    TestEnt floor(0x920), lower(0x921), upper(0x922);
    makeFloor(floor);
    makeStackable(lower, 1.0f);
    // Just above the lower one's top (its sphere reaches 1.4 above its position).
    makeStackable(upper, 2.401f);
    addToScene(&floor.ent);
    addToScene(&lower.ent);
    addToScene(&upper.ent);
    const float dt = 1.0f / 30.0f;

    xEntUpdate(&upper.ent, &scene, dt);
    xEntUpdate(&lower.ent, &scene, dt);
    // It reached the lower one, which is still falling: it keeps falling with it.
    ASSERT_EQ(upper.ent.driver, &lower.ent);
    EXPECT_EQ(upper.ent.physFlags, XENT_PHYS_GRAVITY);
    EXPECT_EQ(lower.ent.stackedRider, &upper.ent);
    EXPECT_EQ(lower.ent.riderCount, 1);

    const float waitingAt = upper.pos().y;
    int frames = 0;
    while (lower.ent.physFlags != 0 && frames < 100) {
        xEntUpdate(&upper.ent, &scene, dt);
        EXPECT_EQ(upper.pos().y, waitingAt); // does nothing while its support falls
        xEntUpdate(&lower.ent, &scene, dt);
        frames++;
    }
    ASSERT_EQ(lower.ent.physFlags, 0);
    EXPECT_NEAR(lower.pos().y, 0.0f, 1e-4f);

    for (int i = 0; i < 100 && upper.ent.physFlags != 0; i++) {
        xEntUpdate(&upper.ent, &scene, dt);
        xEntUpdate(&lower.ent, &scene, dt);
    }
    ASSERT_EQ(upper.ent.physFlags, 0);
    EXPECT_NEAR(upper.pos().y, 1.4f, 1e-4f);
    EXPECT_EQ(upper.ent.driver, &lower.ent);
    EXPECT_EQ(lower.ent.riderCount, 1);
    EXPECT_EQ(floor.ent.riderCount, 1);
}

TEST_F(xEntTest, DestroyingTheSupportDropsOneLevel) {
    xEntGameHooks hooks{};
    hooks.destructibleSetDestroyedCB = recordDestroyedCB;
    xEntSetGameHooks(hooks);
    sDestroyed = {};

    TestEnt floor(0x930), box(0x931), top(0x932), above(0x933);
    makeFloor(floor);
    makeStackable(box, 0.5f);
    addToScene(&floor.ent);
    addToScene(&box.ent);
    for (int i = 0; i < 20 && box.ent.physFlags != 0; i++)
        xEntUpdate(&box.ent, &scene, 1.0f / 30.0f);
    ASSERT_EQ(box.ent.driver, &floor.ent);
    ASSERT_EQ(sDestroyed.ent, &floor.ent);
    ASSERT_NE(sDestroyed.cb, nullptr);
    EXPECT_EQ(sDestroyed.context, &box.ent);

    // Two more levels resting on the box; only the one directly on it is released.
    top.init();
    above.init();
    box.ent.stackedRider = &top.ent;
    top.ent.driver = &box.ent;
    box.ent.riderCount = 1;
    top.ent.stackedRider = &above.ent;
    above.ent.driver = &top.ent;
    top.ent.riderCount = 1;

    sDestroyed.calls = 0;
    sDestroyed.cb(nullptr, sDestroyed.context);
    EXPECT_EQ(box.ent.physFlags, XENT_PHYS_GRAVITY);
    EXPECT_EQ(box.ent.driver, nullptr);
    EXPECT_EQ(floor.ent.riderCount, 0);
    // The floor's destructible forgot the callback.
    EXPECT_EQ(sDestroyed.calls, 1);
    EXPECT_EQ(sDestroyed.ent, &floor.ent);
    EXPECT_EQ(sDestroyed.cb, nullptr);
    EXPECT_EQ(sDestroyed.context, nullptr);
    EXPECT_EQ(top.ent.driver, nullptr);
    EXPECT_EQ(top.ent.physFlags, XENT_PHYS_GRAVITY);
    EXPECT_EQ(box.ent.riderCount, 0);
    EXPECT_EQ(above.ent.driver, &top.ent);
    EXPECT_EQ(top.ent.riderCount, 1);
}

// ---- Small services ---------------------------------------------------------------------------

TEST(xEnt, ValidTypes) {
    const uint8_t valid[] = {1,  2,  3,  4,  6,  8,  9,  10, 11, 12, 15, 18, 23,
                             24, 25, 27, 32, 33, 34, 41, 43, 47, 49, 64, 89};
    int count = 0;
    for (int t = 0; t < 256; t++) {
        bool want = false;
        for (uint8_t v : valid)
            want = want || v == t;
        EXPECT_EQ(xEntValidType(static_cast<uint8_t>(t)), want) << t;
        count += want;
    }
    EXPECT_EQ(count, 25);
}

TEST(xEnt, OpacityFadesAndMarksBlending) {
    TestModel m;
    xEnt e{};
    e.model = &m.inst;
    m.inst.Alpha = 0.5f;
    xEntOpacity op;
    xEntOpacityInit(&op);
    op.accel = -2.0f;
    xEntOpacityUpdate(&op, &e, 0.25f); // rate -0.5, alpha 0.375
    EXPECT_FLOAT_EQ(op.rate, -0.5f);
    EXPECT_FLOAT_EQ(m.inst.Alpha, 0.375f);
    EXPECT_TRUE(m.inst.PipeFlags & 0x20000);
    for (int i = 0; i < 4; i++)
        xEntOpacityUpdate(&op, &e, 0.25f);
    EXPECT_EQ(m.inst.Alpha, 0.0f); // clamped
    EXPECT_FALSE(m.inst.PipeFlags & 0x20000);

    // A model that asks for blending on its own (0x10000 without 0x20000) is left to it.
    m.inst.PipeFlags = 0x10000;
    m.inst.Alpha = 0.5f;
    xEntOpacityInit(&op);
    xEntOpacityUpdate(&op, &e, 0.25f);
    EXPECT_EQ(m.inst.PipeFlags, 0x10000u);
}

TEST(xEnt, ShadowRecordStartsAtTheAssetPosition) {
    TestEnt t(0xA00);
    setVec(t.data.a.pos, 1, 2, 3);
    t.init();
    xEntShadow s;
    std::memset(&s, 0xCC, sizeof s);
    xEntInitShadow(t.ent, s);
    EXPECT_EQ(t.ent.shadow, &s);
    expectVecNear(s.pos, {1, 2, 3});
    expectVecNear(s.dir, {0, 1, 0});
    EXPECT_EQ(s.word, 0u);
    EXPECT_EQ(s.castDistance, -1.0f);
    EXPECT_EQ(s.radius[0], -1.0f);
    EXPECT_EQ(s.radius[1], -1.0f);
}
