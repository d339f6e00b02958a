/*
 * Tests looking texts up by name or id and drawing subtitles from packs written to a per-test disc
 * directory. SetUp starts the string table with three bare asset types and hooks the subtitle
 * switch to gSubtitlesOn. Each open() builds a one-layer pack of the given assets, writes it,
 * loads it as a scene and records its id, so TearDown can unload every opened scene before the
 * table shuts down. Scenes opened later take later slots, which the lookup tests rely on.
 */
#include "core/text/xText.h"

#include "../pack/packTest.h"
#include "core/str/xString.h"
#include "core/text/xSubTitles.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t TEXT = xFourCC('T', 'E', 'X', 'T');
const uint32_t SUBT = xFourCC('S', 'U', 'B', 'T');
const uint32_t RAW = xFourCC('R', 'A', 'W', ' ');

// Only the type code is set; every handler field stays null from the value-initialisation.
PKRAssetType typeRow(uint32_t code) {
    PKRAssetType t{};
    t.typetag = code;
    return t;
}

// The trailing value-initialised row ends the table that xSTStartup reads.
const PKRAssetType sTypes[] = {typeRow(TEXT), typeRow(SUBT), typeRow(RAW), PKRAssetType{}};

// Big-endian: 0x000003E8 gives the bytes 00 00 03 E8.
void putU32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length word is written as given, not taken from t, so a test can claim more or fewer bytes
// than follow; ("abc", 1000) gives 00 00 03 E8, then "abc" and a NUL.
std::vector<uint8_t> textAsset(const std::string& t, uint32_t length, bool nul = true) {
    std::vector<uint8_t> d;
    putU32(d, length);
    d.insert(d.end(), t.begin(), t.end());
    if (nul)
        d.push_back(0);
    return d;
}

struct subLine {
    float start, end;
    const char* text;
};

// Bytes 0-3 hold the id, 4-7 zero, 8-9 the line count, 10-11 zero, then 12 bytes per line from
// byte 12, then the texts. With one line, its offset word is bytes 20-23, the bytes the tests
// overwrite.
std::vector<uint8_t> subtitleAsset(uint32_t id, const std::vector<subLine>& lines) {
    std::vector<uint8_t> d;
    putU32(d, id);
    putU32(d, 0);
    d.push_back(static_cast<uint8_t>(lines.size() >> 8));
    d.push_back(static_cast<uint8_t>(lines.size()));
    d.push_back(0);
    d.push_back(0);
    // Offsets count from the start of the text block: for "one" and "two" they are 0 and 4, each
    // text's length plus its NUL.
    uint32_t offset = 0;
    for (const subLine& l : lines) {
        // The float's bit pattern is stored, big-endian like the other words.
        putU32(d, std::bit_cast<uint32_t>(l.start));
        putU32(d, std::bit_cast<uint32_t>(l.end));
        putU32(d, offset);
        offset += static_cast<uint32_t>(std::strlen(l.text)) + 1;
    }
    for (const subLine& l : lines)
        d.insert(d.end(), l.text, l.text + std::strlen(l.text) + 1);
    return d;
}

// Read by the query hook set in SetUp; SetUp sets it back to true for each test.
bool gSubtitlesOn = true;

class xTextTest : public ::testing::Test {
  protected:
    std::string dir;
    std::vector<uint32_t> scenes;
    void SetUp() override {
        dir = useDisc(std::string("xtext_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        xSTSetLocalizationCode("US");
        ASSERT_EQ(xSTStartup(sTypes), 1);
        gSubtitlesOn = true;
        xSubTitlesSetOnQuery([] { return gSubtitlesOn; });
    }
    void TearDown() override {
        for (uint32_t id : scenes)
            xSTUnLoadSceneMany(id, 7);
        EXPECT_EQ(xSTShutdown(), 0);
        xSubTitlesSetOnQuery(nullptr);
        xtextbox::clear_layout_cache();
        releaseDisc();
    }
    // Writes and opens a pack of the assets, in the next slot.
    void open(const char* scene, const std::vector<vjpAsset>& assets) {
        vjpPack p;
        p.clientVersion = 0xA000F;
        vjpLayer l;
        for (const vjpAsset& a : assets) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        p.layers.push_back(l);
        put(dir, std::string(scene) + ".VJP", build(p));
        const uint32_t id = xFourCC(scene[0], scene[1], scene[2], scene[3]);
        scenes.push_back(id);
        // An ASSERT here returns from open only, so the test carries on after a failed load.
        ASSERT_TRUE(loadScene(id));
    }
};

} // namespace

TEST_F(xTextTest, TextsByNameCaseBlindByIdAndFromTheLowerSlot) {
    open("TX01", {asset("Legal Text", TEXT, textAsset("first", 5)),
                  asset("only one", TEXT, textAsset("one", 3))});
    open("TX02", {asset("LEGAL TEXT 2", TEXT, textAsset("other", 5)),
                  asset("legal text", TEXT, textAsset("second", 6))});
    uint32_t length = 0;
    // Every spelling finds TX01's "first" although TX02 also holds "legal text".
    for (const char* name : {"Legal Text", "LEGAL TEXT", "legal text"}) {
        const char* t = xTextFindString(name, &length);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_STREQ(t, "first") << name;
        EXPECT_EQ(length, 5u);
    }
    EXPECT_STREQ(xTextFindString(xStrHash("only one"), nullptr), "one");
    EXPECT_STREQ(xTextFindString("legal text 2", nullptr), "other");
    // Preset so the check shows that a failed lookup writes 0.
    length = 7;
    EXPECT_EQ(xTextFindString(0u, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(xTextFindString("missing", nullptr), nullptr);
    EXPECT_EQ(xTextFindString(static_cast<const char*>(nullptr), nullptr), nullptr);
}

TEST_F(xTextTest, ATextIsCutAtItsAssetsEnd) {
    open("TX01", {asset("long", TEXT, textAsset("abc", 1000)),
                  asset("unended", TEXT, textAsset("abcd", 4, false)),
                  asset("counted", TEXT, textAsset("abc", 4)), asset("short", TEXT, {0, 0}),
                  asset("raw", RAW, textAsset("abc", 3))});
    uint32_t length = 0;
    EXPECT_STREQ(xTextFindString("long", &length), "abc");
    EXPECT_EQ(length, 3u);
    // No NUL inside the asset: the text ends where the asset does, its last byte the end.
    const char* t = xTextFindString("unended", &length);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "abc");
    EXPECT_EQ(length, 3u);
    // A length that counts the NUL.
    EXPECT_STREQ(xTextFindString("counted", &length), "abc");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(xTextFindString("short", &length), nullptr);
    // An asset of another type is no text.
    EXPECT_EQ(xTextFindString("raw", &length), nullptr);
}

TEST_F(xTextTest, SubtitlesShowTheLineOfTheTime) {
    const uint32_t id = xStrHash("subs");
    open("TX01",
         {asset("subs", SUBT, subtitleAsset(id, {{0.0f, 2.0f, "one"}, {3.0f, 5.0f, "two"}}))});
    const struct {
        float t;
        bool drawn;
        uint32_t line;
    } cases[] = {{0.0f, true, 0}, {1.0f, true, 0},  {2.5f, false, 0},  {3.0f, true, 1},
                 {4.9f, true, 1}, {5.0f, false, 1}, {-1.0f, false, 1}, {1.5f, true, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(xSubTitlesRender(id, c.t), c.drawn) << c.t;
        EXPECT_EQ(xSubTitlesLastLine(), c.line) << c.t;
    }
    const void* remembered = xSubTitlesRemembered();
    EXPECT_NE(remembered, nullptr);
    // Off: nothing, and the remembered asset stays.
    gSubtitlesOn = false;
    EXPECT_FALSE(xSubTitlesRender(id, 1.0f));
    EXPECT_FALSE(xSubTitlesRender(xStrHash("other"), 1.0f));
    EXPECT_EQ(xSubTitlesRemembered(), remembered);
    gSubtitlesOn = true;
    // With subtitles on, an id of 0 or an unknown id clears the remembered asset.
    EXPECT_FALSE(xSubTitlesRender(0, 1.0f));
    EXPECT_FALSE(xSubTitlesRender(xStrHash("missing"), 1.0f));
    EXPECT_EQ(xSubTitlesRemembered(), nullptr);
    EXPECT_TRUE(xSubTitlesRender(id, 1.0f));
}

TEST_F(xTextTest, SubtitleLinesOutsideTheirAssetDrawNothing) {
    const uint32_t id = xStrHash("subs");
    std::vector<uint8_t> good = subtitleAsset(id, {{0.0f, 2.0f, "one"}});
    // The count says 1,000 lines.
    std::vector<uint8_t> many = good;
    // 0x03E8 is 1,000 lines, far more than the asset holds.
    many[8] = 0x03;
    many[9] = 0xE8;
    // The text's offset past the asset.
    std::vector<uint8_t> far = good;
    // The top byte of the line's offset word makes it 0x7F000000.
    far[20] = 0x7F;
    // The text without its NUL.
    std::vector<uint8_t> unended = good;
    // Drops the text's NUL, the asset's last byte.
    unended.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"count", many}, {"offset", far}, {"no NUL", unended}, {"header only", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        std::vector<uint8_t> d = c.data;
        // The header-only case is exactly four bytes, so it gets the id too.
        if (d.size() >= 4) {
            d[0] = static_cast<uint8_t>(id >> 24);
            d[1] = static_cast<uint8_t>(id >> 16);
            d[2] = static_cast<uint8_t>(id >> 8);
            d[3] = static_cast<uint8_t>(id);
        }
        EXPECT_FALSE(xSubTitlesRenderAsset(d.data(), static_cast<uint32_t>(d.size()), id, 1.0f))
            << c.what;
    }
    EXPECT_TRUE(xSubTitlesRenderAsset(good.data(), static_cast<uint32_t>(good.size()), id, 1.0f));
    // The asset's own id must be the one asked for.
    EXPECT_FALSE(
        xSubTitlesRenderAsset(good.data(), static_cast<uint32_t>(good.size()), id + 1, 1.0f));
}
