/*
 * Exercises the text box from both ends: tag markup is cut into name, action and value or into
 * groups of arguments, registered tags are looked up case-insensitively, and texts are laid out
 * into jots and lines that are measured, paged, drawn and cached. Every test runs on a fixed-width
 * fixture font and starts from a fresh tag table and an empty layout cache, so layout build counts
 * start clean. Five test tags drive page breaks, insertions and dynamic jots. Some of them read
 * the globals gDynText and gDynValue, which SetUp or the test itself puts back.
 */
#include "core/text/xTextBox.h"

#include "../font/fontFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace fontfixture;

namespace {

// The fixture font is fixed width: every character advances one cell, W = 0.125 of the
// screen (sums stay exact), H = 0.1; the glyphs' tops stand 0.09 above the baseline.
constexpr float W = 0.125f;
// The line height, used as every laid-out line's height and as the step between line tops.
constexpr float H = 0.1f;

// A jot's slice need not end in a NUL, so the string is built from its pointer and size.
std::string text(const xtextbox::jot& j) {
    return std::string(j.s.text, j.s.size);
}

// The characters a line shows: its jots that are neither invisible nor white space.
std::vector<std::string> lines(const xtextbox::layout& l) {
    std::vector<std::string> out;
    // Each line covers the half-open jot range [first, last). A merged jot shows its whole text,
    // so the line feed in "a\n" stays visible.
    for (uint32_t i = 0; i < l.lines_size; i++) {
        std::string s;
        for (uint32_t k = l.lines[i].first; k < l.lines[i].last; k++) {
            const xtextbox::jot& j = l.jots[k];
            // Trimmed spaces, page breaks and other flagged jots are dropped, so lines compare as
            // their visible text only.
            if (!(j.flags.first & (xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE)))
                s += text(j);
        }
        out.push_back(s);
    }
    return out;
}

// Test tags: a page break; an insertion of a changing text (dynamic); 32 bytes of context;
// an insertion of its own text.
char gDynText[16] = "12";
// The tag's insertion contains the tag itself, so laying it out nests until the insertion depth
// limit.
const char* gSelfText = "{self}x";
// Setting JOT_PAGE_BREAK in the second flag word is all it takes for the layout to end the line
// and the page at this jot.
void parsePageBreak(xtextbox::jot& j, const xtextbox&, const xtextbox&,
                    const xtextbox::split_tag&) {
    j.flags.second |= xtextbox::JOT_PAGE_BREAK;
}
void parseDynamic(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {
    // The context points at the global, not at a copy. Changing gDynText between layouts is how
    // the cache test forces a new dynamic value.
    j.context = gDynText;
    j.context_size = static_cast<uint16_t>(std::strlen(gDynText));
    j.flags.second |= xtextbox::JOT_DYNAMIC | xtextbox::JOT_INSERT;
}
// A dynamic tag that writes its value into its own context bytes, counting its parses.
char gDynValue[8] = "7";
int gDynValueParses = 0;
// Copies all 8 bytes of gDynValue into the jot's own context bytes, while the size stops at the
// NUL. The parse count lets a test see how often the layout calls a dynamic tag again.
void parseDynValue(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {
    gDynValueParses++;
    std::memcpy(j.context, gDynValue, sizeof(gDynValue));
    j.context_size = static_cast<uint16_t>(std::strlen(gDynValue));
    j.flags.second |= xtextbox::JOT_DYNAMIC;
}
void parseContext(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {
    // Each of these jots uses up 32 bytes of the layout's 1,024-byte context buffer, so 32 of them
    // fill it.
    std::memset(j.context, 'c', 32);
    j.context_size = 32;
}
void parseSelf(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {
    j.context = const_cast<char*>(gSelfText);
    j.context_size = static_cast<uint16_t>(std::strlen(gSelfText));
    j.flags.second |= xtextbox::JOT_INSERT;
}
// These two do nothing. Only their addresses matter, to show which registration of a name won.
void parseA(xtextbox::jot&, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {}
void parseB(xtextbox::jot&, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {}

// Five entries, matching the count passed to register_tags in SetUp. Each gives a name slice, a
// parse callback and two unused callbacks.
const xtextbox::tag_type kTestTags[] = {
    {{"ctx", 3}, parseContext, nullptr, nullptr},
    {{"dyntest", 7}, parseDynamic, nullptr, nullptr},
    {{"dynval", 6}, parseDynValue, nullptr, nullptr},
    {{"self", 4}, parseSelf, nullptr, nullptr},
    {{"testpb", 6}, parsePageBreak, nullptr, nullptr},
};

// Shared by tests, so each use clears it first.
xtextbox::layout gLayout;

class xTextBoxTest : public fontTest {
  protected:
    // The order matters: the font fixture must be up before the even font is built from exactly
    // the characters the tests draw. The tag table is reset to its built-ins before the five test
    // tags are added. The layout cache is cleared so build counts begin from nothing. gDynText is
    // restored after a test changed it.
    void SetUp() override {
        fontTest::SetUp();
        buildEven("abcdefghx-{", XFONT_FIXED_WIDTH);
        xtextbox::reset_tags();
        xtextbox::register_tags(kTestTags, 5);
        xtextbox::clear_layout_cache();
        std::strcpy(gDynText, "12");
    }
    void TearDown() override {
        xtextbox::clear_layout_cache();
        xtextbox::reset_tags();
        fontTest::TearDown();
    }
    // Every box starts at the origin, one screen high, with the given width. Its font is a W by H
    // handle, so widths here are multiples of W.
    static xtextbox box(const char* t, float width, uint32_t flags = 0) {
        xtextbox b = xtextbox::create();
        b.font = handle(W, H);
        b.bounds = {0.0f, 0.0f, width, 1.0f};
        b.flags = flags;
        b.set_text(t);
        return b;
    }
};

} // namespace

// ---- Markup ---------------------------------------------------------------------------

TEST_F(xTextBoxTest, TagsAreCutIntoNameActionAndValue) {
    // length is the size of the whole tag, braces included. For example, "{ color = FF0000 }rest"
    // gives 18, stopping before "rest". Name, action and value come back with their surrounding
    // blanks trimmed, as "a b " becomes "a b".
    const struct {
        const char* in;
        bool tag;
        const char* name;
        const char* action;
        const char* value;
        size_t length;
    } cases[] = {
        {"{ color = FF0000 }rest", true, "color", "=", "FF0000", 18},
        {"{COLOR=FF0000}", true, "COLOR", "=", "FF0000", 14},
        {"{}x", true, "", "", "", 2},
        {"{n}", true, "n", "", "", 3},
        {"{i:a b }", true, "i", ":", "a b", 8},
        {"{{x}", false, "", "", "", 0},
        {"{name=value", false, "", "", "", 0},
        {"{name", false, "", "", "", 0},
        {"{name ", false, "", "", "", 0},
    };
    for (const auto& c : cases) {
        xtextbox::split_tag st{};
        // "{{", a missing closing brace, or a name that runs to the end are not tags, and the call
        // returns false.
        ASSERT_EQ(xtextbox::parse_split_tag({c.in, std::strlen(c.in)}, st), c.tag) << c.in;
        if (!c.tag)
            continue;
        EXPECT_EQ(std::string(st.name.text, st.name.size), c.name) << c.in;
        EXPECT_EQ(std::string(st.action.text, st.action.size), c.action) << c.in;
        EXPECT_EQ(std::string(st.value.text, st.value.size), c.value) << c.in;
        EXPECT_EQ(st.tag.size, c.length) << c.in;
    }
}

TEST_F(xTextBoxTest, BracesInText) {
    // "{}" is a visible "{" with the font's box for it; "{{" and an unfinished tag are text.
    const struct {
        const char* in;
        std::vector<std::string> shown;
    } cases[] = {{"a{}b", {"a{b"}}, {"{{b", {"{{b"}}, {"a{b=c", {"a{b=c"}}};
    for (const auto& c : cases) {
        xtextbox b = box(c.in, 10.0f);
        xtextbox::layout& l = b.temp_layout(false);
        EXPECT_EQ(lines(l), c.shown) << c.in;
    }
    // The bare "{}" tag becomes one text jot showing "{". Its top sits 0.09 above the baseline,
    // hence the y of -0.09.
    xtextbox b = box("{}", 10.0f);
    xtextbox::layout& l = b.temp_layout(false);
    ASSERT_EQ(l.jots_size, 1u);
    EXPECT_EQ(text(l.jots[0]), "{");
    EXPECT_FLOAT_EQ(l.jots[0].bounds.w, W);
    EXPECT_FLOAT_EQ(l.jots[0].bounds.y, -0.09f);
    EXPECT_EQ(l.jots[0].cb, &xtextbox::text_cb);
    // An unknown tag, and a reset of a tag without one, take no room and draw nothing.
    xtextbox u = box("a{nosuch=1}{reset:testpb}{~}b", 10.0f);
    xtextbox::layout& ul = u.temp_layout(false);
    EXPECT_EQ(lines(ul), std::vector<std::string>{"ab"});
    // Only "a" and "b" take room: 2 cells of 0.125 give 0.25.
    EXPECT_FLOAT_EQ(ul.lines[0].bounds.w, 2 * W);
}

TEST_F(xTextBoxTest, RegisteredNamesReplaceAnyCase) {
    // The count already holds the built-in tags plus the five test tags.
    const uint32_t before = xtextbox::format_tag_count();
    // A name the built-in table does not have.
    const xtextbox::tag_type lower[] = {{{"gadget", 6}, parseA, nullptr, nullptr}};
    const xtextbox::tag_type upper[] = {{{"GADGET", 6}, parseB, nullptr, nullptr}};
    xtextbox::register_tags(lower, 1);
    EXPECT_EQ(xtextbox::format_tag_count(), before + 1);
    // "GADGET" matches "gadget" regardless of case, so it replaces that entry instead of adding
    // one. The lookup of "Gadget" then finds parseB.
    xtextbox::register_tags(upper, 1);
    EXPECT_EQ(xtextbox::format_tag_count(), before + 1);
    const xtextbox::tag_type* t = xtextbox::find_format_tag({"Gadget", 6});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parse_tag, parseB);
    // The table stays sorted: every name is found.
    for (const char* n : {"", "ctx", "dyntest", "self", "testpb", "GADGET", "counter", "yjustify"})
        EXPECT_NE(xtextbox::find_format_tag({n, std::strlen(n)}), nullptr) << n;
}

TEST_F(xTextBoxTest, TheTagTableStopsAt128) {
    // Static because the table keeps pointers into these strings until TearDown resets it. A local
    // vector would free them when the test body ends.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 200; i++) {
        char n[16];
        std::snprintf(n, sizeof(n), "zz%03d", i);
        names.push_back(n);
    }
    std::vector<xtextbox::tag_type> tags;
    for (const std::string& n : names)
        tags.push_back({{n.c_str(), n.size()}, parseA, nullptr, nullptr});
    // Of 200 new names only enough to bring the table to 128 are kept. Registering the same names
    // again replaces them, and the count stays 128.
    xtextbox::register_tags(tags.data(), tags.size());
    EXPECT_EQ(xtextbox::format_tag_count(), 128u);
    xtextbox::register_tags(tags.data(), tags.size());
    EXPECT_EQ(xtextbox::format_tag_count(), 128u);
    EXPECT_NE(xtextbox::find_format_tag({"ctx", 3}), nullptr);
}

TEST_F(xTextBoxTest, ReadTagGroupsAndTheirLimits) {
    // Groups are split at ';' and arguments at ','. The empty group between ";;" is skipped,
    // leaving tex, src, off, scale and bad: 5 entries.
    const char* t = "{tex:ICON; src = 0, 0.5 ,1,1 ;off=2,1;scale=font_height;;bad}";
    xtextbox::tag_entry_list l = xtextbox::read_tag({t, std::strlen(t)});
    ASSERT_EQ(l.size, 5u);
    EXPECT_EQ(std::string(l.entries[0].name.text, l.entries[0].name.size), "tex");
    EXPECT_EQ(l.entries[0].op, ':');
    ASSERT_EQ(l.entries[0].args_size, 1u);
    EXPECT_EQ(std::string(l.entries[0].args[0].text, l.entries[0].args[0].size), "ICON");
    // Entry lookup ignores case, and arguments are trimmed, so " 0.5 " reads as 0.5.
    xtextbox::tag_entry* src = xtextbox::find_entry(l, {"SRC", 3});
    ASSERT_NE(src, nullptr);
    float f[4] = {};
    EXPECT_EQ(xtextbox::read_list(*src, f, 4), 4u);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    int n[1] = {};
    EXPECT_EQ(xtextbox::read_list(*xtextbox::find_entry(l, {"off", 3}), n, 1), 1u);
    EXPECT_EQ(n[0], 2);
    // A group without an operator keeps op 0.
    EXPECT_EQ(xtextbox::find_entry(l, {"bad", 3})->op, 0);
    EXPECT_EQ(xtextbox::find_entry(l, {"none", 4}), nullptr);

    // 20 groups keep 16; 40 arguments keep 32.
    std::string many = "{";
    for (int i = 0; i < 20; i++)
        many += "g" + std::to_string(i) + "=1;";
    many += "}";
    // A tag keeps at most 16 groups, and a group keeps at most 32 arguments.
    EXPECT_EQ(xtextbox::read_tag({many.c_str(), many.size()}).size, 16u);
    std::string args = "{a=";
    for (int i = 0; i < 40; i++)
        args += std::to_string(i) + ",";
    args += "}";
    l = xtextbox::read_tag({args.c_str(), args.size()});
    ASSERT_EQ(l.size, 1u);
    EXPECT_EQ(l.entries[0].args_size, 32u);
}

// ---- Layout ---------------------------------------------------------------------------

TEST_F(xTextBoxTest, LinesByWidthAndWrapping) {
    // With cells of W, 5.5W holds "aaa" but not the 7 cells of "aaa bbb". 3.5W holds three
    // characters: by default a word overflows the box, WRAP_CHAR breaks before the fourth
    // character, and WRAP_NONE keeps only the first line.
    const struct {
        const char* in;
        float width;
        uint32_t flags;
        std::vector<std::string> shown;
    } cases[] = {
        {"aaa bbb", 5.5f * W, 0, {"aaa", "bbb"}},
        {"aaa bbb", 7.0f * W, 0, {"aaa bbb"}},
        {"abcdef", 4.0f * W, 0, {"abcd", "ef"}},     // the box width ends a line
        {"abcdefgh", 3.5f * W, 0, {"abcd", "efgh"}}, // words overflow
        {"abcdefgh", 3.5f * W, xtextbox::WRAP_CHAR, {"abc", "def", "gh"}}, // broken before
        {"abcdefgh", 3.5f * W, xtextbox::WRAP_NONE, {"abcd"}},             // the rest dropped
        {"ab-cd", 3.5f * W, 0, {"ab-", "cd"}},                             // after the hyphen
        {"a\n\nb", 10.0f, 0, {"a\n", "", "b"}}, // the line feed joins the run before it
    };
    for (const auto& c : cases) {
        xtextbox b = box(c.in, c.width, c.flags);
        xtextbox::layout& l = b.temp_layout(false);
        EXPECT_EQ(lines(l), c.shown) << c.in << " " << c.flags;
    }
    // "aaa bbb": the space is trimmed, each line one merged jot of three characters.
    xtextbox b = box("aaa bbb", 5.5f * W);
    xtextbox::layout& l = b.temp_layout(false);
    ASSERT_EQ(l.lines_size, 2u);
    EXPECT_EQ(l.jots_size, 2u);
    EXPECT_EQ(text(l.jots[0]), "aaa");
    EXPECT_FLOAT_EQ(l.lines[0].bounds.w, 3 * W);
    EXPECT_FLOAT_EQ(l.lines[1].bounds.y, H);
    EXPECT_FLOAT_EQ(l.lines[0].baseline, 0.09f);
    // Two newlines: an empty line one font line high.
    xtextbox nl = box("a\n\nb", 10.0f);
    xtextbox::layout& nll = nl.temp_layout(false);
    ASSERT_EQ(nll.lines_size, 3u);
    EXPECT_FLOAT_EQ(nll.lines[1].bounds.h, H);
    // Without wrapping the overflowing line stays whole.
    xtextbox none = box("abcdefgh", 3.5f * W, xtextbox::WRAP_NONE);
    EXPECT_FLOAT_EQ(none.temp_layout(false).lines[0].bounds.w, 4 * W);
}

TEST_F(xTextBoxTest, PageBreaksEndLinesDrawingAndHeights) {
    xtextbox b = box("ab{testpb}cd{testpb}ef", 10.0f);
    xtextbox::layout& l = b.temp_layout(false);
    ASSERT_EQ(lines(l), (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_EQ(l.lines[0].page_break, 1);
    int size = -1;
    // yextent measures from jot 0 up to the first page break. It reports one line height and a
    // size of 2 jots: the merged "ab" and the break.
    EXPECT_FLOAT_EQ(b.yextent(1e38f, size, l, 0, -1), H);
    EXPECT_EQ(size, 2); // "ab" and the break
    EXPECT_FLOAT_EQ(b.yextent(1e38f, size, l, 2, -1), H);
    EXPECT_EQ(size, 2);
    // Not even the first line fits.
    EXPECT_EQ(b.yextent(0.05f, size, l, 0, -1), 0.0f);
    EXPECT_EQ(size, 0);
    // Drawing from the first jot stops at the page's end: two glyphs, shadowed.
    xFontSetBatchObserver(collect);
    drawn().clear();
    b.render(l, 0, -1);
    EXPECT_EQ(drawn().size(), 24u);
    drawn().clear();
    b.render(l, 2, -1);
    ASSERT_EQ(drawn().size(), 24u);
    // Rendering from jot 2 starts the second page at the box's top, not below the first page.
    EXPECT_FLOAT_EQ(drawn()[6].x, 0.0f);
    // The second page is drawn at the box's top.
    EXPECT_FLOAT_EQ(drawn()[6].y, 0.0f);
}

// The text "ab" is 0.25 wide in a 1 x 1 box drawn on 640 x 480 pixels. Centred it starts at (1 -
// 0.25) / 2 = 0.375, right-justified at 0.75. Bottom-justified it starts at 1 - 0.1 = 0.9, and at
// half that, 0.45, when placed in the middle.
TEST_F(xTextBoxTest, JustificationPlacesLines) {
    xFontSetBatchObserver(collect);
    const struct {
        uint32_t flags;
        float x, y; // the first glyph's top-left, in pixels
    } cases[] = {
        {0, 0.0f, 0.0f},
        {xtextbox::JUSTIFY_CENTRE, 0.375f * 640.0f, 0.0f},
        {xtextbox::JUSTIFY_RIGHT, 0.75f * 640.0f, 0.0f},
        {xtextbox::JUSTIFY_BOTTOM, 0.0f, 0.9f * 480.0f},
        {xtextbox::JUSTIFY_MIDDLE | xtextbox::JUSTIFY_CENTRE, 0.375f * 640.0f, 0.45f * 480.0f},
    };
    for (const auto& c : cases) {
        xtextbox b = box("ab", 1.0f, c.flags);
        drawn().clear();
        b.render(b.temp_layout(true), 0, -1);
        ASSERT_EQ(drawn().size(), 24u) << c.flags;
        EXPECT_NEAR(drawn()[6].x, c.x, 1e-3f) << c.flags;
        EXPECT_NEAR(drawn()[6].y, c.y, 1e-3f) << c.flags;
    }
}

// Colour, placement, box height, clip and justification leave the cached layout in use. Text, font
// metrics and id, box width, wrapping, flag 0x40 and line space each cost exactly one build.
TEST_F(xTextBoxTest, TheCacheIsReusedOrRebuiltByTheLayoutKey) {
    const xtextbox base = box("aaa bbb", 5.5f * W);
    const struct {
        const char* what;
        void (*change)(xtextbox&);
        bool rebuilt;
    } cases[] = {
        {"colour",
         [](xtextbox& b) {
             b.font.color = {1, 2, 3, 4};
         },
         false},
        {"position",
         [](xtextbox& b) {
             b.bounds.x = 0.3f;
             b.bounds.y = 0.2f;
             b.bounds.h = 0.1f;
         },
         false},
        {"clip",
         [](xtextbox& b) {
             b.font.clip = {0.1f, 0.1f, 0.5f, 0.5f};
         },
         false},
        {"justification",
         [](xtextbox& b) { b.flags = xtextbox::JUSTIFY_CENTRE | xtextbox::JUSTIFY_BOTTOM; }, false},
        {"text", [](xtextbox& b) { b.set_text("aaa bbc"); }, true},
        {"width", [](xtextbox& b) { b.font.width = 0.1f; }, true},
        {"height", [](xtextbox& b) { b.font.height = 0.2f; }, true},
        {"space", [](xtextbox& b) { b.font.space = 0.01f; }, true},
        {"font", [](xtextbox& b) { b.font.id = 1; }, true},
        {"box width", [](xtextbox& b) { b.bounds.w = 0.5f; }, true},
        {"wrapping", [](xtextbox& b) { b.flags = xtextbox::WRAP_CHAR; }, true},
        {"bit 6", [](xtextbox& b) { b.flags = 0x40; }, true},
        {"line space", [](xtextbox& b) { b.line_space = 0.01f; }, true},
    };
    for (const auto& c : cases) {
        // Warms the cache with the base box and checks that a second call builds nothing. Only the
        // single change in the copy can then trigger a build.
        base.temp_layout(true);
        const uint32_t before = xTextLayoutBuilds();
        base.temp_layout(true);
        EXPECT_EQ(xTextLayoutBuilds(), before) << c.what;
        xtextbox changed = base;
        changed.set_text("aaa bbb");
        c.change(changed);
        changed.temp_layout(true);
        EXPECT_EQ(xTextLayoutBuilds() - before, c.rebuilt ? 1u : 0u) << c.what;
    }
    // A dynamic jot is parsed again on reuse: a new text rebuilds, the same one does not.
    xtextbox dyn = box("a{dyntest}b", 10.0f);
    ASSERT_EQ(lines(dyn.temp_layout(true)), std::vector<std::string>{"a12b"});
    uint32_t before = xTextLayoutBuilds();
    dyn.temp_layout(true);
    EXPECT_EQ(xTextLayoutBuilds(), before);
    // The dynamic value is read again on reuse. A different text costs one build, while the
    // unchanged "12" cost none.
    std::strcpy(gDynText, "13");
    EXPECT_EQ(lines(dyn.temp_layout(true)), std::vector<std::string>{"a13b"});
    EXPECT_EQ(xTextLayoutBuilds(), before + 1);
}

TEST_F(xTextBoxTest, ADynamicJotIsKeyedByItsContextBytes) {
    // The tag's bytes are parsed again once a reuse, wherever that parse writes them; the
    // same bytes keep the layout, other bytes rebuild it once.
    std::strcpy(gDynValue, "7");
    xtextbox b = box("a{dynval}b", 10.0f);
    b.temp_layout(true);
    uint32_t builds = xTextLayoutBuilds();
    int parses = gDynValueParses;
    for (int i = 1; i <= 3; i++) {
        b.temp_layout(true);
        EXPECT_EQ(xTextLayoutBuilds(), builds) << "reuse " << i;
        EXPECT_EQ(gDynValueParses, parses + i) << "reuse " << i;
    }
    std::strcpy(gDynValue, "8");
    parses = gDynValueParses;
    b.temp_layout(true);
    EXPECT_EQ(xTextLayoutBuilds(), builds + 1);
    EXPECT_EQ(gDynValueParses, parses + 2); // the reuse's test, then the build
    builds = xTextLayoutBuilds();
    b.temp_layout(true);
    EXPECT_EQ(xTextLayoutBuilds(), builds);
    // SetUp does not reset gDynValue, so the test puts it back itself.
    std::strcpy(gDynValue, "7");
}

TEST_F(xTextBoxTest, TheBuildStopsAtItsLimits) {
    // 600 characters kept one jot each: 512 jots.
    std::string many(600, 'a');
    // One jot per character: 600 characters stop at 512 jots.
    xtextbox b = box(many.c_str(), 1000.0f, xtextbox::ONE_JOT_PER_CHAR);
    EXPECT_EQ(b.temp_layout(false).jots_size, 512u);
    // 300 line feeds: 128 lines.
    std::string feeds(300, '\n');
    b = box(feeds.c_str(), 1000.0f);
    // 300 line feeds stop at 128 lines.
    EXPECT_EQ(b.temp_layout(false).lines_size, 128u);
    // Tags of 32 context bytes each: the buffer's 1,024 bytes hold 32 of them.
    std::string ctx;
    for (int i = 0; i < 100; i++)
        ctx += "{ctx}";
    b = box(ctx.c_str(), 1000.0f);
    xtextbox::layout& l = b.temp_layout(false);
    EXPECT_EQ(l.context_buffer_size, 1024u);
    EXPECT_EQ(l.jots_size, 32u);
    // 100 dynamic jots: 64.
    std::string dyn;
    for (int i = 0; i < 100; i++)
        dyn += "{dyntest}";
    b = box(dyn.c_str(), 1000.0f);
    // 100 dynamic tags stop at 64 dynamic jots.
    EXPECT_EQ(b.temp_layout(false).dynamics_size, 64u);
    // A text inserting itself: 16 insertions deep, then the tag inserts nothing, and each
    // level's "x" follows: 17 of them.
    b = box(gSelfText, 1000.0f);
    const std::vector<std::string> shown = lines(b.temp_layout(false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(17, 'x'));
}

TEST_F(xTextBoxTest, AContinuedLayoutStartsAfterTheExistingLines) {
    const char* texts[2] = {"ab", "cd"};
    xtextbox one = box(nullptr, 10.0f);
    one.set_text(texts, 1);
    gLayout.clear();
    // The first refresh lays out only "ab". refresh_end then appends the second text's lines after
    // the existing ones.
    gLayout.refresh(one, true);
    ASSERT_EQ(gLayout.lines_size, 1u);
    const uint32_t firstJots = gLayout.jots_size;
    xtextbox two = one;
    two.set_text(texts, 2);
    gLayout.refresh_end(two);
    ASSERT_EQ(gLayout.lines_size, 2u);
    // The appended line starts at the old jot count and one line's height down.
    EXPECT_EQ(gLayout.lines[1].first, firstJots);
    EXPECT_FLOAT_EQ(gLayout.lines[1].bounds.y, gLayout.lines[0].bounds.h);
    EXPECT_EQ(lines(gLayout), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(text(gLayout.jots[0]), "ab");
}

TEST_F(xTextBoxTest, TextsAndHashes) {
    xtextbox b = xtextbox::create();
    b.set_text("abc");
    EXPECT_EQ(b.texts_size, 1u);
    EXPECT_EQ(b.text_hash, xStrHash("abc"));
    b.set_text(static_cast<const char*>(nullptr));
    EXPECT_EQ(b.texts_size, 0u);
    EXPECT_EQ(b.text_hash, 0u);
    const char* texts[2] = {"ab", "cd"};
    b.set_text(texts, 2);
    // Two texts hash as hash("ab") * 131 + hash("cd"). A null text leaves no texts and a hash of
    // 0.
    EXPECT_EQ(b.text_hash, xStrHash("ab") * 131u + xStrHash("cd"));
    EXPECT_EQ(b.text_sizes, nullptr);
    // Several texts lay out one after the other.
    b.font = handle(W, H);
    b.bounds = {0.0f, 0.0f, 10.0f, 1.0f};
    // The texts are laid out back to back, so "ab" and "cd" share a single line.
    EXPECT_EQ(lines(b.temp_layout(false)), std::vector<std::string>{"abcd"});
    // No text: nothing laid out, nothing drawn.
    b.set_text(static_cast<const char*>(nullptr));
    xtextbox::layout& l = b.temp_layout(false);
    EXPECT_EQ(l.jots_size, 0u);
    EXPECT_EQ(l.lines_size, 0u);
    int size = 9;
    // With no text there is nothing to measure: the height is 0 and the jot count is set to 0.
    EXPECT_EQ(b.yextent(1.0f, size, l, 0, -1), 0.0f);
    EXPECT_EQ(size, 0);
}
