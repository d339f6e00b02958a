// Menu elements and the menu manager: pad signals, focus and visibility, motions, the kinds'
// events and drawing, the manager's throttling, sleeping and drawing order, and records too
// short for their kind.
#include "game/ui/zUI.h"
#include "game/ui/zUICustom.h"
#include "game/ui/zUICustomExtras.h"
#include "game/ui/zLoadingScreen.h"
#include "game/ui/zUIMgr.h"

#include "../../core/font/fontFixture.h"

#include "../assetPackTest.h"
#include "core/base/xBaseKind.h"
#include "core/trc/xTRC.h"
#include "game/scene/zScene.h"
#include "game/scene/zSceneObjTypes.h"
#include "core/ini/xIni.h"
#include "core/snd/xSoundFX.h"
#include "host/os/hostOS.h"
#include "game/player/zEntPlayer.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTextBox.h"
#include "game/hud/zHud.h"
#include "core/group/xGroup.h"
#include "game/zGlobals.h"
#include "game/zConditional.h"
#include "game/zVar.h"
#include "core/snd/xSoundFX.h"
#include "core/snd/xSndMgr.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/pad/iPad.h"
#include "platform/system/iSystem.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace assetpack;

namespace {

// ---- Records ---------------------------------------------------------------------------------

struct linkSpec {
    uint16_t src, dst;
    uint32_t to;
    uint32_t widget = 0;
    float p[4] = {0, 0, 0, 0};
};

struct uiSpec {
    uint32_t id = 0x1001;
    float x = 0, y = 0, depth = 1, w = 64, h = 48;
    uint32_t flags = 0x1;
    uint8_t color[4] = {255, 255, 255, 255};
    uint32_t select = 0, unselect = 0;
    uint32_t next[4] = {0, 0, 0, 0}; // up, down, left, right
    uint32_t customHash = 0, customParam = 0;
    uint8_t glow = 0;
    std::vector<linkSpec> links;
};

// The common 80 bytes of an element's record.
bytes common(const uiSpec& s, uint8_t baseType, const char* typeName) {
    bytes b;
    b.u32(s.id).u8(baseType).u8(static_cast<uint8_t>(s.links.size())).u16(0x1);
    b.u32(xStrHash(typeName)).u16(1).u16(0);
    b.f32(s.x).f32(s.y).f32(s.depth).f32(s.w).f32(s.h).u32(s.flags);
    for (uint8_t c : s.color)
        b.u8(c);
    b.u32(s.select).u32(s.unselect);
    b.u8(s.glow).zero(3);
    for (uint32_t n : s.next)
        b.u32(n);
    b.u32(s.customHash).u32(s.customParam);
    return b;
}

void appendLinks(bytes& b, const uiSpec& s) {
    for (const linkSpec& l : s.links) {
        b.u16(l.src).u16(l.dst).u32(l.to);
        for (float p : l.p)
            b.f32(p);
        b.u32(l.widget).u32(0);
    }
}

// A motion: end time, loop start, "in" byte, then the commands' bytes.
struct command {
    uint32_t kind;
    float start, end, easeIn = 0, easeOut = 0;
    std::vector<uint8_t> data; // the kind's data after the 24-byte header
};

std::vector<uint8_t> motion(uint32_t id, float end, float loop, bool in,
                            const std::vector<command>& cmds) {
    bytes b;
    b.u32(id).zero(4).u8(static_cast<uint8_t>(cmds.size())).u8(in ? 1 : 0).zero(6);
    b.f32(end).f32(loop);
    for (const command& c : cmds) {
        b.u32(c.kind).f32(c.start).f32(c.end).f32(c.easeIn).f32(c.easeOut).u8(1).zero(3);
        b.v.insert(b.v.end(), c.data.begin(), c.data.end());
    }
    return b.v;
}

std::vector<uint8_t> floats(std::initializer_list<float> fs) {
    bytes b;
    for (float f : fs)
        b.f32(f);
    return b.v;
}

std::vector<uint8_t> textAssetBytes(const std::string& t) {
    bytes b;
    b.u32(static_cast<uint32_t>(t.size()));
    b.v.insert(b.v.end(), t.begin(), t.end());
    b.u8(0);
    return b.v;
}

// The test's texture type: two bytes give the size; every texel has the colour of the next
// three bytes (opaque), except that a fourth byte of 1 makes column 0 red.
void* readTexture(void*, uint32_t, void* data, uint32_t size, uint32_t* outsize) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (size < 5)
        return nullptr;
    const int w = d[0], h = d[1];
    RwRaster* r = RwRasterCreate(w, h, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = r->pixels + (y * w + x) * 4;
            const bool mark = size > 5 && d[5] == 1 && x == 0;
            p[0] = mark ? 255 : d[2];
            p[1] = mark ? 0 : d[3];
            p[2] = mark ? 0 : d[4];
            p[3] = 255;
        }
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
const PKRAssetType sTypes[] = {typeRow("TEXT"), typeRow("UIM "),
                               typeRow("BINK"), typeRow("DYNA"),
                               typeRow("GRUP"), {code("RWTX"), readTexture, nullptr, unloadTexture},
                               PKRAssetType{}};

// A motion asset whose pack id is the id its record carries.
vjpAsset uim(const char* name, std::vector<uint8_t> data) {
    vjpAsset a = asset(name, "UIM ", data);
    a.id =
        (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    return a;
}

// An asset whose pack id is the id its record begins with.
vjpAsset byRecord(const char* name, const char* type, std::vector<uint8_t> data) {
    vjpAsset a = asset(name, type, data);
    a.id =
        (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    return a;
}

constexpr uint32_t LS_IMAGE = 0x9001, LS_TEXT = 0x9002, LS_MODEL = 0x9003, LS_CTRL = 0x9004,
                   LS_HIDE = 0x9005, LS_GLOW = 0x9006;
constexpr uint32_t REC_ID = 0xEEEE;

// The loading screen's group and members: a brightened opaque image over the screen, a text
// showing the level name, a model (never built), and two controllers, the first of whose
// "Visible" links reach the recorder (outside the screen) and the second controller.
std::vector<vjpAsset> loadingAssets() {
    std::vector<vjpAsset> v;
    uiSpec im;
    im.id = LS_IMAGE;
    im.w = 640;
    im.h = 480;
    im.flags = 0x1 | 0x200;
    im.glow = 128;
    bytes b = common(im, 81, "ui:image");
    b.u32(xStrHash("RED"));
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f})
        b.f32(f);
    b.f32(0).u16(0).u8(1).u8(1);
    for (int k = 0; k < 16; k++)
        b.u8(255);
    v.push_back(byRecord("LS IMAGE", "DYNA", b.v));
    uiSpec tx;
    tx.id = LS_TEXT;
    tx.flags = 0;
    tx.customHash = 0x889B7391;
    b = common(tx, 80, "ui:text");
    b.u32(0).u8(0).u8(8).u8(8).u8(8).u8(0).zero(4).u8(0).u8(0).u8(0).zero(4).f32(0).f32(0).zero(8);
    v.push_back(byRecord("LS TEXT", "DYNA", b.v));
    uiSpec md;
    md.id = LS_MODEL;
    b = common(md, 82, "ui:model");
    b.u32(0).u32(0).u32(0);
    v.push_back(byRecord("LS MODEL", "DYNA", b.v));
    uiSpec c;
    c.id = LS_CTRL;
    c.links = {{3, 3, REC_ID}, {3, 4, LS_HIDE}};
    b = common(c, 123, "ui:controller");
    appendLinks(b, c);
    v.push_back(byRecord("LS CTRL", "DYNA", b.v));
    uiSpec h;
    h.id = LS_HIDE;
    v.push_back(byRecord("LS HIDE", "DYNA", common(h, 123, "ui:controller").v));
    // A brightened image that blends (image flag 0x2), green over the left half, in front.
    uiSpec gl;
    gl.id = LS_GLOW;
    gl.w = 320;
    gl.h = 480;
    gl.depth = 0.5f;
    gl.flags = 0x1 | 0x200;
    gl.glow = 128;
    b = common(gl, 81, "ui:image");
    b.u32(xStrHash("GREEN"));
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f})
        b.f32(f);
    b.f32(0).u16(0x2).u8(1).u8(1);
    for (int k = 0; k < 16; k++)
        b.u8(255);
    v.push_back(byRecord("LS GLOW", "DYNA", b.v));
    bytes g;
    g.u32(0x7F67BBC4).u8(17).u8(0).u16(0x1).u16(6).u16(0);
    g.u32(LS_IMAGE).u32(LS_TEXT).u32(LS_MODEL).u32(LS_CTRL).u32(LS_HIDE).u32(LS_GLOW);
    v.push_back(byRecord("LOADING GROUP", "GRUP", g.v));
    return v;
}

constexpr uint32_t MOVE = 0xA001, LOOP = 0xA002, SHOT = 0xA003, SEL = 0xA004, STOPS = 0xA005,
                   PIVOT = 0xA006, CUT = 0xA007, ZERO_LOOP = 0xA008, SCROLL = 0xA009;

// ---- The recorder: a scene object that notes what reaches it ----------------------------------

struct heard {
    uint32_t event;
    uint32_t from;
    uint8_t fromType;
};
std::vector<heard>* gHeard = nullptr;

int32_t recordEvent(xBase* from, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (gHeard != nullptr)
        gHeard->push_back({event, from != nullptr ? from->id : 0u,
                           from != nullptr ? from->baseType : uint8_t(0)});
    return 1;
}

constexpr uint32_t REC = 0xEEEE;

class zUITest : public fixture {
  protected:
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::unique_ptr<uint8_t[]>> objects;
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    xBase recorder{};
    std::vector<heard> log;
    _tagxPad pad{};
    _tagTRCState savedPad = TRC_PadInserted;
    _tagxPad* savedGlobalPad = nullptr;
    uint32_t oldW = 0, oldH = 0;

    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(64, 64));
        oldW = FB_XRES;
        oldH = FB_YRES;
        FB_XRES = 64;
        FB_YRES = 64;
        savedPad = gTrcPad[0].state;
        gTrcPad[0].state = TRC_PadInserted;
        savedGlobalPad = globals.pad[0];
        globals.pad[0] = &pad;
        std::vector<vjpAsset> assets = {
            uim("MOVE", motion(MOVE, 2, 0, true, {{0, 0, 2, 0.5f, 0.5f, floats({10, 0})}})),
            uim("LOOP", motion(LOOP, 1.5f, 0.5f, true, {{0, 0, 1.5f, 0, 0, floats({15, 0})}})),
            uim("SHOT", motion(SHOT, 1, 0, true, {{0, 0, 1, 0, 0, floats({0, 8})}})),
            uim("SEL", motion(SEL, 1, 0, true, {{5, 0, 1, 0, 0, {0, 200, 0, 0}}})),
            uim("STOPS", motion(STOPS, 1, 0, true,
                                {{0, 0, 1, 0, 0, floats({4, 0})},
                                 {9, 0, 1, 0, 0, floats({0, 0})},
                                 {0, 0, 1, 0, 0, floats({100, 0})}})),
            uim("PIVOT", motion(PIVOT, 1, 0, true, {{2, 0, 1, 0, 0, floats({90, 10, 0})}})),
            uim("CUT",
                [] {
                    auto m =
                        motion(CUT, 1, 0, true,
                               {{0, 0, 1, 0, 0, floats({3, 0})}, {0, 0, 1, 0, 0, floats({50, 0})}});
                    m.resize(m.size() - 4); // the second command runs past the asset
                    return m;
                }()),
            uim("ZERO LOOP", motion(ZERO_LOOP, 0, 0, false, {{0, 0, 0, 0, 0, floats({1, 0})}})),
            uim("SCROLL", motion(SCROLL, 1, 0, true, {{7, 0, 1, 0, 0, floats({1.25f, 0})}})),
            asset("HELLO", "TEXT", textAssetBytes("#abcdef")),
            asset("FOUR", "TEXT", textAssetBytes("aaaa")),
            asset("TWO", "TEXT", textAssetBytes("aa")),
            asset("MOVIE", "BINK", std::vector<uint8_t>(64, 0)),
            asset("RED", "RWTX", {4, 4, 255, 0, 0}),
            asset("GREEN", "RWTX", {4, 4, 0, 255, 0}),
            asset("MARKED", "RWTX", {8, 4, 0, 0, 255, 1}),
            asset("EXTRAS DESCRIPTION 03-01", "TEXT", textAssetBytes("Gallery one")),
            asset("EXTRAS DESCRIPTION LOCKED", "TEXT", textAssetBytes("Locked")),
            asset("EXTRAS TYPE ACTION 00 OFF", "TEXT", textAssetBytes("Locked type")),
            asset("EXTRAS ART 01-01", "TEXT", textAssetBytes("First picture")),
            asset("EXTRAS ART 01-02", "TEXT", textAssetBytes("Second picture"))};
        for (vjpAsset& v : loadingAssets())
            assets.push_back(std::move(v));
        load(assets, sTypes);
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        recorder.id = REC;
        recorder.baseFlags = XBASE_ENABLED;
        recorder.eventFunc = recordEvent;
        zSceneObjHashtableAdd(REC, &recorder);
        gHeard = &log;
    }
    // The manager gathers one element, as from a scene holding it alone.
    static void gatherOnly(xBase& element) {
        zScene sc{};
        xBase* objs[1] = {&element};
        sc.objects = objs;
        sc.numObjects = 1;
        zUIMgrInit(&sc);
    }
    void TearDown() override {
        gHeard = nullptr;
        zUIMgrExit(nullptr);
        zSceneObjHashtableExit();
        globals.pad[0] = savedGlobalPad;
        gTrcPad[0].state = savedPad;
        FB_XRES = oldW;
        FB_YRES = oldH;
        fixture::TearDown();
    }

    // An element made from its record as the scene makes one.
    template <typename T> T& make(const xBaseKind& kind, std::vector<uint8_t> rec) {
        records.push_back(std::move(rec));
        std::vector<uint8_t>& r = records.back();
        objects.push_back(std::make_unique<uint8_t[]>(kind.size));
        xBase* b = reinterpret_cast<xBase*>(objects.back().get());
        kind.init(b, xAssetView(r.data(), static_cast<uint32_t>(r.size())), kind);
        b->kind = &kind;
        zSceneObjHashtableAdd(b->id, b);
        return *reinterpret_cast<T*>(b);
    }
    zUIController& controller(const uiSpec& s) {
        bytes b = common(s, 123, "ui:controller");
        appendLinks(b, s);
        return make<zUIController>(zUIControllerKind, b.v);
    }
    zUIUserString& userString(const uiSpec& s, uint8_t capacity, uint8_t maxLength) {
        bytes b = common(s, 90, "ui:text:user string");
        b.u32(0).u8(0).u8(8).u8(8).u8(8).zero(5).u8(0).u8(0).u8(0).zero(4).f32(0).f32(0).zero(8);
        b.u8(capacity).u8(maxLength).zero(2);
        appendLinks(b, s);
        return make<zUIUserString>(zUIUserStringKind, b.v);
    }
    // A text element drawing `text` with characters `cw` x `ch` pixels, advance `cw`, no insets.
    zUIText& text(const uiSpec& s, const char* textName, uint8_t cw, uint8_t ch, uint8_t flags) {
        bytes b = common(s, 80, "ui:text");
        b.u32(xStrHash(textName)).u8(0).u8(cw).u8(ch).u8(cw).u8(0);
        b.zero(4).u8(0).u8(0).u8(flags).zero(4).f32(0).f32(0).zero(8);
        appendLinks(b, s);
        return make<zUIText>(zUITextKind, b.v);
    }
    zUIImage& image(const uiSpec& s, uint32_t tex, uint8_t addrU, uint16_t flags = 0) {
        bytes b = common(s, 81, "ui:image");
        b.u32(tex);
        for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f})
            b.f32(f);
        b.f32(0).u16(flags).u8(addrU).u8(0);
        for (int k = 0; k < 16; k++)
            b.u8(255);
        appendLinks(b, s);
        return make<zUIImage>(zUIImageKind, b.v);
    }
    void send(zUI& ui, uint32_t event, const float* p = nullptr, uint32_t widget = 0) {
        zUIEventHandler(nullptr, &ui.base, event, p, xParamWidget::none(), widget);
    }
    std::vector<uint32_t> events() const {
        std::vector<uint32_t> e;
        for (const heard& h : log)
            e.push_back(h.event);
        return e;
    }
};

// A link from the element's event to the recorder, which hears it as `dst`.
linkSpec toRec(uint16_t src, uint16_t dst) {
    return {src, dst, REC};
}

// ---- Pad -------------------------------------------------------------------------------------

TEST_F(zUITest, PadPressesSignalTheFirstButtonInOrder) {
    // Each pad signal is linked to the recorder as the same event number.
    const uint16_t signals[] = {71, 72, 697, 63, 65, 66, 64, 67, 68, 69, 70, 73, 74, 76, 75};
    uiSpec s;
    s.flags = 0x1 | 0x2;
    for (uint16_t e : signals)
        s.links.push_back(toRec(e, e));
    zUIController& ui = controller(s);
    struct row {
        uint32_t buttons;
        uint32_t event;
    };
    const row rows[] = {
        {XPAD_START | XPAD_A, 71},
        {XPAD_A, 63},
        {XPAD_X, 65},
        {XPAD_B | XPAD_Y, 66},
        {XPAD_Z | XPAD_A, 697},
        {XPAD_UP | XPAD_DOWN, 73},
        {XPAD_DOWN, 74},
        {XPAD_LEFT, 76},
        {XPAD_RIGHT, 75},
        {XPAD_ZR, 70},
        {0x2, 72},
    };
    for (const row& r : rows) {
        log.clear();
        ui.hadFocus = 1;
        zUIDoUpdate(ui, 0.016f, r.buttons);
        EXPECT_EQ(events(), std::vector<uint32_t>{r.event}) << std::hex << r.buttons;
    }
    // Without focus at the frame's start nothing is read, unless the element takes input
    // always; without a controller nothing at all.
    log.clear();
    ui.hadFocus = 0;
    ui.focus = 1;
    zUIDoUpdate(ui, 0.016f, XPAD_A);
    EXPECT_TRUE(log.empty());
    uiSpec always = s;
    always.id = 0x1002;
    always.flags = 0x1 | 0x20;
    zUIController& any = controller(always);
    zUIDoUpdate(any, 0.016f, XPAD_A);
    EXPECT_EQ(events(), std::vector<uint32_t>{63});
    log.clear();
    gTrcPad[0].state = TRC_PadMissing;
    zUIDoUpdate(any, 0.016f, XPAD_A);
    EXPECT_TRUE(log.empty());
}

// ---- Focus, visibility, selection -------------------------------------------------------------

TEST_F(zUITest, FocusDrivesVisibilityOnlyWithItsFlag) {
    uiSpec s;
    s.flags = 0x100;
    s.links = {toRec(3, 3),   toRec(4, 4),   toRec(81, 81),
               toRec(79, 79), toRec(82, 82), toRec(80, 80)};
    zUIController& drives = controller(s);
    EXPECT_EQ(drives.visible, 0);
    send(drives, 81);
    EXPECT_EQ(drives.visible, 1);
    EXPECT_EQ(drives.focus, 1);
    EXPECT_EQ(events(), std::vector<uint32_t>{3});

    uiSpec plain = s;
    plain.id = 0x1002;
    plain.flags = 0;
    zUIController& only = controller(plain);
    log.clear();
    send(only, 81);
    EXPECT_EQ(only.focus, 1);
    EXPECT_EQ(only.visible, 0);
    EXPECT_TRUE(log.empty());

    // 94: focus on, select, then the signals 81 and 79 (with the visibility's own signal 3
    // first, from focus on).
    log.clear();
    send(drives, 82);
    log.clear();
    send(drives, 94);
    EXPECT_EQ(drives.selected, 1);
    EXPECT_EQ(events(), (std::vector<uint32_t>{3, 81, 79}));
    // 645: focus off, unselect, invisible, then 82, 80, 4.
    log.clear();
    send(drives, 645);
    EXPECT_EQ(drives.visible, 0);
    EXPECT_EQ(drives.focus, 0);
    EXPECT_EQ(drives.selected, 0);
    EXPECT_EQ(events(), (std::vector<uint32_t>{4, 82, 80, 4}));
    // 800 flips the visibility and signals it.
    log.clear();
    send(drives, 800);
    EXPECT_EQ(drives.visible, 1);
    send(drives, 800);
    EXPECT_EQ(drives.visible, 0);
    EXPECT_EQ(events(), (std::vector<uint32_t>{3, 4}));
}

// ---- Motions ---------------------------------------------------------------------------------

TEST_F(zUITest, MotionsEaseLoopAndFinish) {
    EXPECT_NEAR(zUIEase(10, 1.0f, 0, 2, 0.5f, 0.5f), 5.0f, 1e-5f);
    EXPECT_NEAR(zUIEase(10, 0.5f, 0, 2, 0, 0), 2.5f, 1e-5f); // linear
    EXPECT_NEAR(zUIEase(10, 3.0f, 0, 2, 0.5f, 0.5f), 10.0f, 1e-5f);

    uiSpec s;
    s.x = 100;
    s.links = {toRec(556, 556), toRec(555, 555), toRec(647, 647), toRec(648, 648)};
    zUIController& ui = controller(s);
    const float loopP[2] = {1, 0};
    send(ui, 554, loopP, LOOP);
    ASSERT_TRUE(ui.motion);
    zUIDoUpdate(ui, 1.7f, 0);
    // The overshoot of 0.2 past the end 1.5 restarts from the loop start 0.5: drawn at 0.7,
    // where the move of 15 over 1.5 s is 7.
    EXPECT_EQ(events(), std::vector<uint32_t>{556});
    EXPECT_NEAR(ui.motionTime, 0.7f, 1e-5f);
    EXPECT_NEAR(ui.rect.x, 107.0f, 1e-4f);

    // A one-shot on a selected element with a select motion and flag 0x40 returns to the
    // select motion, then signals 555 from the motion (base type 83) and 647.
    uiSpec sel = s;
    sel.id = 0x1002;
    sel.flags = 0x1 | 0x4 | 0x40;
    sel.select = SEL;
    zUIController& e = controller(sel);
    log.clear();
    const float once[2] = {0, 0};
    send(e, 554, once, SHOT);
    zUIDoUpdate(e, 0.5f, 0);
    EXPECT_NEAR(e.rect.y, 4.0f, 1e-4f);
    zUIDoUpdate(e, 0.6f, 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].event, 555u);
    EXPECT_EQ(log[0].from, SHOT);
    EXPECT_EQ(log[0].fromType, 83);
    EXPECT_EQ(log[1].event, 647u);
    EXPECT_TRUE(e.motion == e.selectMotion);

    // A command of kind 9 ends the walk: only the first move counts. A command that runs
    // past its asset is not read.
    uiSpec t;
    t.id = 0x1003;
    zUIController& k = controller(t);
    send(k, 554, once, STOPS);
    zUIDoUpdate(k, 1.0f, 0);
    EXPECT_NEAR(k.rect.x, 4.0f, 1e-4f);
    send(k, 210);
    send(k, 554, once, CUT);
    zUIDoUpdate(k, 1.0f, 0);
    EXPECT_NEAR(k.rect.x, 3.0f, 1e-4f);

    // A turn of 90 degrees about a pivot 10 units to the right moves the offset by
    // (-10, +10): the pivot swings round.
    send(k, 210);
    send(k, 554, once, PIVOT);
    zUIDoUpdate(k, 1.0f, 0);
    EXPECT_NEAR(k.rect.x, -10.0f, 1e-3f);
    EXPECT_NEAR(k.rect.y, 10.0f, 1e-3f);

    // A looping motion of no length ends instead of looping for ever.
    send(k, 210);
    send(k, 554, loopP, ZERO_LOOP);
    zUIDoUpdate(k, 0.1f, 0);
    EXPECT_FALSE(k.motion);
}

// ---- Kinds -----------------------------------------------------------------------------------

TEST_F(zUITest, UserStringKeepsToItsCapacity) {
    uiSpec s;
    s.links = {toRec(182, 182), toRec(181, 181)};
    zUIUserString& u = userString(s, 8, 4);
    const float ch[4] = {65, 0, 0, 0};
    for (int i = 0; i < 4; i++)
        send(u, 179, ch);
    EXPECT_STREQ(u.buffer, "AAAA");
    EXPECT_EQ(events(), std::vector<uint32_t>{182});
    send(u, 179, ch);
    EXPECT_EQ(u.length, 4);
    const float twenty[4] = {0, 20, 0, 0};
    send(u, 184, twenty);
    EXPECT_EQ(u.maxLength, 8);
    // Set Text drops the text's first character and stops at the capacity.
    log.clear();
    send(u, 334, nullptr, xStrHash("HELLO"));
    EXPECT_STREQ(u.buffer, "abcdef");
    EXPECT_EQ(u.length, 6);
    EXPECT_TRUE(log.empty());
    // Deleting down to empty says so once; on an empty string nothing happens.
    for (int i = 0; i < 6; i++)
        send(u, 180);
    EXPECT_EQ(events(), std::vector<uint32_t>{181});
    send(u, 180);
    EXPECT_EQ(events(), std::vector<uint32_t>{181});
    EXPECT_EQ(u.length, 0);
}

TEST_F(zUITest, ImageScrollWrapsUnlessClamped) {
    uiSpec s;
    zUIImage& wrap = image(s, xStrHash("RED"), 0);
    const float once[2] = {0, 0};
    send(wrap, 554, once, SCROLL);
    zUIDoUpdate(wrap, 1.0f, 0);
    EXPECT_NEAR(wrap.scrollU, 0.25f, 1e-5f);
    s.id = 0x1002;
    zUIImage& clamp = image(s, xStrHash("RED"), 1);
    send(clamp, 554, once, SCROLL);
    zUIDoUpdate(clamp, 1.0f, 0);
    EXPECT_NEAR(clamp.scrollU, 1.25f, 1e-5f);
}

TEST_F(zUITest, ImagesDrawTheirTextureAndBoxPartsCanBeHoles) {
    // An image over the left half (32 x 48 units of 640 x 480 map to pixels 0..31 of 64).
    uiSpec s;
    s.w = 320;
    s.h = 480;
    image(s, xStrHash("GREEN"), 1);
    // A box over the right half: the centre part is not drawn, the rest red.
    bytes b;
    uiSpec bs;
    bs.id = 0x2002;
    bs.x = 320;
    bs.w = 320;
    bs.h = 480;
    b = common(bs, 87, "ui:box");
    for (int p = 0; p < 9; p++) {
        b.u32(xStrHash("RED")).u8(255).u8(255).u8(255).u8(0);
        for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f})
            b.f32(f);
        b.u32(0).u8(p == 8 ? 0 : 1).zero(3);
    }
    b.f32(80).f32(80).f32(0).f32(0).f32(0).f32(0).u8(0).u8(0).u8(0).u8(0).zero(4);
    make<zUIBox>(zUIBoxKind, b.v);

    zScene sc{};
    std::vector<xBase*> objs;
    for (auto& o : objects)
        objs.push_back(reinterpret_cast<xBase*>(o.get()));
    sc.objects = objs.data();
    sc.numObjects = static_cast<int32_t>(objs.size());
    zUIMgrInit(&sc);
    ASSERT_EQ(zUIMgrCount(), 2u);
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    zUIMgrRender();
    RwCameraEndUpdate(cam.camera);
    EXPECT_EQ(cam.pixel(10, 30)[1], 255); // the image
    EXPECT_EQ(cam.pixel(34, 2)[0], 255);  // a corner of the box
    EXPECT_EQ(cam.pixel(48, 2)[0], 255);  // its top edge
    EXPECT_EQ(cam.pixel(48, 32)[0], 0);   // the hole where the centre would be
}

// ---- Manager ---------------------------------------------------------------------------------

TEST_F(zUITest, ManagerThrottlesPressesAndSleeps) {
    uiSpec s;
    s.flags = 0x1 | 0x2;
    s.color[3] = 0; // focused but transparent: updated, not drawn
    s.links = {toRec(63, 63), toRec(65, 65)};
    zUIController& ui = controller(s);
    gatherOnly(ui.base);
    const float dt = 0.02f;
    auto frame = [&](uint32_t pressed) {
        pad.pressed = pressed;
        zUIMgrUpdate(dt);
        pad.pressed = 0;
    };
    // X (0x10000) twice within 0.1 s, O in between: the second batch comes 0.1 s later.
    frame(XPAD_A);
    EXPECT_EQ(events(), std::vector<uint32_t>{63});
    frame(0);
    frame(XPAD_A);
    frame(XPAD_X);
    EXPECT_EQ(events(), std::vector<uint32_t>{63});
    frame(0);
    frame(0); // 0.1 s after the first delivery
    EXPECT_EQ(events(), (std::vector<uint32_t>{63, 63}));

    // Nothing qualifies: one update and the manager sleeps; a press waits in the queue until
    // Start wakes it.
    ui.focus = 0;
    frame(0);
    EXPECT_FALSE(zUIMgrActive());
    ui.focus = 1;
    log.clear();
    frame(XPAD_X);
    EXPECT_TRUE(log.empty());
    frame(XPAD_START);
    EXPECT_TRUE(zUIMgrActive());
}

TEST_F(zUITest, APowerOnForgetsTheElementsOfTheRunBefore) {
    // A run switched off in a menu scene leaves its elements gathered; the next run's menu
    // loop updates before any scene of its own is set up, and must walk none of them.
    uiSpec s;
    s.flags = 0x1 | 0x2;
    s.links = {toRec(63, 63)};
    zUIController& ui = controller(s);
    gatherOnly(ui.base);
    ASSERT_EQ(zUIMgrCount(), 1u);

    OSInit();
    EXPECT_EQ(zUIMgrCount(), 0u);
    pad.pressed = XPAD_A;
    zUIMgrUpdate(0.02f);
    pad.pressed = 0;
    EXPECT_TRUE(log.empty());
}

TEST_F(zUITest, DrawingOrderAndTextScale) {
    // Equal depth: the smaller sort key (an image's texture id) is drawn first, under the
    // other. GREEN over RED when GREEN's id is the larger.
    uint32_t red = xStrHash("RED"), green = xStrHash("GREEN");
    uiSpec s;
    s.w = 640;
    s.h = 480;
    image(s, red, 1);
    s.id = 0x1002;
    image(s, green, 1);
    zScene sc{};
    std::vector<xBase*> objs;
    for (auto& o : objects)
        objs.push_back(reinterpret_cast<xBase*>(o.get()));
    sc.objects = objs.data();
    sc.numObjects = 2;
    zUIMgrInit(&sc);
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    zUIMgrRender();
    RwCameraEndUpdate(cam.camera);
    const bool greenOnTop = green > red;
    EXPECT_EQ(cam.pixel(32, 32)[1], greenOnTop ? 255 : 0);
    EXPECT_EQ(cam.pixel(32, 32)[0], greenOnTop ? 0 : 255);

    struct row {
        const char* code;
        bool cjk;
        float scale;
    };
    for (const row& r : {row{"CH", true, 1.2f}, row{"KR", true, 1.2f}, row{"TW", true, 1.2f},
                         row{"JP", true, 1.15f}}) {
        xSTSetLocalizationCode(r.code);
        zUIMgrInit(nullptr);
        EXPECT_EQ(zUIMgrIsCJK(), r.cjk) << r.code;
        EXPECT_FLOAT_EQ(zUIMgrHScale(), r.scale) << r.code;
        EXPECT_FLOAT_EQ(zUIMgrVScale(), r.scale) << r.code;
    }
    xSTSetLocalizationCode("US");
    zUIMgrInit(nullptr);
    EXPECT_FALSE(zUIMgrIsCJK());
}

TEST_F(zUITest, RecordsShorterThanTheirKindAreRefused) {
    struct row {
        const xBaseKind* kind;
        uint32_t size;
    };
    const row rows[] = {{&zUITextKind, 116}, {&zUIUserStringKind, 120}, {&zUIImageKind, 140},
                        {&zUIModelKind, 92}, {&zUIBoxKind, 544},        {&zUIControllerKind, 80}};
    uint32_t id = 0x3000;
    for (const row& r : rows) {
        uiSpec s;
        s.id = id++;
        bytes b = common(s, r.kind->baseType, r.kind->name);
        b.v.resize(r.size - 1);
        xBase& e = make<xBase>(*r.kind, b.v);
        EXPECT_EQ(zUIOf(&e), nullptr) << r.kind->name;
        EXPECT_EQ(e.eventFunc, nullptr) << r.kind->name;
    }
}

// ---- Custom controllers --------------------------------------------------------------------

// A controller that notes its hooks and can swallow events, refuse drawing and push motions.
struct recordingCustom : zUICustom {
    std::vector<std::string> calls;
    bool swallow = false, draw = true;
    float pushX = 0.0f;
    using zUICustom::zUICustom;
    void Reset() override { calls.push_back("Reset"); }
    void ResetMotion() override { calls.push_back("ResetMotion"); }
    bool HandleEvent(xBase*, uint32_t event, const float*, xParamWidget, uint32_t) override {
        calls.push_back("Event " + std::to_string(event));
        return !swallow;
    }
    void PreUpdate(float) override { calls.push_back("PreUpdate"); }
    void PostUpdate(float) override { calls.push_back("PostUpdate"); }
    bool PreRender() override {
        calls.push_back("PreRender");
        return draw;
    }
    void PostRender() override { calls.push_back("PostRender"); }
    void Exit() override { calls.push_back("Exit"); }
    void PreInitMotion() override { calls.push_back("PreInitMotion"); }
    void PostInitMotion() override { calls.push_back("PostInitMotion"); }
    void PreApplyMotionFrame(zUIMotionFrame& f) override { f.offsetX += pushX; }
};

TEST_F(zUITest, AControllerSeesAndMaySwallowWhatTheElementDoes) {
    uiSpec s;
    s.flags = 0x1 | 0x2;
    s.links = {toRec(63, 63)};
    zUIController& ui = controller(s);
    recordingCustom c(&ui);
    ui.custom = &c;

    // Events reach the controller first; false ends them there.
    c.swallow = true;
    send(ui, 4);
    EXPECT_TRUE(ui.visible);
    c.swallow = false;
    send(ui, 4);
    EXPECT_FALSE(ui.visible);
    // A signal is told to the controller (its answer ignored), then the links fire.
    c.calls.clear();
    c.swallow = true;
    ui.hadFocus = 1;
    zUIDoUpdate(ui, 0.016f, XPAD_A);
    EXPECT_EQ(c.calls, std::vector<std::string>{"Event 63"});
    EXPECT_EQ(events(), std::vector<uint32_t>{63});
    c.swallow = false;

    // "UI Reset" and "UI Reset Motion" run the controller's own after the element's.
    c.calls.clear();
    send(ui, 210);
    send(ui, 659);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"Event 210", "ResetMotion", "Reset", "Event 659",
                                                 "ResetMotion"}));

    // A motion: the controller frames its start and may change every frame before it is
    // applied (here 5 units further right).
    c.calls.clear();
    c.pushX = 5.0f;
    const float once[2] = {0, 0};
    send(ui, 554, once, MOVE);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"Event 554", "PreInitMotion", "PostInitMotion"}));
    zUIDoUpdate(ui, 1.0f, 0);
    EXPECT_NEAR(ui.rect.x, 10.0f, 1e-4f);

    // The manager: updates and drawing go through the controller; a refused drawing skips
    // the element; exit tells it before the element's own.
    gatherOnly(ui.base);
    send(ui, 3);
    c.calls.clear();
    zUIMgrUpdate(0.016f);
    c.draw = false;
    zUIMgrRender();
    c.draw = true;
    zUIMgrRender();
    zUIMgrExit(nullptr);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"PreUpdate", "PostUpdate", "PreRender",
                                                 "PreRender", "PostRender", "Exit"}));
}

TEST_F(zUITest, AutomaticMenuWalksPastHiddenOrRefusingNeighbours) {
    // A (focused, automatic) -> down B (hidden) -> down C (refuses) -> down D.
    constexpr uint32_t A = 0x4001, B = 0x4002, C = 0x4003, D = 0x4004;
    uiSpec s;
    s.id = A;
    s.flags = 0x1 | 0x2 | 0x4 | 0x400;
    s.next[1] = B;
    s.links = {toRec(74, 74), toRec(702, 702), toRec(704, 704), toRec(82, 82)};
    zUIController& a = controller(s);
    uiSpec hidden;
    hidden.id = B;
    hidden.flags = 0;
    hidden.next[1] = C;
    controller(hidden);
    uiSpec refusing;
    refusing.id = C;
    refusing.next[1] = D;
    zUIController& c = controller(refusing);
    struct refuse : zUICustom {
        using zUICustom::zUICustom;
        bool PreAutoMenu() override { return false; }
    } no(&c);
    c.custom = &no;
    uiSpec last;
    last.id = D;
    last.links = {toRec(81, 81)};
    zUIController& d = controller(last);

    a.hadFocus = 1;
    zUIDoUpdate(a, 0.016f, XPAD_DOWN);
    // The pad signal, the walk's two signals, the element's own focus-off, the neighbour's
    // focus-on.
    EXPECT_EQ(events(), (std::vector<uint32_t>{74, 702, 704, 82, 81}));
    EXPECT_FALSE(a.focus);
    EXPECT_FALSE(a.selected);
    EXPECT_TRUE(d.focus);
    EXPECT_TRUE(d.selected);

    // Up from D leads nowhere (no neighbour): nothing moves. A neighbour id naming no menu
    // element ends the walk too.
    log.clear();
    zUIAutoMenu(d, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(d.focus);
    uiSpec lost;
    lost.id = 0x4005;
    lost.flags = 0x3;
    lost.next[3] = REC; // the recorder: a scene object, not a menu element
    zUIController& e = controller(lost);
    zUIAutoMenu(e, 3);
    EXPECT_TRUE(e.focus);
    EXPECT_TRUE(log.empty());
}

// ---- Text scale and movie images ---------------------------------------------------------------

TEST_F(zUITest, ShrinkToFitNarrowsALineWiderThanItsBox) {
    // A fixed-width font; the box is 80 pixels wide: "aaaa" of 26-pixel characters is 104
    // pixels, 1.3 times the box; "aa" fits.
    fontfixture::shelf().add(fontfixture::TEX_ID,
                             fontfixture::makeTexture(32, 64, fontfixture::evenBoxes(4)));
    const font_asset r = fontfixture::row("a ", XFONT_FIXED_WIDTH);
    xFontBuild(&r, 1, fontfixture::findTexture);
    xSTSetLocalizationCode("US");
    zUIMgrInit(nullptr);
    struct row {
        const char* text;
        uint8_t flags;
        float widthScale;
    };
    const row rows[] = {{"FOUR", 0x2, 0.95f / 1.3f}, {"FOUR", 0x0, 1.0f}, {"TWO", 0x2, 1.0f}};
    uint32_t id = 0x5000;
    for (const row& rw : rows) {
        uiSpec s;
        s.id = id++;
        s.w = 80;
        s.h = 100;
        zUIText& t = text(s, rw.text, 26, 20, rw.flags);
        float w = 0, h = 0, adv = 0;
        ASSERT_TRUE(zUITextDrawnFont(t, &w, &h, &adv)) << rw.text;
        EXPECT_NEAR(w, 26.0f / 640.0f * rw.widthScale, 1e-5f) << rw.text << " " << int(rw.flags);
        EXPECT_NEAR(adv, 26.0f / 640.0f * rw.widthScale, 1e-5f) << rw.text;
        EXPECT_NEAR(h, 20.0f / 480.0f, 1e-6f) << rw.text; // full height
    }
    xFontBuild(nullptr, 0, nullptr);
    fontfixture::shelf().clear();
}

TEST_F(zUITest, AMovieImageMadeInvisibleStopsItsMovie) {
    uiSpec s;
    zUIImage& im = image(s, xStrHash("MOVIE"), 0);
    ASSERT_TRUE(im.texture.IsMoviePlaying());
    send(im, 4);
    EXPECT_FALSE(im.texture.IsMoviePlaying());
    // Visible again does not restart it; a reset does.
    send(im, 3);
    EXPECT_FALSE(im.texture.IsMoviePlaying());
    send(im, 210);
    EXPECT_TRUE(im.texture.IsMoviePlaying());
    send(im, 4);
    EXPECT_FALSE(im.texture.IsMoviePlaying());
}

// ---- The controllers made by name
// ----------------------------------------------------------------

TEST_F(zUITest, OnFiftyHertzARedirectorHandsEveryEventToItsTarget) {
    constexpr uint32_t TARGET = 0x6001;
    uiSpec t;
    t.id = TARGET;
    zUIController& target = controller(t);
    recordingCustom seen(&target);
    target.custom = &seen;
    uiSpec r;
    r.id = 0x6002;
    r.flags = 0x1 | 0x2;
    r.customHash = xStrHash("PalRedirector");
    r.customParam = TARGET;
    r.links = {toRec(63, 63)};
    zUIController& redirector = controller(r);
    ASSERT_NE(redirector.custom, nullptr);

    const int32_t savedMode = gVidMode;
    struct row {
        int32_t vidMode;
        bool redirected;
    };
    for (const row& rw : {row{1, true}, row{0, false}}) {
        gVidMode = rw.vidMode;
        send(target, 210);
        send(redirector, 210);
        seen.calls.clear();
        log.clear();
        // A pad press signalled at the redirector; its links still fire.
        redirector.hadFocus = 1;
        zUIDoUpdate(redirector, 0.016f, XPAD_A);
        EXPECT_EQ(events(), std::vector<uint32_t>{63});
        EXPECT_EQ(seen.calls.size(), rw.redirected ? 1u : 0u) << rw.vidMode;
        // An event sent to the redirector: the target handles it, the redirector does not.
        send(redirector, 4);
        EXPECT_EQ(target.visible, rw.redirected ? 0 : 1) << rw.vidMode;
        EXPECT_EQ(redirector.visible, rw.redirected ? 1 : 0) << rw.vidMode;
    }
    gVidMode = savedMode;
}

TEST_F(zUITest, AConditionalElementIsNeitherDrawnNorReachedWhileItsConditionIsFalse) {
    // The condition: the recorder is enabled (the variables' names hashed first).
    zVarInit(zVarEntryTable);
    constexpr uint32_t COND = 0x6101, A = 0x6102, B = 0x6103, C = 0x6104;
    bytes cond;
    cond.u32(COND).u8(31).u8(0).u16(0x1);
    cond.u32(1).u32(xStrHash("Is Enabled (0=No, 1=Yes)")).u32(0).u32(REC);
    make<xBase>(zConditionalKind, cond.v);
    uiSpec a;
    a.id = A;
    a.flags = 0x1 | 0x2 | 0x4 | 0x400;
    a.next[1] = B;
    zUIController& first = controller(a);
    uiSpec b;
    b.id = B;
    b.next[1] = C;
    b.customHash = xStrHash("ConditionallyDisabled");
    b.customParam = COND;
    zUIController& middle = controller(b);
    ASSERT_NE(middle.custom, nullptr);
    uiSpec c;
    c.id = C;
    zUIController& last = controller(c);

    const uint8_t savedFlags = recorder.baseFlags;
    for (const bool holds : {false, true}) {
        recorder.baseFlags = holds ? XBASE_ENABLED : 0;
        for (zUIController* e : {&first, &middle, &last})
            send(*e, 210);
        first.focus = 1;
        first.selected = 1;
        middle.custom->PreUpdate(0.016f);
        EXPECT_EQ(middle.custom->PreRender(), holds);
        zUIAutoMenu(first, 1);
        EXPECT_EQ(middle.focus != 0, holds) << holds;
        EXPECT_EQ(last.focus != 0, !holds) << holds;
    }
    recorder.baseFlags = savedFlags;

    // A parameter naming no conditional (here a menu element) always shows the element.
    uiSpec d;
    d.id = 0x6105;
    d.customHash = xStrHash("ConditionallyDisabled");
    d.customParam = A;
    zUIController& always = controller(d);
    always.custom->PreUpdate(0.016f);
    EXPECT_TRUE(always.custom->PreRender());
    EXPECT_TRUE(always.custom->PreAutoMenu());
}

TEST_F(zUITest, TheDialoguePlayerStartsNoRemarkOverOneStillPlaying) {
    // Two remarks: sound-effect objects that play nothing here (no sound group), so the test
    // says which one "plays" by the voice it gives the first.
    auto remark = [&](uint32_t id) -> xSoundFX& {
        bytes r;
        r.u32(id).u8(75).u8(0).u16(0x1).u32(0).u32(0).f32(0).f32(0).f32(0).u32(0);
        return make<xSoundFX>(xSoundFXKind, r.v);
    };
    xSoundFX& first = remark(0x6201);
    xSoundFX& second = remark(0x6202);
    uiSpec s;
    s.customHash = xStrHash("DialogPlayer");
    zUIController& ui = controller(s);
    ASSERT_NE(ui.custom, nullptr);
    auto effect = [&](xSoundFX& w) {
        zUIEventHandler(nullptr, &ui.base, 685, nullptr, xParamWidget::fromObject(&w.base), 0);
    };
    xSndVoiceInfo& voice = gSnd.voices[0];
    const xSndVoiceInfo savedVoice = voice;

    send(ui, 87); // a new scene: no remark
    EXPECT_EQ(zUICustomCurrentChatter, nullptr);
    effect(first);
    ASSERT_EQ(zUICustomCurrentChatter, &first);
    // The first remark plays (a voice of another category than the menu sounds' holds it).
    first.handle = 0x77;
    voice.flags = XSND_VOICE_IN_USE;
    voice.handle = 0x77;
    voice.category = 0;
    effect(second);
    EXPECT_EQ(zUICustomCurrentChatter, &first) << "the remark still plays";
    // It has ended: the next one starts.
    voice = savedVoice;
    effect(second);
    EXPECT_EQ(zUICustomCurrentChatter, &second);
    // The chatter block of the extras screen holds every remark back.
    zUICustomNoChatter = true;
    effect(first);
    EXPECT_EQ(zUICustomCurrentChatter, &second);
    zUICustomNoChatter = false;
    // "Enable" stops the remark and forgets it.
    send(ui, 1);
    EXPECT_EQ(zUICustomCurrentChatter, nullptr);
}

TEST_F(zUITest, ASlideshowStepsThroughItsGroupAndShowsOnChangeTexture) {
    constexpr uint32_t GROUP = 0x7001;
    bytes g;
    g.u32(GROUP).u8(17).u8(0).u16(0x1).u16(3).u16(0);
    g.u32(xStrHash("RED")).u32(xStrHash("GREEN")).u32(xStrHash("MARKED"));
    make<xBase>(xGroupKind, g.v);
    uiSpec s;
    s.customHash = 0x69D9260D;
    s.customParam = GROUP;
    zUIImage& im = image(s, xStrHash("GREEN"), 0);
    auto* show = dynamic_cast<zUICustomImageSlideshow*>(im.custom);
    ASSERT_NE(show, nullptr);
    auto texture = [](const char* name) {
        return static_cast<RwTexture*>(xSTFindAssetOfType(xStrHash(name), code("RWTX"), nullptr));
    };
    send(im, 210); // a reset shows the first picture
    EXPECT_EQ(show->count, 3u);
    EXPECT_EQ(im.texture.GetTexture(), texture("RED"));
    send(im, 683); // Down at 0 goes to the last
    EXPECT_EQ(show->index, 2u);
    EXPECT_EQ(im.texture.GetTexture(), texture("RED")); // not shown yet
    const float p[4] = {0, 0, 0, 0};
    zUIEventHandler(nullptr, &im.base, 501, p, xParamWidget::none(), xStrHash("GREEN"));
    EXPECT_EQ(im.texture.GetTexture(), texture("MARKED")); // the image's own change swallowed
    send(im, 682);                                         // Up at 2 goes back to 0
    EXPECT_EQ(show->index, 0u);
    send(im, 501);
    EXPECT_EQ(im.texture.GetTexture(), texture("RED"));

    // Without a group: nothing to step through, no picture.
    uiSpec e;
    e.id = 0x1002;
    e.customHash = 0x69D9260D;
    e.customParam = 0x7777;
    zUIImage& empty = image(e, xStrHash("GREEN"), 0);
    send(empty, 682);
    send(empty, 683);
    send(empty, 501);
    EXPECT_EQ(empty.texture.GetTexture(), nullptr);
}

TEST_F(zUITest, TheUpgradeTutorialOpensTheTalkBoxOnlyWhenNothingHoldsTheScreen) {
    constexpr uint32_t TALK = 0x8001;
    bytes t;
    t.u32(TALK).u8(52).u8(2).u16(0x1).u32(xStrHash("game_object:talk_box")).u16(1).u16(0);
    t.zero(72 - 16);
    t.u16(335).u16(335).u32(REC).f32(0).f32(0).f32(0).f32(0).u32(0).u32(0);
    t.u16(336).u16(336).u32(REC).f32(0).f32(0).f32(0).f32(0).u32(0).u32(0);
    ztalkbox& box = make<ztalkbox>(zTalkBoxKind, t.v);
    uiSpec as;
    as.id = xStrHash("AUTO_SAVE");
    as.flags = 0;
    zUIController& autoSave = controller(as);
    uiSpec s;
    s.flags = 0;
    s.customHash = 0x268F0AB7;
    s.customParam = TALK;
    zUIController& ui = controller(s);
    EXPECT_TRUE(ui.visible); // made visible by its controller
    send(ui, 87);

    ztextbox hudBox{};
    ztextbox*& included = zHud::ModelAndFontHideOnTextBox::includedTextBoxes[0];
    ztextbox* const savedIncluded = included;
    const uint32_t savedOwner = globals.player.controlOwner;
    struct row {
        const char* what;
        uint32_t controlOwner;
        bool hudBoxActive;
        bool autoSaveShown;
        bool opens;
    };
    const row rows[] = {
        {"nothing holds the screen", 0, false, false, true},
        {"the controls are held", 0x4, false, false, false},
        {"a HUD text box is up", 0, true, false, false},
        {"the autosave message shows", 0, false, true, false},
    };
    for (const row& r : rows) {
        log.clear();
        box.hide();
        globals.player.controlOwner = r.controlOwner;
        hudBox.flags = r.hudBoxActive ? ztextbox::ACTIVE : 0;
        included = &hudBox;
        autoSave.visible = r.autoSaveShown ? 1 : 0;
        send(ui, 649);
        EXPECT_EQ(events(), r.opens ? std::vector<uint32_t>{335} : std::vector<uint32_t>{})
            << r.what;
        EXPECT_EQ((box.flags & ztalkbox::VISIBLE) != 0, r.opens) << r.what;
    }
    // "UI Signal Deactivate Screen" ends the conversation.
    log.clear();
    globals.player.controlOwner = 0;
    hudBox.flags = 0;
    autoSave.visible = 0;
    send(ui, 650);
    EXPECT_EQ(events(), std::vector<uint32_t>{336});

    // While the box shows, something taking the controls hides it.
    send(ui, 649);
    ASSERT_NE(box.flags & ztalkbox::VISIBLE, 0);
    ui.custom->PreUpdate(0.016f);
    EXPECT_NE(box.flags & ztalkbox::VISIBLE, 0);
    globals.player.controlOwner = 0x4;
    ui.custom->PreUpdate(0.016f);
    EXPECT_EQ(box.flags & ztalkbox::VISIBLE, 0);

    // Without its talk box the tutorial does nothing.
    uiSpec lone;
    lone.id = 0x8002;
    lone.customHash = 0x268F0AB7;
    lone.customParam = 0x8999;
    zUIController& alone = controller(lone);
    send(alone, 87);
    log.clear();
    globals.player.controlOwner = 0;
    send(alone, 649);
    send(alone, 650);
    EXPECT_TRUE(log.empty());
    globals.player.controlOwner = savedOwner;
    included = savedIncluded;
}

// ---- The loading screen ------------------------------------------------------------------------

TEST_F(zUITest, TheLoadingScreenBuildsItsGroupDrawsItsGlowAndFreesEverything) {
    zLoadingScreen::sceneID = xFourCC('N', 'O', 'N', 'E');
    zLoadingScreen screen;
    screen.Init();
    // The model is skipped; the others are built, each made visible.
    ASSERT_EQ(screen.ElementCount(), 5);
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < screen.ElementCount(); i++)
        ids.push_back(screen.Element(i)->base.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{LS_IMAGE, LS_TEXT, LS_CTRL, LS_HIDE, LS_GLOW}));
    auto find = [&](uint32_t id) -> zUI* {
        for (int32_t i = 0; i < screen.ElementCount(); i++)
            if (screen.Element(i)->base.id == id)
                return screen.Element(i);
        return nullptr;
    };
    // A "Visible" link to an object outside the screen does nothing; one to the screen's own
    // element reaches it.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(find(LS_HIDE)->visible);
    // The loading text shows the loaded scene's level name ("????" for a scene of no world).
    const zUIText* text = static_cast<const zUIText*>(find(LS_TEXT));
    ASSERT_NE(text->custom, nullptr);
    ASSERT_NE(text->text, nullptr);
    EXPECT_STREQ(text->text, "????");

    // The brightened opaque image is drawn once, in the glow pass: its colour, and its alpha
    // scaled by its glow level (255 x 128 / 255). The brightened image that blends is drawn
    // twice: in the glow pass with its alpha scaled, then normally.
    struct drawSeen : zUICustom {
        std::vector<std::pair<int, int>> draws; // hdr pass, alpha
        using zUICustom::zUICustom;
        bool PreRender() override {
            draws.push_back({owner->hdrPass, owner->color[3]});
            return true;
        }
    };
    drawSeen opaqueSeen(find(LS_IMAGE)), blendSeen(find(LS_GLOW));
    find(LS_IMAGE)->custom = &opaqueSeen;
    find(LS_GLOW)->custom = &blendSeen;
    const int32_t blocks = screen.BlockCount();
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    screen.Update(0.016f);
    // The loading thread clears the depth before each frame; this camera's depth is not.
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    screen.Render();
    RwCameraEndUpdate(cam.camera);
    EXPECT_EQ(cam.pixel(32, 32)[0], 255);
    EXPECT_EQ(cam.pixel(32, 32)[1], 0);
    EXPECT_EQ(cam.pixel(32, 32)[3], 128);
    EXPECT_EQ(find(LS_IMAGE)->color[3], 255); // its own alpha back
    EXPECT_EQ(opaqueSeen.draws, (std::vector<std::pair<int, int>>{{1, 128}}));
    EXPECT_EQ(blendSeen.draws, (std::vector<std::pair<int, int>>{{1, 128}, {0, 255}}));
    // Its normal drawing wrote the colour alone: the alpha is the glow pass's.
    EXPECT_EQ(cam.pixel(16, 32)[0], 0);
    EXPECT_EQ(cam.pixel(16, 32)[1], 255);
    EXPECT_LT(cam.pixel(16, 32)[3], 255);
    find(LS_IMAGE)->custom = nullptr;
    find(LS_GLOW)->custom = nullptr;
    EXPECT_EQ(screen.BlockCount(), blocks);   // nothing taken after Init

    screen.Exit();
    EXPECT_EQ(screen.BlockCount(), 0);
    EXPECT_EQ(screen.ElementCount(), 0);
}

} // namespace

// ---- The extras screen -------------------------------------------------------------------------

namespace {

constexpr uint32_t X_VIEWERS = 0x5001, X_SOUND_EL = 0x5002, X_ART_EL = 0x5003, X_MANAGER = 0x5004,
                   X_ROW0 = 0x5010, X_ROW1 = 0x5011, X_PICTURES = 0x5020, X_CURSOR_EL = 0x5030,
                   X_MARKER_EL = 0x5031, X_SLIDES = 0x5040;

bytes groupRecord(uint32_t id, const std::vector<uint32_t>& members) {
    bytes g;
    g.u32(id).u8(17).u8(0).u16(0x1).u16(static_cast<uint16_t>(members.size())).u16(0);
    for (uint32_t m : members)
        g.u32(m);
    return g;
}

} // namespace

// The extras screen of a 2 x 2 grid over the extras "3 1 5" (gallery 1) and "1 4 10" (movie 4)
// with 14 chests: the grid takes its looks from the templates (cells past the list the locked
// one), entering finds the movie locked with the marker on it, the cursor stays inside the grid,
// and the art viewer turns at most one page each half second.
TEST_F(zUITest, TheExtrasScreenRevealsWhatTheChestsUnlockAndMarksTheNext) {
    using namespace zUICustomExtrasManager;
    zSceneInstallLogicHooks();
    std::string ini = "Extra = 3 1 5\nExtra = 1 4 10\n";
    xIniFile* file = xIniParse(ini.data(), static_cast<int>(ini.size()));
    InitExtrasList(file);
    xIniDestroy(file);
    const int32_t savedChests = globals.player.totalSocks;
    const int32_t savedSeen = globals.player.extrasSeenSocks;
    globals.player.totalSocks = 14;
    globals.player.extrasSeenSocks = 0;
    sNumChestsNeeded = 0;

    auto model = [&](uint32_t id, float x, float y, float w, float h, uint32_t custom) -> zUI& {
        uiSpec s;
        s.id = id;
        s.x = x;
        s.y = y;
        s.w = w;
        s.h = h;
        s.customHash = custom;
        bytes b = common(s, 82, "ui:model");
        b.u32(0).u32(0).u32(0);
        return make<zUI>(zUIModelKind, b.v);
    };
    // Templates of the six types in a row from (100, 50), each 2 pixels larger than the last.
    std::vector<uint32_t> tmpl;
    for (uint32_t t = 0; t < 6; t++) {
        model(0x5100 + t, 100.0f + 20.0f * t, 50.0f, 32.0f + 2.0f * t, 30.0f + 2.0f * t, 0);
        tmpl.push_back(0x5100 + t);
    }
    make<xBase>(xGroupKind, groupRecord(ZUI_EXTRAS_TEMPLATES, tmpl).v);
    // Icons at (200 + 50 col, 100 + 50 row).
    const uint32_t icon = xStrHash("ExtrasIcon");
    zUI* cells[4];
    for (uint32_t i = 0; i < 4; i++)
        cells[i] =
            &model(0x5200 + i, 200.0f + 50.0f * (i % 2), 100.0f + 50.0f * (i / 2), 20, 20, icon);
    make<xBase>(xGroupKind, groupRecord(X_ROW0, {0x5200, 0x5201}).v);
    make<xBase>(xGroupKind, groupRecord(X_ROW1, {0x5202, 0x5203}).v);
    make<xBase>(xGroupKind, groupRecord(ZUI_EXTRAS_GRID, {X_ROW0, X_ROW1}).v);
    zUI& cursorEl = model(X_CURSOR_EL, 100, 50, 40, 40, icon);
    zUI& markerEl = model(X_MARKER_EL, 100, 50, 40, 40, icon);
    make<xBase>(xGroupKind, groupRecord(ZUI_EXTRAS_CURSOR, {X_CURSOR_EL}).v);
    make<xBase>(xGroupKind, groupRecord(ZUI_EXTRAS_MARKER, {X_MARKER_EL}).v);
    uiSpec d;
    d.id = ZUI_EXTRAS_DESCRIPTION;
    zUIText& description = text(d, "", 8, 8, 0);
    d.id = ZUI_EXTRAS_TYPE_TEXT;
    zUIText& typeText = text(d, "", 8, 8, 0);
    // The sounds: each tells the recorder it played (its Play link).
    for (uint32_t id : {ZUI_EXTRAS_MOVE_SOUND, ZUI_EXTRAS_BLOCKED_SOUND, ZUI_EXTRAS_SELECT_SOUND}) {
        bytes b;
        b.u32(id).u8(75).u8(1).u16(0x1).u32(0).u32(0).f32(0).f32(0).f32(0).u32(0);
        b.u16(24).u16(static_cast<uint16_t>(id & 0xFFFF)).u32(REC);
        b.f32(0).f32(0).f32(0).f32(0).u32(0).u32(0);
        make<xBase>(xSoundFXKind, b.v);
    }
    const uint32_t MOVED = ZUI_EXTRAS_MOVE_SOUND & 0xFFFF,
                   BLOCKED = ZUI_EXTRAS_BLOCKED_SOUND & 0xFFFF;
    // The art viewer: a gallery of three pictures shown in an image with a slideshow.
    make<xBase>(
        xGroupKind,
        groupRecord(X_PICTURES, {xStrHash("RED"), xStrHash("GREEN"), xStrHash("MARKED")}).v);
    make<xBase>(xGroupKind, groupRecord(0x4AC6CE9A, {X_PICTURES}).v);
    make<xBase>(xGroupKind, groupRecord(X_SLIDES, {}).v);
    uiSpec im;
    im.id = 0xC1D950EF;
    im.customHash = 0x69D9260D;
    im.customParam = X_SLIDES;
    zUIImage& picture = image(im, 0, 0);
    uiSpec cap;
    cap.id = 0x562DB998;
    zUIText& caption = text(cap, "", 8, 8, 0);
    uiSpec v;
    v.id = X_SOUND_EL;
    controller(v);
    v.id = X_ART_EL;
    zUIController& artEl = controller(v);
    make<xBase>(xGroupKind, groupRecord(X_VIEWERS, {0, X_SOUND_EL, X_ART_EL}).v);
    uiSpec m;
    m.id = X_MANAGER;
    m.customHash = xStrHash("ExtrasManager");
    m.customParam = X_VIEWERS;
    zUIController& manager = controller(m);
    auto* screen = dynamic_cast<Controller*>(manager.custom);
    ASSERT_NE(screen, nullptr);

    send(manager, 477); // Scene Enter
    ASSERT_EQ(screen->rows, 2);
    ASSERT_EQ(screen->cols, 2);
    EXPECT_FLOAT_EQ(screen->base_x, 100.0f);
    ASSERT_NE(screen->art_viewer, nullptr);
    EXPECT_EQ(artEl.custom, screen->art_viewer);
    // Each cell's target is its template's place and size: gallery (type 3), movie (type 1),
    // and the locked look (type 0) for the two cells past the list.
    const struct { float x, w; } targets[4] = {{60, 38}, {20, 34}, {0, 32}, {0, 32}};
    for (int i = 0; i < 4; i++) {
        auto* c = dynamic_cast<zUICustomExtrasIcon*>(cells[i]->custom);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->target_x, targets[i].x) << i;
        EXPECT_FLOAT_EQ(c->target_w, targets[i].w) << i;
        EXPECT_EQ(c->revealed, 0) << i;
    }

    send(manager, 94); // UI Focus On+Select
    EXPECT_EQ(sNumChestsNeeded, 15);
    EXPECT_EQ(GetNumChestsNeeded(), 15);
    auto* gallery = dynamic_cast<zUICustomExtrasIcon*>(cells[0]->custom);
    auto* movie = dynamic_cast<zUICustomExtrasIcon*>(cells[1]->custom);
    EXPECT_EQ(gallery->revealed, 1);
    EXPECT_EQ(gallery->hidden, 0);
    EXPECT_FLOAT_EQ(cells[0]->rect.x, 260.0f) << "moved by its template's offset";
    EXPECT_FLOAT_EQ(cells[0]->rect.w, 38.0f);
    EXPECT_EQ(movie->revealed, 0);
    EXPECT_EQ(movie->hidden, 1);
    // The marker sits on the movie's icon: its record place plus the icon's offset from the
    // first template.
    EXPECT_FLOAT_EQ(markerEl.rect.x, 250.0f);
    EXPECT_FLOAT_EQ(markerEl.rect.y, 100.0f);
    // A hidden icon refuses Visible.
    cells[1]->visible = 0;
    send(*cells[1], 3);
    EXPECT_EQ(cells[1]->visible, 0);
    // The cursor starts on the first cell with its texts.
    EXPECT_FLOAT_EQ(cursorEl.rect.x, 200.0f);
    ASSERT_NE(description.text, nullptr);
    EXPECT_STREQ(description.text, "Gallery one");

    // Left in column 0 is blocked and keeps the selection; right moves onto the locked movie.
    log.clear();
    send(manager, 76);
    EXPECT_EQ(events(), (std::vector<uint32_t>{BLOCKED}));
    EXPECT_EQ(screen->col, 0);
    EXPECT_FLOAT_EQ(cursorEl.rect.x, 200.0f);
    log.clear();
    send(manager, 75);
    EXPECT_EQ(events(), (std::vector<uint32_t>{MOVED}));
    EXPECT_EQ(screen->col, 1);
    EXPECT_FLOAT_EQ(cursorEl.rect.x, 250.0f);
    EXPECT_STREQ(description.text, "Locked");
    EXPECT_STREQ(typeText.text, "Locked type");
    log.clear();
    send(manager, 63); // X on a locked extra
    EXPECT_EQ(events(), (std::vector<uint32_t>{BLOCKED}));

    // X on the gallery opens the art viewer on gallery 1.
    send(manager, 76);
    send(manager, 63);
    EXPECT_EQ(screen->keep_cursor, 1);
    EXPECT_EQ(screen->art_viewer->gallery, 1);
    auto* show = dynamic_cast<zUICustomImageSlideshow*>(picture.custom);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->count, 3u);
    EXPECT_STREQ(caption.text, "First picture");
    // Square twice within half a second turns one page.
    auto wait = [](float seconds) {
        hostClockAdvanceTo(hostClockNow() +
                           static_cast<OSTime>(seconds * 60.0f) * hostFrameTicks());
    };
    wait(1.0f);
    send(artEl, 64);
    wait(0.1f);
    send(artEl, 64);
    EXPECT_EQ(show->index, 1u);
    EXPECT_STREQ(caption.text, "Second picture");
    wait(0.5f);
    send(artEl, 64);
    EXPECT_EQ(show->index, 2u);

    // The screen still holds remarks back; leaving the scene without its back button lets
    // the next scene's remarks play.
    EXPECT_TRUE(zUICustomNoChatter);
    zUIMgrExit(nullptr);
    EXPECT_FALSE(zUICustomNoChatter);

    InitExtrasList(nullptr);
    globals.player.totalSocks = savedChests;
    globals.player.extrasSeenSocks = savedSeen;
}

// Objects of other kinds under the screen's fixed ids are left out: a text element named as
// the grid gives no grid, a group named as the description text gives no text, and the screen
// then moves and selects nothing.
TEST_F(zUITest, TheExtrasScreenIgnoresFixedObjectsOfOtherKinds) {
    using namespace zUICustomExtrasManager;
    zSceneInstallLogicHooks();
    uiSpec t;
    t.id = ZUI_EXTRAS_GRID;
    text(t, "", 8, 8, 0);
    make<xBase>(xGroupKind, groupRecord(ZUI_EXTRAS_DESCRIPTION, {}).v);
    make<xBase>(xGroupKind, groupRecord(ZUI_EXTRAS_TYPE_TEXT, {}).v);
    uiSpec m;
    m.id = 0x5004;
    m.customHash = xStrHash("ExtrasManager");
    m.customParam = 0x5001; // no such group: no viewers
    zUIController& manager = controller(m);
    auto* screen = dynamic_cast<Controller*>(manager.custom);
    ASSERT_NE(screen, nullptr);
    send(manager, 477);
    send(manager, 94);
    EXPECT_EQ(screen->rows, 0);
    EXPECT_EQ(screen->icons, nullptr);
    EXPECT_EQ(screen->description_text, nullptr);
    EXPECT_EQ(screen->type_text, nullptr);
    EXPECT_EQ(screen->art_viewer, nullptr);
    for (uint32_t press : {73u, 74u, 75u, 76u, 63u, 66u})
        send(manager, press);
    EXPECT_EQ(screen->row, 0);
    EXPECT_EQ(screen->col, 0);
}
