// Conversations: the state machine, waits, the markup tags, trigger pads, a second talk box
// taking over, and bad records.
#include "game/ui/zTalkBox.h"

#include "../../core/font/fontFixture.h"
#include "../assetPackTest.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zTalkBoxTags.h"
#include "tools/lib/sndGroupWriter.h"
#include "game/ui/zTaskBox.h"
#include "core/group/xGroup.h"
#include "core/save/xSerial.h"
#include "game/ui/zTextBox.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace assetpack;
namespace detail = ztalkbox_detail;

namespace {

constexpr uint32_t REC = 0xEEEE;
constexpr uint32_t DIALOG = 0xD1A1, PROMPT = 0xD1A2, QUIT = 0xD1A3;
constexpr uint32_t TALK = 0x7A1C, TALK2 = 0x7A2C;

struct heard {
    uint32_t event;
    int state;   // the conversation's state when the event arrived
    float param; // parameter 0
    uint32_t widgetID;
};
std::vector<heard>* gHeard = nullptr;

int32_t recordEvent(xBase*, xBase*, uint32_t event, const float* p, xParamWidget, uint32_t wid) {
    if (gHeard != nullptr)
        gHeard->push_back({event, detail::current_state(), p != nullptr ? p[0] : 0.0f, wid});
    return 1;
}

const PKRAssetType sTypes[] = {typeRow("TEXT"), typeRow("DYNA"), typeRow("GRUP"), typeRow("SGRP"),
                               PKRAssetType{}};

std::vector<uint8_t> textAsset(const std::string& t) {
    bytes b;
    b.u32(static_cast<uint32_t>(t.size()));
    b.v.insert(b.v.end(), t.begin(), t.end());
    b.u8(0);
    return b.v;
}

// A text box record (132 bytes): white fixed-width text, 0.125 x 0.1 characters.
std::vector<uint8_t> textBoxRecord(uint32_t id, float h) {
    bytes b;
    b.u32(id).u8(51).u8(0).u16(0).u32(xStrHash("game_object:text_box")).u16(1).u16(0);
    b.u32(0).f32(0).f32(0).f32(1).f32(h).u32(0).f32(0.125f).f32(0.1f).f32(0).f32(0);
    b.u8(255).u8(255).u8(255).u8(255);
    b.f32(0).f32(0).f32(0).f32(0);
    b.u32(0).u32(0).u32(3).f32(0).u32(4);
    b.u8(0).u8(0).u8(0).u8(0);
    b.u32(0).f32(0).f32(0).f32(0).f32(0);
    b.u8(0).u8(0).u8(0).u8(255);
    b.f32(0).f32(0);
    return b.v;
}

// Every event the talk box fires goes to the recorder under its own number.
const uint32_t kForwarded[] = {63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
                               76,  342, 343, 344, 345, 346, 347, 348, 349, 350, 351, 353, 354,
                               453, 454, 457, 458, 459, 460, 461, 462, 463, 464, 465, 466};

struct talkSpec {
    uint32_t dialog = DIALOG, prompt = PROMPT, quit = QUIT;
    uint8_t trap = 0, allow_quit = 0, trigger_pads = 0, visibility = 0, duck = 0;
    uint32_t teleport = 0;
    uint8_t wait[4] = {1, 0, 0, 0}; // timed
    float seconds = 0.0f;
    int32_t channel = 0;
    uint32_t texts[5] = {0, 0, 0, 0, 0};

    std::vector<uint8_t> record(uint32_t id) const {
        bytes b;
        const uint8_t links = static_cast<uint8_t>(std::size(kForwarded));
        b.u32(id).u8(52).u8(links).u16(XBASE_ENABLED);
        b.u32(xStrHash("game_object:talk_box")).u16(1).u16(0);
        b.u32(dialog).u32(prompt).u32(quit);
        b.u8(trap).u8(0).u8(allow_quit).u8(trigger_pads).u8(0).u8(0).u8(visibility).u8(duck);
        b.u32(teleport);
        for (uint8_t w : wait)
            b.u8(w);
        b.f32(seconds).u32(static_cast<uint32_t>(channel));
        for (uint32_t t : texts)
            b.u32(t);
        for (uint32_t e : kForwarded)
            b.u16(static_cast<uint16_t>(e))
                .u16(static_cast<uint16_t>(e))
                .u32(REC)
                .zero(16)
                .u32(0)
                .u32(0);
        return b.v;
    }
};

struct observer : ztalkbox::callback {
    std::vector<std::string> calls;
    void on_signal(unsigned int m) override { calls.push_back("signal " + std::to_string(m)); }
    void on_start() override { calls.push_back("start"); }
    void on_stop() override { calls.push_back("stop"); }
};

class zTalkBoxTest : public fixture {
  protected:
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::unique_ptr<uint8_t[]>> objects;
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    xBase recorder{};
    std::vector<heard> log;
    _tagxPad pad{};
    _tagxPad* savedPad = nullptr;
    eGameMode savedMode = eGameMode_None;
    uint32_t oldW = 0, oldH = 0;
    xScene* scene = nullptr;
    ztextbox* dialog = nullptr;
    ztextbox* prompt = nullptr;
    ztextbox* quit = nullptr;

    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(64, 64));
        oldW = FB_XRES;
        oldH = FB_YRES;
        FB_XRES = 64;
        FB_YRES = 64;
        fontfixture::shelf().add(fontfixture::TEX_ID,
                                 fontfixture::makeTexture(32, 64, fontfixture::evenBoxes(12)));
        const font_asset r = fontfixture::row("abcdefgh ", XFONT_FIXED_WIDTH);
        xFontBuild(&r, 1, fontfixture::findTexture);
        xtextbox::reset_tags();
        xtextbox::clear_layout_cache();
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        savedMode = gGameMode;
        gGameMode = eGameMode_Game; // the machine stands still while the game is paused
        globals.player.controlOwner = 0;
        load({asset("PAGES", "TEXT", textAsset("aa{wait=1}\nbb{wait=1}\ncc")),
              asset("BUTTON", "TEXT", textAsset("a")), asset("NOBUTTON", "TEXT", textAsset("b")),
              asset("QUITOK", "TEXT", textAsset("c")), asset("QUITNO", "TEXT", textAsset("d")),
              asset("QUESTION", "TEXT", textAsset("e")), asset("SPOT", "DYNA", locationOf()),
              asset("ODD", "DYNA", shortLocation()), asset("T0", "TEXT", textAsset("aa")),
              asset("T1", "TEXT", textAsset("bb")), asset("T2", "TEXT", textAsset("cc")),
              asset("T3", "TEXT", textAsset("dd")), asset("T4", "TEXT", textAsset("ee")),
              asset("T5", "TEXT", textAsset("ff")), asset("TEXTS", "GRUP", textGroup()),
              asset("VOICE", "SGRP", voiceGroup())},
             sTypes);
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        recorder.id = REC;
        recorder.baseFlags = XBASE_ENABLED;
        recorder.eventFunc = recordEvent;
        zSceneObjHashtableAdd(REC, &recorder);
        gHeard = &log;
        ztextbox::init();
        ztalkbox::init();
        ztaskbox::init();
        dialog = textBox(DIALOG, 0.15f);
        prompt = textBox(PROMPT, 0.15f);
        quit = textBox(QUIT, 0.15f);
    }
    void TearDown() override {
        ztalkbox::reset_all();
        zEntPlayerControlOn(0xFFFFFFFFu);
        gHeard = nullptr;
        zSceneObjHashtableExit();
        globals.pad[0] = savedPad;
        gGameMode = savedMode;
        ztextbox::init();
        xtextbox::clear_layout_cache();
        xtextbox::reset_tags();
        xFontBuild(nullptr, 0, nullptr);
        fontfixture::shelf().clear();
        FB_XRES = oldW;
        FB_YRES = oldH;
        fixture::TearDown();
    }

    static std::vector<uint8_t> locationOf() {
        bytes b;
        b.u32(xStrHash("SPOT")).u8(0).u8(0).u16(0).u32(xStrHash("pointer")).u16(1).u16(0);
        b.f32(10).f32(2).f32(-2).f32(90);
        return b.v;
    }

    // A voice line's sound group (category 2).
    static std::vector<uint8_t> voiceGroup() {
        sndGroupDesc d;
        d.id = xStrHash("VOICE");
        d.category = 2;
        d.entries.push_back({0x100, 1.0f, 0.0f, 0.0f});
        return sndGroupWrite(d);
    }
    // A group of the texts T0 and T1.
    static std::vector<uint8_t> textGroup() {
        bytes g;
        g.u32(xStrHash("TEXTS")).u8(BT_GROUP).u8(0).u16(XBASE_ENABLED).u16(2).u16(0);
        g.u32(xStrHash("T0")).u32(xStrHash("T1"));
        return g.v;
    }
    // A "location" that ends before its position's last two floats.
    static std::vector<uint8_t> shortLocation() {
        bytes b;
        b.u32(xStrHash("ODD")).u8(0).u8(0).u16(0).u32(xStrHash("location")).u16(1).u16(0);
        b.f32(5);
        return b.v;
    }

    template <typename T> T* object(const xBaseKind& kind) {
        objects.push_back(std::make_unique<uint8_t[]>(sizeof(T)));
        T* t = new (objects.back().get()) T{};
        t->base.kind = &kind;
        return t;
    }
    ztextbox* textBox(uint32_t id, float h) {
        records.push_back(textBoxRecord(id, h));
        ztextbox* t = object<ztextbox>(zTextBoxKind);
        ztextbox::load(
            *t, xAssetView(records.back().data(), static_cast<uint32_t>(records.back().size())));
        zSceneObjHashtableAdd(id, &t->base);
        return t;
    }
    ztalkbox* talkBox(const talkSpec& s, uint32_t id = TALK) {
        records.push_back(s.record(id));
        ztalkbox* t = object<ztalkbox>(zTalkBoxKind);
        ztalkbox::load(
            *t, xAssetView(records.back().data(), static_cast<uint32_t>(records.back().size())));
        zSceneObjHashtableAdd(id, &t->base);
        return t;
    }
    void update(float dt) {
        xScene* none = nullptr;
        ztalkbox::update_all(*reinterpret_cast<xScene*>(&none), dt);
    }
    std::vector<uint32_t> events() const {
        std::vector<uint32_t> v;
        for (const heard& h : log)
            v.push_back(h.event);
        return v;
    }
    // Starts the text and runs updates of `dt` until the conversation ends (at most `n`).
    int runToEnd(float dt, int n = 1000) {
        for (int i = 0; i < n; i++) {
            if (ztalkbox::get_active() == nullptr)
                return i;
            update(dt);
        }
        return -1;
    }
    static detail::conversation& conv() { return detail::state(); }
};

} // namespace

// start, 1 -> 2 -> 3 -> 2 ... -> 4 -> end: 353 at the start, 354 at the end, the timed waits
// of one second each hold the pages, and the last page's 0 s default wait passes states 3,
// 2 and 4 in one frame.
TEST_F(zTalkBoxTest, TheMachineRunsPageByPage) {
    ztalkbox& t = *talkBox({});
    observer o;
    t.start_talk(xStrHash("PAGES"), &o, nullptr);
    EXPECT_EQ(ztalkbox::get_active(), &t);
    EXPECT_EQ(detail::current_state(), 1);
    EXPECT_EQ(events(), std::vector<uint32_t>{353});
    EXPECT_EQ(o.calls, std::vector<std::string>{"start"});
    update(0.0f);
    EXPECT_EQ(detail::current_state(), 3);
    EXPECT_FLOAT_EQ(conv().wait.seconds, 1.0f);
    EXPECT_EQ(conv().begin_jot, 0);
    update(0.5f);
    EXPECT_EQ(detail::current_state(), 3);
    const int firstEnd = conv().end_jot;
    update(0.5f); // the first second is over: the second page
    EXPECT_EQ(detail::current_state(), 3);
    EXPECT_EQ(conv().begin_jot, firstEnd);
    update(1.0f); // the third page, then its 0 s wait, the empty page, the stop: all at once
    EXPECT_EQ(ztalkbox::get_active(), nullptr);
    EXPECT_EQ(detail::current_state(), 0);
    EXPECT_EQ(events(), (std::vector<uint32_t>{353, 354}));
    EXPECT_EQ(o.calls, (std::vector<std::string>{"start", "stop"}));
}

// Events fired inside an update wait in the queue: the answer reaches the scene after the
// wait has ended and the next page has started.
TEST_F(zTalkBoxTest, EventsOfAnUpdateGoOutAfterTheStateChange) {
    ztalkbox& t = *talkBox({});
    t.start_talk("a{wait;prompt=yesno}b{wait=1}", nullptr, nullptr);
    update(0.0f);
    ASSERT_EQ(detail::current_state(), 3);
    pad.pressed = XPAD_A;
    update(0.0f);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].event, 453u);
    EXPECT_EQ(log[1].state, 2); // not 3: the wait had stopped and the reveal had started
    EXPECT_EQ(pad.pressed, 0u); // the answer took the press
}

// A page whose first line is taller than the dialogue box still shows one jot per pass, so
// the conversation ends.
TEST_F(zTalkBoxTest, ATooTallLineStillAdvances) {
    talkSpec s;
    s.dialog = 0xD1A4;
    textBox(s.dialog, 0.05f);
    ztalkbox& t = *talkBox(s);
    t.start_talk("aa bb cc", nullptr, nullptr);
    update(0.0f);
    EXPECT_GE(runToEnd(0.0f), 0);
    EXPECT_EQ(events(), (std::vector<uint32_t>{353, 354}));
    // Each pass showed exactly one jot.
    t.start_talk("aa bb", nullptr, nullptr);
    int passes = 0;
    while (ztalkbox::get_active() != nullptr && passes < 100) {
        const detail::conversation& c = conv();
        if (detail::current_state() == 3) {
            EXPECT_EQ(c.end_jot - c.begin_jot, 1);
        }
        update(0.0f);
        passes++;
    }
    EXPECT_LT(passes, 100);
}

// How each wait ends.
TEST_F(zTalkBoxTest, WaitsEndByTheirOwnRule) {
    struct row {
        const char* text;
        uint8_t allow_quit;
        uint32_t pressed;          // pressed before the update
        float dt;                  // of the update
        const float* stopWait;     // Stop Wait parameters, or null for none sent
        bool ended;                // the wait ended (the next page began)
        std::vector<uint32_t> ans; // answer events heard
        bool quitting;
    };
    const float p35[4] = {3, 5, 0, 0};
    const float p4[4] = {4, 0, 0, 0};
    const std::vector<row> rows = {
        {"a{wait=2}b{wait=9}", 0, 0, 1.9f, nullptr, false, {}, false},
        {"a{wait=2}b{wait=9}", 0, 0, 2.0f, nullptr, true, {}, false},
        {"a{wait;prompt=yesno}b{wait=9}", 0, XPAD_A, 0, nullptr, true, {453}, false},
        {"a{wait;prompt=yesno}b{wait=9}", 0, XPAD_Y, 0, nullptr, true, {454}, false},
        {"a{wait;prompt=yesno;wait=1}b{wait=9}", 0, 0, 1.0f, nullptr, true, {454}, false},
        {"a{wait;prompt=yesno;event=3}b{wait=9}", 0, 0, 0, p35, true, {454}, false},
        {"a{wait;prompt=yesno}b{wait=9}", 0, XPAD_B, 0, nullptr, false, {}, false},
        {"a{wait;prompt=yesno}b{wait=9}", 1, XPAD_B, 0, nullptr, true, {454}, true},
        {"a{wait;prompt}b{wait=9}", 0, XPAD_A, 0, nullptr, true, {}, false},
        {"a{wait;event=3}b{wait=9}", 0, 0, 0, p35, true, {}, false},
        {"a{wait;event=3}b{wait=9}", 0, 0, 0, p4, false, {}, false},
        {"a{wait;event}b{wait=9}", 0, 0, 0, p4, true, {}, false},
        {"a{wait;sound}b{wait=9}", 0, 0, 5.0f, nullptr, false, {}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " quit " + std::to_string(r.allow_quit));
        talkSpec s;
        s.allow_quit = r.allow_quit;
        ztalkbox& t = *talkBox(s);
        t.start_talk(r.text, nullptr, nullptr);
        pad.pressed = 0;
        update(0.0f);
        ASSERT_EQ(detail::current_state(), 3);
        const int at = conv().cursor;
        log.clear();
        if (r.stopWait != nullptr)
            ztalkboxEventCB(nullptr, &t.base, 352, r.stopWait, xParamWidget::none(), 0);
        pad.pressed = r.pressed;
        update(r.dt);
        EXPECT_EQ(conv().cursor != at, r.ended);
        std::vector<uint32_t> ans;
        for (const heard& h : log)
            if (h.event == 453 || h.event == 454)
                ans.push_back(h.event);
        EXPECT_EQ(ans, r.ans);
        EXPECT_EQ(conv().quitting, r.quitting);
        t.stop_talk();
    }
}

// Stop Wait: (3, 5) sets bits 3 and 5; (0, 40) has no channel and sets every bit; a box that
// is not active keeps nothing.
TEST_F(zTalkBoxTest, StopWaitSetsChannelBits) {
    ztalkbox& t = *talkBox({});
    ztalkbox& other = *talkBox({}, TALK2);
    t.start_talk("a{wait=9}", nullptr, nullptr);
    const float a[4] = {3, 5, 0, 0};
    ztalkboxEventCB(nullptr, &t.base, 352, a, xParamWidget::none(), 0);
    EXPECT_EQ(conv().stop_wait, (1u << 3) | (1u << 5));
    conv().stop_wait = 0;
    const float b[4] = {0, 40, 0, 0};
    ztalkboxEventCB(nullptr, &t.base, 352, b, xParamWidget::none(), 0);
    EXPECT_EQ(conv().stop_wait, 0xFFFFFFFFu);
    conv().stop_wait = 0;
    ztalkboxEventCB(nullptr, &other.base, 352, a, xParamWidget::none(), 0);
    EXPECT_EQ(conv().stop_wait, 0u);
}

// {auto_wait;wait=3} sets the default wait at layout time, so a later bare {wait} waits 3 s.
TEST_F(zTalkBoxTest, ABareWaitTakesTheDefaultAtLayoutTime) {
    ztalkbox& t = *talkBox({});
    t.start_talk("{auto_wait;wait=3}a{wait}b{wait=9}", nullptr, nullptr);
    update(0.0f);
    ASSERT_EQ(detail::current_state(), 3);
    EXPECT_EQ(conv().wait.flags, detail::WAIT_TIMED);
    EXPECT_FLOAT_EQ(conv().wait.seconds, 3.0f);
    const int at = conv().cursor;
    update(2.9f);
    EXPECT_EQ(conv().cursor, at);
    update(0.1f);
    EXPECT_NE(conv().cursor, at);
}

// Signals: {signal:2,11} fires 344 then 458; {signal:} all twenty in order; while quitting
// {signal:1} is skipped and {signal:1;need} fires; the observer hears the mask.
TEST_F(zTalkBoxTest, SignalsFireInNumberOrder) {
    ztalkbox& t = *talkBox({});
    observer o;
    t.start_talk("{signal:2,11}a{wait=9}", &o, nullptr);
    log.clear();
    update(0.0f);
    EXPECT_EQ(events(), (std::vector<uint32_t>{344, 458}));
    EXPECT_EQ(o.calls.back(), "signal " + std::to_string((1u << 2) | (1u << 11)));

    t.start_talk("{signal:}a{wait=9}", nullptr, nullptr);
    log.clear();
    update(0.0f);
    std::vector<uint32_t> all;
    for (uint32_t n = 342; n <= 351; n++)
        all.push_back(n);
    for (uint32_t n = 457; n <= 466; n++)
        all.push_back(n);
    EXPECT_EQ(events(), all);

    talkSpec q;
    q.allow_quit = 1;
    ztalkbox& u = *talkBox(q, TALK2);
    u.start_talk("a{wait=9}{signal:1}{signal:3;need}b{wait=9}", nullptr, nullptr);
    update(0.0f);
    log.clear();
    pad.pressed = XPAD_B;
    update(0.0f);
    EXPECT_TRUE(conv().quitting);
    std::vector<uint32_t> sig;
    for (uint32_t e : events())
        if (e >= 342 && e <= 351)
            sig.push_back(e);
    EXPECT_EQ(sig, std::vector<uint32_t>{345});
}

// Quitting and control flags.
TEST_F(zTalkBoxTest, QuitAndTrapFlags) {
    const struct {
        const char* tag;
        bool allowed;
    } rows[] = {{"{aq=no}", false},           {"{allow_quit=off}", false},
                {"{allow_quit}", true},       {"{aq:no}", true},
                {"{aq=yes}", true},           {"{aq=no,no}", true},
                {"{allow_quit=FALSE}", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        talkSpec s;
        s.allow_quit = r.allowed ? 0 : 1; // the opposite of what the tag sets
        ztalkbox& t = *talkBox(s);
        t.start_talk((std::string(r.tag) + "a{wait=9}").c_str(), nullptr, nullptr);
        update(0.0f);
        EXPECT_EQ(conv().allow_quit, r.allowed);
        t.stop_talk();
    }
    talkSpec trap;
    trap.trap = 1;
    ztalkbox& t = *talkBox(trap);
    t.start_talk("a{wait=9}{trap=0}b{wait=99}", nullptr, nullptr);
    EXPECT_EQ(globals.player.controlOwner, ZCONTROL_OWNER_TALKBOX);
    update(0.0f);
    EXPECT_EQ(globals.player.controlOwner, ZCONTROL_OWNER_TALKBOX);
    update(9.0f);
    EXPECT_EQ(globals.player.controlOwner, 0u);
    EXPECT_EQ(ztalkbox::get_active(), &t); // released while the conversation runs on
    t.stop_talk();
}

// {teleport} to a "pointer" sets the player's position and heading; a target too short for
// its fields does nothing.
TEST_F(zTalkBoxTest, TeleportMovesThePlayer) {
    xEnt ent{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 mat = xMat4x3{};
    mat.right = {1, 0, 0};
    mat.up = {0, 1, 0};
    mat.at = {0, 0, 1};
    model.Mat = &mat;
    ent.model = &model;
    ent.frame = &frame;
    xEnt* saved = globals.player.ent;
    globals.player.ent = &ent;
    ztalkbox& t = *talkBox({});
    t.start_talk("{teleport:ODD}a{wait=9}", nullptr, nullptr);
    update(0.0f);
    EXPECT_FLOAT_EQ(mat.pos.x, 0.0f);
    t.start_talk("{teleport:SPOT}a{wait=9}", nullptr, nullptr);
    update(0.0f);
    EXPECT_FLOAT_EQ(frame.transform.pos.x, 10.0f);
    EXPECT_FLOAT_EQ(mat.pos.y, 2.0f);
    EXPECT_FLOAT_EQ(mat.pos.z, -2.0f);
    // A heading of 90 degrees turns the model's forward axis to +x.
    EXPECT_NEAR(mat.at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(mat.at.z, 0.0f, 1e-5f);
    globals.player.ent = saved;
}

// {triggerpads:Box2.forceactive} forces mode 3 on that box; {triggerpads:Box2} does nothing.
// Mode 1 fires pad events only while an owner holds control, mode 2 only while none does.
TEST_F(zTalkBoxTest, TriggerPads) {
    ztalkbox& box2 = *talkBox({}, xStrHash("Box2"));
    ztalkbox& t = *talkBox({});
    t.start_talk("{triggerpads:Box2}a{wait=9}", nullptr, nullptr);
    update(0.0f);
    EXPECT_EQ(box2.trigger_pads, 0u);
    t.start_talk("{triggerpads:Box2.ForceActive}a{wait=9}", nullptr, nullptr);
    update(0.0f);
    EXPECT_EQ(box2.trigger_pads, 3u);

    const struct {
        uint8_t mode;
        uint32_t owner;
        bool fires;
    } rows[] = {{0, 0, false},   {1, 0, false}, {1, 0x2, true}, {2, 0, true},
                {2, 0x2, false}, {3, 0, true},  {3, 0x2, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.owner));
        talkSpec s;
        s.trigger_pads = r.mode;
        ztalkbox& p = *talkBox(s);
        p.start_talk("a{wait=9}", nullptr, nullptr);
        globals.player.controlOwner = r.owner;
        log.clear();
        pad.pressed = XPAD_UP | XPAD_A;
        update(0.0f);
        const std::vector<uint32_t> fired = {73, 63};
        EXPECT_EQ(events(), r.fires ? fired : std::vector<uint32_t>());
        globals.player.controlOwner = 0;
        p.stop_talk();
    }
}

// A second talk box started mid-conversation: the first's prompt box goes off and its music
// comes back, no 354 for it, 353 for the second; music ducks to 0.45 over 0.5 s.
TEST_F(zTalkBoxTest, ASecondBoxTakesOver) {
    talkSpec s;
    s.duck = 1;
    s.texts[0] = s.texts[1] = xStrHash("BUTTON");
    s.texts[2] = s.texts[3] = xStrHash("QUITOK");
    ztalkbox& first = *talkBox(s);
    first.start_talk("a{wait=9}", nullptr, nullptr);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.45f);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTime, 0.5f);
    EXPECT_TRUE(prompt->active());
    talkSpec s2;
    s2.prompt = 0;
    s2.quit = 0;
    ztalkbox& second = *talkBox(s2, TALK2);
    log.clear();
    second.start_talk("b{wait=9}", nullptr, nullptr);
    EXPECT_EQ(ztalkbox::get_active(), &second);
    EXPECT_FALSE(prompt->active());
    EXPECT_TRUE(quit->active());
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 1.0f);
    EXPECT_EQ(events(), std::vector<uint32_t>{353});
}

// Voice lines: five adds keep the last four in the ring, a remove on an empty ring does
// nothing, and the conversation's character hears 233 (parameter -1 without "anim", the
// talk animation number - 1 with it) and 230 when the voices are cut.
TEST_F(zTalkBoxTest, VoiceLinesAndTheirSpeaker) {
    ztalkbox& t = *talkBox({});
    t.start_talk("{sound;action=remove}a{wait=9}", nullptr, nullptr);
    update(0.0f);
    EXPECT_EQ(conv().vhead, conv().vtail);
    std::string five;
    for (int i = 0; i < 5; i++)
        five += "{sound:VOICE;action=add;speaker=none}";
    t.start_talk((five + "a{wait=9}").c_str(), nullptr, nullptr);
    update(0.0f);
    EXPECT_EQ((conv().vtail + detail::VOICE_SLOTS - conv().vhead) % detail::VOICE_SLOTS, 4u);
    t.start_talk("{sound:VOICE;action=remove}a{wait=9}", nullptr, nullptr);
    update(0.0f); // the restart cut every voice; the remove finds none
    EXPECT_EQ(conv().vhead, conv().vtail);

    xBase npc{};
    npc.id = 0x4E50;
    npc.baseType = BT_ENEMY;
    npc.baseFlags = XBASE_ENABLED;
    npc.eventFunc = recordEvent;
    zSceneObjHashtableAdd(npc.id, &npc);
    log.clear();
    t.start_talk("{sound:VOICE}a{wait=9}{sound:VOICE;anim=3}b{wait=99}", nullptr, &npc);
    update(0.0f);
    update(9.0f);
    std::vector<std::pair<uint32_t, float>> heardByNpc;
    for (const heard& h : log)
        if (h.event == 233 || h.event == 230) {
            heardByNpc.push_back({h.event, h.param});
            if (h.event == 233) {
                EXPECT_EQ(h.widgetID, xStrHash("VOICE"));
            }
        }
    // The second line replaces the first: the speaker is told to stop, then to start again.
    const std::vector<std::pair<uint32_t, float>> expected = {
        {233, -1.0f}, {230, 0.0f}, {233, 2.0f}};
    EXPECT_EQ(heardByNpc, expected);
    t.stop_talk();
    EXPECT_EQ(log.back().event, 230u);
}

// Reset on the active box ends the conversation in order; a missing dialogue box refuses to
// start; a 33rd queued event is dropped.
TEST_F(zTalkBoxTest, ResetEndsTheConversationAndBadDataIsRefused) {
    talkSpec s;
    s.trap = 1;
    ztalkbox& t = *talkBox(s);
    t.start_talk("a{wait=9}", nullptr, nullptr);
    ztalkboxEventCB(nullptr, &t.base, 10, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(ztalkbox::get_active(), nullptr);
    EXPECT_EQ(detail::current_state(), 0);
    EXPECT_EQ(globals.player.controlOwner, 0u);
    update(0.0f); // the queued 354 goes out
    EXPECT_EQ(events(), (std::vector<uint32_t>{353, 354}));

    // Ids that name another kind are missing: the dialogue "box" here is the recorder.
    talkSpec bad;
    bad.dialog = REC;
    bad.prompt = TALK;
    ztalkbox& b = *talkBox(bad, TALK2);
    EXPECT_EQ(b.dialog_box, nullptr);
    EXPECT_EQ(b.prompt_box, nullptr);
    b.start_talk("a", nullptr, nullptr);
    EXPECT_EQ(ztalkbox::get_active(), nullptr);

    // A record shorter than 72 bytes takes no events.
    std::vector<uint8_t> rec = talkSpec{}.record(0x5407);
    rec.resize(71);
    records.push_back(rec);
    ztalkbox* shortBox = object<ztalkbox>(zTalkBoxKind);
    ztalkbox::load(*shortBox, xAssetView(records.back().data(), 71));
    EXPECT_EQ(shortBox->asset, nullptr);
    EXPECT_EQ(shortBox->base.eventFunc, nullptr);

    // 40 signals fired in one update: the first 32 wait in the queue, the rest are dropped.
    t.start_talk("{signal:}{signal:}a{wait=9}", nullptr, nullptr);
    log.clear();
    update(0.0f);
    EXPECT_EQ(log.size(), 32u);
}

// ---- Task boxes ---------------------------------------------------------------------------

namespace {

constexpr uint32_t TASK = 0x7A5C, TASK2 = 0x7A5D;

struct taskSpec {
    uint8_t persistent = 0, loop = 0, enable = 1, retry = 0;
    uint32_t talk = TALK, next = 0;
    uint32_t stages[6] = {0, 0, 0, 0, 0, 0};

    std::vector<uint8_t> record(uint32_t id) const {
        bytes b;
        b.u32(id).u8(53).u8(1).u16(XBASE_ENABLED);
        b.u32(xStrHash("game_object:task_box")).u16(1).u16(0);
        b.u8(persistent).u8(loop).u8(enable).u8(retry).u32(talk).u32(next);
        for (uint32_t t : stages)
            b.u32(t);
        b.u16(368).u16(368).u32(REC).zero(16).u32(0).u32(0);
        return b.v;
    }
};

uint32_t T(int n) {
    return xStrHash(("T" + std::to_string(n)).c_str());
}

class zTaskBoxTest : public zTalkBoxTest {
  protected:
    void SetUp() override {
        zTalkBoxTest::SetUp();
        talkBox({});
    }
    ztaskbox* taskBox(const taskSpec& s, uint32_t id = TASK) {
        records.push_back(s.record(id));
        ztaskbox* t = object<ztaskbox>(zTaskBoxKind);
        zSceneObjHashtableAdd(id, &t->base);
        ztaskbox::load(
            *t, xAssetView(records.back().data(), static_cast<uint32_t>(records.back().size())));
        return t;
    }
    void send(ztaskbox& t, uint32_t event) {
        ztaskboxEventCB(nullptr, &t.base, event, nullptr, xParamWidget::none(), 0);
    }
    // The dialogue text of the conversation that runs, "" when none.
    std::string talking() const {
        if (ztalkbox::get_active() == nullptr)
            return "";
        char buf[64];
        dialog->get_text(buf, sizeof(buf));
        return buf;
    }
    int completions() const {
        int n = 0;
        for (const heard& h : log)
            n += h.event == 368;
        return n;
    }
};

} // namespace

// States without a text are passed over; the end of each talk moves the task on.
TEST_F(zTaskBoxTest, StatesAdvanceThroughTheirTexts) {
    taskSpec only24;
    only24.stages[2] = T(2);
    only24.stages[4] = T(4);
    EXPECT_EQ(taskBox(only24)->state, ztaskbox::STATE_REMINDER);

    taskSpec all;
    for (int i = 0; i < 6; i++)
        all.stages[i] = T(i);
    ztaskbox& t = *taskBox(all, TASK2);
    EXPECT_EQ(t.state, ztaskbox::STATE_BEGIN);
    send(t, 335);
    EXPECT_EQ(talking(), "aa");
    runToEnd(0.0f);
    EXPECT_EQ(t.state, ztaskbox::STATE_BEGIN); // state 0 stays 0
    send(t, 363);
    EXPECT_EQ(t.state, ztaskbox::STATE_DESCRIPTION);
    send(t, 335);
    EXPECT_EQ(talking(), "bb");
    EXPECT_TRUE(ztaskbox::is_running());
    runToEnd(0.0f);
    EXPECT_FALSE(ztaskbox::is_running());
    EXPECT_EQ(t.state, ztaskbox::STATE_REMINDER);
    // Initiate outside state 0 and success in 5 or -1 are ignored.
    send(t, 363);
    EXPECT_EQ(t.state, ztaskbox::STATE_REMINDER);
    send(t, 364);
    EXPECT_EQ(t.state, ztaskbox::STATE_SUCCESS);
    send(t, 335);
    EXPECT_EQ(talking(), "dd");
    runToEnd(0.0f);
    EXPECT_EQ(t.state, ztaskbox::STATE_END);
    send(t, 364);
    send(t, 365);
    EXPECT_EQ(t.state, ztaskbox::STATE_END);
    EXPECT_EQ(completions(), 0);
}

// With states 3 and 5 empty, Set Success completes at once (368) and the follow-up task box
// takes the next Start Conversation; success after completion is ignored.
TEST_F(zTaskBoxTest, CompletionHandsOnToTheFollowUp) {
    taskSpec next;
    next.stages[0] = T(5);
    ztaskbox& follow = *taskBox(next, TASK2);
    taskSpec first;
    first.stages[2] = T(2);
    first.next = TASK2;
    ztaskbox& t = *taskBox(first);
    send(t, 364);
    EXPECT_EQ(t.state, ztaskbox::STATE_INVALID);
    EXPECT_EQ(completions(), 1);
    send(t, 364);
    EXPECT_EQ(completions(), 1);
    send(t, 335);
    EXPECT_EQ(talking(), "ff");
    EXPECT_EQ(follow.state, ztaskbox::STATE_BEGIN);
}

// A group's texts are spoken in turn.
TEST_F(zTaskBoxTest, AGroupsTextsInTurn) {
    const uint32_t id = xStrHash("TEXTS");
    uint32_t size = 0;
    void* data = xSTFindAsset(id, &size);
    ASSERT_NE(data, nullptr);
    xGroup* group = object<xGroup>(xGroupKind);
    xGroupInit(&group->base, xAssetView(data, size));
    zSceneObjHashtableAdd(id, &group->base);
    taskSpec s;
    s.stages[0] = id;
    ztaskbox& t = *taskBox(s);
    std::vector<std::string> said;
    for (int i = 0; i < 3; i++) {
        send(t, 335);
        said.push_back(talking());
        runToEnd(0.0f);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"aa", "bb", "aa"}));
}

// The state is saved as one byte: -1 as 255, and loading 255 completes the task again.
TEST_F(zTaskBoxTest, TheStateIsSavedAsOneByte) {
    const st_SERIAL_PERCID_SIZE table[] = {{0, 0}};
    ASSERT_EQ(xSerialStartup(16, table), 1);
    taskSpec s;
    s.stages[2] = T(2);
    ztaskbox& t = *taskBox(s);
    send(t, 364); // completes: -1
    ASSERT_EQ(completions(), 1);
    const uint32_t id = xFourCC('T', 'A', 'S', 'K');
    xSerial w;
    w.setClient(id);
    t.write(w);
    xSerial peek;
    peek.setClient(id);
    unsigned char stored = 0;
    peek.Read(&stored);
    EXPECT_EQ(stored, 255);
    send(t, 10); // a reset brings it back to 2
    EXPECT_EQ(t.state, ztaskbox::STATE_REMINDER);
    xSerial r;
    r.setClient(id);
    t.read(r);
    EXPECT_EQ(t.state, ztaskbox::STATE_INVALID);
    EXPECT_EQ(completions(), 2);
    EXPECT_EQ(xSerialShutdown(), 0);
}

// Disabled at load: Start Conversation does nothing until a Reset enables it.
TEST_F(zTaskBoxTest, DisabledAtLoadWaitsForAReset) {
    taskSpec s;
    s.enable = 0;
    s.stages[0] = T(0);
    ztaskbox& t = *taskBox(s);
    EXPECT_EQ(t.state, ztaskbox::STATE_INVALID);
    send(t, 335);
    EXPECT_EQ(talking(), "");
    records.back()[18] = 1; // the asset now says enabled after a reset
    send(t, 10);
    send(t, 335);
    EXPECT_EQ(talking(), "aa");
}

// Bad records: shorter than 52 bytes is refused; a follow-up chain that loops ends.
TEST_F(zTaskBoxTest, BadRecordsAndLoopingChains) {
    std::vector<uint8_t> rec = taskSpec{}.record(0x5407);
    rec.resize(51);
    records.push_back(rec);
    ztaskbox* shortBox = object<ztaskbox>(zTaskBoxKind);
    ztaskbox::load(*shortBox, xAssetView(records.back().data(), 51));
    EXPECT_EQ(shortBox->asset, nullptr);
    EXPECT_EQ(shortBox->base.eventFunc, nullptr);

    taskSpec a, b;
    a.next = TASK2;
    b.next = TASK;
    a.stages[2] = b.stages[2] = T(2);
    ztaskbox& ta = *taskBox(a);
    ztaskbox& tb = *taskBox(b, TASK2);
    send(ta, 364);
    send(tb, 364);
    EXPECT_EQ(ta.current, &tb);
    EXPECT_EQ(tb.current, &ta);
    send(ta, 335);
    send(ta, 336);
    EXPECT_EQ(talking(), "");
}
