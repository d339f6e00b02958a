/*
 * Tests how platforms, pendulums, buttons and move points bind and run the motion stored in their
 * asset bytes. Each test builds an asset in a zeroed byte vector with ownerAsset or pointAsset,
 * initialises an owner from an xAssetView over those bytes, then calls its hooks and checks the
 * motion's fields or the frame's transform. Motion is stepped by hand: the frame is loaded with
 * the last matrix, its request bits are cleared, the move runs, and the result is copied back, so
 * each step starts where the last ended. The fixture pushes a memory base on set-up and pops it on
 * tear-down, releasing what tests allocate from it.
 */
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECentral.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zPendulum.h"
#include "game/entity/zPlatform.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class zMotionOwnersTest : public ::testing::Test {
  protected:
    int level = 0;
    void SetUp() override {
        OSInit();
        xMemInit();
        // Remembers the base level so TearDown can pop back to it, freeing what the test allocated
        // on top.
        level = xMemPushBase();
    }
    void TearDown() override {
        // The move-point globals are cleared before the pop so no later test finds a point list
        // left by this one.
        g_mvpt_list = nullptr;
        g_mvpt_cnt = 0;
        xMemPopBase(level);
    }
};

// An owner's asset bytes: the entity head (scale 1, at `pos`), zeros up to `size`, and a
// mechanism slide of `dist` along the right row in 1 s at `motionAt`.
std::vector<uint8_t> ownerAsset(uint32_t size, uint32_t motionAt, uint8_t baseType, float dist) {
    // Zero-filled, so every field not set below, pos included, starts at 0.
    std::vector<uint8_t> bytes(size);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(bytes.data());
    e->base.id = 77;
    e->base.baseType = baseType;
    e->base.baseFlags = 1;
    e->flags = 1;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    // The motion is written only where it fits inside `size`, so a short buffer simply lacks one
    // and the writes never run past the vector.
    if (motionAt + sizeof(xEntMotionAsset) <= size) {
        xEntMotionAsset* m = reinterpret_cast<xEntMotionAsset*>(bytes.data() + motionAt);
        m->type = XENTMOTION_TYPE_MECH;
        m->mech.type = XENTMOTION_MECH_SLIDE;
        // Once: the slide runs forward a single time and stops at its end, which the STOPPED_END
        // check relies on.
        m->mech.flags = XENTMOTION_MECH_ONCE;
        m->mech.sldDist = dist;
        m->mech.sldTime = 1.0f;
    }
    return bytes;
}

// Gives an entity a model whose matrix is `mat`.
void giveModel(xEnt* ent, xModelInstance* model, xMat4x3* mat) {
    *model = {};
    // Only Mat is set on an otherwise zeroed instance; the caller keeps both model and matrix
    // alive while the entity uses them.
    model->Mat = mat;
    ent->model = model;
}

} // namespace

// Each owner reads its motion at a fixed offset: 140 in a platform, 80 in a pendulum, 104 in a
// button. The address checks show the motion is used in place inside the asset bytes rather than
// copied.
TEST_F(zMotionOwnersTest, OwnersFindTheirMotionInTheirAsset) {
    std::vector<uint8_t> plat = ownerAsset(200, 140, 6, 2.0f);
    zPlatform p{};
    zPlatform_Init(&p, xAssetView(plat.data(), 200));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.motion.asset), plat.data() + 140);
    EXPECT_EQ(p.motion.owner, &p.ent.ent);
    EXPECT_EQ(p.ent.ent.move, zPlatform_Move);
    EXPECT_EQ(p.ent.ent.translate, zPlatformTranslate);
    // The platform's init also gives it a frame, which later tests write to directly.
    EXPECT_NE(p.ent.ent.frame, nullptr);

    std::vector<uint8_t> pend = ownerAsset(140, 80, 18, 1.0f);
    zPendulum d{};
    zPendulum_Init(&d, xAssetView(pend.data(), 140));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(d.mover.asset), pend.data() + 80);
    EXPECT_EQ(d.ent.ent.move, zPendulum_Move);

    std::vector<uint8_t> butn = ownerAsset(164, 104, 24, 1.0f);
    _zEntButton b{};
    zEntButton_Init(&b, xAssetView(butn.data(), 164));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b.motion.asset), butn.data() + 104);
    EXPECT_EQ(b.ent.ent.move, zEntButton_Move);
}

TEST_F(zMotionOwnersTest, AnAssetTooShortForItsMotionGivesNone) {
    // 199 bytes is one short of the 200 the platform test uses, so its init binds no motion even
    // where the bytes at 140 hold one.
    std::vector<uint8_t> plat = ownerAsset(199, 140, 6, 2.0f);
    zPlatform p{};
    zPlatform_Init(&p, xAssetView(plat.data(), 199));
    EXPECT_EQ(p.motion.asset, nullptr);
    // Its hooks run and do nothing.
    zPlatform_Setup(&p, nullptr);
    zPlatform_Reset(&p, nullptr);
    xEntFrame f{};
    // A marker value: with no motion the move must leave the request bits exactly as they were.
    f.requestBits = 5;
    zPlatform_Move(&p.ent.ent, nullptr, 0.1f, &f);
    EXPECT_EQ(f.requestBits, 5u);

    // 120 bytes falls short of the 164 the button test uses, so init finds no motion to bind.
    std::vector<uint8_t> butn = ownerAsset(120, 104, 24, 1.0f);
    _zEntButton b{};
    zEntButton_Init(&b, xAssetView(butn.data(), 120));
    EXPECT_EQ(b.motion.asset, nullptr);
    // Reset must not bind a motion where init found none.
    zEntButton_Reset(&b, nullptr);
    EXPECT_EQ(b.motion.asset, nullptr);
}

TEST_F(zMotionOwnersTest, APlatformSlidesThroughItsMoveCallback) {
    std::vector<uint8_t> plat = ownerAsset(200, 140, 6, 2.0f);
    // It stands at x 1, where its asset puts it (the reset places the model there).
    reinterpret_cast<xEntAsset*>(plat.data())->pos[0] = 1.0f;
    zPlatform p{};
    zPlatform_Init(&p, xAssetView(plat.data(), 200));
    xMat4x3 mat = g_I3;
    mat.pos = {1.0f, 0.0f, 0.0f};
    xModelInstance model;
    giveModel(&p.ent.ent, &model, &mat);
    // The frame starts from the model's matrix, so the first move begins at x 1.
    p.ent.ent.frame->transform = mat;
    // Setup before reset here; the next test runs them in the other order and expects the same
    // start.
    zPlatform_Setup(&p, nullptr);
    zPlatform_Reset(&p, nullptr);
    // A slide of 2 in 1 s from x 1: 70 steps of 1/60 s make about 1.17 s, past the slide's end, so
    // it must rest at x 3 in the STOPPED_END state.
    for (int i = 0; i < 70; i++) {
        // Each step is fed the previous step's result with cleared request bits, so positions
        // build up over the 70 steps.
        p.ent.ent.frame->transform = mat;
        p.ent.ent.frame->requestBits = 0;
        xEntMove(&p.ent.ent, nullptr, 1.0f / 60);
        mat = p.ent.ent.frame->transform;
    }
    EXPECT_FLOAT_EQ(mat.pos.x, 3.0f);
    EXPECT_EQ(p.motion.mech.state, XENTMECH_STOPPED_END);

    // Carried by a displacement, the platform and its slide's ends move along.
    xVec3 d = {0.0f, 5.0f, 0.0f};
    // The displacement must reach both stored ends of the slide, apos and bpos, not only the
    // entity.
    zPlatformTranslate(&p.ent.ent, &d, nullptr);
    EXPECT_EQ(p.motion.mech.bpos.y, 5.0f);
    EXPECT_EQ(p.motion.mech.apos.y, 5.0f);
}

// A platform's model is loaded at the origin; the reset stands it where its asset puts it,
// and its slide starts from there: a slide of 2 along the right row from (5, 0.5, -10) ends
// at (7, 0.5, -10) and never passes near the origin.
TEST_F(zMotionOwnersTest, APlatformWithAModelSlidesFromWhereItsAssetPutsIt) {
    std::vector<uint8_t> plat = ownerAsset(200, 140, 6, 2.0f);
    xEntAsset* a = reinterpret_cast<xEntAsset*>(plat.data());
    a->pos[0] = 5.0f;
    a->pos[1] = 0.5f;
    a->pos[2] = -10.0f;
    zPlatform p{};
    zPlatform_Init(&p, xAssetView(plat.data(), 200));
    xMat4x3 mat = g_I3;
    xModelInstance model;
    giveModel(&p.ent.ent, &model, &mat);
    // Reset runs before setup while the model's matrix is still identity at the origin; the reset
    // is what puts it at the asset's place.
    zPlatform_Reset(&p, nullptr);
    zPlatform_Setup(&p, nullptr);
    // apos is the asset's pos, and bpos is apos plus the slide of 2 along x: 5 + 2 = 7.
    EXPECT_EQ(p.motion.mech.apos.x, 5.0f);
    EXPECT_EQ(p.motion.mech.apos.y, 0.5f);
    EXPECT_EQ(p.motion.mech.apos.z, -10.0f);
    EXPECT_EQ(p.motion.mech.bpos.x, 7.0f);
    // Starts far above any reachable x so the first step sets it; staying at or above 5 shows no
    // step went back toward the origin.
    float lowestX = 1e9f;
    for (int i = 0; i < 70; i++) {
        p.ent.ent.frame->transform = mat;
        p.ent.ent.frame->requestBits = 0;
        xEntMove(&p.ent.ent, nullptr, 1.0f / 60);
        mat = p.ent.ent.frame->transform;
        lowestX = std::min(lowestX, mat.pos.x);
    }
    EXPECT_GE(lowestX, 5.0f);
    EXPECT_FLOAT_EQ(mat.pos.x, 7.0f);
    EXPECT_EQ(mat.pos.y, 0.5f);
    EXPECT_EQ(mat.pos.z, -10.0f);
}

TEST_F(zMotionOwnersTest, AButtonResetBindsItsMotionAgain) {
    std::vector<uint8_t> butn = ownerAsset(164, 104, 24, 1.0f);
    _zEntButton b{};
    zEntButton_Init(&b, xAssetView(butn.data(), 164));
    xMat4x3 mat = g_I3;
    xModelInstance model;
    giveModel(&b.ent.ent, &model, &mat);
    // A frame is supplied only if init gave none; it is static so the pointer stays valid after
    // this block.
    if (b.ent.ent.frame == nullptr) {
        static xEntFrame frame;
        frame = {};
        b.ent.ent.frame = &frame;
    }
    zEntButton_Setup(&b, nullptr);
    // Stops the motion and leaves it at the end of its slide, so the reset has a finished state to
    // undo.
    xEntMotionStop(&b.motion);
    b.motion.mech.state = XENTMECH_STOPPED_END;
    zEntButton_Reset(&b, nullptr);
    EXPECT_TRUE(xEntMotionIsStopped(&b.motion)) << "up, its mover waits for a press";
    // Reset rewinds the slide to forward yet leaves it stopped, and binds the owner again.
    EXPECT_EQ(b.motion.mech.state, XENTMECH_SLIDE_FWD);
    EXPECT_EQ(b.motion.owner, &b.ent.ent);
}

// ---- Move points -----------------------------------------------------------------------

namespace {

std::vector<uint8_t> pointAsset(uint32_t id, uint8_t on, float x) {
    // A move point at (x, 0, 0) with base type 13, a delay of 2 s and bezier set; `on` comes from
    // the caller.
    std::vector<uint8_t> bytes(sizeof(xMovePointAsset));
    xMovePointAsset* a = reinterpret_cast<xMovePointAsset*>(bytes.data());
    a->base.id = id;
    a->base.baseType = 13;
    a->base.baseFlags = 1;
    a->on = on;
    a->pos[0] = x;
    a->delay = 2.0f;
    a->bezier = 1;
    return bytes;
}

} // namespace

TEST_F(zMotionOwnersTest, MovePointEvents) {
    std::vector<uint8_t> bytes = pointAsset(5, 1, 4.0f);
    // A pool of two: instances 0 and 1 exist, and GetInst(2) is past the end, so it returns null.
    ASSERT_NE(zMovePoint_GetMemPool(2), nullptr);
    zMovePoint* p = zMovePoint_GetInst(0);
    zMovePointInit(p, xAssetView(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(p->base.eventFunc, zMovePointEventCB);
    // Lookup by asset id: 5 is this point's, 6 belongs to none.
    EXPECT_EQ(zMovePoint_From_xAssetID(5), p);
    EXPECT_EQ(zMovePoint_From_xAssetID(6), nullptr);
    EXPECT_EQ(zMovePoint_GetInst(2), nullptr);
    EXPECT_EQ(zMovePointGetDelay(p), 2.0f);

    zMovePointEventCB(nullptr, &p->base, 39, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(p->on, 0);
    zMovePointEventCB(nullptr, &p->base, 38, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(p->on, 1);
    // With on and delay cleared by hand, event 10 must restore both from the asset: on back to 1
    // and delay back to 2.
    p->on = 0;
    p->delay = 0.0f;
    zMovePointEventCB(nullptr, &p->base, 10, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(p->on, 1);
    EXPECT_EQ(p->delay, 2.0f);
    // Any other event changes nothing.
    zMovePointEventCB(nullptr, &p->base, 39 + 1, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(p->on, 1);
    // A splash is asked for safely.
    const float param[4] = {1, 2, 3, 4};
    zMovePointEventCB(nullptr, &p->base, 527, param, xParamWidget::none(), 0);
}

TEST_F(zMotionOwnersTest, TheSplashTakesAPointerWidgetOrThePoint) {
    std::vector<uint8_t> bytes = pointAsset(5, 1, 4.0f);
    zMovePoint p{};
    zMovePointInit(&p, xAssetView(bytes.data(), uint32_t(bytes.size())));
    xBase target{};
    // A "pointer" marker: the dynamic header (base type 0, version 1, the type's hash), a
    // place and a facing.
    zPointerAsset pointer{};
    // The id is an arbitrary value no other object in the test uses.
    pointer.id = 0x9001;
    pointer.baseType = 0;
    pointer.type = xStrHash("pointer");
    pointer.version = 1;
    pointer.pos[0] = 1.0f;
    pointer.yaw = 90.0f;
    struct row {
        const char* what;
        std::vector<float> param; // empty: none
        xParamWidget widget;
        const zPointerAsset* wantPointer;
        float s0, s1;
        uint32_t type;
    };
    // param[0] and param[1] give the settings and param[3] the type, truncated: 3.7 gives 3. With
    // no params, or the third row's values, settings fall back to -1 and the type to 0. Asset data
    // gives settings 1 and type 1, but only a full pointer asset is handed back: 40 bytes of a
    // move point, or a pointer 4 bytes short, give none.
    const std::vector<row> rows = {
        {"no parameters", {}, xParamWidget::none(), nullptr, -1, -1, 0},
        {"all given, an object is no pointer",
         {0.5f, 2.0f, 9.0f, 3.7f},
         xParamWidget::fromObject(&target),
         nullptr,
         0.5f,
         2.0f,
         3},
        {"tiny settings and a negative type",
         {0.000001f, -1.0f, 0, -2.0f},
         xParamWidget::none(),
         nullptr,
         -1,
         -1,
         0},
        {"asset data that is no pointer",
         {1, 1, 0, 1},
         xParamWidget::fromAsset(bytes.data(), 40),
         nullptr,
         1,
         1,
         1},
        {"a pointer",
         {1, 1, 0, 1},
         xParamWidget::fromAsset(&pointer, sizeof pointer),
         &pointer,
         1,
         1,
         1},
        {"a pointer cut short of its facing",
         {1, 1, 0, 1},
         xParamWidget::fromAsset(&pointer, sizeof pointer - 4),
         nullptr,
         1,
         1,
         1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        NMECSplashData s;
        zMovePointSplashData(&p, r.param.empty() ? nullptr : r.param.data(), r.widget, &s);
        EXPECT_EQ(s.pointer, r.wantPointer);
        // Whatever the row, the splash's position is the point's own, x 4 from pointAsset.
        EXPECT_EQ(s.pos.x, 4.0f);
        EXPECT_EQ(s.setting[0], r.s0);
        EXPECT_EQ(s.setting[1], r.s1);
        EXPECT_EQ(s.type, r.type);
    }
}

TEST_F(zMotionOwnersTest, UnloadingAPointForgetsItsCurve) {
    std::vector<uint8_t> a = pointAsset(1, 1, 0.0f);
    std::vector<uint8_t> b = pointAsset(2, 1, 3.0f);
    std::vector<uint8_t> c = pointAsset(3, 1, 6.0f);
    ASSERT_NE(zMovePoint_GetMemPool(3), nullptr);
    std::vector<uint8_t>* all[3] = {&a, &b, &c};
    // Ids 1, 2 and 3 at x 0, 3 and 6 fill the pool in order, so instance i holds id i + 1.
    for (int i = 0; i < 3; i++)
        zMovePointInit(zMovePoint_GetInst(i), xAssetView(all[i]->data(), uint32_t(all[i]->size())));
    zMovePoint* mid = zMovePoint_GetInst(1);
    // Connect them by hand: 1 -> 2 -> 3.
    static xMovePoint* next[1];
    next[0] = zMovePoint_GetInst(2);
    mid->nodes = next;
    mid->numNodes = 1;
    mid->prev = zMovePoint_GetInst(0);
    zMovePoint_GetInst(2)->asset->bezier = 0;
    xMovePointSplineSetup(mid);
    ASSERT_NE(mid->spl, nullptr);
    MovePoint_Unload(c.data(), 2); // the id of another asset's data: not this point
    EXPECT_NE(mid->spl, nullptr);
    // With the middle point's own data the spline is dropped; the id 2 alone was not enough above.
    MovePoint_Unload(b.data(), 2);
    EXPECT_EQ(mid->spl, nullptr);
}

// A platform that rides another is carried once by its driver and keeps its own motion's
// move on top.
TEST_F(zMotionOwnersTest, APlatformRidingAnotherIsCarriedOnceAndKeepsItsOwnMove) {
    std::vector<uint8_t> bytes(200);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(bytes.data());
    e->base.id = 78;
    e->base.baseType = 6;
    e->base.baseFlags = 1;
    e->flags = 1;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    xEntMotionAsset* m = reinterpret_cast<xEntMotionAsset*>(bytes.data() + 140);
    // Its own motion moves z by 10 over an extTime of 10 s, so 1 per second.
    m->type = XENTMOTION_TYPE_ER;
    m->er.extDelta[2] = 10.0f;
    m->er.extTime = 10.0f;
    m->er.retTime = 10.0f;
    zPlatform p{};
    zPlatform_Init(&p, xAssetView(bytes.data(), 200));
    // Init prepares a drive for the platform itself, following yaw.
    EXPECT_EQ(p.drv.flags, XENTDRIVE_FOLLOW_YAW);
    EXPECT_EQ(p.drv.driven, &p.ent.ent);
    zPlatform_Reset(&p, nullptr);
    zPlatform_Setup(&p, nullptr);

    xMat4x3 driverMat = g_I3;
    xModelInstance driverModel{};
    xEnt driver{};
    giveModel(&driver, &driverModel, &driverMat);
    // Mounts the platform on the driver; from here the driver's matrix carries it.
    xEntDriveMount(&p.drv, &driver, -1.0f, nullptr);

    xEntFrame* frame = p.ent.ent.frame;
    // Each 1 s step moves the driver 1 along x; the platform must end at x i, carried once and not
    // twice, and at z i from its own 1 per second.
    for (int i = 1; i <= 3; i++) {
        driverMat.pos.x += 1.0f;
        frame->requestBits = 0;
        zPlatform_Move(&p.ent.ent, nullptr, 1.0f, frame);
        xEntMotionToMatrix(&p.ent.ent, frame);
        EXPECT_EQ(frame->transform.pos.x, float(i));
        EXPECT_EQ(frame->transform.pos.z, float(i));
    }
}
