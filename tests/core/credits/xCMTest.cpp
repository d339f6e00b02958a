// The credits roll: the stick's speed, the items' fades, the end event to the parent, the
// scrambled asset restored once, and damaged assets that are skipped, never read past.
#include "core/credits/xCM.h"

#include "core/base/xBase.h"
#include "platform/pad/iPad.h"
#include "testKit.h"
#include "tools/lib/crdtWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Every (id, event) pair the send hook is given, in order; SetUp empties it so each test sees only
// its own sends.
std::vector<std::pair<uint32_t, uint32_t>> sSent;
// The pad the pad hook hands back; the tests steer the roll's clock through analogRaw[1], and
// SetUp zeroes it so the stick starts centred.
_tagxPad sPad{};

class xCMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit(64, 64));
        sSent.clear();
        sPad = {};
        // The hooks route the roll's events into sSent and its pad reads to sPad, so no game has
        // to run around it.
        xCMSetGameHooks({[](uint32_t id, uint32_t ev) { sSent.push_back({id, ev}); },
                         []() -> const _tagxPad* { return &sPad; }});
        // Stopping once the hooks point at this file's state ends any roll another test left
        // running; the clear after it drops whatever that stop sent.
        xCMstop();
        sSent.clear();
    }
    void TearDown() override {
        // The roll is stopped while the hooks are still set, and only then are they emptied.
        xCMstop();
        xCMSetGameHooks({});
    }
};

// One chunk with two presets, the second aligned as a texture, and two items, the first with a
// text and the second with a caption; length sets when the roll ends, and scramble has the writer
// scramble the asset.
crdtDesc roll(float length, bool scramble = false) {
    crdtDesc d;
    d.length = length;
    d.scramble = scramble;
    crdtChunk c;
    c.presets.resize(2);
    c.presets[1].kind = CM_ALIGN_TEXTURE;
    c.items.push_back({0, 0.0f, 4.0f, "Made by", "", ""});
    c.items.push_back({1, 1.0f, 5.0f, "", "", "a caption"});
    d.chunks.push_back(c);
    return d;
}

TEST_F(xCMTest, TheStickSlowsOrSpeedsTheClock) {
    struct row {
        int8_t stick;
        float factor;
    };
    // Below centre the factor is 1 + s / 128, so -128 gives 0 and -64 gives 0.5; above it the
    // factor is 1 + 2s / 128, so 64 gives 2 and 127 gives about 2.984.
    for (const row& r : {row{-128, 0.0f}, row{-64, 0.5f}, row{0, 1.0f}, row{64, 2.0f},
                         row{127, 1.0f + 2.0f * 127.0f / 128.0f}})
        EXPECT_FLOAT_EQ(xCMSpeedFactor(r.stick), r.factor) << int(r.stick);

    std::vector<uint8_t> data = crdtWrite(roll(100.0f));
    xBase parent{};
    parent.id = 0xCAFE;
    xCMstart(data.data(), static_cast<uint32_t>(data.size()), 0.0f, &parent);
    ASSERT_TRUE(xCMrunning());
    sPad.analogRaw[1] = -128; // fully up: the clock stands still
    // Ten steps of 0.1 at factor 0 leave the clock at 0.
    for (int i = 0; i < 10; i++)
        xCMupdate(0.1f);
    EXPECT_FLOAT_EQ(xCMtime(), 0.0f);
    sPad.analogRaw[1] = 127; // fully down: about three times as fast
    xCMupdate(1.0f);
    // One second at factor 2.984 puts the clock at 2.984, within 0.02 of 3; the centred step after
    // it adds exactly 1, giving 3.984.
    EXPECT_NEAR(xCMtime(), 3.0f, 0.02f);
    sPad.analogRaw[1] = 0;
    xCMupdate(1.0f);
    EXPECT_NEAR(xCMtime(), 4.0f, 0.02f);
}

TEST_F(xCMTest, AnItemFadesInAndOutOverItsChunksFractions) {
    // Where the fade-in starts and ends, then where the fade-out starts and ends, as fractions of
    // the chunk.
    const float fades[4] = {0.1f, 0.3f, 0.7f, 0.9f};
    struct row {
        float f, alpha;
    };
    // Alpha is 0 before 0.1, climbs linearly to 1 by 0.3, stays 1 through 0.7, then falls to 0 by
    // 0.9; 0.2 gives (0.2 - 0.1) / (0.3 - 0.1) = 0.5, and 0.8 mirrors it.
    for (const row& r : {row{0.0f, 0.0f}, row{0.05f, 0.0f}, row{0.2f, 0.5f}, row{0.3f, 1.0f},
                         row{0.5f, 1.0f}, row{0.7f, 1.0f}, row{0.8f, 0.5f}, row{0.95f, 0.0f},
                         row{1.0f, 0.0f}})
        EXPECT_NEAR(xCMFade(r.f, fades), r.alpha, 1e-5f) << r.f;
}

TEST_F(xCMTest, AFadeIsANumberFromZeroToOneWhateverItsBoundsHold) {
    const float inf = std::numeric_limits<float>::infinity();
    const float bounds[][4] = {
        {-inf, inf, 0.7f, 0.9f}, // the fuzzer's case: the fade-in spans everything
        {0.1f, 0.3f, -inf, inf},
        {-inf, -inf, inf, inf},
        {0.5f, 0.5f, 0.5f, 0.5f},
        {inf, -inf, inf, -inf},
    };
    for (const auto& fades : bounds)
        for (float f : {-inf, -1.0f, 0.0f, 0.2f, 0.5f, 0.8f, 1.0f, 2.0f, inf}) {
            const float a = xCMFade(f, fades);
            // A NaN fails both comparisons, so this catches a NaN alpha as well as one out of
            // range.
            EXPECT_TRUE(a >= 0.0f && a <= 1.0f)
                << a << " at " << f << " of " << fades[0] << " " << fades[1] << " " << fades[2]
                << " " << fades[3];
        }

    // Drawn: every colour's alpha stays a byte (the sanitizer stops a NaN made into one).
    crdtDesc d = roll(5.0f);
    // A fade-in from -inf to inf has an infinite span; rendering at three times through the chunk
    // must still succeed with it.
    const float fadeIns[4] = {-inf, inf, 0.9f, 1.0f};
    std::memcpy(d.chunks[0].fades, fadeIns, sizeof fadeIns);
    std::vector<uint8_t> data = crdtWrite(d);
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    for (float t : {0.5f, 2.0f, 4.5f})
        EXPECT_TRUE(xCMrender(t, data.data(), static_cast<uint32_t>(data.size())));
    RwCameraEndUpdate(cam.camera);
}

TEST_F(xCMTest, TheRollEndsAtItsLengthTellingItsParentOnce) {
    // Stopping an idle roll tells nobody.
    xCMstop();
    EXPECT_TRUE(sSent.empty());

    // A 2-second roll: 1.5 seconds leaves it running and silent, and the next 0.5 reaches its
    // length.
    std::vector<uint8_t> data = crdtWrite(roll(2.0f));
    xBase parent{};
    parent.id = 0xCAFE;
    xCMstart(data.data(), static_cast<uint32_t>(data.size()), 0.0f, &parent);
    xCMupdate(1.5f);
    EXPECT_TRUE(xCMrunning());
    EXPECT_TRUE(sSent.empty());
    xCMupdate(0.5f);
    EXPECT_FALSE(xCMrunning());
    // On ending, the clock reads XCM_IDLE_TIME and exactly one pair has been sent: the parent's id
    // with event 530.
    EXPECT_FLOAT_EQ(xCMtime(), XCM_IDLE_TIME);
    ASSERT_EQ(sSent.size(), 1u);
    EXPECT_EQ(sSent[0], (std::pair<uint32_t, uint32_t>{0xCAFE, 530}));
    // An update and a stop after the end send nothing more, so the count stays at one.
    xCMupdate(1.0f);
    xCMstop();
    EXPECT_EQ(sSent.size(), 1u);
}

TEST_F(xCMTest, AScrambledAssetIsRestoredOnceAtItsFirstStart) {
    const std::vector<uint8_t> plain = crdtWrite(roll(5.0f));
    std::vector<uint8_t> data = crdtWrite(roll(5.0f, true));
    ASSERT_EQ(data.size(), plain.size());
    // The two assets differ only past the 24-byte header, and the flag bit in byte 15 marks the
    // scrambled one.
    EXPECT_NE(std::memcmp(data.data() + 24, plain.data() + 24, plain.size() - 24), 0);
    EXPECT_EQ(data[15] & XCM_FLAG_SCRAMBLED, XCM_FLAG_SCRAMBLED);
    // The first start restores the bytes in place, header included, so data equals plain; the
    // second start then finds a plain asset and must leave it unchanged.
    for (int start = 0; start < 2; start++) {
        xCMstart(data.data(), static_cast<uint32_t>(data.size()), 0.0f, nullptr);
        EXPECT_EQ(data, plain) << "start " << start;
        xCMstop();
    }
}

TEST_F(xCMTest, DamagedAssetsAreNotPlayedOrHaveTheirBadPartsSkipped) {
    const std::vector<uint8_t> good = crdtWrite(roll(5.0f));
    // Offsets in the written roll: the chunk at 24, its 2 presets, then the first item.
    constexpr size_t CHUNK = 24, ITEM = CHUNK + 56 + 2 * 76;
    // Writes x big-endian, most significant byte first, over the four bytes starting at at.
    auto set32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; i++)
            v[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
    };
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
        bool plays;
    };
    // Damage to the asset's header (its magic, or a size at byte 20 past the asset or, at 8, below
    // the 24-byte header) stops the roll from playing; damage inside a chunk or an item only has
    // that part skipped, so plays stays true.
    const row rows[] = {
        {"no magic", 0, 0xBEEEEEEE, false},
        {"size past the asset", 20, 0x7FFFFFFF, false},
        {"size below the header", 20, 8, false},
        {"chunk of size 0", CHUNK, 0, true},
        {"chunk past the roll", CHUNK, 0x10000, true},
        {"preset count past the chunk", CHUNK + 52, 0x01000000, true},
        {"item of size 0", ITEM, 0, true},
        {"item past its chunk", ITEM, 0x10000, true},
        {"preset index at the count", ITEM + 4, 2, true},
        {"text outside the asset", ITEM + 16, 0x7FFFFFF0, true},
        {"text at the asset's last byte", ITEM + 16, 0, true}, // patched below
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bad = good;
        set32(bad, r.at, r.value);
        // The offset depends on the asset's size, so this row writes it here: it points at the
        // last byte, which is made 'x' so no NUL ends the text.
        if (std::strcmp(r.what, "text at the asset's last byte") == 0) {
            // Unterminated: the last byte is not a NUL.
            bad.back() = 'x';
            set32(bad, r.at, static_cast<uint32_t>(bad.size() - 1));
        }
        // Exactly the bytes there: a read past them is caught by the sanitizer.
        std::vector<uint8_t> exact(bad.begin(), bad.end());
        qv27test::testCamera cam(64, 64);
        RwCameraBeginUpdate(cam.camera);
        for (float t : {0.5f, 2.0f, 4.5f})
            EXPECT_EQ(xCMrender(t, exact.data(), static_cast<uint32_t>(exact.size())), r.plays)
                << r.what;
        RwCameraEndUpdate(cam.camera);
        // Starting must agree with rendering: a roll that renders also runs.
        xCMstart(exact.data(), static_cast<uint32_t>(exact.size()), 0.0f, nullptr);
        EXPECT_EQ(xCMrunning(), r.plays) << r.what;
        xCMstop();
    }
    // A null asset of size 0 renders nothing.
    EXPECT_FALSE(xCMrender(1.0f, nullptr, 0));
}

} // namespace
