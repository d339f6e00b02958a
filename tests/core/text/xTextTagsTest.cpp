// The built-in markup tags: what each does to the text drawn after it.
#include "core/text/xTextBox.h"

#include "../font/fontFixture.h"
#include "../pack/packTest.h"
#include "core/logic/xCounter.h"
#include "core/logic/xLogic.h"
#include "core/logic/xTimer.h"
#include "core/pack/xST.h"
#include "core/text/xText.h"
#include "core/util/xUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace fontfixture;

namespace {

constexpr float W = 0.125f;
constexpr float H = 0.1f;

const uint32_t TEXT = xFourCC('T', 'E', 'X', 'T');
const uint32_t RWTX = xFourCC('R', 'W', 'T', 'X');

// The test's texture type: the asset's two bytes give the raster's width and height in
// units of 16 texels (0 for a raster of 0, 255 for one of 4,097).
void* readTexture(void*, uint32_t, void* data, uint32_t size, uint32_t* outsize) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (size < 2)
        return nullptr;
    auto side = [](uint8_t b) { return b == 255 ? 4097 : b * 16; };
    const int w = side(d[0]), h = side(d[1]);
    const bool real = w >= 1 && w <= 4096 && h >= 1 && h <= 4096;
    RwRaster* r = RwRasterCreate(real ? w : 1, real ? h : 1, 0,
                                 rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    // A size no raster may have is only claimed: such a raster is never drawn.
    r->width = w;
    r->height = h;
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTexture* t = static_cast<RwTexture*>(data);
    t->raster->width = t->raster->width > 0 && t->raster->width <= 4096 ? t->raster->width : 1;
    t->raster->height =
        t->raster->height > 0 && t->raster->height <= 4096 ? t->raster->height : 1;
    RwTextureDestroy(t);
}
const PKRAssetType sTypes[] = {{TEXT, nullptr, nullptr, nullptr},
                               {RWTX, readTexture, nullptr, unloadTexture},
                               PKRAssetType{}};

std::vector<uint8_t> textAsset(const std::string& t) {
    std::vector<uint8_t> d;
    const uint32_t n = static_cast<uint32_t>(t.size());
    for (int i = 3; i >= 0; i--)
        d.push_back(static_cast<uint8_t>(n >> (8 * i)));
    d.insert(d.end(), t.begin(), t.end());
    d.push_back(0);
    return d;
}

// The scene objects the counter and timer tags look up.
_xCounter gCounter;
xTimer gTimer;
xBase* findObject(uint32_t id) {
    if (id == xStrHash("C"))
        return &gCounter.base;
    if (id == xStrHash("T"))
        return &gTimer.base;
    return nullptr;
}

// What the text after a tag is drawn with: a probe tag records the drawing working copy
// where it stands (and the laid-out one while the layout is built).
std::vector<xtextbox> gDrawn, gLaidOut;
void probeDraw(const xtextbox::jot&, xtextbox& wc, const xtextbox&) {
    gDrawn.push_back(wc);
}
void probeLayout(const xtextbox::jot&, xtextbox& wc, const xtextbox&) {
    gLaidOut.push_back(wc);
}
const xtextbox::callback kProbeCb = {nullptr, probeLayout, probeDraw};
void parseProbe(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {
    j.cb = &kProbeCb;
}
const xtextbox::tag_type kProbe[] = {{{"probe", 5}, parseProbe, nullptr, nullptr}};

class xTextTagsTest : public fontTest {
  protected:
    std::string dir;
    void SetUp() override {
        fontTest::SetUp();
        // Four fonts alike, from one texture.
        shelf().add(TEX_ID, makeTexture(32, 64, evenBoxes(16)));
        const font_asset r = row("abcdefghx-{: 0123456789", XFONT_FIXED_WIDTH);
        const font_asset rows[4] = {r, r, r, r};
        xFontBuild(rows, 4, findTexture);
        ASSERT_EQ(xFontCount(), 4u);
        xtextbox::reset_tags();
        xtextbox::register_tags(kProbe, 1);
        xtextbox::clear_layout_cache();
        gDrawn.clear();
        gLaidOut.clear();

        dir = packtest::useDisc(std::string("xtags_") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        xSTSetLocalizationCode("US");
        ASSERT_EQ(xSTStartup(sTypes), 1);
        vjpPack p;
        p.clientVersion = 0xA000F;
        vjpLayer l;
        const std::vector<vjpAsset> assets = {
            packtest::asset("NAME", TEXT, textAsset("ab{w=0.25}c")),
            packtest::asset("PLAIN", TEXT, textAsset("hh")),
            packtest::asset("ICON", RWTX, {4, 2}),      // 64 x 32 texels
            packtest::asset("WIDE", RWTX, {255, 1}),    // 4,097 wide: refused
            packtest::asset("NOTEX", TEXT, textAsset("x")),
        };
        for (const vjpAsset& a : assets) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        p.layers.push_back(l);
        packtest::put(dir, "TG01.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('T', 'G', '0', '1')));

        gCounter = {};
        gCounter.base.baseType = BT_COUNTER;
        gCounter.base.kind = &xCounterKind;
        gCounter.count = -42;
        gTimer = {};
        gTimer.base.baseType = BT_TIMER;
        gTimer.base.kind = &xTimerKind;
        gTimer.secondsLeft = 75.4f;
        xLogicSetGameHooks({findObject, nullptr});
    }
    void TearDown() override {
        xLogicSetGameHooks({nullptr, nullptr});
        xSTUnLoadSceneMany(xFourCC('T', 'G', '0', '1'), 7);
        EXPECT_EQ(xSTShutdown(), 0);
        packtest::releaseDisc();
        xtextbox::clear_layout_cache();
        xtextbox::reset_tags();
        fontTest::TearDown();
    }
    static xtextbox box(const char* t, float width = 10.0f) {
        xtextbox b = xtextbox::create();
        b.font = handle(W, H);
        b.bounds = {0.0f, 0.0f, width, 1.0f};
        b.set_text(t);
        return b;
    }
    // Lays the text out and draws it; the probes' records are what the text after each
    // probe is drawn with.
    static const std::vector<xtextbox>& draw(const xtextbox& b) {
        gDrawn.clear();
        gLaidOut.clear();
        b.render(b.temp_layout(false), 0, -1);
        return gDrawn;
    }
    // The characters each line shows.
    static std::vector<std::string> shown(const xtextbox::layout& l) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < l.lines_size; i++) {
            std::string s;
            for (uint32_t k = l.lines[i].first; k < l.lines[i].last; k++) {
                const xtextbox::jot& j = l.jots[k];
                if (!(j.flags.first & (xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE)) &&
                    j.cb == &xtextbox::text_cb)
                    s += std::string(j.s.text, j.s.size);
            }
            out.push_back(s);
        }
        return out;
    }
};

} // namespace

TEST_F(xTextTagsTest, ColourChannelsCombineClampAndReset) {
    struct {
        const char* text;
        uint8_t before; // the caller's alpha
        uint8_t after;
    } cases[] = {
        {"{a=0.5}{probe}", 255, 128},  {"{a*0.5}{probe}", 255, 128},
        {"{a*0.5}{probe}", 100, 50},   {"{a+2}{probe}", 10, 255},
        {"{alpha=-3}{probe}", 200, 0}, {"{a=0.5}x{reset:a}{probe}", 77, 77},
        {"{a=0.5}x{~:alpha}{probe}", 77, 77}, {"{a-0.5}{probe}", 200, 200},
        {"{a=}{probe}", 200, 200},
    };
    for (const auto& c : cases) {
        xtextbox b = box(c.text);
        b.font.color.a = c.before;
        const auto& d = draw(b);
        ASSERT_EQ(d.size(), 1u) << c.text;
        EXPECT_EQ(d[0].font.color.a, c.after) << c.text;
        ASSERT_EQ(gLaidOut.size(), 1u) << c.text;
        EXPECT_EQ(gLaidOut[0].font.color.a, c.after) << c.text;
    }
    // Red, green, blue and the shadow's channels work alike.
    xtextbox b = box("{r=0}{g*0.5}{b+1}{sa=0.25}{sr=1}{sg=0.5}{sb*0}{probe}");
    b.font.color = {200, 200, 0, 255};
    b.font.shadow_color = {0, 0, 255, 255};
    const xtextbox& p = draw(b).at(0);
    EXPECT_EQ(p.font.color.r, 0);
    EXPECT_EQ(p.font.color.g, 100);
    EXPECT_EQ(p.font.color.b, 255);
    EXPECT_EQ(p.font.shadow_color.a, 64);
    EXPECT_EQ(p.font.shadow_color.r, 255);
    EXPECT_EQ(p.font.shadow_color.g, 128);
    EXPECT_EQ(p.font.shadow_color.b, 0);
}

TEST_F(xTextTagsTest, ColourTagSetsRedGreenBlueOnly) {
    struct {
        const char* text;
        xColor_tag want;
    } cases[] = {
        {"{c=FF0000}{probe}", {255, 0, 0, 200}},
        {"{color=80ff0000}{probe}", {255, 0, 0, 200}},
        {"{c*808080}{probe}", {50, 64, 128, 200}}, // 100, 128, 255 times 128/255
        {"{c+FFFF00}{probe}", {255, 255, 255, 200}},
        {"{c=FF00}{probe}", {100, 128, 255, 200}}, // fewer than 6 characters
        {"{c:FF0000}{probe}", {100, 128, 255, 200}},
        {"{c=00FF00}x{reset:c}{probe}", {100, 128, 255, 200}},
    };
    for (const auto& c : cases) {
        xtextbox b = box(c.text);
        b.font.color = {100, 128, 255, 200};
        const xtextbox& p = draw(b).at(0);
        EXPECT_EQ(p.font.color.r, c.want.r) << c.text;
        EXPECT_EQ(p.font.color.g, c.want.g) << c.text;
        EXPECT_EQ(p.font.color.b, c.want.b) << c.text;
        EXPECT_EQ(p.font.color.a, c.want.a) << c.text;
    }
    // The glyph after the tag is drawn red: its quad (after its shadow's) has red vertices.
    drawn().clear();
    xFontSetBatchObserver(collect);
    xtextbox b = box("{c=FF0000}a");
    b.render(b.temp_layout(false), 0, -1);
    ASSERT_EQ(drawn().size(), 12u);
    EXPECT_EQ(drawn()[6].r, 255);
    EXPECT_EQ(drawn()[6].g, 0);
    EXPECT_EQ(drawn()[6].b, 0);
    EXPECT_EQ(drawn()[6].a, 255);
}

TEST_F(xTextTagsTest, SizesSpacingsAndFonts) {
    xtextbox b = box("{w*2}{h=0.05}{xs=-2}{f=3}{probe}{reset:f}{reset:w}{probe}");
    b.font.width = 0.6f;
    const auto& d = draw(b);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[0].font.width, 1.0f); // clamped at 1
    EXPECT_FLOAT_EQ(d[0].font.height, 0.05f);
    EXPECT_FLOAT_EQ(d[0].font.space, -1.0f); // clamped at -1
    EXPECT_EQ(d[0].font.id, 3u);
    EXPECT_EQ(d[1].font.id, 0u);
    EXPECT_FLOAT_EQ(d[1].font.width, 0.6f);
    // A font index past the four loaded, or another action than "=": no effect.
    for (const char* t : {"{f=7}{probe}", "{f+1}{probe}", "{font=-1}{probe}"}) {
        EXPECT_EQ(draw(box(t)).at(0).font.id, 0u) << t;
    }
    // Width doubled widens the laid-out glyphs after the tag.
    xtextbox wb = box("a{w*2}a");
    xtextbox::layout& l = wb.temp_layout(false);
    ASSERT_EQ(l.lines_size, 1u);
    EXPECT_FLOAT_EQ(l.lines[0].bounds.w, W + 2 * W);
    // Line spacing, tab stop and margins change the laid-out copy only.
    xtextbox s = box("{ys=0.5}{ts=0.25}{li=-0.5}{ri=2}{probe}");
    const auto& ds = draw(s);
    ASSERT_EQ(gLaidOut.size(), 1u);
    EXPECT_FLOAT_EQ(gLaidOut[0].line_space, 0.5f);
    EXPECT_FLOAT_EQ(gLaidOut[0].tab_stop, 0.25f);
    EXPECT_FLOAT_EQ(gLaidOut[0].left_margin, -0.5f);
    EXPECT_FLOAT_EQ(gLaidOut[0].right_margin, 1.0f);
    EXPECT_FLOAT_EQ(ds.at(0).line_space, 0.0f);
}

TEST_F(xTextTagsTest, JustificationAndWrapping) {
    // {xj=center} at the start: the first line stays left, lines after it are centred.
    xtextbox b = box("{xj=center}aaaa bb", 4.5f * W);
    b.render(b.temp_layout(false), 0, -1);
    xtextbox::layout& l = b.temp_layout(true);
    ASSERT_EQ(shown(l), (std::vector<std::string>{"aaaa", "bb"}));
    drawn().clear();
    xFontSetBatchObserver(collect);
    b.render(l, 0, -1);
    // Six glyphs, a shadow and a glyph quad each; "bb" starts at (4.5W - 2W) / 2.
    ASSERT_EQ(drawn().size(), 6u * 12u);
    const float glyphLeft = 0.0f; // the glyph's quad starts at the pen
    EXPECT_NEAR(drawn()[6].x, glyphLeft * 640.0f, 0.01f);
    EXPECT_NEAR(drawn()[4 * 12 + 6].x, (1.25f * W + glyphLeft) * 640.0f, 0.01f);

    const auto& d = draw(box("{xj=right}{yj=bottom}{probe}{xj=left}{yj=center}{probe}"
                             "{reset:xj}{xjustify=middle}{probe}"));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].flags & xtextbox::JUSTIFY_X, xtextbox::JUSTIFY_RIGHT);
    EXPECT_EQ(d[0].flags & xtextbox::JUSTIFY_Y, xtextbox::JUSTIFY_BOTTOM);
    EXPECT_EQ(d[1].flags & xtextbox::JUSTIFY_X, 0u);
    EXPECT_EQ(d[1].flags & xtextbox::JUSTIFY_Y, xtextbox::JUSTIFY_MIDDLE);
    EXPECT_EQ(d[2].flags & xtextbox::JUSTIFY_X, 0u); // "middle" is no keyword

    // {wrap=none}: the layout stops at the first line that overflows.
    xtextbox n = box("{wrap=none}aaaa bbbb cc", 4.5f * W);
    EXPECT_EQ(shown(n.temp_layout(false)), (std::vector<std::string>{"aaaa "}));
    xtextbox c = box("{wrap=char}aaaaaa", 4 * W);
    EXPECT_EQ(shown(c.temp_layout(false)), (std::vector<std::string>{"aaaa", "aa"}));
    // Only the four-letter keywords count.
    xtextbox w = box("{wrap=nonee}aaaa bbbb", 4.5f * W);
    EXPECT_EQ(shown(w.temp_layout(false)), (std::vector<std::string>{"aaaa", "bbbb"}));
}

TEST_F(xTextTagsTest, BreaksSpacesAndResetAll) {
    xtextbox b = box("ab{n}c{newline}{pb}d");
    xtextbox::layout& l = b.temp_layout(false);
    EXPECT_EQ(shown(l), (std::vector<std::string>{"ab", "c", "", "d"}));
    EXPECT_EQ(l.lines[2].page_break, 1);
    // "{nbsp}" keeps two words on one line and takes a space's room.
    xtextbox s = box("aa{nbsp}bb cc", 5 * W);
    EXPECT_EQ(shown(s.temp_layout(false)), (std::vector<std::string>{"aa bb", "cc"}));
    // "{wb}" lets a line end inside a word; "{t}" and "{pop}" take no room.
    xtextbox w = box("aaa{wb}bbb", 3.5f * W);
    EXPECT_EQ(shown(w.temp_layout(false)), (std::vector<std::string>{"aaa", "bbb"}));
    xtextbox t = box("a{t}{pop}{tab}a");
    xtextbox::layout& tl = t.temp_layout(false);
    EXPECT_FLOAT_EQ(tl.lines[0].bounds.w, 2 * W);
    // {reset:all} puts every setting back to the caller's.
    xtextbox r = box("{a=0}{w=0.5}{xj=right}{f=2}{reset:all}{probe}");
    r.font.color.a = 99;
    const xtextbox& p = draw(r).at(0);
    EXPECT_EQ(p.font.color.a, 99);
    EXPECT_FLOAT_EQ(p.font.width, W);
    EXPECT_EQ(p.font.id, 0u);
    EXPECT_EQ(p.flags & xtextbox::JUSTIFY_X, 0u);
}

TEST_F(xTextTagsTest, InsertedTextsCountersAndTimers) {
    struct {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"x{i:NAME}x", {"xabcx"}},   // NAME's own tags are laid out too
        {"x{insert:plain}x", {"xhhx"}},
        {"x{i:MISSING}x", {"xx"}},
        {"x{i=NAME}x", {"xx"}},
        {"x{ih:0}x", {"xx"}},
        {"x{counter:C}x", {"x-42x"}},
        {"x{counter:T}x", {"xx"}}, // a timer is no counter
        {"x{timer:T}x", {"x1:16x"}},
        {"x{timer:C}x", {"xx"}}, // nor a counter a timer
        {"x{timer:NOBODY}x", {"xx"}},
    };
    for (const auto& c : cases) {
        xtextbox b = box(c.text);
        EXPECT_EQ(shown(b.temp_layout(false)), c.want) << c.text;
    }
    char byId[32];
    std::snprintf(byId, sizeof(byId), "x{ih:%08x}x", xStrHash("PLAIN"));
    xtextbox b = box(byId);
    EXPECT_EQ(shown(b.temp_layout(false)), (std::vector<std::string>{"xhhx"}));
    // The inserted NAME widens the "c" after its {w=0.25}.
    xtextbox n = box("{i:NAME}");
    EXPECT_FLOAT_EQ(n.temp_layout(false).lines[0].bounds.w, 2 * W + 0.25f);

    // The timer is parsed again on each reuse of the cached layout.
    xtextbox t = box("{timer:T}");
    EXPECT_EQ(shown(t.temp_layout(true)), (std::vector<std::string>{"1:16"}));
    gTimer.secondsLeft = 8.2f;
    EXPECT_EQ(shown(t.temp_layout(true)), (std::vector<std::string>{"09"}));
    gTimer.secondsLeft = 8.9f;
    const uint32_t builds = xTextLayoutBuilds();
    EXPECT_EQ(shown(t.temp_layout(true)), (std::vector<std::string>{"09"}));
    EXPECT_EQ(xTextLayoutBuilds(), builds); // the same text: the layout is reused
}

// The timer shows the whole seconds left plus one: "%02d" under a minute, "m:ss" from 60.
TEST_F(xTextTagsTest, TheTimerShowsMinutesFromSixtySeconds) {
    const struct {
        float left;
        const char* shown;
    } rows[] = {{58.5f, "59"}, {59.0f, "1:00"}, {59.5f, "1:00"}, {60.0f, "1:01"}};
    for (const auto& r : rows) {
        gTimer.secondsLeft = r.left;
        xtextbox b = box("{timer:T}");
        EXPECT_EQ(shown(b.temp_layout(false)), (std::vector<std::string>{r.shown})) << r.left;
    }
}

TEST_F(xTextTagsTest, TextureTags) {
    // The default: one character cell standing on the baseline, filled with the image.
    xtextbox b = box("a{tex:ICON}");
    xtextbox::layout& l = b.temp_layout(false);
    ASSERT_EQ(l.jots_size, 2u);
    const xtextbox::jot& j = l.jots[1];
    EXPECT_FALSE(j.flags.first & (xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE));
    EXPECT_FLOAT_EQ(j.bounds.x, W);
    EXPECT_FLOAT_EQ(j.bounds.y, -H);
    EXPECT_FLOAT_EQ(j.bounds.w, W);
    EXPECT_FLOAT_EQ(j.bounds.h, H);
    // Drawn as one unshadowed quad over that cell, in the text colour.
    drawn().clear();
    xFontSetBatchObserver(collect);
    b.render(l, 0, -1);
    ASSERT_EQ(drawn().size(), 18u); // "a" shadow and glyph, then the image
    const float baseline = l.lines[0].baseline;
    EXPECT_NEAR(drawn()[12].x, W * 640.0f, 0.01f);
    EXPECT_NEAR(drawn()[12].y, (baseline - H) * 480.0f, 0.01f);
    EXPECT_EQ(drawn()[12].a, 255);

    // Rasters outside 1..4096 and other kinds of asset give no image; an id in "0x" form.
    for (const char* t : {"{tex:WIDE}", "{tex:NOTEX}", "{tex:NOWHERE}", "{tex=ICON,WIDE}"}) {
        xtextbox n = box(t);
        xtextbox::layout& nl = n.temp_layout(false);
        ASSERT_EQ(nl.jots_size, 1u) << t;
        EXPECT_TRUE(nl.jots[0].flags.first & xtextbox::JOT_INVISIBLE) << t;
    }
    char hex[40];
    std::snprintf(hex, sizeof(hex), "{tex:0x%08X}", xStrHash("ICON"));
    xtextbox h = box(hex);
    EXPECT_FLOAT_EQ(h.temp_layout(false).jots[0].bounds.w, W);

    // A second tag keeps the first's raster and scale until {reset:tex}; "off" sets the room.
    xtextbox s = box("{tex:ICON;scale=size;off=2,1}{tex:}{reset:tex}{tex:ICON}");
    xtextbox::layout& sl = s.temp_layout(false);
    ASSERT_EQ(sl.jots_size, 4u);
    const float tw = 64.0f / 640.0f, th = 32.0f / 480.0f;
    EXPECT_FLOAT_EQ(sl.jots[0].bounds.w, 2 * tw);
    EXPECT_FLOAT_EQ(sl.jots[0].bounds.h, th);
    EXPECT_FLOAT_EQ(sl.jots[1].bounds.w, 2 * tw);
    EXPECT_FLOAT_EQ(sl.jots[3].bounds.w, W);
    EXPECT_FLOAT_EQ(sl.jots[3].bounds.h, H);
    // The scale modes by the font's cell and the texture's size.
    struct {
        const char* mode;
        float sx, sy;
    } modes[] = {{"font", W, H},
                 {"screen", 1, 1},
                 {"font_width", W, th * W / tw},
                 {"font_height", tw * H / th, H},
                 {"screen_width", 1, th / tw},
                 {"screen_height", tw / th, 1},
                 {"sideways", W, H}};
    for (const auto& m : modes) {
        std::string t = std::string("{tex:ICON;scale=") + m.mode + "}";
        xtextbox x = box(t.c_str());
        const xtextbox::jot& mj = x.temp_layout(false).jots[0];
        EXPECT_FLOAT_EQ(mj.bounds.w, m.sx) << m.mode;
        EXPECT_FLOAT_EQ(mj.bounds.h, m.sy) << m.mode;
    }
    // A new layout starts from the defaults.
    xtextbox again = box("{tex:}");
    EXPECT_TRUE(again.temp_layout(false).jots[0].flags.first & xtextbox::JOT_INVISIBLE);
}

TEST_F(xTextTagsTest, TheTableHoldsTheBuiltInNames) {
    xtextbox::reset_tags();
    EXPECT_EQ(xtextbox::format_tag_count(), 58u);
    for (const char* n : {"",      "a",      "alpha",  "r",        "red",        "g",
                          "green", "b",      "blue",   "sa",       "salpha",     "sr",
                          "sred",  "sg",     "sgreen", "sb",       "sblue",      "c",
                          "COLOR", "f",      "font",   "w",        "width",      "h",
                          "height", "xs",    "xspace", "ys",       "yspace",     "ts",
                          "tab_stop", "li",  "left_indent", "ri",  "right_indent", "xj",
                          "xjustify", "yj",  "yjustify", "wrap",   "all",        "n",
                          "newline", "pb",   "page_break", "wb",   "word_break", "t",
                          "tab",   "nbsp",   "pop",    "i",        "insert",     "ih",
                          "counter", "timer", "tex",   "model"})
        EXPECT_NE(xtextbox::find_format_tag({n, std::strlen(n)}), nullptr) << n;
}
