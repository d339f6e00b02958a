// The characters' tuning from the main INI file, the jump take-off speed, the talk
// animations and the bubble-bowl ball in use.
#include "core/anim/xAnim.h"
#include "core/ini/xIni.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/entity/zEntModelInfo.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class zEntPlayerTuningTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    void SetUp() override {
        saved = globals.player;
        globals.player.g.Gravity = 30.0f;
    }
    void TearDown() override { globals.player = saved; }

    void readIni(std::string text) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        xIniFile* ini = xIniParse(buf.data(), static_cast<int>(text.size()));
        ASSERT_NE(ini, nullptr);
        zEntPlayer_InitPlayerDefaultValues(ini);
        xIniDestroy(ini);
    }
};

// Flies a jump with the gravity profile (g2 until T, a linear blend to g1 over S, then g1)
// and returns the height where the vertical speed reaches zero.
double apexHeight(double v0, double g1, double g2, double T, double S) {
    const double dt = 1e-5;
    double v = v0, y = 0.0, t = 0.0;
    while (v > 0.0) {
        double a = t < T ? g2 : t < T + S ? g2 + (g1 - g2) * (t - T) / S : g1;
        double vNext = v - a * dt;
        y += 0.5 * (v + std::max(vNext, 0.0)) * dt * (vNext < 0.0 ? v / (v - vNext) : 1.0);
        v = vNext;
        t += dt;
    }
    return y;
}

} // namespace

TEST_F(zEntPlayerTuningTest, WithoutKeysEveryCharacterHoldsTheDefaults) {
    globals.player.currentCharData = nullptr;
    readIni("g.Gravity = 30\n");
    const zPlayerGlobals& p = globals.player;
    for (const zPlayerCharData* d : {&p.tamblorData, &p.dorrelData, &p.tambqelData}) {
        const float move[6] = {0.6f, 3.0f, 7.0f, 0.1f, 0.5f, 1.0f};
        for (int i = 0; i < 6; i++)
            EXPECT_FLOAT_EQ(d->MoveSpeed[i], move[i]);
        EXPECT_FLOAT_EQ(d->AnimSneak[0], 1.5f);
        EXPECT_FLOAT_EQ(d->AnimSneak[1], 0.5f);
        EXPECT_FLOAT_EQ(d->AnimSneak[2], 1.5f);
        EXPECT_FLOAT_EQ(d->AnimWalk[2], 2.5f);
        EXPECT_FLOAT_EQ(d->AnimRun[0], 3.0f);
        EXPECT_FLOAT_EQ(d->JumpGravity, 7.0f);
        EXPECT_FLOAT_EQ(d->GravSmooth, 0.25f);
        EXPECT_FLOAT_EQ(d->FloatSpeed, 1.0f);
        EXPECT_FLOAT_EQ(d->ButtsmashSpeed, 5.0f);
        EXPECT_FLOAT_EQ(d->ledge.animGrab, 0.1f);
        EXPECT_FLOAT_EQ(d->Jump.height, 2.0f);
        EXPECT_FLOAT_EQ(d->Jump.holdTime, 0.7f);
        EXPECT_FLOAT_EQ(d->Jump.buttonTime, 0.35f);
        EXPECT_FLOAT_EQ(d->Double.height, 1.0f);
        EXPECT_FLOAT_EQ(d->Bounce.height, 1.5f);
        EXPECT_FLOAT_EQ(d->Bounce.holdTime, 0.2f);
        EXPECT_FLOAT_EQ(d->Spring.height, 3.0f);
        EXPECT_FLOAT_EQ(d->Wall.height, 0.0f);
        EXPECT_FLOAT_EQ(d->Wall.impulse, 0.0f);
        EXPECT_FLOAT_EQ(d->WallJumpVelocity, 0.0f);
        // The default jump peaks at its height under the character's gravity profile.
        EXPECT_NEAR(apexHeight(d->Jump.impulse, 30, 7, 0.7, 0.25), 2.0, 1e-3);
        EXPECT_NEAR(apexHeight(d->Spring.impulse, 30, 7, 0.2, 0.25), 3.0, 1e-3);
    }
    EXPECT_FLOAT_EQ(p.tamblorData.spin_damp_xz, 15.0f);
    EXPECT_FLOAT_EQ(p.tamblorData.spin_damp_y, 15.0f);
    EXPECT_EQ(p.currentCharData, &p.tamblorData);
}

TEST_F(zEntPlayerTuningTest, KeysChangeOnlyTheirCharacterAndTheValuesTheyGive) {
    readIni("vq.Jump = 2.5\n"
            "dorrel.ledge.animGrab = 6\n"
            "tambqel.MoveSpeed = 1, 2\n"
            "dorrel.JumpGravity = 10\n"
            "vq.spin_damp_xz = 4\n");
    const zPlayerGlobals& p = globals.player;
    EXPECT_FLOAT_EQ(p.tamblorData.Jump.height, 2.5f);
    EXPECT_FLOAT_EQ(p.tamblorData.Jump.holdTime, 0.7f);
    EXPECT_FLOAT_EQ(p.tamblorData.Jump.buttonTime, 0.35f);
    EXPECT_NEAR(apexHeight(p.tamblorData.Jump.impulse, 30, 7, 0.7, 0.25), 2.5, 1e-3);
    EXPECT_FLOAT_EQ(p.dorrelData.Jump.height, 2.0f);
    EXPECT_FLOAT_EQ(p.dorrelData.ledge.animGrab, 0.2f);
    EXPECT_FLOAT_EQ(p.tamblorData.ledge.animGrab, 0.1f);
    EXPECT_FLOAT_EQ(p.tambqelData.MoveSpeed[0], 1.0f);
    EXPECT_FLOAT_EQ(p.tambqelData.MoveSpeed[1], 2.0f);
    EXPECT_FLOAT_EQ(p.tambqelData.MoveSpeed[2], 7.0f);
    EXPECT_FLOAT_EQ(p.tamblorData.MoveSpeed[0], 0.6f);
    // The impulse follows the character's own jump gravity.
    EXPECT_NEAR(apexHeight(p.dorrelData.Jump.impulse, 30, 10, 0.7, 0.25), 2.0, 1e-3);
    EXPECT_FLOAT_EQ(p.tamblorData.spin_damp_xz, 4.0f);
}

TEST(CalcJumpImpulse_Smooth, ApexInEachPartOfTheGravityProfile) {
    // While the jump gravity holds at the apex the speed is exactly sqrt(2 * 15 * h).
    for (float h : {0.5f, 2.0f, 3.675f}) {
        ASSERT_LE(std::sqrt(2.0f * h / 15.0f), 0.7f);
        EXPECT_FLOAT_EQ(CalcJumpImpulse_Smooth(30, 15, h, 0.7f, 0.25f), std::sqrt(30.0f * h)) << h;
    }
    EXPECT_EQ(CalcJumpImpulse_Smooth(30, 15, 0.0f, 0.7f, 0.25f), 0.0f);

    // Apex inside the blend and after it: the flown profile peaks at h (within the engine
    // cubic solver's precision, about 1%).
    struct Case {
        float h, T, S;
    } cases[] = {
        {4.3f, 0.7f, 0.25f}, {4.6f, 0.7f, 0.25f}, {8.0f, 0.7f, 0.25f}, {2.0f, 0.2f, 0.25f}};
    for (const Case& c : cases) {
        const float v0 = CalcJumpImpulse_Smooth(30, 15, c.h, c.T, c.S);
        EXPECT_NEAR(apexHeight(v0, 30, 15, c.T, c.S), c.h, 0.01 * c.h) << c.h;
    }
    // A height below the launch has no apex time in any part: no qualifying root.
    EXPECT_EQ(CalcJumpImpulse_Smooth(30, 15, -1.0f, 0.7f, 0.25f), 1.0f);
}

TEST_F(zEntPlayerTuningTest, TheBowlBallInUseFollowsTheMachoBowlLevel) {
    xEntBoulder* a = reinterpret_cast<xEntBoulder*>(0x1000);
    xEntBoulder* b = reinterpret_cast<xEntBoulder*>(0x2000);
    globals.player.bubbleBowlBall[0] = a;
    globals.player.bubbleBowlBall[1] = b;
    for (uint8_t level : {0, 1, 2, 3}) {
        globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = level;
        EXPECT_EQ(zEntPlayerGetBBowl(), level >= 2 ? b : a) << int(level);
    }
    globals.player.bubbleBowlBall[0] = globals.player.bubbleBowlBall[1] = nullptr;
}

namespace {

// A model with an animation table whose states are named as given; each state plays its own
// animation unless `shared` names one that plays the first state's.
struct talkModel {
    std::vector<xAnimState> states;
    std::vector<std::string> names;
    int files[8] = {};
    xAnimTable table = {};
    xAnimPlay play = {};
    xModelInstance model = {};

    talkModel(std::vector<std::string> n, int shared = -1) : states(n.size()), names(std::move(n)) {
        for (size_t i = 0; i < states.size(); i++) {
            states[i].Name = names[i].c_str();
            states[i].Data = reinterpret_cast<xAnimFile*>(&files[i == size_t(shared) ? 0 : i]);
            states[i].Next = i + 1 < states.size() ? &states[i + 1] : nullptr;
        }
        table.StateList = states.data();
        play.Table = &table;
        model.Anim = &play;
    }
};

void param(std::vector<uint8_t>& v, const char* name, const std::string& text, int words) {
    const uint32_t h = xStrHash(name);
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(h >> (24 - 8 * i)));
    v.push_back(static_cast<uint8_t>(words));
    v.insert(v.end(), 3, 0);
    std::string t = text;
    t.resize(size_t(words) * 4, '\0');
    v.insert(v.end(), t.begin(), t.end());
}

// A model-info asset with one entry and the given parameter bytes after it.
std::vector<uint8_t> modelInfo(const std::vector<uint8_t>& params) {
    std::vector<uint8_t> v(sizeof(xModelAssetInfo) + sizeof(xModelAssetInst), 0);
    const uint32_t head[2] = {XMODEL_INFO_MAGIC, 1};
    for (int w = 0; w < 2; w++)
        for (int i = 0; i < 4; i++)
            v[size_t(w) * 4 + size_t(i)] = static_cast<uint8_t>(head[w] >> (24 - 8 * i));
    v.insert(v.end(), params.begin(), params.end());
    return v;
}

std::vector<int> randomList(const zPlayerCharData& d) {
    return std::vector<int>(d.randomTalkAnims, d.randomTalkAnims + d.randomTalkCount);
}

} // namespace

TEST(zEntPlayerTalk, TalkStatesAndTheFixedListGiveTheRandomChoices) {
    talkModel m({"Idle01", "Talk01", "Walk", "talk02", "Talk03"});
    struct Case {
        std::string text;
        int count;
        std::vector<int> random;
    } cases[] = {
        {"2", 3, {0, 2}},
        {"", 3, {0, 1, 2}},
        {"1 2 3", 3, {0}},
        {"3.9, 9", 3, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> params;
        param(params, "OtherParam", "1 2 3", 2);
        param(params, "NonRandomTalkAnims", c.text, 2);
        std::vector<uint8_t> info = modelInfo(params);
        zPlayerCharData d = {};
        zEntPlayerTalkSetup(&m.model, d, xAssetView(info.data(), uint32_t(info.size())));
        EXPECT_EQ(d.talkAnimCount, c.count) << c.text;
        EXPECT_EQ(randomList(d), c.random) << c.text;
    }

    // Two talk states both named fixed: nothing random is left, so the first is.
    talkModel two({"Idle01", "Talk01", "Talk02"});
    std::vector<uint8_t> params;
    param(params, "NonRandomTalkAnims", "1, 2", 1);
    std::vector<uint8_t> info = modelInfo(params);
    zPlayerCharData d = {};
    zEntPlayerTalkSetup(&two.model, d, xAssetView(info.data(), uint32_t(info.size())));
    EXPECT_EQ(d.talkAnimCount, 2);
    EXPECT_EQ(randomList(d), std::vector<int>{0});
}

TEST(zEntPlayerTalk, CountEndsAtFourAtAPlaceholderAndAtAGap) {
    talkModel five({"Idle01", "Talk01", "Talk02", "Talk03", "Talk04", "Talk05"});
    zPlayerCharData d = {};
    zEntPlayerTalkSetup(&five.model, d, xAssetView());
    EXPECT_EQ(d.talkAnimCount, 4);
    EXPECT_EQ(randomList(d), (std::vector<int>{0, 1, 2, 3}));

    talkModel placeholder({"Idle01", "Talk01", "Talk02", "Talk03"}, 2);
    zEntPlayerTalkSetup(&placeholder.model, d, xAssetView());
    EXPECT_EQ(d.talkAnimCount, 1);

    talkModel none({"Idle01", "Talk02"});
    zEntPlayerTalkSetup(&none.model, d, xAssetView());
    EXPECT_EQ(d.talkAnimCount, 0);
    EXPECT_EQ(randomList(d), std::vector<int>{0});

    // A model without an animation player keeps the old values.
    xModelInstance bare = {};
    d.talkAnimCount = 3;
    zEntPlayerTalkSetup(&bare, d, xAssetView());
    EXPECT_EQ(d.talkAnimCount, 3);
}

TEST(zEntPlayerTalk, AParameterRunningPastTheAssetEndsTheWalk) {
    talkModel m({"Idle01", "Talk01", "Talk02", "Talk03"});
    std::vector<uint8_t> params;
    param(params, "OtherParam", "1", 3);
    param(params, "NonRandomTalkAnims", "2", 1);
    std::vector<uint8_t> info = modelInfo(params);
    // The first parameter claims more words than the asset holds: the fixed list after it
    // is never read, so every talk animation stays random.
    info[sizeof(xModelAssetInfo) + sizeof(xModelAssetInst) + 4] = 200;
    zPlayerCharData d = {};
    zEntPlayerTalkSetup(&m.model, d, xAssetView(info.data(), uint32_t(info.size())));
    EXPECT_EQ(d.talkAnimCount, 3);
    EXPECT_EQ(randomList(d), (std::vector<int>{0, 1, 2}));

    // The fixed list itself cut short by the asset's end.
    std::vector<uint8_t> cut;
    param(cut, "NonRandomTalkAnims", "2", 1);
    info = modelInfo(cut);
    info.pop_back();
    zEntPlayerTalkSetup(&m.model, d, xAssetView(info.data(), uint32_t(info.size())));
    EXPECT_EQ(randomList(d), (std::vector<int>{0, 1, 2}));
}
