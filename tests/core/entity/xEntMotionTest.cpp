#include "core/entity/xEntMotion.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

// An owner with a frame and a model, driven the way the entity update drives it: the frame
// starts from the model matrix, the motion writes it, the requests are applied and the
// result goes back to the model.
struct rig {
    xEntAsset entAsset{};
    xEntMotionAsset asset{};
    xMat4x3 mat = g_I3;
    xModelInstance model{};
    xEntFrame frame{};
    xEnt ent{};
    xEntMotion motion{};
    std::vector<int32_t> states; // every state the mechanism passed through, in order

    explicit rig(uint8_t mechType, uint8_t flags = 0) {
        for (int i = 0; i < 3; i++)
            entAsset.scale[i] = 1.0f;
        ent.asset = &entAsset;
        model.Mat = &mat;
        ent.model = &model;
        ent.frame = &frame;
        frame.transform = mat;
        asset.type = XENTMOTION_TYPE_MECH;
        asset.mech.type = mechType;
        asset.mech.flags = flags;
    }
    xEntMotionMechData& mech() { return asset.mech; }
    void start() {
        xEntMotionInit(&motion, &ent, &asset);
        xEntMotionSetup(&motion, nullptr);
        xEntMotionReset(&motion, nullptr);
        states = {motion.mech.state};
    }
    void step(float dt) {
        frame.transform = mat;
        frame.requestBits = 0;
        xEntMotionMove(&motion, nullptr, dt, &frame);
        xEntMotionToMatrix(&ent, &frame);
        mat = frame.transform;
        if (motion.mech.state != states.back())
            states.push_back(motion.mech.state);
    }
    // Steps until the state is `state`, at most `limit` frames; the frames taken, or -1.
    int runUntil(int32_t state, float dt, int limit = 10000) {
        for (int i = 1; i <= limit; i++) {
            step(dt);
            if (motion.mech.state == state)
                return i;
        }
        return -1;
    }
};

// The four big-endian bytes of a float.
void putFloat(uint8_t* p, float f) {
    const uint32_t u = std::bit_cast<uint32_t>(f);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}

} // namespace

TEST(xEntMotionAsset, LayoutMatchesTheFile) {
    uint8_t bytes[60] = {};
    bytes[0] = 4;
    bytes[2] = 0x00;
    bytes[3] = 0x14; // flags: stopped and loop
    bytes[4] = 3;    // mechanism kind
    bytes[5] = 1;    // return
    bytes[6] = 2;    // slide axis
    bytes[7] = 1;    // rotation axis
    bytes[8] = 6;    // scale axes
    const float values[] = {12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56};
    for (float v : values)
        putFloat(bytes + int(v), v + 0.5f);
    xEntMotionAsset a;
    static_assert(sizeof a == sizeof bytes);
    std::memcpy(&a, bytes, sizeof bytes);
    EXPECT_EQ(a.type, 4);
    EXPECT_EQ(uint16_t(a.flags), 0x14);
    const xEntMotionMechData& m = a.mech;
    EXPECT_EQ(m.type, 3);
    EXPECT_EQ(m.flags, 1);
    EXPECT_EQ(m.sldAxis, 2);
    EXPECT_EQ(m.rotAxis, 1);
    EXPECT_EQ(m.scaleAxis, 6);
    EXPECT_EQ(m.sldDist, 12.5f);
    EXPECT_EQ(m.sldTime, 16.5f);
    EXPECT_EQ(m.sldAccelTime, 20.5f);
    EXPECT_EQ(m.sldDecelTime, 24.5f);
    EXPECT_EQ(m.rotDist, 28.5f);
    EXPECT_EQ(m.rotTime, 32.5f);
    EXPECT_EQ(m.rotAccelTime, 36.5f);
    EXPECT_EQ(m.rotDecelTime, 40.5f);
    EXPECT_EQ(m.retDelay, 44.5f);
    EXPECT_EQ(m.postRetDelay, 48.5f);
    EXPECT_EQ(m.scaleAmount, 52.5f);
    EXPECT_EQ(m.scaleDuration, 56.5f);
    // The pendulum's fields.
    EXPECT_EQ(offsetof(xEntMotionAsset, pen) + offsetof(xEntMotionPenData, period), 16u);
    EXPECT_EQ(a.pen.period, 16.5f);
}

TEST(xEntMech, InitNormalisesTheTimes) {
    struct row {
        const char* what;
        uint8_t kind;
        float sld, sldAcc, sldDec, rot, rotAcc, rotDec, scale;
        float wantSld, wantSldAcc, wantSldDec, wantRot, wantRotAcc, wantRotDec, wantScale;
    };
    const row rows[] = {
        {"slide time 0 becomes 1 s", 0, 0, 0, 0, 2, 0, 0, 1, 1, 0, 0, 2, 0, 0, 1},
        {"ramps longer than the slide", 0, 3, 2, 2, 2, 0, 0, 1, 3, 1.5f, 1.5f, 2, 0, 0, 1},
        {"ramps that fit stay", 0, 3, 1, 2, 2, 0.5f, 0.5f, 1, 3, 1, 2, 2, 0.5f, 0.5f, 1},
        {"rotation and scale times 0", 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1},
        {"rotation ramps too long", 1, 1, 0, 0, 2, 3, 1, 1, 1, 0, 0, 2, 1, 1, 1},
        {"slide with rotation takes the slide time", 2, 4, 0, 0, 2, 1.5f, 1.5f, 1, 4, 0, 0, 4, 1.5f,
         1.5f, 1},
        {"scale with slide takes the scale time", 6, 4, 0, 0, 1, 0, 0, 2, 2, 0, 0, 1, 0, 0, 2},
        // The ramps must fit the slide time the mechanism really uses, the scale time.
        {"scale with slide fits its ramps into the scale time", 6, 3, 1, 1, 1, 0, 0, 1, 1, 0.5f,
         0.5f, 1, 0, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        rig g(r.kind);
        xEntMotionMechData& m = g.mech();
        m.sldTime = r.sld;
        m.sldAccelTime = r.sldAcc;
        m.sldDecelTime = r.sldDec;
        m.rotTime = r.rot;
        m.rotAccelTime = r.rotAcc;
        m.rotDecelTime = r.rotDec;
        m.scaleDuration = r.scale;
        xEntMotionInit(&g.motion, &g.ent, &g.asset);
        EXPECT_EQ(m.sldTime, r.wantSld);
        EXPECT_EQ(m.sldAccelTime, r.wantSldAcc);
        EXPECT_EQ(m.sldDecelTime, r.wantSldDec);
        EXPECT_EQ(m.rotTime, r.wantRot);
        EXPECT_EQ(m.rotAccelTime, r.wantRotAcc);
        EXPECT_EQ(m.rotDecelTime, r.wantRotDec);
        EXPECT_EQ(m.scaleDuration, r.wantScale);
    }
}

TEST(xEntMotion, InitTwiceEqualsOnce) {
    rig once(XENTMOTION_MECH_SLIDE_ROT);
    once.mech().sldTime = 3.0f;
    once.mech().sldAccelTime = 2.0f;
    once.mech().sldDecelTime = 2.0f;
    once.mech().rotTime = 0.0f;
    once.mech().rotAccelTime = 1.0f;
    once.mech().rotDecelTime = 1.0f;
    rig twice = once;
    twice.model.Mat = &twice.mat;
    twice.ent.model = &twice.model;
    twice.ent.frame = &twice.frame;
    twice.ent.asset = &twice.entAsset;
    xEntMotionInit(&once.motion, &once.ent, &once.asset);
    xEntMotionInit(&twice.motion, &twice.ent, &twice.asset);
    xEntMotionInit(&twice.motion, &twice.ent, &twice.asset);
    EXPECT_EQ(std::memcmp(&once.asset, &twice.asset, sizeof once.asset), 0);
    EXPECT_EQ(twice.mech().rotTime, 3.0f);
    EXPECT_EQ(twice.mech().rotAccelTime, 1.0f);
    EXPECT_EQ(twice.motion.type, once.motion.type);
    EXPECT_EQ(twice.motion.flags, once.motion.flags);
    EXPECT_EQ(twice.motion.owner, &twice.ent);
}

// The button owner runs Init again on every reset: what Init writes into the asset must be
// what a second Init leaves alone, for every mechanism kind.
TEST(xEntMech, InitTwiceEqualsOnceForEveryKind) {
    for (uint8_t kind = 0; kind <= 6; kind++) {
        SCOPED_TRACE(int(kind));
        rig once(kind);
        xEntMotionMechData& m = once.mech();
        m.sldDist = 2.0f;
        m.sldTime = 3.0f;
        m.sldAccelTime = 1.0f;
        m.sldDecelTime = 1.0f;
        m.rotDist = 90.0f;
        m.rotTime = 0.0f;
        m.rotAccelTime = 0.75f;
        m.rotDecelTime = 0.75f;
        m.scaleAmount = 2.0f;
        m.scaleDuration = 1.0f;
        xEntMotionAsset asset = once.asset;
        xEntMotionInit(&once.motion, &once.ent, &once.asset);
        const xEntMotionAsset afterOne = once.asset;
        xEntMotionInit(&once.motion, &once.ent, &once.asset);
        EXPECT_EQ(std::memcmp(&afterOne, &once.asset, sizeof asset), 0);
        // Whatever the kind, the ramps fit into the times they belong to.
        EXPECT_LE(m.sldAccelTime + m.sldDecelTime, m.sldTime);
        EXPECT_LE(m.rotAccelTime + m.rotDecelTime, m.rotTime);
    }
    // The same for every motion kind, over an asset whose bytes each kind reads its own way
    // (the orbit's and the pendulum's period among them is 0 and made 1).
    for (uint8_t type = 0; type <= 6; type++) {
        SCOPED_TRACE(100 + int(type));
        rig g(0);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&g.asset);
        for (size_t i = 4; i < sizeof g.asset; i++)
            bytes[i] = (i % 4 == 0 && i != 24 && i != 16) ? 0x3F : 0x00;
        g.asset.type = type;
        xEntMotionInit(&g.motion, &g.ent, &g.asset);
        const xEntMotionAsset assetOnce = g.asset;
        const xEntMotion motionOnce = g.motion;
        xEntMotionInit(&g.motion, &g.ent, &g.asset);
        EXPECT_EQ(std::memcmp(&assetOnce, &g.asset, sizeof assetOnce), 0);
        EXPECT_EQ(std::memcmp(&motionOnce, &g.motion, sizeof motionOnce), 0);
    }
}

// Scale time 1 with slide ramps of 1 + 1 (fitting the 3 s slide time the asset gives): the
// slide runs over the scale time with its ramps halved, and ends where it should.
TEST(xEntMech, ScaleWithSlideEndsItsSlideOnTheScale) {
    rig g(XENTMOTION_MECH_SCALE_SLIDE, XENTMOTION_MECH_ONCE);
    g.mech().sldDist = 4.0f;
    g.mech().sldTime = 3.0f;
    g.mech().sldAccelTime = 1.0f;
    g.mech().sldDecelTime = 1.0f;
    g.mech().scaleAmount = 1.0f;
    g.mech().scaleDuration = 1.0f;
    g.mech().scaleAxis = 1; // up: the slide along X is not divided by the scale
    g.start();
    EXPECT_FLOAT_EQ(g.motion.mech.ss, 4.0f / 0.5f);
    float previous = 0.0f;
    int frames = 0;
    while (g.motion.mech.state != 6 && frames < 120) {
        g.step(1.0f / 60.0f);
        frames++;
        ASSERT_TRUE(std::isfinite(g.mat.pos.x)) << "frame " << frames;
        EXPECT_GE(g.mat.pos.x, previous - 1e-6f);
        previous = g.mat.pos.x;
    }
    EXPECT_LE(frames, 61); // one second, give or take the clock's rounding
    EXPECT_NEAR(g.mat.pos.x, 4.0f, 1e-5f);
    // Halfway, where the two ramps meet, it has covered half the distance.
    rig h(XENTMOTION_MECH_SCALE_SLIDE, XENTMOTION_MECH_ONCE);
    h.asset = g.asset;
    h.start();
    for (int i = 0; i < 30; i++)
        h.step(1.0f / 60.0f);
    EXPECT_NEAR(h.mat.pos.x, 2.0f, 1e-4f);
}

TEST(xEntMech, CruiseSpeedOfShortenedRamps) {
    rig g(XENTMOTION_MECH_SLIDE, XENTMOTION_MECH_ONCE);
    g.mech().sldDist = 6.0f;
    g.mech().sldTime = 3.0f;
    g.mech().sldAccelTime = 2.0f;
    g.mech().sldDecelTime = 2.0f;
    g.start();
    EXPECT_FLOAT_EQ(g.motion.mech.ss, 6.0f / 1.5f);
    // In the middle of the slide (the ramps meet at 1.5 s) the speed peaks at the cruise
    // speed: a frame at 1.45 .. 1.55 s moves about 4 * 0.1.
    for (int i = 0; i < 29; i++)
        g.step(0.05f);
    const float before = g.mat.pos.x;
    g.step(0.1f);
    EXPECT_NEAR(g.mat.pos.x - before, 0.4f, 0.01f);
}

TEST(xEntMech, ASlideEndsExactlyAtItsEndWhateverTheFrameTime) {
    const float dts[] = {1.0f / 60, 1.0f / 50, 1.0f / 30, 0.013f, 0.1f, 0.3f, 0.7f, 1.0f, 2.5f};
    for (float dt : dts) {
        SCOPED_TRACE(dt);
        rig g(XENTMOTION_MECH_SLIDE, XENTMOTION_MECH_ONCE);
        g.mat.pos = {1.0f, 2.0f, 3.0f};
        g.mech().sldAxis = 0;
        g.mech().sldDist = 5.0f;
        g.mech().sldTime = 1.0f;
        g.mech().sldAccelTime = 0.2f;
        g.mech().sldDecelTime = 0.3f;
        g.start();
        const int frames = g.runUntil(XENTMECH_STOPPED_END, dt);
        // The frame in which the clock reaches the slide time (the summed frame times may
        // fall a hair short of it, leaving one more frame).
        const int whole = int(std::ceil(1.0f / dt - 1e-4f));
        EXPECT_GE(frames, whole);
        EXPECT_LE(frames, whole + 1);
        EXPECT_FLOAT_EQ(g.mat.pos.x, 6.0f);
        EXPECT_EQ(g.mat.pos.y, 2.0f);
        EXPECT_EQ(g.mat.pos.z, 3.0f);
        // Stopped at the end it stays.
        g.step(dt);
        EXPECT_FLOAT_EQ(g.mat.pos.x, 6.0f);
    }
}

TEST(xEntMech, ReverseMidSlideReturnsToTheStart) {
    rig g(XENTMOTION_MECH_SLIDE, XENTMOTION_MECH_ONCE);
    g.mat.pos = {0.0f, 0.0f, 0.0f};
    g.mech().sldAxis = 2;
    g.mech().sldDist = 1.0f;
    g.mech().sldTime = 1.0f;
    g.mech().sldAccelTime = 0.2f;
    g.mech().sldDecelTime = 0.2f;
    g.start();
    for (int i = 0; i < 3; i++)
        g.step(0.1f);
    const float travelled = g.mat.pos.z;
    EXPECT_GT(travelled, 0.1f);
    xEntMotionStop(&g.motion);
    xEntMechReverse(&g.motion);
    EXPECT_FALSE(xEntMotionIsStopped(&g.motion));
    EXPECT_EQ(g.motion.mech.state, XENTMECH_SLIDE_BACK);
    EXPECT_NEAR(g.motion.tmr, 0.7f, 1e-5f);
    // At once back at cruise speed: 1 / (1 - 0.2) per second.
    g.step(0.1f);
    EXPECT_NEAR(g.mat.pos.z, travelled - 0.125f, 1e-5f);
    EXPECT_EQ(g.runUntil(XENTMECH_STOPPED_START, 0.1f), 2); // 0.7 s + 3 frames
    EXPECT_FLOAT_EQ(g.mat.pos.z + 1.0f, 1.0f);
}

TEST(xEntMech, AFullTurnWithoutFlagsSpinsInState1) {
    rig g(XENTMOTION_MECH_ROT);
    g.mech().rotAxis = 1; // yaw
    g.mech().rotDist = 360.0f;
    g.mech().rotTime = 1.0f;
    g.start();
    EXPECT_EQ(g.motion.mech.state, XENTMECH_ROT_FWD);
    EXPECT_NEAR(g.motion.mech.brot, g.motion.mech.arot, 1e-5f);
    bool turned = false;
    for (int i = 0; i < 300; i++) {
        g.step(1.0f / 60);
        EXPECT_EQ(g.motion.mech.state, XENTMECH_ROT_FWD);
        if (std::fabs(g.frame.rotation.axis.x - PI) < 0.1f)
            turned = true;
    }
    EXPECT_TRUE(turned);
    // The model turns with it: half a turn has the at row pointing back.
    rig h(XENTMOTION_MECH_ROT);
    h.mech().rotAxis = 1;
    h.mech().rotDist = 360.0f;
    h.mech().rotTime = 1.0f;
    h.start();
    for (int i = 0; i < 30; i++)
        h.step(1.0f / 60);
    EXPECT_NEAR(h.mat.at.z, -1.0f, 1e-3f);

    // With a restart delay it pauses between turns.
    rig p(XENTMOTION_MECH_ROT);
    p.mech().rotDist = 360.0f;
    p.mech().rotTime = 1.0f;
    p.mech().postRetDelay = 0.5f;
    p.start();
    EXPECT_EQ(p.runUntil(XENTMECH_RESTART_DELAY, 0.1f), 10);
}

TEST(xEntMech, SequencesWithReturn) {
    struct row {
        uint8_t kind;
        std::vector<int32_t> states;
    };
    const row rows[] = {
        {XENTMOTION_MECH_SLIDE_THEN_ROT, {0, 1, 2, 4, 3, 7}},
        {XENTMOTION_MECH_ROT_THEN_SLIDE, {1, 0, 2, 3, 4, 7}},
        {XENTMOTION_MECH_SLIDE, {0, 2, 3, 7}},
        {XENTMOTION_MECH_ROT, {1, 2, 4, 7}},
        {XENTMOTION_MECH_SLIDE_ROT, {0, 2, 3, 7}},
        {XENTMOTION_MECH_SCALE, {8, 2, 9, 7}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.kind));
        rig g(r.kind, XENTMOTION_MECH_RETURN | XENTMOTION_MECH_ONCE);
        g.mat.pos = {4.0f, 5.0f, 6.0f};
        g.mech().sldAxis = 1;
        g.mech().sldDist = 2.0f;
        g.mech().sldTime = 1.0f;
        g.mech().rotAxis = 2;
        g.mech().rotDist = 90.0f;
        g.mech().rotTime = 1.0f;
        g.mech().retDelay = 0.5f;
        g.mech().scaleAmount = 2.0f;
        g.mech().scaleAxis = 0;
        g.mech().scaleDuration = 1.0f;
        g.start();
        ASSERT_GT(g.runUntil(XENTMECH_STOPPED_START, 0.05f), 0);
        EXPECT_EQ(g.states, r.states);
        EXPECT_NEAR(g.mat.pos.x, 4.0f, 1e-5f);
        EXPECT_NEAR(g.mat.pos.y, 5.0f, 1e-5f);
        EXPECT_NEAR(g.frame.rotation.axis.z, 0.0f, 1e-5f);
        EXPECT_NEAR(g.mat.right.x, 1.0f, 1e-5f);
    }
}

TEST(xEntMech, SlideThenRotateReachesBothEnds) {
    rig g(XENTMOTION_MECH_SLIDE_THEN_ROT, XENTMOTION_MECH_ONCE);
    g.mech().sldAxis = 0;
    g.mech().sldDist = 3.0f;
    g.mech().sldTime = 0.5f;
    g.mech().rotAxis = 1;
    g.mech().rotDist = 90.0f;
    g.mech().rotTime = 0.5f;
    g.start();
    EXPECT_GT(g.runUntil(XENTMECH_ROT_FWD, 1.0f / 60), 0);
    EXPECT_FLOAT_EQ(g.mat.pos.x, 3.0f);
    EXPECT_GT(g.runUntil(XENTMECH_STOPPED_END, 1.0f / 60), 0);
    EXPECT_NEAR(g.frame.rotation.axis.x, PI / 2, 1e-5f);
    // A quarter yaw turns the at row onto +X.
    EXPECT_NEAR(g.mat.at.x, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(g.mat.pos.x, 3.0f);
}

TEST(xEntMech, ForwardFromTheStartBeginsTheKindsFirstMove) {
    struct row {
        uint8_t kind;
        int32_t first;
    };
    const row rows[] = {{XENTMOTION_MECH_SLIDE_THEN_ROT, XENTMECH_SLIDE_FWD},
                        {XENTMOTION_MECH_SCALE, XENTMECH_SCALE_FWD},
                        {XENTMOTION_MECH_ROT_THEN_SLIDE, XENTMECH_ROT_FWD}};
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.kind));
        rig g(r.kind);
        g.start();
        g.motion.mech.state = XENTMECH_STOPPED_START;
        g.motion.tmr = 0.4f;
        xEntMotionStop(&g.motion);
        xEntMechForward(&g.motion);
        EXPECT_EQ(g.motion.mech.state, r.first);
        EXPECT_EQ(g.motion.tmr, 0.0f);
        EXPECT_FALSE(xEntMotionIsStopped(&g.motion));
    }
}

TEST(xEntMech, OutsideTheirStatesForwardAndReverseOnlyRelease) {
    struct row {
        bool forward;
        int32_t state;
    };
    const row rows[] = {{false, 2}, {false, 5}, {false, 9}, {false, 3}, {false, 4},
                        {false, 7}, {true, 2},  {true, 5},  {true, 9},  {true, 0},
                        {true, 1},  {true, 6},  {true, 8}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.forward ? "forward " : "reverse ") << r.state);
        rig g(XENTMOTION_MECH_SLIDE);
        g.mech().sldDist = 2.0f;
        g.start();
        g.motion.mech.state = r.state;
        g.motion.tmr = 0.25f;
        const float ss = g.motion.mech.ss;
        xEntMotionStop(&g.motion);
        if (r.forward)
            xEntMechForward(&g.motion);
        else
            xEntMechReverse(&g.motion);
        EXPECT_FALSE(xEntMotionIsStopped(&g.motion));
        EXPECT_EQ(g.motion.mech.state, r.state);
        EXPECT_EQ(g.motion.tmr, 0.25f);
        EXPECT_EQ(g.motion.mech.ss, ss);
    }
}

TEST(xEntMech, AScaleWithoutReturnGrowsAgainAtEachRestart) {
    rig g(XENTMOTION_MECH_SCALE);
    g.mech().scaleAxis = 6;
    g.mech().scaleAmount = 2.0f;
    g.mech().scaleDuration = 0.5f;
    g.start();
    EXPECT_EQ(g.model.Scale.x, 1.0f); // set-up made a zero scale whole
    ASSERT_GT(g.runUntil(XENTMECH_RESTART_DELAY, 0.1f), 0);
    EXPECT_NEAR(g.mat.right.x, 2.0f, 1e-5f);
    EXPECT_NEAR(g.mat.up.y, 2.0f, 1e-5f);
    EXPECT_NEAR(g.mat.at.z, 2.0f, 1e-5f);
    ASSERT_GT(g.runUntil(XENTMECH_SCALE_FWD, 0.1f), 0);
    EXPECT_EQ(g.motion.scaleFactor, 1.0f);
    ASSERT_GT(g.runUntil(XENTMECH_RESTART_DELAY, 0.1f), 0);
    EXPECT_NEAR(g.mat.right.x, 4.0f, 1e-5f);
}

TEST(xEntMech, AnOwnerWithoutFrameOrModelKeepsTheMechanism) {
    for (bool noModel : {true, false}) {
        SCOPED_TRACE(noModel);
        rig g(XENTMOTION_MECH_SLIDE);
        g.mech().sldDist = 2.0f;
        g.start();
        g.motion.mech.state = XENTMECH_STOPPED_END;
        g.motion.mech.apos = {7.0f, 8.0f, 9.0f};
        g.motion.tmr = 0.3f;
        if (noModel)
            g.ent.model = nullptr;
        else
            g.ent.frame = nullptr;
        xEntMotionReset(&g.motion, nullptr);
        EXPECT_EQ(g.motion.mech.state, XENTMECH_STOPPED_END);
        EXPECT_EQ(g.motion.mech.apos.x, 7.0f);
        EXPECT_EQ(g.motion.tmr, 0.3f);
    }
    // A mechanism that never found its owner's model does not move the frame.
    rig n(XENTMOTION_MECH_SLIDE);
    n.ent.model = nullptr;
    n.mat.pos = {1.0f, 1.0f, 1.0f};
    n.start();
    for (int i = 0; i < 120; i++)
        n.step(1.0f / 60);
    EXPECT_EQ(n.mat.pos.x, 1.0f);
}

TEST(xEntMotion, TheStoppedFlagFreezesMoveAndClock) {
    rig g(XENTMOTION_MECH_SLIDE);
    g.asset.flags = XENTMOTION_STOPPED;
    g.mech().sldDist = 2.0f;
    g.start();
    g.frame.requestBits = 0x1234;
    for (int i = 0; i < 10; i++) {
        g.frame.transform = g.mat;
        xEntMotionMove(&g.motion, nullptr, 0.1f, &g.frame);
    }
    EXPECT_EQ(g.motion.t, 0.0f);
    EXPECT_EQ(g.motion.tmr, 0.0f);
    EXPECT_EQ(g.frame.requestBits, 0x1234u);
    xEntMotionRun(&g.motion);
    g.step(0.1f);
    EXPECT_GT(g.mat.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(g.motion.t, 0.1f);

    // Reset restarts a motion an owner stopped, unless the asset starts it stopped.
    xEntMotionStop(&g.motion);
    xEntMotionReset(&g.motion, nullptr);
    EXPECT_TRUE(xEntMotionIsStopped(&g.motion));
    g.asset.flags = 0;
    xEntMotionStop(&g.motion);
    xEntMotionReset(&g.motion, nullptr);
    EXPECT_FALSE(xEntMotionIsStopped(&g.motion));
    EXPECT_EQ(g.motion.t, 0.0f);
}

TEST(xEntMotion, KindsWithoutAMoverLeaveTheEntityStill) {
    struct row {
        uint8_t kind;
        uint32_t bitsAfter;
    };
    const row rows[] = {{6, 0x2A}, {7, 0}, {200, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.kind));
        rig g(0);
        g.asset.type = r.kind;
        g.start();
        g.frame.transform = g.mat;
        g.frame.requestBits = 0x2A;
        xEntMotionMove(&g.motion, nullptr, 0.5f, &g.frame);
        EXPECT_EQ(g.frame.requestBits, r.bitsAfter);
        EXPECT_EQ(std::memcmp(&g.frame.transform, &g.mat, sizeof g.mat), 0);
        EXPECT_EQ(g.motion.t, 0.5f);
    }
}

TEST(xEntMotion, TranslateGivenBothUsesTheTransform) {
    rig g(XENTMOTION_MECH_SLIDE);
    g.mech().sldAxis = 0;
    g.mech().sldDist = 2.0f;
    g.start();
    // A quarter turn about Y and a move up by 10.
    xMat4x3 carry = g_I3;
    carry.right = {0.0f, 0.0f, -1.0f};
    carry.at = {1.0f, 0.0f, 0.0f};
    carry.pos = {0.0f, 10.0f, 0.0f};
    xVec3 d = {100.0f, 0.0f, 0.0f};
    xEntMotionTranslate(&g.motion, &d, &carry);
    EXPECT_NEAR(g.motion.mech.apos.y, 10.0f, 1e-5f);
    EXPECT_NEAR(g.motion.mech.apos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(g.motion.mech.bpos.z, -2.0f, 1e-5f);
    EXPECT_NEAR(g.motion.mech.bpos.y, 10.0f, 1e-5f);
    EXPECT_NEAR(g.motion.mech.dir.z, -1.0f, 1e-5f);
    EXPECT_NEAR(g.motion.mech.dir.y, 0.0f, 1e-5f);

    // A displacement alone moves the ends and keeps the direction.
    xEntMotionTranslate(&g.motion, &d, nullptr);
    EXPECT_NEAR(g.motion.mech.apos.x, 100.0f, 1e-5f);
    EXPECT_NEAR(g.motion.mech.dir.z, -1.0f, 1e-5f);
}

// Frame times that add up exactly to the delays: the state timer reaches each delay on the
// nose, and the move goes on in that very frame.
TEST(xEntMech, DelaysEndWhenTheTimerReachesThemExactly) {
    const struct {
        uint8_t flags;
        int32_t waiting, after;
        float retDelay, postRetDelay;
    } rows[] = {
        // Return delay 0.5 s: the waiting state starts with the timer at 0, which grows by
        // 0.25 a frame, so the third frame in it sees 0.5 and moves on.
        {XENTMOTION_MECH_RETURN | XENTMOTION_MECH_ONCE, XENTMECH_RETURN_DELAY, XENTMECH_SLIDE_BACK,
         0.5f, 0.0f},
        {XENTMOTION_MECH_RETURN | XENTMOTION_MECH_ONCE, XENTMECH_RETURN_DELAY, XENTMECH_SLIDE_BACK,
         0.75f, 0.0f},
        // The restart delay the same way: the restart resets the motion to its first state.
        {0, XENTMECH_RESTART_DELAY, XENTMECH_SLIDE_FWD, 0.0f, 0.5f},
    };
    for (const auto& r : rows) {
        const float delay = r.waiting == XENTMECH_RETURN_DELAY ? r.retDelay : r.postRetDelay;
        SCOPED_TRACE(delay);
        rig g(XENTMOTION_MECH_SLIDE, r.flags);
        g.mech().sldDist = 1.0f;
        g.mech().sldTime = 1.0f;
        g.mech().retDelay = r.retDelay;
        g.mech().postRetDelay = r.postRetDelay;
        g.start();
        ASSERT_EQ(g.runUntil(r.waiting, 0.25f), 4); // the slide's fourth frame reaches 1 s
        const int frames = int(delay / 0.25f) + 1;
        for (int i = 1; i < frames; i++) {
            g.step(0.25f);
            EXPECT_EQ(g.motion.mech.state, r.waiting) << "frame " << i;
        }
        g.step(0.25f);
        EXPECT_EQ(g.motion.mech.state, r.after);
        EXPECT_EQ(g.motion.tmr, 0.0f);
    }
}
