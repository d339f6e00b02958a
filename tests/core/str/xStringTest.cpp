#include "core/str/xString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

substr slice(const char* text) {
    return substr{text, text ? static_cast<unsigned long>(std::strlen(text)) : 0};
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

TEST(xStrHash, KnownNamesAndCaseFolding) {
    struct {
        const char* name;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 65},
        {"A", 65},
        {"AB", 8581},
        {"Start", 0xBC44C2B2},
        {"start", 0xBC44C2B2},
        {"START", 0xBC44C2B2},
        {"DEFAULT SURFACE", 0x58DA240E},
        {"default surface", 0x58DA240E},
        {"PAUSE_TIMER", 0xCB3F6340},
        {"pause_timer", 0xCB3F6340},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xStrHash(c.name), c.hash) << c.name;
}

TEST(xStrHash, FoldsEveryByteWithBits6And5) {
    // Not only letters: 0x60 and 0x7B-0x7F fold onto 0x40 and 0x5B-0x5F, and the upper
    // half folds the same way.
    EXPECT_EQ(xStrHash("`{|}~"), xStrHash("@[\\]^"));
    EXPECT_EQ(xStrHash("\xE1\xFF"), xStrHash("\xC1\xDF"));
    EXPECT_EQ(xStrHash("\xE1"), 0xC1u);
    // Bytes without bit 6 are left alone.
    EXPECT_NE(xStrHash("1"), xStrHash("\x11"));
}

TEST(xStrHash, LengthLimitAndContinuation) {
    EXPECT_EQ(xStrHash("Start", 0), 0u);
    EXPECT_EQ(xStrHash("Start", 3), xStrHash("Sta"));
    EXPECT_EQ(xStrHash("Start", 5), xStrHash("Start"));
    EXPECT_EQ(xStrHash("Start", 1000), xStrHash("Start"));
    EXPECT_EQ(xStrHashCat(xStrHash("PAUSE_"), "TIMER"), 0xCB3F6340u);
    EXPECT_EQ(xStrHashCat(xStrHash("default "), "SURFACE"), 0x58DA240Eu);
    EXPECT_EQ(xStrHashCat(0, "Start"), 0xBC44C2B2u);
    EXPECT_EQ(xStrHashCat(1234, ""), 1234u);
}

TEST(xStricmp, OrderAndCase) {
    struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"abc", "ABC", 0},
        {"", "", 0},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"b", "A", 1},
        {"A", "b", -1},
        {"Zebra", "apple", 1},
        // Only a..z fold: '_' (0x5F) sorts after 'A' (0x41), '{' does not match '['.
        {"_", "a", 1},
        {"{", "[", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xStricmp(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(xMemicmp, ComparesOnlyTheFirstNBytes) {
    EXPECT_EQ(xMemicmp("HELLO", "hello", 5), 0);
    EXPECT_EQ(xMemicmp("abcX", "ABCY", 3), 0);
    EXPECT_NE(xMemicmp("abcX", "ABCY", 4), 0);
    EXPECT_EQ(xMemicmp("x", "y", 0), 0);
    EXPECT_NE(xMemicmp("[", "{", 1), 0);
}

TEST(xStrupr, UpperCasesLettersOnlyInPlace) {
    char text[] = "Hello, world_1{}`";
    EXPECT_EQ(xStrupr(text), text);
    EXPECT_STREQ(text, "HELLO, WORLD_1{}`");
}

TEST(icompare, SliceFoldingAndSizes) {
    struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"a", "B", -1},
        {"", "", 0},
        // The slice folding maps 0x40-0x5F onto 0x60-0x7F.
        {"[", "{", 0},
        {"@", "`", 0},
        {"Zed", "zed", 0},
        {"color", "colour", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sign(icompare(slice(c.a), slice(c.b))), c.sign) << c.a << " / " << c.b;
    // The difference of the folded bytes, and 1 / -1 for a longer / shorter slice.
    EXPECT_EQ(icompare(slice("a"), slice("C")), 'a' - 'c');
    EXPECT_EQ(icompare(slice("abc"), slice("A")), 1);
    EXPECT_EQ(icompare(slice("A"), slice("abc")), -1);
    // A slice need not end in a NUL.
    EXPECT_EQ(icompare(substr{"helloXYZ", 5}, slice("HELLO")), 0);
}

TEST(imemcmp, DifferenceOfFoldedBytes) {
    EXPECT_EQ(imemcmp("abc", "ABC", 3), 0);
    EXPECT_EQ(imemcmp("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(imemcmp("Z", "a", 1), 'z' - 'a');
    EXPECT_EQ(imemcmp("abc", "xyz", 0), 0);
    EXPECT_EQ(imemcmp("BestTimeX", "besttime", 8), 0);
}

TEST(find_char, SmallAndLargeSets) {
    const char* kv = "key=value";
    EXPECT_EQ(find_char(slice(kv), slice("=")), kv + 3);
    EXPECT_EQ(find_char(slice(kv), slice(":=")), kv + 3);
    // Only the set's size counts for small sets.
    EXPECT_EQ(find_char(slice(kv), substr{"=:", 1}), kv + 3);
    EXPECT_EQ(find_char(slice("a:b"), substr{"=:", 1}), nullptr);
    // The slice's size bounds the search, and so does a NUL inside it.
    EXPECT_EQ(find_char(substr{"abc=", 3}, slice("=")), nullptr);
    EXPECT_EQ(find_char(substr{"ab\0=c", 5}, slice("=")), nullptr);
    // Large sets stop at their NUL.
    const char* hex = "xyz9";
    EXPECT_EQ(find_char(slice(hex), slice("0123456789abcdef")), hex + 3);
    EXPECT_EQ(find_char(slice("="), substr{"ABCDEFGHIJKL\0=", 14}), nullptr);
    EXPECT_EQ(find_char(slice("no"), slice("0123456789ABCDEFGHIJ")), nullptr);
    // Nothing to search.
    EXPECT_EQ(find_char(slice(kv), substr{"=", 0}), nullptr);
    EXPECT_EQ(find_char(substr{nullptr, 4}, slice("=")), nullptr);
    EXPECT_EQ(find_char(slice(kv), substr{nullptr, 1}), nullptr);
}

TEST(atox, DigitsValueAndLimits) {
    struct {
        substr s;
        uint32_t value;
        unsigned long used;
    } cases[] = {
        {slice("1fZ"), 31, 2},
        {slice("123456789"), 0x12345678, 8},
        {slice("DEADbeef"), 0xDEADBEEF, 8},
        {substr{"fff", 2}, 0xFF, 2},
        {slice(""), 0, 0},
        {slice("g1"), 0, 0},
    };
    for (const auto& c : cases) {
        unsigned long used = 99;
        EXPECT_EQ(atox(c.s, used), c.value);
        EXPECT_EQ(used, c.used);
    }
    unsigned long used = 77;
    EXPECT_EQ(atox(substr{nullptr, 3}, used), 0u);
    EXPECT_EQ(used, 77u);
}

TEST(xStrParseFloatList, ListsSignsAndStops) {
    float out[6];
    auto parse = [&](const char* text, int max) {
        for (float& v : out)
            v = 1234.0f;
        int n = xStrParseFloatList(out, text, max);
        return std::vector<float>(out, out + n);
    };
    EXPECT_EQ(parse("[1, -2.5, 3e2]", 5), (std::vector<float>{1.0f, -2.5f, 300.0f}));
    EXPECT_EQ(parse("{ (0.5) : +7 ; 8f }", 5), (std::vector<float>{0.5f, 7.0f, 8.0f}));
    // A letter between numbers ends the list.
    EXPECT_EQ(parse("1 x 2", 5), (std::vector<float>{1.0f}));
    // A minus sign may be followed by blanks.
    EXPECT_EQ(parse("- \t4", 5), (std::vector<float>{-4.0f}));
    // The maximum stops the list and leaves the rest of the output alone.
    EXPECT_EQ(parse("1 2 3", 2), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(out[2], 1234.0f);
    // Each number is converted on its own: "1e-5" is 1 followed by -5, "0x10" is 0.
    EXPECT_EQ(parse("1e-5", 5), (std::vector<float>{1.0f, -5.0f}));
    EXPECT_EQ(parse("0x10", 5), (std::vector<float>{0.0f}));
    EXPECT_EQ(parse(".", 5), (std::vector<float>{}));
    EXPECT_EQ(parse("", 5), (std::vector<float>{}));
    EXPECT_EQ(xStrParseFloatList(out, nullptr, 5), 0);
    EXPECT_EQ(parse("1 2", 0), (std::vector<float>{}));
}

TEST(xStrParseFloatList, NeverWritesIntoTheText) {
    // A literal lives in read-only memory: writing a NUL into it would fault.
    float out[3];
    EXPECT_EQ(xStrParseFloatList(out, "3.5,4.5,5.5", 3), 3);
    EXPECT_EQ(out[2], 5.5f);

    std::string text = "10 20.25 -30";
    std::string copy = text;
    EXPECT_EQ(xStrParseFloatList(out, text.c_str(), 3), 3);
    EXPECT_EQ(text, copy);
    EXPECT_EQ(out[1], 20.25f);

    // An absurdly long number is still read without trouble.
    std::string longNumber(1000, '7');
    EXPECT_EQ(xStrParseFloatList(out, longNumber.c_str(), 3), 1);
}

TEST(xStrTok, SkipsEmptyTokens) {
    char text[] = "  ,a,,bb , c,,  ";
    char* save = nullptr;
    std::vector<std::string> tokens;
    for (char* t = xStrTok(text, " ,", &save); t; t = xStrTok(nullptr, " ,", &save))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "bb", "c"}));
    EXPECT_EQ(xStrTok(nullptr, " ,", &save), nullptr);

    char single[] = "word";
    EXPECT_STREQ(xStrTok(single, " ", &save), "word");
    EXPECT_EQ(*save, '\0');
    EXPECT_EQ(xStrTok(nullptr, " ", &save), nullptr);
}

TEST(xStrTokBuffer, WalksAReadOnlyText) {
    const char* text = "  alpha, beta,,gamma  ";
    char buffer[64];
    std::vector<std::string> tokens;
    for (char* t = xStrTokBuffer(text, " ,", buffer, sizeof(buffer)); t;
         t = xStrTokBuffer(nullptr, " ,", buffer, sizeof(buffer))) {
        EXPECT_EQ(t, buffer + sizeof(const char*));
        tokens.push_back(t);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(xStrTokBuffer(nullptr, " ,", buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(xStrTokBuffer("", " ,", buffer, sizeof(buffer)), nullptr);
}

TEST(xStrTokBuffer, NeverWritesPastTheBuffer) {
    const char* text = "alpha beta x";
    // Room for the saved position, three characters and the NUL, then guard bytes.
    const size_t size = sizeof(const char*) + 4;
    std::vector<char> storage(size + 16, '#');
    std::vector<std::string> tokens;
    for (char* t = xStrTokBuffer(text, " ", storage.data(), size); t;
         t = xStrTokBuffer(nullptr, " ", storage.data(), size))
        tokens.push_back(t);
    // Long tokens are cut to fit; the walk still goes on behind the whole token.
    EXPECT_EQ(tokens, (std::vector<std::string>{"alp", "bet", "x"}));
    for (size_t i = size; i < storage.size(); i++)
        EXPECT_EQ(storage[i], '#') << i;

    // A buffer that cannot hold the position and a NUL is refused untouched.
    char tiny[sizeof(const char*)];
    std::memset(tiny, '#', sizeof(tiny));
    EXPECT_EQ(xStrTokBuffer(text, " ", tiny, sizeof(tiny)), nullptr);
    for (char c : tiny)
        EXPECT_EQ(c, '#');
}

TEST(xStrTokCount, CountsAndLongest) {
    struct {
        const char* text;
        int count;
        unsigned int longest;
    } cases[] = {
        {"ab cde f", 3, 3},           {"", 0, 0},       {"   ", 0, 0},
        {"  one,, three  ,x,", 3, 5}, {"single", 1, 6},
    };
    for (const auto& c : cases) {
        unsigned int longest = 99;
        EXPECT_EQ(xStrTokCount(c.text, " ,", &longest), c.count) << c.text;
        EXPECT_EQ(longest, c.longest) << c.text;
    }
    EXPECT_EQ(xStrTokCount("a b", " ", nullptr), 2);
}
