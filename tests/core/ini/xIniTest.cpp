#include "core/ini/xIni.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the text buffer for as long as the parsed file points into it.
struct parsed {
    std::vector<char> text;
    xIniFile* ini;
    explicit parsed(const std::string& s) : text(s.begin(), s.end()) {
        // One spare byte so a test can check that nothing is written past the length.
        text.push_back('!');
        ini = xIniParse(text.data(), static_cast<int>(s.size()));
    }
    ~parsed() { xIniDestroy(ini); }
    std::string get(const char* key) const {
        const char* v = xIniGetString(ini, key, "<none>");
        return v;
    }
};

} // namespace

TEST(xIniParse, KeysValuesAndComments) {
    parsed p("# comment\n"
             "  Alpha = 1  \n"
             "beta=two words # trailing comment\n"
             "empty =\n"
             "   = skipped\n"
             "no equals here\n"
             "\t# indented comment = not a key\n"
             "Gamma\t=\t3.5");
    EXPECT_EQ(p.ini->NumValues, 4);
    EXPECT_EQ(p.get("ALPHA"), "1");
    EXPECT_EQ(p.get("Beta"), "two words");
    EXPECT_EQ(p.get("empty"), "");
    EXPECT_EQ(p.get("gamma"), "3.5");
    EXPECT_EQ(p.get("no equals here"), "<none>");
    EXPECT_EQ(p.text.back(), '!');
}

TEST(xIniParse, Sections) {
    parsed p("top = 0\n"
             "[  First  ] ignored text\n"
             "a = 1\n"
             "b = 2\n"
             "[]\n"
             "c = 3\n"
             "[unclosed\n"
             "d = 4\n"
             "[Second]\n");
    ASSERT_EQ(p.ini->NumSections, 2);
    EXPECT_STREQ(p.ini->Sections[0].sec, "First");
    EXPECT_EQ(p.ini->Sections[0].first, 1);
    // Malformed section lines are skipped, so their keys belong to the section before.
    EXPECT_EQ(p.ini->Sections[0].count, 4);
    EXPECT_STREQ(p.ini->Sections[1].sec, "Second");
    EXPECT_EQ(p.ini->Sections[1].first, 5);
    EXPECT_EQ(p.ini->Sections[1].count, 0);
}

TEST(xIniParse, RepeatedKeysThroughTheIndexedGetter) {
    parsed p("k = first\nother = x\nK = second\n");
    EXPECT_EQ(p.get("k"), "first");
    int index = 0;
    std::vector<std::string> seen;
    do {
        const char* v = xIniGetString(p.ini, "k", nullptr, index);
        if (index > 0)
            seen.push_back(v);
    } while (index > 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(index, -1);
}

TEST(xIniParse, LineEnds) {
    struct {
        const char* name;
        std::string text;
        int keys;
    } cases[] = {
        {"LF", "a=1\nb=2\nc=3\n", 3},
        {"CRLF", "a=1\r\nb=2\r\nc=3\r\n", 3},
        {"no final newline", "a=1\nb=2\nc=3", 3},
        {"one line, no break", "a=1", 1},
        // Lone CR and lone LF mixed: five lines but only two of either kind of break.
        {"mixed CR and LF", "a=1\rb=2\nc=3\rd=4\ne=5", 5},
        {"many short mixed lines", "a=1\rb=2\nc=3\rd=4\ne=5\rf=6\ng=7\rh=8\ni=9\rj=10", 10},
        {"empty", "", 0},
        {"only breaks", "\r\n\n\r\r", 0},
    };
    for (auto& c : cases) {
        parsed p(c.text);
        EXPECT_EQ(p.ini->NumValues, c.keys) << c.name;
        EXPECT_EQ(p.text.back(), '!') << c.name;
        if (c.keys >= 3) {
            EXPECT_EQ(p.get("c"), "3") << c.name;
        }
        if (c.keys >= 1) {
            EXPECT_EQ(p.get("a"), "1") << c.name;
        }
    }
}

TEST(xIniParse, TextWithoutBreakIsParsedFromTheCopy) {
    parsed p("key = value");
    EXPECT_EQ(p.get("key"), "value");
    // The caller's buffer is left holding an empty string.
    EXPECT_EQ(p.text[0], '\0');
}

TEST(xIniParse, ZeroPaddingAfterTheText) {
    // Whole-file loads pad the text with zero bytes up to 32.
    std::string s = "a = 1\nb = 2";
    s.append(32 - s.size(), '\0');
    parsed p(s);
    EXPECT_EQ(p.ini->NumValues, 2);
    EXPECT_EQ(p.get("b"), "2");
}

TEST(xIniGetters, NumbersAndDefaults) {
    parsed p("i = 42abc\nletters = abc\nf = 2.5\nneg = -7\n");
    EXPECT_EQ(xIniGetInt(p.ini, "i", 9), 42);
    EXPECT_EQ(xIniGetInt(p.ini, "letters", 9), 0);
    EXPECT_EQ(xIniGetInt(p.ini, "missing", 9), 9);
    EXPECT_EQ(xIniGetInt(p.ini, "NEG", 0), -7);
    EXPECT_FLOAT_EQ(xIniGetFloat(p.ini, "f", 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(xIniGetFloat(p.ini, "missing", 1.25f), 1.25f);
}

TEST(xIniParse, EmptyTextWithoutABufferHasNoKeys) {
    // An empty file may be handed over as no buffer at all.
    xIniFile* ini = xIniParse(nullptr, 0);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->NumValues, 0);
    EXPECT_EQ(ini->NumSections, 0);
    EXPECT_STREQ(xIniGetString(ini, "key", "none"), "none");
    xIniDestroy(ini);
}
