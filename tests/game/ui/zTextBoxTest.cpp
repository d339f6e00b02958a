// Text boxes: events, the active list, set-up (bounds, growth, justification), pieces of
// text, and the backdrops in pictures.
#include "game/ui/zTextBox.h"

#include "../../core/font/fontFixture.h"
#include "../assetPackTest.h"
#include "core/base/xBaseKind.h"
#include "core/text/xText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace assetpack;

namespace {

constexpr float W = 0.125f, H = 0.1f;

// The test's texture type: two bytes give the raster's size in texels; the texels are
// red in the corners of a 2-texel frame, green on its edges, blue inside.
void* readTexture(void*, uint32_t, void* data, uint32_t size, uint32_t* outsize) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (size < 2)
        return nullptr;
    const int w = d[0], h = d[1];
    RwRaster* r = RwRasterCreate(w, h, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool ex = x < 2 || x >= w - 2, ey = y < 2 || y >= h - 2;
            uint8_t* p = r->pixels + (y * w + x) * 4;
            p[0] = ex && ey ? 255 : 0;
            p[1] = ex != ey ? 255 : 0;
            p[2] = !ex && !ey ? 255 : 0;
            p[3] = 255;
        }
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
const PKRAssetType sTypes[] = {typeRow("TEXT"),
                               {code("RWTX"), readTexture, nullptr, unloadTexture},
                               typeRow("RAW "), PKRAssetType{}};

std::vector<uint8_t> textAsset(const std::string& t) {
    bytes b;
    b.u32(static_cast<uint32_t>(t.size()));
    b.v.insert(b.v.end(), t.begin(), t.end());
    b.u8(0);
    return b.v;
}

// The settings of one box asset; record() writes its 132 bytes.
struct boxSpec {
    uint32_t text = 0;
    float x = 0, y = 0, w = 1, h = 1;
    uint32_t font = 0;
    float cw = W, ch = H, space = 0, line_space = 0;
    uint8_t color[4] = {255, 255, 255, 255};
    float inset[4] = {0, 0, 0, 0};
    uint32_t xj = 0, yj = 0, expand = 3;
    float max_height = 0;
    uint32_t mode = 4;
    uint8_t bk[4] = {0, 0, 0, 0};
    uint32_t tex = 0;
    float tborder[2] = {0, 0}, sborder[2] = {0, 0};
    uint8_t shadow[4] = {0, 0, 0, 255};
    float shadow_off[2] = {2, 2};

    std::vector<uint8_t> record(uint32_t id) const {
        bytes b;
        b.u32(id).u8(51).u8(0).u16(0).u32(xStrHash("game_object:text_box")).u16(1).u16(0);
        b.u32(text).f32(x).f32(y).f32(w).f32(h).u32(font).f32(cw).f32(ch).f32(space).f32(
            line_space);
        for (uint8_t c : color)
            b.u8(c);
        for (float f : inset)
            b.f32(f);
        b.u32(xj).u32(yj).u32(expand).f32(max_height).u32(mode);
        for (uint8_t c : bk)
            b.u8(c);
        b.u32(tex).f32(tborder[0]).f32(tborder[1]).f32(sborder[0]).f32(sborder[1]);
        for (uint8_t c : shadow)
            b.u8(c);
        b.f32(shadow_off[0]).f32(shadow_off[1]);
        return b.v;
    }
};

float idParam(uint32_t id) {
    return std::bit_cast<float>(id);
}

class zTextBoxTest : public fixture {
  protected:
    uint32_t oldW = 0, oldH = 0;
    std::vector<std::vector<uint8_t>> records; // kept alive: boxes use their asset in place

    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(64, 64));
        oldW = FB_XRES;
        oldH = FB_YRES;
        FB_XRES = 64;
        FB_YRES = 64;
        // One fixed-width font whose cells are inked from texel row 1 to 7.
        fontfixture::shelf().add(fontfixture::TEX_ID,
                                 fontfixture::makeTexture(32, 64, fontfixture::evenBoxes(12)));
        const font_asset r = fontfixture::row("abcdefgh ", XFONT_FIXED_WIDTH);
        xFontBuild(&r, 1, fontfixture::findTexture);
        xtextbox::reset_tags();
        xtextbox::clear_layout_cache();
        load({asset("HELLO", "TEXT", textAsset("abc")), asset("OTHER", "TEXT", textAsset("hh")),
              asset("FRAME", "RWTX", {8, 8}), asset("NOT A TEXTURE", "RAW ", {8, 8})},
             sTypes);
        ztextbox::init();
    }
    void TearDown() override {
        ztextbox::init();
        xtextbox::clear_layout_cache();
        xtextbox::reset_tags();
        xFontBuild(nullptr, 0, nullptr);
        fontfixture::shelf().clear();
        FB_XRES = oldW;
        FB_YRES = oldH;
        fixture::TearDown();
    }
    // A box made from its asset record, as the scene makes one.
    ztextbox make(const boxSpec& s, uint32_t id = 0x7E57) {
        records.push_back(s.record(id));
        ztextbox b{};
        b.base.kind = &zTextBoxKind;
        ztextbox::load(b, xAssetView(records.back().data(),
                                     static_cast<uint32_t>(records.back().size())));
        b.base.kind = &zTextBoxKind;
        return b;
    }
    static void send(ztextbox& b, uint32_t event, const float* param = nullptr) {
        ztextboxEventCB(nullptr, &b.base, event, param, xParamWidget::none(), 0);
    }
    static std::string text(const ztextbox& b) {
        char buf[256];
        b.get_text(buf, sizeof(buf));
        return buf;
    }
};

} // namespace

TEST_F(zTextBoxTest, LoadTakesTheDefaultTextTheShadowAndTheBackdrop) {
    boxSpec s;
    s.text = xStrHash("HELLO");
    s.tex = xStrHash("FRAME");
    s.shadow[0] = 9;
    s.shadow_off[0] = 3;
    ztextbox b = make(s);
    EXPECT_EQ(text(b), "abc");
    EXPECT_EQ(b.flags, ztextbox::DIRTY | ztextbox::BACKDROP);
    EXPECT_FALSE(b.active());
    ASSERT_NE(b.bgtex, nullptr);
    EXPECT_EQ(b.bgtex->width, 8);
    EXPECT_EQ(b.tb.font.shadow_color.r, 9);
    EXPECT_FLOAT_EQ(b.tb.font.shadow_x, 3.0f);
    EXPECT_EQ(b.tb.context, &b);
    // A missing text leaves the box empty; a texture id naming another kind, no raster.
    s.text = xStrHash("MISSING");
    s.tex = xStrHash("NOT A TEXTURE");
    ztextbox m = make(s);
    EXPECT_EQ(text(m), "");
    EXPECT_EQ(m.bgtex, nullptr);
    // A record shorter than 132 bytes is refused: no asset, no events.
    std::vector<uint8_t> shortRecord = s.record(0x5);
    shortRecord.resize(131);
    ztextbox r{};
    ztextbox::load(r, xAssetView(shortRecord.data(), 131));
    EXPECT_EQ(r.asset, nullptr);
    EXPECT_EQ(r.base.eventFunc, nullptr);
    EXPECT_EQ(r.base.id, 0x5u);
}

TEST_F(zTextBoxTest, EventsChangeTheTextAndTheList) {
    boxSpec s;
    s.text = xStrHash("HELLO");
    ztextbox b = make(s);
    const float other[4] = {idParam(xStrHash("OTHER")), 0, 0, 0};
    const float missing[4] = {idParam(xStrHash("MISSING")), 0, 0, 0};
    const float zero[4] = {0, 0, 0, 0};
    struct step {
        uint32_t event;
        const float* param;
        const char* text;
        bool active;
    } steps[] = {
        {334, other, "hh", false},        // Set Text
        {338, other, "hhhh", false},      // Add Text
        {338, missing, "hhhh", false},    // Add Text of a missing text: unchanged
        {334, zero, "hhhh", false},       // id 0: nothing
        {334, nullptr, "hhhh", false},    // no parameters: nothing
        {334, missing, "", false},        // Set Text of a missing text: empty
        {3, other, "hh", true},           // Visible with a text
        {4, nullptr, "hh", false},        // Invisible
        {3, nullptr, "hh", true},         // Visible without one
        {339, nullptr, "", true},         // Clear Text
        {10, nullptr, "abc", false},      // Reset: the default text, off the list
        {3, missing, "", true},
        {88, nullptr, "abc", false},      // Scene Finish resets too
    };
    for (const step& st : steps) {
        send(b, st.event, st.param);
        EXPECT_EQ(text(b), st.text) << st.event;
        EXPECT_EQ(b.active(), st.active) << st.event;
        EXPECT_EQ(ztextbox::active_head() == &b, st.active) << st.event;
    }
    send(b, 78);
    EXPECT_FALSE(b.flags & ztextbox::BACKDROP);
    send(b, 77);
    EXPECT_TRUE(b.flags & ztextbox::BACKDROP);
    send(b, 78);
    send(b, 10);
    EXPECT_TRUE(b.flags & ztextbox::BACKDROP);
}

TEST_F(zTextBoxTest, TheActiveListAndSkippingTheFirstFrame) {
    boxSpec s;
    ztextbox a = make(s, 1), b = make(s, 2), c = make(s, 3);
    a.activate(true);
    a.activate(false); // already active: the skip flag stays
    EXPECT_TRUE(a.flags & ztextbox::SKIP);
    b.activate();
    c.activate();
    EXPECT_EQ(ztextbox::active_head(), &c);
    EXPECT_EQ(c.next, &b);
    EXPECT_EQ(b.next, &a);
    b.deactivate();
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.prev, &c);
    c.deactivate();
    EXPECT_EQ(ztextbox::active_head(), &a);
    c.deactivate(); // inactive: nothing
    EXPECT_EQ(ztextbox::active_head(), &a);

    // Skip-first: nothing drawn in the first frame on the list, the text from the second.
    a.set_text("ab");
    fontfixture::drawn().clear();
    xFontSetBatchObserver(fontfixture::collect);
    ztextbox::render_all();
    EXPECT_TRUE(fontfixture::drawn().empty());
    EXPECT_FALSE(a.flags & ztextbox::SKIP);
    ztextbox::render_all();
    EXPECT_EQ(fontfixture::drawn().size(), 2u * 12u);
    xFontSetBatchObserver(nullptr);
}

TEST_F(zTextBoxTest, SetUpBoundsJustificationAndGrowth) {
    boxSpec s;
    s.x = 0.1f;
    s.y = 0.4f;
    s.w = 0.5f;
    s.h = 0.2f;
    s.inset[0] = 0.05f;
    s.inset[1] = 0.02f;
    s.inset[2] = 0.05f;
    s.inset[3] = 0.03f;
    s.xj = 1;
    s.yj = 2;
    ztextbox b = make(s);
    b.set_text("ab");
    b.refresh();
    EXPECT_FALSE(b.flags & ztextbox::DIRTY);
    EXPECT_FLOAT_EQ(b.tb.bounds.x, 0.15f);
    EXPECT_FLOAT_EQ(b.tb.bounds.y, 0.42f);
    EXPECT_FLOAT_EQ(b.tb.bounds.w, 0.4f);
    EXPECT_FLOAT_EQ(b.tb.bounds.h, 0.15f);
    EXPECT_EQ(b.tb.flags, xtextbox::JUSTIFY_CENTRE | xtextbox::JUSTIFY_BOTTOM);
    // The clip (and backdrop) rectangle is the box itself.
    EXPECT_FLOAT_EQ(b.tb.font.clip.x, 0.1f);
    EXPECT_FLOAT_EQ(b.tb.font.clip.y, 0.4f);
    EXPECT_FLOAT_EQ(b.tb.font.clip.h, 0.2f);
    for (uint32_t j : {3u, 7u}) {
        s.xj = s.yj = j;
        ztextbox o = make(s);
        o.refresh();
        EXPECT_EQ(o.tb.flags, 0u) << j; // left and top
    }

    // Growth: five lines of "ab" are 0.5 high in a box of text height 0.2, allowed to 0.8.
    boxSpec g;
    g.x = 0;
    g.y = 0.4f;
    g.w = 2.5f * W;
    g.h = 0.2f;
    g.max_height = 0.8f;
    struct {
        uint32_t expand;
        float top, height;
    } cases[] = {{0, 0.4f - 0.3f, 0.5f},        // keeps the bottom
                 {1, 0.4f - 0.15f, 0.5f},       // keeps the centre
                 {2, 0.4f, 0.5f},               // keeps the top
                 {3, 0.4f, 0.2f}};              // does not grow
    for (const auto& c : cases) {
        g.expand = c.expand;
        ztextbox e = make(g);
        e.set_text("ab ab ab ab ab");
        e.refresh();
        EXPECT_NEAR(e.tb.bounds.y, c.top, 1e-5f) << c.expand;
        EXPECT_NEAR(e.tb.bounds.h, c.height, 1e-5f) << c.expand;
    }
    g.expand = 0;
    ztextbox fits = make(g);
    fits.set_text("ab");
    fits.refresh();
    EXPECT_FLOAT_EQ(fits.tb.bounds.y, 0.4f);
    EXPECT_FLOAT_EQ(fits.tb.bounds.h, 0.2f);
}

TEST_F(zTextBoxTest, PiecesAndGetText) {
    ztextbox b = make(boxSpec{});
    b.set_text("abc");
    b.add_text("defg");
    char buf[8];
    std::memset(buf, 'z', sizeof(buf));
    b.get_text(buf, 6);
    EXPECT_STREQ(buf, "abcde");
    b.get_text(buf, 1);
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'z', sizeof(buf));
    b.get_text(buf, 0); // writes nothing
    EXPECT_EQ(buf[0], 'z');
    // Sixteen pieces at most; a seventeenth is ignored.
    b.clear_text();
    for (int i = 0; i < 17; i++)
        b.add_text(i < 16 ? "a" : "b");
    EXPECT_EQ(b.pieces_size, 16u);
    EXPECT_EQ(text(b), std::string(16, 'a'));
    b.add_text(nullptr);
    b.set_text(static_cast<const char*>(nullptr));
    EXPECT_EQ(text(b), "");
    // "{blahblah}" is consumed and shows nothing.
    b.set_text("a{blahblah}b");
    b.refresh();
    xtextbox::layout& l = b.tb.temp_layout(false);
    ASSERT_EQ(l.lines_size, 1u);
    EXPECT_FLOAT_EQ(l.lines[0].bounds.w, 2 * W);
}

TEST_F(zTextBoxTest, BackdropsInPictures) {
    auto picture = [&](const boxSpec& s, const char* t) {
        ztextbox b = make(s);
        b.set_text(t);
        b.activate();
        qv27test::testCamera cam(64, 64);
        RwCameraBeginUpdate(cam.camera);
        ztextbox::render_all();
        RwCameraEndUpdate(cam.camera);
        b.deactivate();
        return std::vector<uint8_t>(cam.picture());
    };
    auto px = [](const std::vector<uint8_t>& p, int x, int y) {
        const uint8_t* q = p.data() + (y * 64 + x) * 4;
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    boxSpec s;
    s.x = 0.25f;
    s.y = 0.25f;
    s.w = 0.5f;
    s.h = 0.5f;
    s.bk[0] = 255;
    s.bk[1] = 255;
    s.bk[2] = 255;
    s.bk[3] = 255;
    // Fill: the rectangle in the backdrop colour, nothing outside.
    s.mode = 0;
    s.bk[1] = 0;
    auto fill = picture(s, "");
    EXPECT_EQ(px(fill, 32, 32), (std::array<int, 3>{255, 0, 255}));
    EXPECT_EQ(px(fill, 17, 17), (std::array<int, 3>{255, 0, 255}));
    EXPECT_EQ(px(fill, 14, 32), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(px(fill, 50, 32), (std::array<int, 3>{0, 0, 0}));
    s.bk[1] = 255;
    // Stretched: the 8-texel texture over the 32-pixel box, its 2-texel frame 8 pixels wide.
    s.mode = 1;
    s.tex = xStrHash("FRAME");
    auto scaled = picture(s, "");
    EXPECT_EQ(px(scaled, 18, 18), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(px(scaled, 32, 18), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(px(scaled, 32, 32), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(px(scaled, 15, 32), (std::array<int, 3>{0, 0, 0}));
    // Nine pieces: corners of 4 x 4 pixels hold the texture's 2 x 2 corners unscaled in
    // size on screen; the edges stretch along, the centre both ways.
    s.mode = 3;
    s.tborder[0] = s.tborder[1] = 0.25f;
    s.sborder[0] = s.sborder[1] = 4.0f / 64.0f;
    auto nine = picture(s, "");
    EXPECT_EQ(px(nine, 17, 17), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(px(nine, 46, 46), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(px(nine, 24, 24), (std::array<int, 3>{0, 0, 255})); // inside the corners
    EXPECT_EQ(px(nine, 32, 17), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(px(nine, 17, 32), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(px(nine, 32, 32), (std::array<int, 3>{0, 0, 255}));
    // Mode 2 draws no backdrop, only the text (white glyphs from the box's top left).
    s.mode = 2;
    auto wrap = picture(s, "a");
    EXPECT_EQ(px(wrap, 32, 32), (std::array<int, 3>{0, 0, 0}));
    int white = 0;
    for (int y = 16; y < 26; y++)
        for (int x = 16; x < 26; x++) {
            const auto q = px(wrap, x, y);
            white += q[0] > 200 && q[1] > 200 && q[2] > 200;
        }
    EXPECT_GT(white, 4);
    // Off: nothing but the text either.
    s.mode = 0;
    ztextbox off = make(s);
    send(off, 78);
    off.set_text("");
    off.activate();
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    ztextbox::render_all();
    RwCameraEndUpdate(cam.camera);
    EXPECT_EQ(cam.pixel(32, 32)[0], 0);
}
