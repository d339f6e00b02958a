// The HUD widget base: the motives that move, fade, shake and wait, their pool, sliding in
// and out at the screen's edges, and the events every widget takes.
#include "core/hud/xHud.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

using namespace xhud;

namespace {

constexpr float DT = 1.0f / 60.0f;

// A widget record of the image kind's size: x, y, w, h in pixels of 640 x 480.
std::vector<uint8_t> record(float x, float y, float w, float h, uint32_t size = 192) {
    std::vector<uint8_t> v(size, 0);
    auto put = [&](size_t at, uint32_t word) {
        for (int i = 0; i < 4; i++)
            v[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
    };
    put(0, 0x1234);
    v[4] = 28;
    put(12, 0);
    const float f[5] = {x, y, 0.5f, w, h};
    for (int i = 0; i < 5; i++)
        put(16 + 4 * i, std::bit_cast<uint32_t>(f[i]));
    return v;
}

std::vector<std::string> gOrder;

class xHudTest : public ::testing::Test {
  protected:
    std::vector<std::vector<uint8_t>> records;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        widget::scene_enter();
        gOrder.clear();
    }
    void TearDown() override { xMemPopBase(-1); }
    image_widget make(float x, float y, float w, float h) {
        records.push_back(record(x, y, w, h));
        image_widget iw{};
        iw.base.kind = &xHudImageWidgetKind;
        xHudImageWidgetKind.init(&iw.base, xAssetView(records.back().data(), 192),
                                 xHudImageWidgetKind);
        iw.base.kind = &xHudImageWidgetKind;
        return iw;
    }
    static void run(widget& w, int frames, float dt = DT) {
        for (int i = 0; i < frames; i++)
            w.update_motives(dt);
    }
};

bool recordA(widget& w, motive& m, float) {
    gOrder.push_back("A");
    if (m.step++ == 0) {
        motive b{};
        b.update = [](widget&, motive&, float) {
            gOrder.push_back("B");
            return true;
        };
        w.add_motive(b);
    }
    return true;
}

} // namespace

TEST_F(xHudTest, LoadReadsTheCommonRecord) {
    image_widget w = make(320, 240, 64, 48);
    EXPECT_FLOAT_EQ(w.home.x, 0.5f);
    EXPECT_FLOAT_EQ(w.home.y, 0.5f);
    EXPECT_FLOAT_EQ(w.home.z, 0.5f);
    EXPECT_FLOAT_EQ(w.home.w, 0.1f);
    EXPECT_FLOAT_EQ(w.home.h, 0.1f);
    EXPECT_FLOAT_EQ(w.home.a, 1.0f);
    EXPECT_EQ(w.visible, 1);
    EXPECT_EQ(w.enabled, 0);
    EXPECT_EQ(w.base.eventFunc, cb_dispatch);
    // Records shorter than their kind's size are refused.
    const struct {
        const xBaseKind* kind;
        uint32_t size;
    } kinds[] = {{&xHudImageWidgetKind, 192},
                 {&xHudModelWidgetKind, 168},
                 {&xHudUnitMeterWidgetKind, 412},
                 {&xHudFontMeterWidgetKind, 352},
                 {&xHudTextWidgetKind, 396}};
    for (const auto& k : kinds) {
        EXPECT_EQ(k.kind->linksAt, k.size) << k.kind->name;
        std::vector<uint8_t> whole = record(0, 0, 10, 10, k.size);
        std::vector<uint8_t> cut = record(0, 0, 10, 10, k.size - 1);
        std::vector<uint8_t> mem(k.kind->size, 0);
        xBase* b = reinterpret_cast<xBase*>(mem.data());
        k.kind->init(b, xAssetView(whole.data(), k.size), *k.kind);
        EXPECT_EQ(b->eventFunc, cb_dispatch) << k.kind->name;
        k.kind->init(b, xAssetView(cut.data(), k.size - 1), *k.kind);
        EXPECT_EQ(b->eventFunc, nullptr) << k.kind->name;
        EXPECT_EQ(reinterpret_cast<widget*>(b)->asset, nullptr) << k.kind->name;
    }
}

TEST_F(xHudTest, MotivesAddedWhileRunningStartNextFrameAheadOfOlderOnes) {
    image_widget w = make(0, 0, 10, 10);
    motive a{};
    a.update = recordA;
    w.add_motive(a);
    run(w, 1);
    EXPECT_EQ(gOrder, (std::vector<std::string>{"A"}));
    gOrder.clear();
    run(w, 1);
    EXPECT_EQ(gOrder, (std::vector<std::string>{"B", "A"}));

    // An exclusive motive that goes on stops the walk behind it.
    image_widget e = make(0, 0, 10, 10);
    motive older{};
    older.update = [](widget&, motive&, float) {
        gOrder.push_back("older");
        return true;
    };
    e.add_motive(older);
    motive ex{};
    ex.exclusive = 1;
    ex.update = [](widget&, motive&, float) {
        gOrder.push_back("exclusive");
        return true;
    };
    e.add_motive(ex);
    gOrder.clear();
    run(e, 1);
    EXPECT_EQ(gOrder, (std::vector<std::string>{"exclusive"}));
}

TEST_F(xHudTest, LinearShakeDelayAndTheLifeLimit) {
    image_widget w = make(0, 0, 10, 10);
    // A life limit drops the motive where it stands.
    motive m{};
    m.value = &w.current.x;
    m.speed = 1.0f;
    m.end = 10.0f;
    m.life = 0.5f;
    m.update = linear_motive_update;
    w.add_motive(m);
    run(w, 1, 0.3f);
    EXPECT_FLOAT_EQ(w.current.x, 0.3f);
    run(w, 1, 0.3f);
    EXPECT_FLOAT_EQ(w.current.x, 0.3f);
    EXPECT_EQ(w.motives, nullptr);
    EXPECT_EQ(motives_in_use(), 0u);

    // A shake ends after exactly 100 updates, back at its start.
    w.current.y = 0.25f;
    motive s{};
    s.value = &w.current.y;
    s.speed = 0.01f;
    s.accel = 0.9f;
    s.update = shake_motive_update;
    w.add_motive(s);
    run(w, 1);
    EXPECT_NE(w.current.y, 0.25f);
    run(w, 99);
    EXPECT_NE(w.motives, nullptr);
    run(w, 1);
    EXPECT_EQ(w.motives, nullptr);
    EXPECT_NEAR(w.current.y, 0.25f, 1e-6f);

    // A delay of 0 acts on the first update; one frame longer than delay + 0.1 s drops it.
    image_widget d = make(0, 0, 10, 10);
    d.delay_hide_widget(right, 0.0f);
    run(d, 1);
    EXPECT_EQ(d.activity, 2u); // hiding
    image_widget late = make(0, 0, 10, 10);
    late.delay_hide_widget(right, 0.5f);
    run(late, 1, 0.61f);
    EXPECT_EQ(late.activity, 0u);
    EXPECT_EQ(late.motives, nullptr);
    image_widget waits = make(0, 0, 10, 10);
    waits.delay_hide_widget(right, 0.5f);
    run(waits, 1, 0.5f);
    EXPECT_EQ(waits.activity, 0u); // 0.5 - 0.5 is not below 0: not yet
    EXPECT_NE(waits.motives, nullptr);
    run(waits, 1, 0.05f);
    EXPECT_EQ(waits.activity, 2u);
    // A direction outside 0..3 makes no delay.
    waits.clear_motives();
    waits.delay_hide_widget(static_cast<move_direction>(4), 0.0f);
    EXPECT_EQ(waits.motives, nullptr);
}

TEST_F(xHudTest, ThePoolHoldsAHundred) {
    image_widget w = make(0, 0, 10, 10);
    motive m{};
    m.update = [](widget&, motive&, float) { return true; };
    for (int i = 0; i < 100; i++)
        w.add_motive(m);
    EXPECT_EQ(motives_in_use(), 100u);
    motive extra = m;
    extra.value = &w.current.x;
    w.add_motive(extra); // nothing: the pool is empty
    EXPECT_EQ(motives_in_use(), 100u);
    EXPECT_EQ(w.motives->value, nullptr);
    w.clear_motives();
    EXPECT_EQ(motives_in_use(), 0u);
}

TEST_F(xHudTest, HideSlidesOutAlongTheRayAndShowSlidesBack) {
    // Bottom-right corner: home (0.8, 0.8) size 0.1. Its centre is (0.35, 0.35) from the
    // screen's; the target centre is (0.6, 0.6) from it, so x and y each move by
    // 0.5 + 0.6 - 0.05 - 0.8 = 0.25.
    image_widget w = make(512, 384, 64, 48);
    w.hide(right, true, true);
    EXPECT_NEAR(w.current.x, 1.05f, 1e-6f);
    EXPECT_FLOAT_EQ(w.current.y, 0.8f);
    EXPECT_FLOAT_EQ(w.current.a, 0.0f);
    // Top-left of a wide box: home (0.05, 0.2) size (0.2, 0.1): centre (-0.35, -0.25) moves
    // to tx = -0.5 - 0.2 = -0.7, ty = -0.7 * -0.25 / -0.35 = -0.5: dy = 0.5 - 0.5 - 0.05 - 0.2,
    // from 0.2 to -0.05.
    image_widget tl = make(32, 96, 128, 48);
    tl.hide(top, true, true);
    EXPECT_FLOAT_EQ(tl.current.x, 0.05f);
    EXPECT_NEAR(tl.current.y, -0.05f, 1e-6f);
    // Sliding out takes its time: an accelerating motion, the fade over a second.
    image_widget s = make(512, 384, 64, 48);
    s.hide(left, true, false);
    EXPECT_EQ(s.activity, 2u);
    run(s, 30);
    EXPECT_NEAR(s.current.a, 0.5f, 1e-4f);
    EXPECT_GT(s.current.x, 0.8f);
    run(s, 40);
    EXPECT_NEAR(s.current.x, 1.05f, 1e-6f);
    EXPECT_NEAR(s.current.a, 0.0f, 1e-6f);
    EXPECT_EQ(s.activity, 0u);
    // A centred widget only fades; a direction outside 0..3 moves nothing but fades.
    image_widget c = make(288, 216, 64, 48);
    c.hide(left, true, true);
    EXPECT_FLOAT_EQ(c.current.x, 0.45f);
    EXPECT_FLOAT_EQ(c.current.a, 0.0f);
    image_widget o = make(512, 384, 64, 48);
    o.hide(static_cast<move_direction>(9), true, false);
    run(o, 70);
    EXPECT_FLOAT_EQ(o.current.x, 0.8f);
    EXPECT_FLOAT_EQ(o.current.y, 0.8f);
    EXPECT_NEAR(o.current.a, 0.0f, 1e-6f);

    // Show: back home in 0.2 s, faded in over 1/3 s.
    w.show(right, true, false);
    EXPECT_EQ(w.activity, 1u);
    run(w, 6);
    EXPECT_GT(w.current.x, 0.8f + 1e-3f);
    run(w, 7);
    EXPECT_NEAR(w.current.x, 0.8f, 1e-5f);
    EXPECT_NEAR(w.current.a, 13.0f / 20.0f, 1e-4f);
    run(w, 8);
    EXPECT_FLOAT_EQ(w.current.a, 1.0f);
    EXPECT_EQ(w.activity, 0u);
    // Within sqrt(1e-8) of home: home at once, with no motives.
    w.current.x = 0.8f + 0.00005f;
    w.current.a = 0.5f;
    w.show(left, true, false);
    EXPECT_FLOAT_EQ(w.current.x, 0.8f);
    EXPECT_FLOAT_EQ(w.current.a, 1.0f);
    EXPECT_EQ(w.motives, nullptr);
    // Clearing completes a half-done slide.
    w.hide(left, true, false);
    run(w, 10);
    EXPECT_LT(w.current.x, 1.0f);
    w.clear_motives();
    EXPECT_NEAR(w.current.x, 1.05f, 1e-6f);
    EXPECT_NEAR(w.current.a, 0.0f, 1e-6f);
    EXPECT_EQ(w.activity, 0u);
}

TEST_F(xHudTest, EventsEnableShowAndSlide) {
    image_widget w = make(512, 384, 64, 48);
    auto send = [&](uint32_t e) { cb_dispatch(nullptr, &w.base, e, nullptr, xParamWidget::none(), 0); };
    send(1);
    EXPECT_EQ(w.enabled, 1);
    send(2);
    EXPECT_EQ(w.enabled, 0);
    send(4);
    EXPECT_EQ(w.visible, 0);
    send(3);
    EXPECT_EQ(w.visible, 1);
    send(504);
    EXPECT_EQ(w.visible, 0);
    send(503);
    EXPECT_EQ(w.visible, 1);
    send(287); // Hide Hud: slides out
    EXPECT_EQ(w.activity, 2u);
    run(w, 70);
    EXPECT_NEAR(w.current.x, 1.05f, 1e-6f);
    send(286); // Show Hud: slides in
    EXPECT_EQ(w.activity, 1u);
    run(w, 30);
    EXPECT_NEAR(w.current.x, 0.8f, 1e-5f);
    send(99); // anything else: nothing
    EXPECT_EQ(w.activity, 0u);
    // An object of another kind is not read as a widget.
    xBase other{};
    EXPECT_EQ(cb_dispatch(nullptr, &other, 1, nullptr, xParamWidget::none(), 0), 1);
}
