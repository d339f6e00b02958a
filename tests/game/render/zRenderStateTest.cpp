#include "game/render/zRenderState.h"

#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The kit's states that the presets set.
const int32_t kStates[] = {2, 6, 7, 8, 9, 10, 11, 12, 14, 20};

// The kit's value of each of those states now.
std::map<int32_t, int32_t> kitStates() {
    std::map<int32_t, int32_t> m;
    for (int32_t state : kStates) {
        RwInt32 value = -1;
        RwRenderStateGet(static_cast<RwRenderState>(state), &value);
        m[state] = value;
    }
    return m;
}

// Puts one value into every state (the switches keep 0 or 1), so that what a switch sets
// shows; returns the states as they then stand.
std::map<int32_t, int32_t> scrambleKit(int32_t value = 77) {
    for (int32_t state : kStates)
        RwRenderStateSet(static_cast<RwRenderState>(state), rwIntState(value));
    return kitStates();
}

// The default set as it stands after the defaults are applied (the filter ends on linear
// with linear mipmaps); fog keeps what it had.
std::map<int32_t, int32_t> defaults(int32_t fog) {
    return {{2, 1}, {6, 1}, {7, 2}, {8, 1}, {9, 6}, {10, 5}, {11, 6}, {12, 1}, {14, fog}, {20, 1}};
}

// A preset's deviations, written the way the presets are documented: "zw0" Z write off, "zt1"
// Z test on, "cf" camera fog off, "va0" vertex alpha off, "src1" source blend one, "srcA"
// source blend source alpha, "dst0" destination blend zero, "dst1" one, "dstA" one minus
// source alpha, "flat", "goraud", "cull0" none, "cull1" back, "clamp", "fog0".
std::vector<std::pair<int32_t, int32_t>> parse(const std::string& text) {
    static const std::map<std::string, std::pair<int32_t, int32_t>> words = {
        {"zw0", {8, 0}},     {"zt0", {6, 0}},    {"zt1", {6, 1}},    {"cf", {-1, 0}},
        {"va0", {12, 0}},    {"va1", {12, 1}},   {"src1", {10, 2}},  {"srcA", {10, 5}},
        {"dst0", {11, 1}},   {"dst1", {11, 2}},  {"dstA", {11, 6}},  {"flat", {7, 1}},
        {"gouraud", {7, 2}}, {"cull0", {20, 1}}, {"cull1", {20, 2}}, {"clamp", {2, 3}},
        {"fog0", {14, 0}},
    };
    std::vector<std::pair<int32_t, int32_t>> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(words.at(w));
    return out;
}

const char* const kDeviations[50] = {
    "",
    "",
    "",
    "",                         // 0-3
    "cf cull1",                 // 4
    "",                         // 5
    "zw0 zt0 cf va0 src1 dst0", // 6
    "cf",                       // 7
    "zw0 cf flat",              // 8
    "zw0 dst1",                 // 9
    "zw0",
    "zw0",                              // 10, 11
    "cull1",                            // 12
    "zw0 zt0 cf",                       // 13
    "cull1",                            // 14
    "va0",                              // 15
    "zw0 va0",                          // 16
    "zt0 zw0 cf va1 srcA dstA",         // 17
    "cf zw0 zt0 va0 src1 dst0 flat",    // 18
    "cf zt0 flat",                      // 19
    "va0 flat src1 dst0",               // 20
    "va0 dst1",                         // 21
    "cf zw0 zt0 va0 src1 dst0",         // 22
    "zw0 zt1 cf dst1",                  // 23
    "cf zt0 va0 src1 dst0",             // 24
    "cf zw0 zt0",                       // 25
    "cf zw0 dst1",                      // 26
    "cf zw0 src1 dst1",                 // 27
    "cf zw0 va0 dst1",                  // 28
    "cf va0",                           // 29
    "clamp cf",                         // 30
    "zw0 zt0 va0 src1 dst0 cf",         // 31
    "zw0 src1 dst1 cf",                 // 32
    "zw0 src1 dst1 clamp cf",           // 33
    "zw0 src1 dst1 cf",                 // 34
    "zw0 cf",                           // 35
    "zw0 src1 dst1 cull1 cf",           // 36
    "zw0 cf",                           // 37
    "src1 dst0 cf",                     // 38
    "zw0 dst1",                         // 39
    "fog0 zw0",                         // 40
    "fog0 va1 zw0 zt0",                 // 41
    "fog0 clamp",                       // 42
    "fog0",                             // 43
    "fog0 zw0",                         // 44
    "zw0 cf",                           // 45
    "fog0 va1 zw0 zt1 cull0 srcA dst1", // 46
    "clamp zw0 zt1 va1 cull1 gouraud",  // 47
    "",                                 // 48
    "zw0 va0",                          // 49
};

class renderStatePresets : public ::testing::Test {
  protected:
    void SetUp() override {
        zRenderStateClear();
        scrambled = scrambleKit();
    }
    void TearDown() override { zRenderStateClear(); }
    std::map<int32_t, int32_t> scrambled;
};

} // namespace

TEST_F(renderStatePresets, DefaultsThenPresetOne) {
    zRenderStateBegin();
    EXPECT_EQ(kitStates(), defaults(scrambled.at(14)));
    EXPECT_EQ(zRenderStateCurrent(), 1);
}

TEST_F(renderStatePresets, EveryPresetIsTheDefaultsThenItsDeviations) {
    for (int32_t p = 0; p < 50; p++) {
        // From states unlike any preset's, both ways round for the on/off states.
        for (int32_t value : {0, 77}) {
            SCOPED_TRACE(testing::Message() << p << " from " << value);
            // From another preset, so that every switch applies.
            zRenderState(p == 5 ? 48 : 5);
            const std::map<int32_t, int32_t> before = scrambleKit(value);
            zRenderState(p);
            EXPECT_EQ(zRenderStateCurrent(), p);

            // The camera's fog is no kit state and has no state to look at yet.
            std::map<int32_t, int32_t> expected = defaults(before.at(14));
            for (const auto& d : parse(kDeviations[p]))
                if (d.first >= 0)
                    expected[d.first] = d.second;
            EXPECT_EQ(kitStates(), expected);
        }
    }
}

TEST_F(renderStatePresets, SwitchingToTheCurrentPresetSetsNothing) {
    zRenderState(SDRS_Particles);
    std::map<int32_t, int32_t> before = scrambleKit();
    zRenderState(SDRS_Particles);
    zRenderState(8);
    EXPECT_EQ(kitStates(), before);

    zRenderStateBegin();
    before = scrambleKit();
    zRenderState(SDRS_Default);
    EXPECT_EQ(kitStates(), before);
}

TEST_F(renderStatePresets, AfterTheSceneLoadTheFirstSwitchApplies) {
    zRenderState(SDRS_Default);
    zRenderStateClear();
    EXPECT_EQ(zRenderStateCurrent(), 0);
    const std::map<int32_t, int32_t> before = scrambleKit();
    zRenderState(SDRS_Default); // even the defaults' own preset
    EXPECT_EQ(kitStates(), defaults(before.at(14)));
    EXPECT_EQ(zRenderStateCurrent(), 1);

    // Preset 0 is then "none" and is current only after a switch to it.
    zRenderStateClear();
    const std::map<int32_t, int32_t> untouched = scrambleKit();
    zRenderState(SDRS_Unknown);
    EXPECT_EQ(kitStates(), untouched);
}

// A new boot's kit has its own states: the first switch of the new run applies, even to the
// preset the run before left current.
TEST_F(renderStatePresets, AfterAPowerOnTheFirstSwitchApplies) {
    zRenderState(SDRS_Default);
    OSInit();
    EXPECT_EQ(zRenderStateCurrent(), 0);
    const std::map<int32_t, int32_t> before = scrambleKit();
    zRenderState(SDRS_Default);
    EXPECT_EQ(kitStates(), defaults(before.at(14)));
}

TEST_F(renderStatePresets, NumbersWithoutAPresetApplyTheDefaultsOnly) {
    for (int32_t p : {50, 60, -3}) {
        zRenderState(SDRS_HUD);
        const std::map<int32_t, int32_t> before = scrambleKit();
        zRenderState(p);
        EXPECT_EQ(kitStates(), defaults(before.at(14))) << p;
        EXPECT_EQ(zRenderStateCurrent(), p);
    }
}
