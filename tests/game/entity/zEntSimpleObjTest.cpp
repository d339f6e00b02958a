// The simple-object manager's split of the scene's props into managed and custom ones.
#include "game/entity/zEntSimpleObj.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/render/xSkyDome.h"
#include "core/util/xAssetView.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct prop {
    zEntSimpleObj obj{};
    xModelInstance model{};
    xMat4x3 mat{};
    explicit prop(uint16_t moreFlags) {
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        obj.ent.ent.model = &model;
        obj.ent.ent.extraFlags = moreFlags;
    }
};

} // namespace

// Thrown props, props with animated collision and those with more-flag 0x80 move or animate
// on their own: the manager must keep updating them, so they are custom. The other bits do
// not matter.
TEST(zEntSimpleObjMgr, PropsThatMoveOnTheirOwnAreCustom) {
    globals.sceneCur = nullptr;
    const struct {
        uint16_t moreFlags;
        bool managed;
    } cases[] = {{0, true},     {0x2, true},   {0x10, true},  {0x8, false},
                 {0x20, false}, {0x80, false}, {0x18, false}, {0x4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moreFlags);
        auto p = std::make_unique<prop>(c.moreFlags);
        zEntSimpleObj* list[] = {&p->obj};
        zEntSimpleObj_MgrInit(list, 1);
        EXPECT_EQ(zEntSimpleObj_MgrCount(nullptr), c.managed ? 1u : 0u);
        zEntSimpleObj** custom = nullptr;
        ASSERT_EQ(zEntSimpleObj_MgrCustomCount(&custom), c.managed ? 0u : 1u);
        if (!c.managed) {
            EXPECT_EQ(custom[0], &p->obj);
        }
        EXPECT_EQ(p->obj.simpleMgr != nullptr, c.managed);
        zEntSimpleObj_MgrInit(nullptr, 0);
    }
}

// "Set as Skydome": param 0 is the sort order, param 1 follows vertically, and the object
// follows horizontally unless param 2 is set.
TEST(zEntSimpleObjEvents, SetAsSkydomePutsTheObjectInTheSkyList) {
    const struct {
        float param[4];
        int32_t order, vertically, horizontally;
    } cases[] = {{{3, 1, 0, 0}, 3, 1, 1}, {{0, 0, 2, 0}, 0, 0, 0}};
    for (const auto& c : cases) {
        xSkyDome_Setup();
        auto p = std::make_unique<prop>(0);
        zEntSimpleObjEventCB(nullptr, &p->obj.ent.ent.base, 306, c.param, xParamWidget::none(), 0);
        ASSERT_EQ(sSkyCount, 1);
        EXPECT_EQ(sSkyList[0].ent, &p->obj.ent.ent);
        EXPECT_EQ(sSkyList[0].sortOrder, c.order);
        EXPECT_EQ(sSkyList[0].followVertically, c.vertically);
        EXPECT_EQ(sSkyList[0].followHorizontally, c.horizontally);
        EXPECT_EQ(p->obj.ent.ent.render, xSkyDome_EmptyRender);
    }
    xSkyDome_Setup();
}

// The asset's collision byte decides whether the object is solid: 0 leaves it collided by
// nothing, any other value becomes its collision type and makes the player, enemies and
// dynamic entities collide with it. Collision On makes it static for the player and enemies,
// Collision Off takes the collision away, and Collision Reset gives back the asset's.
TEST(zEntSimpleObjEvents, TheAssetsCollisionByteDecidesWhetherTheObjectIsSolid) {
    const struct {
        uint8_t byte88;
        uint8_t type, collidedBy;
    } cases[] = {{0, 0, 0}, {2, 2, 0x1C}, {4, 4, 0x1C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte88));
        std::vector<uint8_t> bytes(92);
        xEntAsset* a = reinterpret_cast<xEntAsset*>(bytes.data());
        a->base.id = 11;
        a->base.baseType = BT_SIMPLE_OBJECT;
        a->base.baseFlags = 1;
        for (int i = 0; i < 3; i++)
            a->scale[i] = 1.0f;
        bytes[88] = c.byte88;
        auto obj = std::make_unique<zEntSimpleObj>();
        zEntSimpleObj_Init(obj.get(), xAssetView(bytes.data(), bytes.size()), false, true);
        xEnt& e = obj->ent.ent;
        EXPECT_EQ(e.collisionType, c.type);
        EXPECT_EQ(e.collCheckMask, c.collidedBy);
        EXPECT_TRUE(e.collPenMask & XENT_COLLTYPE_PLAYER);

        zEntSimpleObjEventCB(nullptr, &e.base, 83, nullptr, xParamWidget::none(), 0);
        EXPECT_EQ(e.collisionType, XENT_COLLTYPE_STATIC);
        EXPECT_EQ(e.collCheckMask, 0x18);
        zEntSimpleObjEventCB(nullptr, &e.base, 84, nullptr, xParamWidget::none(), 0);
        EXPECT_EQ(e.collisionType, XENT_COLLTYPE_NONE);
        EXPECT_EQ(e.collCheckMask, 0);
        zEntSimpleObjEventCB(nullptr, &e.base, 747, nullptr, xParamWidget::none(), 0);
        EXPECT_EQ(e.collisionType, c.type);
        EXPECT_EQ(e.collCheckMask, c.collidedBy);
    }
}

// An asset too short to hold its collision byte gives an object that is not solid.
TEST(zEntSimpleObjEvents, AnAssetWithoutItsCollisionByteIsNotSolid) {
    std::vector<uint8_t> bytes(80);
    xEntAsset* a = reinterpret_cast<xEntAsset*>(bytes.data());
    a->base.baseType = BT_SIMPLE_OBJECT;
    auto obj = std::make_unique<zEntSimpleObj>();
    zEntSimpleObj_Init(obj.get(), xAssetView(bytes.data(), bytes.size()), false, true);
    EXPECT_EQ(obj->ent.ent.collisionType, XENT_COLLTYPE_NONE);
    EXPECT_EQ(obj->ent.ent.collCheckMask, 0);
}

// Visible, Invisible and their fast forms switch the object's visible flag, and a managed
// object's record follows them; the collision-visibility pair switches its collision too.
TEST(zEntSimpleObjEvents, VisibilityEventsReachTheManagersRecord) {
    globals.sceneCur = nullptr;
    auto p = std::make_unique<prop>(0);
    xEnt& e = p->obj.ent.ent;
    e.flags = 0; // hidden, as an asset with entity flags 0 starts
    p->model.Flags = XMODEL_BOUNDED;
    zEntSimpleObj* list[] = {&p->obj};
    zEntSimpleObj_MgrInit(list, 1);
    ASSERT_NE(p->obj.simpleMgr, nullptr);
    const zSimpleMgr& r = *p->obj.simpleMgr;
    EXPECT_EQ(r.flags & ZSIMPLEMGR_VISIBLE, 0u);
    const struct {
        uint32_t event;
        bool visible;
    } steps[] = {{3, true}, {4, false}, {503, true}, {504, false}, {85, true}, {86, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.event);
        zEntSimpleObjEventCB(nullptr, &e.base, s.event, nullptr, xParamWidget::none(), 0);
        EXPECT_EQ(xEntIsVisible(&e), s.visible);
        EXPECT_EQ((r.flags & ZSIMPLEMGR_VISIBLE) != 0, s.visible);
        if (s.event == 85) {
            EXPECT_EQ(e.collisionType, XENT_COLLTYPE_STATIC);
            EXPECT_EQ(e.collCheckMask & 0x18, 0x18);
        } else if (s.event == 86) {
            EXPECT_EQ(e.collisionType, XENT_COLLTYPE_NONE);
            EXPECT_EQ(e.collCheckMask & 0x18, 0);
        }
    }
    zEntSimpleObj_MgrInit(nullptr, 0);
}

// Facing: the object's at row points at the target, its rows keep their lengths (the
// scale) and its position stays. Upright facing turns about the vertical only.
TEST(zEntSimpleObjFacing, UprightTurnsAboutTheVerticalFullFacingTiltsToo) {
    const struct {
        bool upright;
        xVec3 at; // expected direction of the at row
    } cases[] = {
        {true, {0.6f, 0.0f, 0.8f}},
        {false, {0.6f / 1.4142136f, 1.0f / 1.4142136f, 0.8f / 1.4142136f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upright);
        xMat4x3 m{};
        m.right = {2, 0, 0};
        m.up = {0, 2, 0};
        m.at = {0, 0, 2};
        m.pos = {1, 1, 1};
        xMat4x3 target{};
        target.pos = {1 + 3, 1 + 5, 1 + 4}; // 3 across, 5 up, 4 along: 5 horizontally
        zEntSimple_Orientation(target, &m, c.upright);
        EXPECT_NEAR(m.at.x, 2 * c.at.x, 1e-4f);
        EXPECT_NEAR(m.at.y, 2 * c.at.y, 1e-4f);
        EXPECT_NEAR(m.at.z, 2 * c.at.z, 1e-4f);
        EXPECT_NEAR(xVec3Length(&m.right), 2.0f, 1e-4f);
        EXPECT_NEAR(xVec3Length(&m.up), 2.0f, 1e-4f);
        EXPECT_NEAR(m.right.y, 0.0f, 1e-5f) << "the right row stays level";
        if (c.upright) {
            EXPECT_NEAR(m.up.y, 2.0f, 1e-5f);
        } else {
            EXPECT_LT(m.up.y, 2.0f);
            EXPECT_NEAR(m.up.x * m.at.x + m.up.y * m.at.y + m.up.z * m.at.z, 0.0f, 1e-4f);
        }
        EXPECT_FLOAT_EQ(m.pos.x, 1.0f);
        EXPECT_FLOAT_EQ(m.pos.y, 1.0f);
        EXPECT_FLOAT_EQ(m.pos.z, 1.0f);
    }
}

// Set Opacity: a first value of 0 or more is the alpha at once; the second is the fade
// speed, the third its acceleration, run by the update.
TEST(zEntSimpleObjEvents, SetOpacityHalvesAtOnceOrFadesByTheSecond) {
    globals.sceneCur = nullptr;
    auto p = std::make_unique<prop>(0);
    xEnt& e = p->obj.ent.ent;
    p->model.Alpha = 1.0f;
    const float half[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    zEntSimpleObjEventCB(nullptr, &e.base, 533, half, xParamWidget::none(), 0);
    EXPECT_FLOAT_EQ(p->model.Alpha, 0.5f);
    const float fade[4] = {-1.0f, -0.5f, 0.0f, 0.0f};
    zEntSimpleObjEventCB(nullptr, &e.base, 533, fade, xParamWidget::none(), 0);
    EXPECT_FLOAT_EQ(p->model.Alpha, 0.5f) << "a negative first value keeps the alpha";
    zEntSimpleObj_Update(&e, nullptr, 0.5f);
    EXPECT_NEAR(p->model.Alpha, 0.25f, 1e-5f);
    zEntSimpleObj_Update(&e, nullptr, 0.5f);
    EXPECT_NEAR(p->model.Alpha, 0.0f, 1e-5f);
}

// The goo events reach the object's goo slot: 431 sets its wobble, 432 the frozen time of
// its group, 433 melts it while it is frozen.
TEST(zEntSimpleObjEvents, GooEventsReachTheObjectsGooSlot) {
    auto p = std::make_unique<prop>(0);
    xEnt& e = p->obj.ent.ent;
    RpAtomic atomic{};
    p->model.Atomic = &atomic;
    for (zFXGooInstance& s : zFXGooInstances) {
        s = zFXGooInstance{};
        s.state = ZFX_GOO_FREE;
    }
    zFXGooInstance& slot = zFXGooInstances[0];
    slot.atomic = &atomic;
    slot.state = 2;
    slot.timer = 9.0f;
    const float warb[4] = {0.1f, 2.0f, 0.3f, 1.5f};
    zEntSimpleObjEventCB(nullptr, &e.base, 431, warb, xParamWidget::none(), 0);
    EXPECT_EQ(slot.warbc[2], 0.3f);
    EXPECT_EQ(slot.warbc[3], 1.5f);
    EXPECT_EQ(slot.w0, 0.1f);
    EXPECT_EQ(slot.w2, 0.3f);
    const float frozen[4] = {8.0f, 0.0f, 0.0f, 0.0f};
    zEntSimpleObjEventCB(nullptr, &e.base, 432, frozen, xParamWidget::none(), 0);
    EXPECT_EQ(slot.state_time[2], 8.0f);
    zEntSimpleObjEventCB(nullptr, &e.base, 433, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(slot.timer, 0.0f) << "the frozen goo leaves its state at the next update";
    slot = zFXGooInstance{};
    slot.state = ZFX_GOO_FREE;
}

// Destroy ends a ride: the driven entity has one rider less. Camera Collide Partial marks
// the object for the camera's partial test.
TEST(zEntSimpleObjEvents, DestroyEndsARideAndPartialCameraIsAsked) {
    auto p = std::make_unique<prop>(0);
    xEnt& e = p->obj.ent.ent;
    xEnt carrier{};
    carrier.riderCount = 2;
    e.driver = &carrier;
    zEntSimpleObjEventCB(nullptr, &e.base, 22, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(carrier.riderCount, 1);
    EXPECT_EQ(e.driver, nullptr);
    zEntSimpleObjEventCB(nullptr, &e.base, 22, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(carrier.riderCount, 1) << "a plain object without a driver: nothing";

    EXPECT_EQ(zEntSimpleObj_UsePartialCameraCollision(&p->obj), 0);
    zEntSimpleObjEventCB(nullptr, &e.base, 669, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(zEntSimpleObj_UsePartialCameraCollision(&p->obj), 1);
}

// A managed prop is never culled by the update-cull manager (base flag 0x80); an object
// with an animation of its own is custom.
TEST(zEntSimpleObjMgr, ManagedPropsAreNeverCulledAndAnimatedOnesAreCustom) {
    globals.sceneCur = nullptr;
    auto still = std::make_unique<prop>(0);
    auto animated = std::make_unique<prop>(0);
    int data = 0;
    animated->obj.anim = &data; // only compared
    zEntSimpleObj* list[] = {&still->obj, &animated->obj};
    zEntSimpleObj_MgrInit(list, 2);
    EXPECT_NE(still->obj.simpleMgr, nullptr);
    EXPECT_TRUE(still->obj.ent.ent.base.baseFlags & 0x80);
    EXPECT_EQ(animated->obj.simpleMgr, nullptr);
    EXPECT_FALSE(animated->obj.ent.ent.base.baseFlags & 0x80);
    zEntSimpleObj** custom = nullptr;
    ASSERT_EQ(zEntSimpleObj_MgrCustomCount(&custom), 1u);
    EXPECT_EQ(custom[0], &animated->obj);
    zEntSimpleObj_MgrInit(nullptr, 0);
}

// An animation of its own, 2 s long, played for 2.5 s stands at 0.5 s; the bones are posed.
TEST(zEntSimpleObjAnim, AnOwnTwoSecondAnimationIsAtHalfASecondAfterTwoAndAHalf) {
    std::vector<uint8_t> figure = mdlWriteClump(mdlFigure());
    RpAtomic* atomic = iModelFileNew(figure.data(), static_cast<uint32_t>(figure.size()));
    ASSERT_NE(atomic, nullptr);
    const uint32_t bones = iModelNumBones(atomic);
    skbAnim a = skbDense(bones, {0.0f, 2.0f});
    for (uint32_t b = 0; b < bones; b++)
        a.bones[b][1].tran[1] = 1.0f; // every bone rises 1 over the 2 s
    std::vector<uint8_t> anim;
    std::string error;
    ASSERT_TRUE(skbWrite(a, &anim, &error)) << error;
    auto p = std::make_unique<prop>(0);
    std::vector<xMat4x3> mats(1 + bones, g_I3);
    p->model.Mat = mats.data();
    p->model.Atomic = atomic;
    p->model.BoneCount = static_cast<uint8_t>(bones);
    p->obj.anim = anim.data();
    for (int i = 0; i < 5; i++)
        zEntSimpleObj_Update(&p->obj.ent.ent, nullptr, 0.5f);
    EXPECT_NEAR(p->obj.animTime, 0.5f, 1e-5f);
    // Hidden, it stands still.
    p->model.Flags |= XMODEL_HIDDEN;
    zEntSimpleObj_Update(&p->obj.ent.ent, nullptr, 0.5f);
    EXPECT_NEAR(p->obj.animTime, 0.5f, 1e-5f);
    iModelUnload(atomic);
}
