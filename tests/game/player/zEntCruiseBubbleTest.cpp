// The cruise bubble's tweak table: defaults clamped and scaled, values read from a parameter
// list, the cheat group's overrides, and lists that end inside a record.
#include "game/player/zEntCruiseBubble.h"

#include "core/str/xString.h"
#include "game/entity/zEnt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace cruise_bubble;

namespace {

// A parameter list: per record the name's hash, the value's length in words and the text,
// padded so the next record starts 8 + 4 × words bytes on.
std::vector<uint8_t> paramList(const std::vector<std::pair<std::string, std::string>>& params) {
    std::vector<uint8_t> b;
    for (const auto& [name, text] : params) {
        const uint32_t h = xStrHash(name.c_str());
        const size_t need = text.size() + 1; // with its NUL
        const uint8_t words = static_cast<uint8_t>(need > 3 ? (need - 3 + 3) / 4 : 0);
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(h >> s));
        b.push_back(words);
        std::vector<uint8_t> area(3 + 4 * words, 0);
        std::memcpy(area.data(), text.c_str(), text.size());
        b.insert(b.end(), area.begin(), area.end());
    }
    return b;
}

tweak_group loaded(std::vector<uint8_t> list) {
    tweak_group t{};
    t.load(list.empty() ? nullptr : reinterpret_cast<xModelAssetParam*>(list.data()),
           static_cast<uint32_t>(list.size()));
    return t;
}

} // namespace

// Without a list every float holds its default, clamped and scaled into the code's units.
TEST(zEntCruiseBubbleTweak, DefaultsAreClampedAndScaled) {
    const tweak_group t = loaded({});
    EXPECT_FLOAT_EQ(t.missle_crash_angle, 0.5235988f);
    EXPECT_FLOAT_EQ(t.missle_fly_turn_ybound, 0.9424778f);
    EXPECT_FLOAT_EQ(t.player_fire_delay_wand, 1.0f / 15.0f);
    EXPECT_FLOAT_EQ(t.reticle_ang_hide, 22.5f * 0.017453292f);
    EXPECT_EQ(t.missle_hit_tests, 4);
    EXPECT_EQ(t.blast_emit, 300u);
    EXPECT_FLOAT_EQ(t.missle_appear_offset.z, 1.922f);
    EXPECT_EQ(t.env_texture, xStrHash("rainbowfilm_smooth32"));
    EXPECT_EQ(t.fresnel_texture, xStrHash("gloss_edge"));
}

// Values from the list: "TRUE" reads as 1, integers and floats are clamped before scaling,
// a vector takes the numbers it is given.
TEST(zEntCruiseBubbleTweak, ListValuesAreReadAndClamped) {
    const struct {
        const char* text;
        int32_t hitTests;
    } ints[] = {{"TRUE", 1}, {"true", 1}, {"250", 100}, {"0", 1}, {"7", 7}};
    for (const auto& r : ints) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(loaded(paramList({{"missle.hit_tests", r.text}})).missle_hit_tests, r.hitTests);
    }
    const tweak_group t = loaded(paramList({{"reticle.ang_hide", "120"},
                                            {"missle.appear.offset", "0 2"},
                                            {"missle.crash_angle", "15"}}));
    EXPECT_FLOAT_EQ(t.reticle_ang_hide, 1.5707964f);
    EXPECT_FLOAT_EQ(t.missle_appear_offset.x, 0.0f);
    EXPECT_FLOAT_EQ(t.missle_appear_offset.y, 2.0f);
    EXPECT_FLOAT_EQ(t.missle_appear_offset.z, 1.922f);
    EXPECT_FLOAT_EQ(t.missle_crash_angle, 15.0f * 0.017453292f);
}

// The cheat group keeps what the list gave, except the fields it overrides.
TEST(zEntCruiseBubbleTweak, TheCheatGroupKeepsTheListButItsOverrides) {
    std::vector<uint8_t> list =
        paramList({{"missle.life", "9"}, {"missle.fly.accel", "3"}, {"trail.bubble_rate", "5"}});
    CruiseBubble::load_groups(reinterpret_cast<xModelAssetParam*>(list.data()),
                              static_cast<uint32_t>(list.size()));
    EXPECT_FLOAT_EQ(normal_tweak.missle_life, 9.0f);
    EXPECT_FLOAT_EQ(normal_tweak.missle_fly_accel, 3.0f);
    EXPECT_FLOAT_EQ(normal_tweak.trail_bubble_rate, 5.0f);
    EXPECT_FLOAT_EQ(cheat_tweak.missle_life, 9.0f);       // kept
    EXPECT_FLOAT_EQ(cheat_tweak.missle_fly_accel, 12.0f); // overridden
    EXPECT_FLOAT_EQ(cheat_tweak.trail_bubble_rate, 90.0f);
    EXPECT_FLOAT_EQ(cheat_tweak.missle_crash_angle, 0.7536f);
    EXPECT_FLOAT_EQ(cheat_tweak.missle_fly_turn_ybound, 1.2424800395965576f);
    EXPECT_EQ(cheat_tweak.blast_emit, 400u);
    EXPECT_EQ(cheat_tweak.env_texture, xStrHash("aura2"));
    EXPECT_EQ(cheat_tweak.fresnel_texture, xStrHash("par_cruise_explode"));
    EXPECT_EQ(current_tweak, &normal_tweak);
}

// A list that ends inside a record, or a text with no end inside its record, leaves the
// defaults: nothing is read or upper-cased past the list.
TEST(zEntCruiseBubbleTweak, BadListsKeepTheDefaults) {
    std::vector<uint8_t> good = paramList({{"missle.hit_tests", "true"}});
    std::vector<uint8_t> cut(good.begin(), good.end() - 2);
    EXPECT_EQ(loaded(cut).missle_hit_tests, 4);
    std::vector<uint8_t> unterminated = paramList({{"missle.hit_tests", "12"}});
    for (size_t i = 5; i < unterminated.size(); i++)
        unterminated[i] = '9';
    EXPECT_EQ(loaded(unterminated).missle_hit_tests, 4);
    // A record claiming 255 words in a short list.
    std::vector<uint8_t> big = paramList({{"missle.hit_tests", "7"}});
    big[4] = 255;
    EXPECT_EQ(loaded(big).missle_hit_tests, 4);
}
