// Rings and the ring challenge: the crossing volumes and tests, the control's course, its
// crosser, timing and results, and the checks of its asset.
#include "game/entity/zRing.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/fx/zParPTank.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> gHeard;

int32_t recordCB(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    gHeard.push_back(event);
    return 1;
}

void put(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}
void putf(std::vector<uint8_t>& v, float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    put(v, x);
}
void head(std::vector<uint8_t>& v, uint32_t id, uint8_t type, uint8_t links, const char* kind) {
    put(v, id);
    v.push_back(type);
    v.push_back(links);
    v.push_back(0);
    v.push_back(1);
    put(v, xStrHash(kind));
    put(v, 0);
}

struct ringDesc {
    xVec3 pos = {0, 0, 0};
    bool circle = true;
    float radius = 1, width = 2, height = 2;
    xVec3 scale = {1, 1, 1};
    float limit = 10, warning = 2;
    uint32_t follow = 0;
};

std::vector<uint8_t> ringAsset(uint32_t id, const ringDesc& r) {
    std::vector<uint8_t> v;
    head(v, id, 114, 0, "game_object:Ring");
    for (float f : {r.pos.x, r.pos.y, r.pos.z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, r.scale.x,
                    r.scale.y, r.scale.z})
        putf(v, f);
    put(v, r.circle ? 1 : 0);
    for (float f : {r.radius, r.width, r.height, r.limit, r.warning})
        putf(v, f);
    put(v, r.follow);
    return v;
}

constexpr uint32_t RECORDER = 0x7EC0;

// A control in mode `mode` over the rings, its links sending Success (276) and Failed (277) on
// to the recorder.
std::vector<uint8_t> controlAsset(uint32_t id, uint32_t mode, const std::vector<uint32_t>& rings,
                                  uint32_t ahead, float defaultWarning = 3,
                                  int64_t countWritten = -1) {
    std::vector<uint8_t> v;
    head(v, id, 113, 2, "game_object:RingControl");
    put(v, mode);
    put(v, 0); // no model
    putf(v, defaultWarning);
    put(v, countWritten < 0 ? static_cast<uint32_t>(rings.size())
                            : static_cast<uint32_t>(countWritten));
    for (int i = 0; i < 5; i++)
        put(v, 0);
    put(v, ahead);
    for (uint32_t r : rings)
        put(v, r);
    for (uint16_t e : {276, 277}) {
        v.push_back(static_cast<uint8_t>(e >> 8));
        v.push_back(static_cast<uint8_t>(e));
        v.push_back(0);
        v.push_back(static_cast<uint8_t>(e == 276 ? 11 : 12));
        put(v, RECORDER);
        for (int i = 0; i < 4; i++)
            putf(v, 0);
        put(v, 0);
        put(v, 0);
    }
    return v;
}

struct ringTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(512);
    std::vector<std::vector<uint8_t>> assets;
    std::vector<std::unique_ptr<zRing>> rings;
    std::unique_ptr<zRingControl> control;
    xBase recorder{};
    xEnt player{};
    xModelInstance model{};
    xMat4x3 mat{};

    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        zRingControl::ringControlForScene = nullptr;
        recorder.id = RECORDER;
        recorder.baseFlags = XBASE_ENABLED;
        recorder.eventFunc = recordCB;
        zSceneObjHashtableAdd(RECORDER, &recorder);
        gHeard.clear();
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        mat.pos = {0, 0, -3};
        model.Mat = &mat;
        player.model = &model;
        globals.player.ent = &player;
        gCurrentPlayer = 0;
        // The scene's tanks (without their textures): an empty bubble tank of 768.
        gParPTank = nullptr;
        zParPTankInit();
    }
    void TearDown() override {
        zParPTankExit();
        zSceneObjHashtableExit();
        zRingControl::ringControlForScene = nullptr;
        globals.player.ent = nullptr;
        gCurrentPlayer = 0;
        gTambBall = 0;
    }

    zRing* ring(uint32_t id, const ringDesc& d) {
        assets.push_back(ringAsset(id, d));
        rings.push_back(std::make_unique<zRing>());
        zRing* r = rings.back().get();
        std::memset(static_cast<void*>(r), 0, sizeof(*r));
        std::vector<uint8_t>& a = assets.back();
        r->base.kind = &zRingKind;
        zRing::Load(r->base, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        r->base.kind = &zRingKind;
        zSceneObjHashtableAdd(id, &r->base);
        return r;
    }
    zRingControl* makeControl(std::vector<uint8_t> bytes) {
        assets.push_back(std::move(bytes));
        auto c = std::make_unique<zRingControl>();
        std::memset(static_cast<void*>(c.get()), 0, sizeof(zRingControl));
        c->base.kind = &zRingControlKind;
        std::vector<uint8_t>& a = assets.back();
        zRingControl::Load(c->base, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        c->base.kind = &zRingControlKind;
        zRingControl* p = c.get();
        if (!control)
            control = std::move(c);
        else
            leftover.push_back(std::move(c));
        return p;
    }
    std::vector<std::unique_ptr<zRingControl>> leftover;

    void send(zRingControl* c, uint32_t event) {
        zEntEvent(nullptr, 0, &c->base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_ALWAYS);
    }
    // The player steps along z by `dz` a frame, `frames` times.
    void walk(zRingControl* c, float dz, int frames, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < frames; i++) {
            mat.pos.z += dz;
            c->Update(dt);
        }
    }
};

} // namespace

// A rectangle's box is its centre -+ (w/2, h/2, 0.05) in its scaled frame; a circle's radius
// is its radius times scale x.
TEST_F(ringTest, TheCrossingVolumesFollowTheShapeAndScale) {
    ringDesc rect;
    rect.circle = false;
    rect.width = 2;
    rect.height = 1;
    rect.scale = {2, 3, 1};
    zRing* r = ring(1, rect);
    EXPECT_EQ(r->box.upper.x, 1.0f);
    EXPECT_EQ(r->box.upper.y, 0.5f);
    EXPECT_EQ(r->box.upper.z, 0.05f);
    EXPECT_EQ(r->box.lower.x, -1.0f);
    EXPECT_EQ(r->box.lower.y, -0.5f);
    EXPECT_EQ(r->box.lower.z, -0.05f);
    EXPECT_EQ(r->frame.right.x, 2.0f);
    EXPECT_EQ(r->frame.up.y, 3.0f);
    ringDesc circle;
    circle.radius = 1.5f;
    circle.scale = {2, 1, 1};
    EXPECT_EQ(ring(2, circle)->radius, 3.0f);
}

// A circle counts the frame whose motion crosses its plane within the radius; a rectangle
// counts a previous position up to 1 unit past its box along the motion, or inside it.
TEST_F(ringTest, PassesCountThroughTheRingOnly) {
    ringDesc circle;
    ringDesc rect;
    rect.circle = false;
    zRing* c = ring(1, circle);
    zRing* r = ring(2, rect);
    c->state = zRing::RUNNING;
    r->state = zRing::RUNNING;
    const struct {
        const char* what;
        zRing* ring;
        xVec3 previous, now;
        bool crossed;
    } cases[] = {
        {"circle: through the middle", c, {0, 0, -0.2f}, {0, 0, 0.2f}, true},
        {"circle: back the other way", c, {0.5f, 0, 0.2f}, {0.5f, 0, -0.2f}, true},
        {"circle: through the plane outside the radius",
         c,
         {1.5f, 0, -0.2f},
         {1.5f, 0, 0.2f},
         false},
        {"circle: not reaching the plane", c, {0, 0, -0.5f}, {0, 0, -0.1f}, false},
        {"circle: starting on the plane", c, {0, 0, 0}, {0, 0, 0.3f}, false},
        {"circle: ending on the plane from behind", c, {0, 0, -0.2f}, {0, 0, 0}, true},
        {"circle: ending on the plane from in front", c, {0, 0, 0.2f}, {0, 0, 0}, true},
        {"circle: ending just short of the plane", c, {0, 0, -0.2f}, {0, 0, -0.001f}, false},
        {"rectangle: the box within 1 unit behind", r, {0, 0, 0.6f}, {0, 0, 0.9f}, true},
        {"rectangle: more than 1 unit past", r, {0, 0, 1.2f}, {0, 0, 1.5f}, false},
        {"rectangle: inside the box", r, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.2f}, true},
        {"rectangle: beside the box", r, {1.5f, 0, 0.3f}, {1.5f, 0, 0.6f}, false},
        {"rectangle: standing still 0.6 in front, facing it",
         r,
         {0, 0, -0.6f},
         {0, 0, -0.6f},
         true},
        {"rectangle: standing still 1.5 in front, facing it",
         r,
         {0, 0, -1.5f},
         {0, 0, -1.5f},
         false},
        {"circle: standing still in its plane", c, {0, 0, 0}, {0, 0, 0}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        xMat4x3 m = mat;
        m.pos = k.now;
        EXPECT_EQ(k.ring->CheckIfPlayerCrossed(m, k.previous), k.crossed);
        EXPECT_EQ(k.ring->crossed, k.crossed ? 1 : 0);
    }
    c->state = zRing::IDLE;
    xMat4x3 m = mat;
    m.pos = {0, 0, 0.2f};
    EXPECT_FALSE(c->CheckIfPlayerCrossed(m, {0, 0, -0.2f}));
}

// Started, the control shows the rings ahead (8 asks for 5; the course's end shows fewer);
// running, the player passing each ring in turn moves it on, and the last sends 276 once and
// leaves the index at -1.
TEST_F(ringTest, TheCourseRunsToItsLastRingAndSucceedsOnce) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 7; i++) {
        ringDesc d;
        d.pos = {0, 0, static_cast<float>(i)};
        ring(0x100 + i, d);
        ids.push_back(0x100 + i);
    }
    zRingControl* c = makeControl(controlAsset(0xC0, 1, ids, 8));
    ASSERT_EQ(zRingControl::ringControlForScene, c);
    EXPECT_EQ(c->shownAhead, 5u);
    EXPECT_FALSE(zRingControl::IsRingChallengeActive());
    send(c, 272);
    EXPECT_TRUE(zRingControl::IsRingChallengeActive());
    c->Update(1.0f / 60);
    EXPECT_EQ(c->ringIndex, 0);
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_EQ(xBaseIsEnabled(&rings[i]->base), i < 5) << i;
    send(c, 274);
    // 0.1 a frame from z = -3 to 7: every ring in turn.
    walk(c, 0.1f, 29);
    EXPECT_EQ(c->ringIndex, 0);
    walk(c, 0.1f, 3);
    EXPECT_EQ(c->ringIndex, 1);
    EXPECT_FALSE(xBaseIsEnabled(&rings[0]->base));
    EXPECT_TRUE(xBaseIsEnabled(&rings[5]->base));
    walk(c, 0.1f, 68);
    EXPECT_EQ(c->ringIndex, -1);
    EXPECT_EQ(gHeard, std::vector<uint32_t>{11}); // 276, once
    EXPECT_FALSE(zRingControl::IsRingChallengeActive());
    walk(c, 0.1f, 10);
    EXPECT_EQ(gHeard, std::vector<uint32_t>{11});
}

// A second control stays inert: its load makes nothing and the first runs the course.
TEST_F(ringTest, ASecondControlIsInert) {
    ring(0x100, ringDesc{});
    zRingControl* first = makeControl(controlAsset(0xC0, 1, {0x100}, 1));
    zRingControl* second = makeControl(controlAsset(0xC1, 1, {0x100}, 1));
    EXPECT_EQ(zRingControl::ringControlForScene, first);
    EXPECT_EQ(second->base.eventFunc, nullptr);
    EXPECT_EQ(second->ringCount, 0u);
}

// Time limit 0 fails on the first running frame; warning -1 takes the control's default; a
// warning at or above the limit warns at once; mode 1 in the car never passes.
TEST_F(ringTest, TimeOutsWarningsAndTheCrosserByMode) {
    const struct {
        const char* what;
        float limit, warning;
        int32_t character;
        int frames;
        float step;
        std::vector<uint32_t> heard;
        float ringWarning;
        int8_t state;
    } cases[] = {
        {"time limit 0 fails at once", 0, 2, 0, 1, 0, {12}, 2, zRing::IDLE},
        {"warning -1 is the default 3: running at 6.5 s", 10, -1, 0, 390, 0, {}, 3, zRing::RUNNING},
        {"... and warning at 7.5 s", 10, -1, 0, 450, 0, {}, 3, zRing::WARNING},
        {"a warning above the limit warns at once", 5, 6, 0, 1, 0, {}, 6, zRing::WARNING},
        {"the car never passes in mode 1", 2, 1, 2, 150, 0.1f, {12}, 1, zRing::IDLE},
        {"the first character passes", 2, 1, 0, 150, 0.1f, {11}, 1, zRing::RUNNING},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        gCurrentPlayer = k.character;
        ringDesc d;
        d.limit = k.limit;
        d.warning = k.warning;
        zRing* r = ring(0x100, d);
        zRingControl* c = makeControl(controlAsset(0xC0, 1, {0x100}, 1));
        EXPECT_EQ(r->warningTime, k.ringWarning);
        send(c, 272);
        c->Update(1.0f / 60);
        send(c, 274);
        walk(c, k.step, k.frames);
        EXPECT_EQ(gHeard, k.heard);
        EXPECT_EQ(r->state, k.state);
        control.reset();
        leftover.clear();
    }
}

// Mode 2 is the rolling-ball course: the first character passes while he rides the ball,
// not on foot, and no other character passes at all.
TEST_F(ringTest, ModeTwoPassesTheFirstCharacterRidingTheBall) {
    const struct {
        const char* what;
        int32_t character;
        uint32_t ball;
        std::vector<uint32_t> heard;
    } cases[] = {
        {"the first character on the ball passes", 0, 1, {11}},
        {"the first character on foot times out", 0, 0, {12}},
        {"the second character times out", 1, 1, {12}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        gCurrentPlayer = k.character;
        gTambBall = k.ball;
        ringDesc d;
        d.limit = 2;
        d.warning = 1;
        ring(0x100, d);
        zRingControl* c = makeControl(controlAsset(0xC0, 2, {0x100}, 1));
        send(c, 272);
        c->Update(1.0f / 60);
        send(c, 274);
        walk(c, 0.1f, 150);
        EXPECT_EQ(gHeard, k.heard);
        control.reset();
        leftover.clear();
    }
    gTambBall = 0;
}

// Mode 3 is the slide course: the first character passes while he slides (on a slide track
// this frame, or riding one through a jump off it), not while he walks; no other character
// passes at all.
TEST_F(ringTest, ModeThreePassesTheFirstCharacterWhileHeSlides) {
    const struct {
        const char* what;
        int32_t character;
        uint32_t trackFlags;
        uint32_t ground;
        std::vector<uint32_t> heard;
    } cases[] = {
        {"on a slide track this frame", 0, 1, 0, {11}},
        {"in the air off a track", 0, 2, 1, {11}},
        {"walking times out", 0, 2, 0, {12}},
        {"the second character sliding times out", 1, 1, 1, {12}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        gCurrentPlayer = k.character;
        globals.player.slideTrackFlags = k.trackFlags;
        tslide_ground = k.ground;
        ringDesc d;
        d.limit = 2;
        d.warning = 1;
        ring(0x100, d);
        zRingControl* c = makeControl(controlAsset(0xC0, 3, {0x100}, 1));
        send(c, 272);
        c->Update(1.0f / 60);
        send(c, 274);
        walk(c, 0.1f, 150);
        EXPECT_EQ(gHeard, k.heard);
        control.reset();
        leftover.clear();
    }
    globals.player.slideTrackFlags = 0;
    tslide_ground = 0;
}

// The warning red falls by dt x warning / (limit - elapsed) and jumps back to 1 at 100/255.
TEST_F(ringTest, TheWarningRedSawsDown) {
    ringDesc d;
    d.limit = 4;
    d.warning = 2;
    zRing* r = ring(0x100, d);
    r->state = zRing::WARNING;
    r->elapsed = 2.0f;
    zRing::warningColor[0] = 0.9f;
    r->Update(0.5f, nullptr);
    EXPECT_NEAR(zRing::warningColor[0], 0.9f - 0.5f * 2.0f / 2.0f, 1e-6f);
    r->Update(0.5f, nullptr); // elapsed 2.5: 0.4 - 0.5 * 2 / 1.5 falls below 100/255
    EXPECT_EQ(zRing::warningColor[0], 1.0f);
}

// The control's asset is file data: ring ids past its bytes leave it inert; an id naming no
// ring is skipped with its message; a course keeps its first 200 rings.
TEST_F(ringTest, TheControlsRingListIsChecked) {
    std::string log;
    static std::string* sLog;
    sLog = &log;
    hostSetReportSink([](const char* t) { *sLog += t; });
    ring(0x100, ringDesc{});
    zRingControl* cut = makeControl(controlAsset(0xC0, 1, {0x100}, 1, 3, 1000));
    EXPECT_EQ(cut->base.eventFunc, nullptr);
    EXPECT_EQ(zRingControl::ringControlForScene, nullptr);

    zRingControl* c = makeControl(controlAsset(0xC1, 1, {0x555, 0x100, 0xC1}, 1));
    EXPECT_EQ(c->ringCount, 1u);
    EXPECT_EQ(c->rings[0], rings[0].get());
    EXPECT_NE(log.find("Can't find ring with id 0x555"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't find ring with id 0xC1"), std::string::npos) << log;
    hostSetReportSink(nullptr);

    zRingControl::ringControlForScene = nullptr;
    zRingControl* big = makeControl(controlAsset(0xC2, 1, std::vector<uint32_t>(205, 0x100), 1));
    EXPECT_EQ(big->ringCount, 200u);
}

// A ring that follows an entity stands where the entity is when the scene sets it up, and
// takes the entity's frame again at each draw, its slot chain drawing it there.
TEST_F(ringTest, AFollowingRingTakesTheEntitysFrameEachDraw) {
    xEnt carrier{};
    xEntFrame frame{};
    carrier.base.id = 0xCA;
    carrier.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    frame.transform = mat;
    frame.transform.pos = {5, 1, 2};
    carrier.frame = &frame;
    zSceneObjHashtableAdd(0xCA, &carrier.base);
    ringDesc d;
    d.pos = {-50, -50, -50};
    d.follow = 0xCA;
    zRing* r = ring(0x100, d);
    EXPECT_EQ(r->frame.pos.x, 5.0f);
    EXPECT_EQ(r->frame.pos.z, 2.0f);

    xMat4x3 slotMat{};
    xModelInstance slot{};
    slot.Mat = &slotMat;
    frame.transform.pos = {7, 3, -4};
    r->Render(&slot);
    EXPECT_EQ(r->frame.pos.x, 7.0f);
    EXPECT_EQ(r->frame.pos.y, 3.0f);
    EXPECT_EQ(r->frame.pos.z, -4.0f);
    EXPECT_EQ(slotMat.pos.x, 7.0f);
    EXPECT_EQ(slotMat.pos.z, -4.0f);
}

// Bubble samples: min(10, free / T) a triangle (free: the empty bubble tank's 768), at most
// 300 in all, so a model of more than 300 triangles gets none; each sample lies on its
// triangle in the ring's frame.
TEST_F(ringTest, BubbleSamplesPerTriangleAndInAll) {
    const struct {
        uint32_t triangles, count;
    } cases[] = {{10, 100}, {30, 300}, {40, 280}, {288, 288}, {300, 300}, {301, 0}};
    ringDesc d;
    d.pos = {0, 0, 5};
    d.scale = {2, 2, 2};
    zRing* r = ring(0x100, d);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.triangles);
        // Every triangle is the one point (1, 0, 0): its samples land on it.
        std::vector<RpTriangle> tris(k.triangles, RpTriangle{{0, 1, 2}, 0});
        RwV3d verts[3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        RpMorphTarget target{};
        target.verts = verts;
        RpGeometry g{};
        g.numTriangles = static_cast<RwInt32>(k.triangles);
        g.numVertices = 3;
        g.triangles = tris.data();
        g.morphTarget = &target;
        RpAtomic atomic{};
        atomic.geometry = &g;
        r->model = &atomic;
        r->CalculateBubbleOffsets();
        EXPECT_EQ(r->bubbleCount, k.count);
        if (k.count != 0) {
            EXPECT_NEAR(zRing::bubblePos[0].x, 2.0f, 1e-5f);
            EXPECT_NEAR(zRing::bubblePos[k.count - 1].z, 5.0f, 1e-5f);
        }
        for (uint32_t i = 0; i < k.count; i++)
            ASSERT_LE(std::fabs(zRing::bubbleVel[i].x), 1.5f);
    }
    r->model = nullptr;
}

// Rings shown burst into bubbles, but never while the game is paused.
TEST_F(ringTest, NoBubblesWhilePaused) {
    const eGameMode saved = gGameMode;
    std::vector<RpTriangle> tris(10, RpTriangle{{0, 1, 2}, 0});
    RwV3d verts[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    RpMorphTarget target{};
    target.verts = verts;
    RpGeometry g{};
    g.numTriangles = 10;
    g.numVertices = 3;
    g.triangles = tris.data();
    g.morphTarget = &target;
    RpAtomic atomic{};
    atomic.geometry = &g;
    for (const eGameMode mode : {eGameMode_Pause, eGameMode_Game}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        gGameMode = mode;
        zRing* r = ring(0x100, ringDesc{});
        zRingControl* c = makeControl(controlAsset(0xC0, 1, {0x100}, 1));
        r->model = &atomic;
        const uint32_t before = zParPTankBubblesSpawned();
        send(c, 272);
        c->Update(1.0f / 60);
        EXPECT_EQ(r->bubbleCount, 100u);
        EXPECT_EQ(zParPTankBubblesSpawned() - before, mode == eGameMode_Pause ? 0u : 100u);
        control.reset();
        leftover.clear();
    }
    gGameMode = saved;
}

// In mode 5 the crosser is the cruise bubble's missile: with no bubble active the course
// fails on its first running frame, time left or not.
TEST_F(ringTest, ModeFiveFailsWithoutTheCruiseBubble) {
    ring(0x100, ringDesc{});
    zRingControl* c = makeControl(controlAsset(0xC0, 5, {0x100}, 1));
    send(c, 272);
    c->Update(1.0f / 60);
    send(c, 274);
    c->Update(1.0f / 60);
    EXPECT_EQ(gHeard, std::vector<uint32_t>{12}); // 277
    EXPECT_EQ(c->ringIndex, -1);
    EXPECT_EQ(rings[0]->state, zRing::RUNNING);
}

// A run started again without a reset (275 or 10) finds the rings of the last run as they
// were: a ring passed then is still running, and its timer goes on from where it stood.
TEST_F(ringTest, ARunWithoutResetFindsTheTimersGoingOn) {
    ringDesc first;
    first.pos = {0, 0, 0};
    ringDesc second;
    second.pos = {0, 0, 50};
    second.limit = 0.5f;
    zRing* a = ring(0x100, first);
    zRing* b = ring(0x101, second);
    zRingControl* c = makeControl(controlAsset(0xC0, 1, {0x100, 0x101}, 2));
    send(c, 272);
    c->Update(1.0f / 60);
    send(c, 274);
    walk(c, 0.1f, 70); // through the first ring (frame 30), then the second times out
    EXPECT_EQ(gHeard, std::vector<uint32_t>{12});
    EXPECT_EQ(a->state, zRing::RUNNING);
    EXPECT_EQ(b->state, zRing::IDLE);
    const float stood = a->elapsed;
    EXPECT_GT(stood, 0.4f);

    mat.pos = {0, 0, -3};
    send(c, 272);
    c->Update(1.0f / 60);
    send(c, 274);
    c->Update(0.25f);
    EXPECT_EQ(c->ringIndex, 0);
    EXPECT_FLOAT_EQ(a->elapsed, stood + 0.25f);

    send(c, 275); // a reset puts every ring back to idle, its timer at 0
    EXPECT_EQ(a->state, zRing::IDLE);
    EXPECT_EQ(a->elapsed, 0.0f);
}
