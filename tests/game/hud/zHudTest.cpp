// The HUD system: when its elements are shown and hidden, and the order they update in.
#include "game/hud/zHud.h"

#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "platform/model/iCutscene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;

// An element that records what it is asked to do.
class probe : public zHud::hud_element {
  public:
    explicit probe(const char* n) : name(n) {}
    void update(float) override { gCalls.push_back(name + " update"); }
    void show(bool peek) override { gCalls.push_back(name + (peek ? " peek" : " show")); }
    void hide() override { gCalls.push_back(name + " hide"); }
    void setup() override { gCalls.push_back(name + " setup"); }
    std::string name;
};

class zHudTest : public ::testing::Test {
  protected:
    zScene scene{};
    _tagxPad pad{};
    zCutsceneMgr mgr{};
    probe a{"a"}, b{"b"};
    eGameMode savedMode = eGameMode_Game;
    _tagTRCState savedPad = TRC_PadInserted;
    void SetUp() override {
        savedMode = gGameMode;
        savedPad = gTrcPad[0].state;
        gGameMode = eGameMode_Game;
        gTrcPad[0].state = TRC_PadInserted;
        scene.sceneID = xFourCC('D', 'M', '0', '1');
        globals.sceneCur = &scene;
        globals.pad[0] = &pad;
        globals.cmgr = nullptr;
        globals.player.controlOwner = 0;
        zHud::hud_system& hud = zHud::hud_system::instance();
        hud.destroy();
        hud.add(&a);
        hud.add(&b);
        hud.init();
        gCalls.clear();
    }
    void TearDown() override {
        zHud::hud_system::instance().destroy();
        globals.sceneCur = nullptr;
        globals.pad[0] = nullptr;
        globals.cmgr = nullptr;
        gGameMode = savedMode;
        gTrcPad[0].state = savedPad;
    }
    static std::vector<std::string> frame() {
        gCalls.clear();
        zHud::hud_system::instance().update(1.0f / 60.0f);
        return gCalls;
    }
};

using calls = std::vector<std::string>;

} // namespace

TEST_F(zHudTest, AddPushesAtTheHeadSoUpdatesRunInReverse) {
    zHud::hud_system& hud = zHud::hud_system::instance();
    hud.destroy();
    gCalls.clear();
    hud.add(&a);
    hud.add(&b);
    EXPECT_EQ(gCalls, (calls{"a setup", "b setup"}));
    EXPECT_EQ(hud.count(), 2);
    EXPECT_EQ(hud.element(0), &b);
    EXPECT_EQ(hud.element(1), &a);
    EXPECT_EQ(hud.element(2), nullptr);
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    zHud::show();
    EXPECT_EQ(gCalls, (calls{"b update", "a update", "b peek", "a peek"}));
}

TEST_F(zHudTest, PauseShowsOnceAndUnpauseHides) {
    gGameMode = eGameMode_Pause;
    EXPECT_EQ(frame(), (calls{"b peek", "a peek", "b update", "a update"}));
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    gGameMode = eGameMode_Game;
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    // The stall mode hides every frame.
    gGameMode = eGameMode_Stall;
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
}

TEST_F(zHudTest, CutscenesB402AndThePeek) {
    // A manager whose cutscene is not playing yet hides nothing; a playing one hides all.
    globals.cmgr = &mgr;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    xCutscene playing{};
    playing.ready = 1;
    mgr.csn = &playing;
    EXPECT_EQ(frame(), (calls{"b hide", "a hide", "b update", "a update"}));
    mgr.csn = nullptr;
    globals.cmgr = nullptr;
    // In B402 the elements hide and nothing updates.
    scene.sceneID = xFourCC('B', '4', '0', '2');
    EXPECT_EQ(frame(), (calls{"b hide", "a hide"}));
    scene.sceneID = xFourCC('D', 'M', '0', '1');
    // A new L press peeks; holding it does not repeat; not while someone holds control or
    // the first controller is missing.
    pad.pressed = XPAD_L;
    pad.held = XPAD_L;
    EXPECT_EQ(frame(), (calls{"b peek", "a peek", "b update", "a update"}));
    pad.pressed = 0;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    pad.pressed = XPAD_L;
    globals.player.controlOwner = 0x2;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
    globals.player.controlOwner = 0;
    gTrcPad[0].state = TRC_PadMissing;
    EXPECT_EQ(frame(), (calls{"b update", "a update"}));
}

// ---- The elements made of widgets ---------------------------------------------------------

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "game/ui/zTextBox.h"
#include "host/os/hostOS.h"

#include <bit>
#include <cstring>

namespace {

// A widget of a kind made from a record: the common part and big-endian words at offsets.
struct widgetRecord {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> object;
    widgetRecord(const xBaseKind& kind, uint32_t size, float x, float y, float w, float h)
        : bytes(size, 0), object(kind.size, 0) {
        word(0, 0x4343);
        const float f[5] = {x, y, 0.0f, w, h};
        for (int i = 0; i < 5; i++)
            word(16 + 4 * i, std::bit_cast<uint32_t>(f[i]));
    }
    void word(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    template <typename T> T* make(const xBaseKind& kind) {
        xBase* b = reinterpret_cast<xBase*>(object.data());
        kind.init(b, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())), kind);
        b->kind = &kind;
        return reinterpret_cast<T*>(b);
    }
};

class zHudElementTest : public ::testing::Test {
  protected:
    eGameMode savedMode = eGameMode_Game;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xhud::widget::scene_enter();
        savedMode = gGameMode;
        gGameMode = eGameMode_Game;
    }
    void TearDown() override {
        for (ztextbox*& t : zHud::ModelAndFontHideOnTextBox::includedTextBoxes)
            t = nullptr;
        gGameMode = savedMode;
        xMemPopBase(-1);
    }
    static void run(xhud::widget& w, int frames) {
        for (int i = 0; i < frames; i++)
            w.update_motives(1.0f / 60.0f);
    }
};

} // namespace

TEST_F(zHudElementTest, BarMeterMovesMarkerAndMeterAlongTheBar) {
    widgetRecord markerRec(xHudModelWidgetKind, 168, 100, 400, 16, 16);
    widgetRecord meterRec(xHudFontMeterWidgetKind, 352, 120, 380, 16, 16);
    widgetRecord minRec(xHudTextWidgetKind, 396, 90, 420, 40, 20);
    widgetRecord maxRec(xHudTextWidgetKind, 396, 400, 420, 40, 20);
    zHud::BarMeter<uint32_t> bar;
    zHud::TextureScroller scroller;
    bar.marker = markerRec.make<xhud::model_widget>(xHudModelWidgetKind);
    bar.meter = meterRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    bar.minText = minRec.make<xhud::text_widget>(xHudTextWidgetKind);
    bar.maxText = maxRec.make<xhud::text_widget>(xHudTextWidgetKind);
    bar.scroller = &scroller;
    bar.barLength = 256.0f;
    bar.markerHome[0] = 100.0f / 640.0f;
    bar.meterHome[0] = 120.0f / 640.0f;
    uint32_t value = 50;
    bar.value = &value;
    bar.update(0.0f);
    // Half of 256 pixels is 0.2 of the screen's width.
    EXPECT_FLOAT_EQ(bar.marker->current.x, 100.0f / 640.0f + 0.2f);
    EXPECT_FLOAT_EQ(bar.marker->home.x, 100.0f / 640.0f + 0.2f);
    EXPECT_FLOAT_EQ(bar.meter->current.x, 120.0f / 640.0f + 0.2f);
    EXPECT_FLOAT_EQ(bar.meter->value, 50.0f); // no change time: the meter jumps
    EXPECT_FLOAT_EQ(scroller.current, 0.5f);
    EXPECT_STREQ(bar.minText->text, "{c=ffffe600}0");
    EXPECT_STREQ(bar.maxText->text, "{c=ffffe600}100");
    // Nothing changes while the value stays.
    bar.marker->current.x = 0.0f;
    bar.update(0.0f);
    EXPECT_EQ(bar.marker->current.x, 0.0f);
    // A range of 0 leaves the bar as it is.
    bar.ownMax = 0;
    value = 0;
    bar.update(0.0f);
    EXPECT_EQ(bar.marker->current.x, 0.0f);
    EXPECT_FLOAT_EQ(scroller.current, 0.5f);
    // The signed bar prints signed bounds.
    zHud::BarMeter<int32_t> boss;
    boss.scroller = &scroller;
    boss.minText = bar.minText;
    boss.ownMin = -5;
    int32_t hp = 0;
    boss.value = &hp;
    boss.update(0.0f);
    EXPECT_STREQ(bar.minText->text, "{c=ffffe600}-5");
}

TEST_F(zHudElementTest, ModelAndFontShowsForFourSecondsWhenItsCountChanges) {
    widgetRecord modelRec(xHudModelWidgetKind, 168, 540, 20, 40, 40);
    widgetRecord fontRec(xHudFontMeterWidgetKind, 352, 580, 20, 16, 16);
    zHud::ModelAndFont e;
    e.model = modelRec.make<xhud::model_widget>(xHudModelWidgetKind);
    e.font = fontRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    uint32_t count = 0;
    e.source = &count;
    e.reset(); // hidden: slid out of the top
    run(*e.font, 120);
    EXPECT_LT(e.font->current.y, 0.0f);
    EXPECT_EQ(e.autoHide, 1);
    count = 3;
    e.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(e.font->value, 3.0f);
    EXPECT_EQ(e.last, 3u);
    run(*e.font, 60); // shown after a second
    EXPECT_NEAR(e.font->current.y, e.font->home.y, 1e-5f);
    run(*e.font, 4 * 60); // and hidden again after four
    EXPECT_LT(e.font->current.y, 0.0f);
    // A show that is no peek stays.
    e.show(false);
    run(*e.font, 6 * 60);
    EXPECT_NEAR(e.font->current.y, e.font->home.y, 1e-5f);
    e.disable();
    EXPECT_EQ(e.model->enabled, 0);
    e.enable();
    EXPECT_EQ(e.font->enabled, 1);
}

// A run switched off with a text box up: the next power-on forgets the boxes found in its scene,
// so the next run's menus do not ask a box that is gone.
TEST_F(zHudElementTest, APowerOnForgetsTheTextBoxesOfTheRunBefore) {
    ztextbox box{};
    box.flags = ztextbox::ACTIVE;
    zHud::ModelAndFontHideOnTextBox::includedTextBoxes[0] = &box;
    zHud::ModelAndFontHideOnTextBox::includedTextBoxes[6] = &box;
    ASSERT_TRUE(zHud::ModelAndFontHideOnTextBox::IsIncludedTextboxActive());
    OSInit();
    xMemInit();
    xMemPushBase();
    for (ztextbox* t : zHud::ModelAndFontHideOnTextBox::includedTextBoxes)
        EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(zHud::ModelAndFontHideOnTextBox::IsIncludedTextboxActive());
}

TEST_F(zHudElementTest, HideOnTextBoxWaitsWhileABoxIsUp) {
    widgetRecord fontRec(xHudFontMeterWidgetKind, 352, 580, 20, 16, 16);
    zHud::ModelAndFontHideOnTextBox e;
    e.font = fontRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    uint32_t count = 0;
    e.source = &count;
    e.reset();
    run(*e.font, 120);
    ztextbox box{};
    box.flags = ztextbox::ACTIVE;
    zHud::ModelAndFontHideOnTextBox::includedTextBoxes[3] = &box;
    EXPECT_TRUE(zHud::ModelAndFontHideOnTextBox::IsIncludedTextboxActive());
    count = 1;
    e.update(1.0f / 60.0f);
    EXPECT_EQ(e.showDeferred, 1);
    run(*e.font, 60);
    EXPECT_LT(e.font->current.y, 0.0f); // still out
    // The box goes: the deferred show runs.
    box.flags = 0;
    e.update(1.0f / 60.0f);
    EXPECT_EQ(e.showDeferred, 0);
    run(*e.font, 60);
    EXPECT_NEAR(e.font->current.y, e.font->home.y, 1e-5f);
    // A box coming up hides a shown element once.
    box.flags = ztextbox::ACTIVE;
    e.update(1.0f / 60.0f);
    EXPECT_EQ(e.hidden, 1);
    EXPECT_EQ(e.font->activity, 2u);
    // While paused the element shows even with a box up.
    gGameMode = eGameMode_Pause;
    e.show(false);
    EXPECT_EQ(e.font->activity, 1u);
    EXPECT_EQ(e.hidden, 0);
}

// ---- The game's meters --------------------------------------------------------------------

#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCar.h"
#include "game/player/zRewardsMgr.h"

namespace {

class zHudMeterTest : public zHudElementTest {
  protected:
    zSceneObjSlot slots[64] = {};
    int32_t savedPlayer = 0;
    zPlayerGlobals savedGlobals{};
    void SetUp() override {
        zHudElementTest::SetUp();
        zSceneObjHashtableInit(slots, 64);
        savedPlayer = gCurrentPlayer;
        savedGlobals = globals.player;
        gCurrentPlayer = 0;
    }
    void TearDown() override {
        globals.player = savedGlobals;
        gCurrentPlayer = savedPlayer;
        zSceneObjHashtableExit();
        zHudElementTest::TearDown();
    }
    // Files the widget under the hash of its name.
    void file(const char* name, xhud::widget* w) {
        w->base.id = xStrHash(name);
        zSceneObjHashtableAdd(w->base.id, &w->base);
    }
};

} // namespace

TEST_F(zHudMeterTest, TheMetersUpdateNitroTokensChestsPointsHealth) {
    zHud::hud_system& hud = zHud::hud_system::instance();
    hud.destroy();
    zHud::WumbbyRovizMeter health;
    zHud::ManlinessMeter points;
    zHud::TreasureChest chests;
    zHud::WobbinFlinderMeter tokens;
    zHud::NitroMeter nitro;
    // The player adds them in this order.
    hud.add(&health);
    hud.add(&points);
    hud.add(&chests);
    hud.add(&tokens);
    hud.add(&nitro);
    const zHud::hud_element* order[5] = {&nitro, &tokens, &chests, &points, &health};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(hud.element(i), order[i]) << i;
    hud.destroy();
}

TEST_F(zHudMeterTest, HealthShowsTheRowFirstAndPopsTheUnitThatChanged) {
    globals.player.tamblorData.Health = 3;
    globals.player.tamblorData.MaxHealth = 3;
    widgetRecord rec(xHudUnitMeterWidgetKind, 412, 20, 20, 32, 32);
    xhud::unit_meter_widget* u = rec.make<xhud::unit_meter_widget>(xHudUnitMeterWidgetKind);
    file("HUD_UNIT_METER_HEALTH", u);
    xModelInstance units[6][2] = {};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 2; k++) {
            units[i][k].Scale = {1.0f, 1.0f, 1.0f};
            u->model[i][k] = &units[i][k];
        }
    zHud::WumbbyRovizMeter health;
    health.setup();
    ASSERT_EQ(health.meter, u);
    EXPECT_EQ(u->enabled, 1);
    EXPECT_EQ(xhud::unit_meter_count(*u), 3u);
    // The first update after the reset shows the row without a pop.
    health.update(1.0f / 60.0f);
    EXPECT_EQ(health.first, 0);
    EXPECT_EQ(u->activity, 1u);
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(units[i][k].Scale.x, 1.0f);
    // A unit lost: the unit now empty (index 2) pops and grows back over about ten frames.
    globals.player.tamblorData.Health = 2;
    health.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(u->value, 2.0f);
    EXPECT_FLOAT_EQ(units[2][0].Scale.x, 0.001f);
    EXPECT_FLOAT_EQ(units[2][0].Scale.z, 0.001f);
    EXPECT_EQ(units[2][1].Scale.x, 1.0f);
    run(*u, 9);
    EXPECT_LT(units[2][0].Scale.x, 1.0f);
    run(*u, 2);
    EXPECT_FLOAT_EQ(units[2][0].Scale.x, 1.001f);
    // A new maximum shows that many units, at most six.
    globals.player.tamblorData.MaxHealth = 9;
    health.update(1.0f / 60.0f);
    EXPECT_EQ(xhud::unit_meter_count(*u), 6u);
    // A frame time of 0 pops nothing (no speed to grow at) but still counts.
    units[1][0].Scale.x = 1.0f;
    globals.player.tamblorData.Health = 1;
    health.update(0.0f);
    EXPECT_EQ(units[1][0].Scale.x, 1.0f);
    EXPECT_FLOAT_EQ(u->value, 1.0f);
}

TEST_F(zHudMeterTest, PointsBarTakesItsLengthHomesAndUpgradeBound) {
    globals.player.upgradeLevel = 2;
    globals.player.shinyPoints = 2000;
    widgetRecord barRec(xHudModelWidgetKind, 168, 100, 400, 228, 20);
    widgetRecord notchRec(xHudModelWidgetKind, 168, 100, 396, 8, 28);
    widgetRecord pointsRec(xHudFontMeterWidgetKind, 352, 128, 380, 16, 24);
    widgetRecord boundRec(xHudTextWidgetKind, 396, 340, 380, 60, 20);
    auto* bar = barRec.make<xhud::model_widget>(xHudModelWidgetKind);
    // The bar's model: five vertices, of which 0, 2 and 4 lie in u 0..0.5 and v 0.5..1 (both
    // ends inclusive); 1 is right of it, 3 above it.
    RwTexCoords uv[5] = {
        {0.0f, 0.5f}, {0.75f, 0.75f}, {0.5f, 1.0f}, {0.25f, 0.25f}, {0.25f, 0.75f}};
    RpGeometry geometry{};
    geometry.numVertices = 5;
    geometry.texCoords = uv;
    RpAtomic atomic{};
    atomic.object.type = rpATOMIC;
    atomic.geometry = &geometry;
    xModelInstance barModel{};
    barModel.Atomic = &atomic;
    bar->model = &barModel;
    auto* notch = notchRec.make<xhud::model_widget>(xHudModelWidgetKind);
    auto* pts = pointsRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    auto* bound = boundRec.make<xhud::text_widget>(xHudTextWidgetKind);
    file("HUD_MODEL_MANILESS_POINTS", bar);
    file("HUD_MODEL_MANILESS_POINTS_NOTCH", notch);
    file("HUD_FONT_MANLINESS_POINTS", pts);
    file("HUD_TEXT_MANLINESS_UPGRADE", bound);
    zHud::ManlinessMeter m;
    m.setup();
    EXPECT_FLOAT_EQ(m.barLength, 200.0f);
    EXPECT_FLOAT_EQ(m.markerHome[0], 100.0f / 640.0f - 0.00625f);
    EXPECT_FLOAT_EQ(m.meterHome[0], 128.0f / 640.0f - 0.5f * 16.0f / 640.0f);
    EXPECT_FLOAT_EQ(pts->value, 2000.0f); // set at once
    EXPECT_EQ(m.scroller, &m.barScroller);
    EXPECT_FLOAT_EQ(m.barScroller.scale, -0.5f);
    // Level 2 runs from 1000 to 3000: 2000 points fill half the bar.
    m.update(1.0f / 60.0f);
    EXPECT_EQ(m.rangeLower, zRewardsMgr::upgradeSlotsPoints[1]);
    EXPECT_EQ(m.rangeUpper, zRewardsMgr::upgradeSlotsPoints[2]);
    const float half = 0.5f * 200.0f / 640.0f;
    EXPECT_FLOAT_EQ(notch->home.x, m.markerHome[0] + half);
    EXPECT_FLOAT_EQ(pts->home.x, m.meterHome[0] + half);
    EXPECT_STREQ(bound->text, "{c=ffffe600}3000");
    // The scroller took vertices 0, 2 and 4 and slid their v by -0.5 x the half filled.
    ASSERT_EQ(m.barScroller.count, 3);
    const float v[5] = {0.25f, 0.75f, 0.75f, 0.25f, 0.5f};
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(uv[i].v, v[i]) << i;
    EXPECT_FLOAT_EQ(uv[1].u, 0.75f);
    // Saved points are shown without counting.
    m.SetImmediateValue(2500);
    EXPECT_FLOAT_EQ(pts->value, 2500.0f);
    EXPECT_EQ(pts->speed, 0.0f);

    // The scene left and the next one entered with the same player, whose meters outlive
    // their scenes: the new scene's widgets start at their records' places, and the first
    // update puts the marker and the points at the unchanged 2000 points, half along the bar.
    m.update(1.0f / 60.0f);
    m.destroy();
    notch = notchRec.make<xhud::model_widget>(xHudModelWidgetKind);
    pts = pointsRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    file("HUD_MODEL_MANILESS_POINTS_NOTCH", notch);
    file("HUD_FONT_MANLINESS_POINTS", pts);
    m.setup();
    ASSERT_FLOAT_EQ(notch->home.x, 100.0f / 640.0f) << "set up at the record's place";
    m.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(notch->home.x, m.markerHome[0] + half);
    EXPECT_FLOAT_EQ(notch->current.x, m.markerHome[0] + half);
    EXPECT_FLOAT_EQ(pts->home.x, m.meterHome[0] + half);
}

TEST_F(zHudMeterTest, WithTheCarCurrentTheTokenMeterIsOffAndTheNitroMeterCounts) {
    widgetRecord modelRec(xHudModelWidgetKind, 168, 540, 20, 40, 40);
    widgetRecord fontRec(xHudFontMeterWidgetKind, 352, 580, 20, 16, 16);
    auto* model = modelRec.make<xhud::model_widget>(xHudModelWidgetKind);
    auto* font = fontRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    file("HUD_MODEL_WOBBIN_FLINDER", model);
    file("HUD_FONT_WOBBIN_FLINDER", font);
    globals.player.virarovCount = 4;
    gCurrentPlayer = 2;
    zHud::WobbinFlinderMeter tokens;
    tokens.setup();
    EXPECT_EQ(model->enabled, 0);
    EXPECT_EQ(font->enabled, 0);
    globals.player.virarovCount = 5;
    tokens.update(1.0f / 60.0f);
    tokens.show(false);
    EXPECT_EQ(tokens.last, 4u);
    EXPECT_EQ(font->enabled, 0);
    // Another character: the tokens count and show.
    gCurrentPlayer = 0;
    tokens.update(1.0f / 60.0f);
    EXPECT_EQ(tokens.last, 5u);
    EXPECT_FLOAT_EQ(font->value, 5.0f);
    tokens.show(false);
    EXPECT_EQ(font->enabled, 1);
    EXPECT_EQ(font->activity, 1u);
}

// The nitro meter counts the car's own nitros: what the car holds at setup, then each one
// used as the car spends it; with another character it stays hidden and does not follow.
TEST_F(zHudMeterTest, TheNitroMeterShowsTheCarsNitrosAsTheyAreUsed) {
    widgetRecord modelRec(xHudModelWidgetKind, 168, 540, 20, 40, 40);
    widgetRecord fontRec(xHudFontMeterWidgetKind, 352, 580, 20, 16, 16);
    auto* model = modelRec.make<xhud::model_widget>(xHudModelWidgetKind);
    auto* font = fontRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    file("HUD_MODEL_NITRO", model);
    file("HUD_FONT_NITRO", font);
    zCar* car = zEntPlayerCarGetCar();
    ASSERT_NE(car, nullptr);
    int32_t& stock = *car->GetVarNitros();
    const int32_t savedStock = stock;
    gCurrentPlayer = 2;
    stock = 3;
    zHud::NitroMeter nitro;
    nitro.setup();
    EXPECT_FLOAT_EQ(font->value, 3.0f);
    EXPECT_EQ(nitro.last, 3u);
    for (const int32_t left : {2, 1, 0}) {
        stock = left; // a boost takes one
        nitro.update(1.0f / 60.0f);
        EXPECT_EQ(nitro.last, static_cast<uint32_t>(left));
        EXPECT_FLOAT_EQ(font->value, static_cast<float>(left));
    }
    // Another character: the meter keeps what it showed.
    gCurrentPlayer = 0;
    stock = 7;
    nitro.update(1.0f / 60.0f);
    EXPECT_EQ(nitro.last, 0u);
    stock = savedStock;
}

#include "testKit.h"

TEST_F(zHudMeterTest, TheHudCameraIsParallelWithAUnitWindow) {
    ASSERT_TRUE(qv27test::startKit(64, 64));
    zHud::hud_system& hud = zHud::hud_system::instance();
    hud.shutdown();
    hud.startup();
    RwCamera* cam = zHud::HudCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(RwCameraGetProjection(cam), rwPARALLEL);
    EXPECT_FLOAT_EQ(RwCameraGetViewWindow(cam)->x, 1.0f);
    EXPECT_FLOAT_EQ(RwCameraGetViewWindow(cam)->y, 1.0f);
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(cam), 0.3f);
    EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(cam), 10000.0f);
    EXPECT_NE(RwCameraGetFrame(cam), nullptr);
    hud.shutdown();
    EXPECT_EQ(zHud::HudCamera(), nullptr);
}

TEST_F(zHudMeterTest, WidgetsNamingObjectsOfOtherKindsGetNone) {
    zHud::hud_system::instance().init(); // the game's services for the widgets
    // A text widget whose text box id names a font meter keeps the default style.
    widgetRecord fontRec(xHudFontMeterWidgetKind, 352, 0, 0, 16, 16);
    auto* font = fontRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    file("NOT A TEXT BOX", font);
    widgetRecord textRec(xHudTextWidgetKind, 396, 0, 0, 100, 20);
    textRec.word(40, xStrHash("NOT A TEXT BOX"));
    auto* text = textRec.make<xhud::text_widget>(xHudTextWidgetKind);
    text->setup();
    EXPECT_EQ(text->tb.font.width, 0.0f);
    EXPECT_FLOAT_EQ(text->current.a, 1.0f);
    // A text box of its kind lends its style and colour.
    ztextbox box{};
    box.base.kind = &zTextBoxKind;
    box.base.id = xStrHash("A TEXT BOX");
    std::vector<uint8_t> boxRecord(132, 0);
    box.asset = reinterpret_cast<const ztextboxAsset*>(boxRecord.data());
    box.tb = xtextbox::create();
    box.tb.font.width = 0.04f;
    box.tb.font.color = {255, 0, 0, 128};
    zSceneObjHashtableAdd(box.base.id, &box.base);
    textRec.word(40, box.base.id);
    text = textRec.make<xhud::text_widget>(xHudTextWidgetKind);
    text->setup();
    EXPECT_FLOAT_EQ(text->tb.font.width, 0.04f);
    EXPECT_FLOAT_EQ(text->current.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(text->home.g, 0.0f);
    // Finding a meter's widgets by name checks their kinds: a font meter is no model widget.
    EXPECT_EQ(zHud::find_model_widget("NOT A TEXT BOX"), nullptr);
    EXPECT_EQ(zHud::find_font_meter("NOT A TEXT BOX"), font);
    EXPECT_EQ(zHud::find_unit_meter("A TEXT BOX"), nullptr);
}

namespace {
constexpr float DT = 1.0f / 60.0f;
}

TEST_F(zHudMeterTest, ComboEffectsWriteTheirTextsForTheirClocks) {
    widgetRecord rec(xHudTextWidgetKind, 396, 200, 100, 200, 40);
    auto* t = rec.make<xhud::text_widget>(xHudTextWidgetKind);
    xhud::motive m{};
    m.end = 0.9f;
    const struct {
        uint32_t combo;
        float dt; // from a clock of 0
        const char* text;
    } cases[] = {
        // 0.36 s of 0.9 over five letters: n = 0.5 + 0.36 / 0.18 = 2.
        {4, 0.36f, "{c=ffffe600}CO"},
        // size 0.6 sin(1.0) + 0.4 + 0.01 = 0.91.
        {10, 0.5f, "{font=0}{w*0.91}{h*0.91}{c=ffffe600}COMBO"},
        {13, 0.36f, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}BO{~:c}"},
        {6, 0.36f, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}C{c=ff3333dd}O{c=ffffe600}MBO{~:c}"},
        {3, 0.1f, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}COMBO"},
        // The newest letter (O, position n - 1) moves on by the count, now 1.
        {15, 0.36f, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}CP"},
    };
    for (const auto& c : cases) {
        std::strcpy(zHud::ManlinessMeter::combos[c.combo].text, "COMBO");
        zHud::ComboGlobals::Time[c.combo] = 0.0f;
        t->set_text("");
        m.total = 0.0f;
        auto effect = zHud::ComboEffect(c.combo);
        ASSERT_NE(effect, nullptr) << c.combo;
        EXPECT_TRUE(effect(*t, m, c.dt)) << c.combo;
        EXPECT_STREQ(t->text, c.text) << c.combo;
    }
    // Combo 15's next frame on the same letter: the count grows to 2; past "z" it wraps to "A".
    zHud::ComboEffect(15)(*t, m, 0.0f);
    EXPECT_STREQ(t->text, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}CQ");
    std::strcpy(zHud::ManlinessMeter::combos[15].text, "xz");
    zHud::ComboGlobals::Time[15] = 0.0f;
    zHud::ComboGlobals::Combo15Count = 0;
    zHud::ComboEffect(15)(*t, m, 0.9f);
    EXPECT_STREQ(t->text, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}xA");
    EXPECT_EQ(zHud::ComboGlobals::Combo15Count, 0u);
    // A newest character that is no letter stays itself (its own place, not the next one's).
    std::strcpy(zHud::ManlinessMeter::combos[15].text, "C1M");
    zHud::ComboGlobals::Time[15] = 0.0f;
    zHud::ComboGlobals::Combo15Count = 3;
    zHud::ComboEffect(15)(*t, m, 0.5f);
    EXPECT_STREQ(t->text, "{font=0}{w*0.9}{h*0.9}{c=ffffe600}C1");
    EXPECT_EQ(zHud::ComboGlobals::Combo15Count, 0u);
    EXPECT_EQ(zHud::ComboEffect(2), nullptr);
    EXPECT_EQ(zHud::ComboEffect(16), nullptr);
    // Typewriter shows nothing while no letter is due.
    t->set_text("kept");
    zHud::ComboGlobals::Time[4] = 0.0f;
    zHud::ComboEffect(4)(*t, m, 0.01f);
    EXPECT_STREQ(t->text, "kept");
    // A long text never runs past the widget's 127 characters.
    std::memset(zHud::ManlinessMeter::combos[5].text, 'x', 63);
    zHud::ManlinessMeter::combos[5].text[63] = '\0';
    zHud::ComboGlobals::Time[5] = 0.0f;
    zHud::ComboEffect(5)(*t, m, 0.45f);
    EXPECT_LE(std::strlen(t->text), 127u);
    for (auto& c : zHud::ManlinessMeter::combos)
        c.text[0] = '\0';
}

TEST_F(zHudMeterTest, ALowComboShowsPlainClearsAfterItsSlideAndPendingUpgradesPopTheIcon) {
    zRewardsMgr rewards{};
    globals.player.rewardsMgr = &rewards;
    globals.player.shinyPoints = 100;
    globals.player.skillPointsLeft = 0; // a scene set up earlier may have left some pending
    widgetRecord comboRec(xHudTextWidgetKind, 396, 200, 100, 200, 40);
    widgetRecord pointsRec(xHudTextWidgetKind, 396, 420, 100, 100, 40);
    widgetRecord iconRec(xHudModelWidgetKind, 168, 20, 20, 32, 32);
    auto* combo = comboRec.make<xhud::text_widget>(xHudTextWidgetKind);
    auto* comboPts = pointsRec.make<xhud::text_widget>(xHudTextWidgetKind);
    auto* icon = iconRec.make<xhud::model_widget>(xHudModelWidgetKind);
    file("HUD_TEXT_COMBO_TEXT", combo);
    file("HUD_TEXT_COMBO_POINTS", comboPts);
    file("HUD_MODEL_UPGRADE_ICON", icon);
    zHud::ManlinessMeter m;
    m.setup();
    EXPECT_EQ(combo->enabled, 0);
    EXPECT_EQ(comboPts->enabled, 0);
    m.update(DT);

    // Points with a combo of index 2 and 25 points: the points text shows and clears.
    combo->enabled = 1; // left on by an earlier combo
    rewards.last_combo_index = 2;
    rewards.last_combo_points = 25;
    globals.player.shinyPoints = 125;
    m.update(DT);
    EXPECT_EQ(comboPts->enabled, 1);
    EXPECT_STREQ(comboPts->text, "{c=ffffe600}{font=0}{font=0}{w*0.9}{h*0.9}+25");
    EXPECT_EQ(combo->activity, 1u) << "shown";
    combo->set_text("plain");
    // 0.9 s later it slides out and 0.1 s after that it is cleared, back at its place.
    int frames = 0;
    while (combo->enabled && frames < 200) {
        combo->update(DT);
        frames++;
        if (frames == 50) {
            EXPECT_STREQ(combo->text, "plain") << "no effect rewrites it";
        }
    }
    EXPECT_NEAR(frames, 60 + 1, 2); // 0.9 s + 0.1 s
    EXPECT_STREQ(combo->text, "");
    EXPECT_FLOAT_EQ(combo->current.x, 200.0f / 640.0f);
    // Back up at its place (the slide's last step of that frame still runs after it).
    EXPECT_NEAR(combo->current.y, 100.0f / 480.0f, 0.01f);
    EXPECT_EQ(rewards.last_combo_index, 0u);

    // A combo index of 16 shows nothing.
    combo->enabled = 1;
    combo->activity = 0;
    combo->clear_motives();
    rewards.last_combo_index = 16;
    globals.player.shinyPoints = 130;
    m.update(DT);
    EXPECT_EQ(combo->activity, 0u);
    EXPECT_EQ(combo->motives, nullptr);

    // A new pending upgrade pops the icon from 0.001 back to 1 over about ten frames.
    globals.player.skillPointsLeft = 1;
    globals.player.shinyPoints = 140;
    m.update(DT);
    EXPECT_EQ(icon->enabled, 1);
    EXPECT_FLOAT_EQ(icon->scale_x, 0.001f);
    for (int i = 0; i < 12; i++)
        icon->update(DT);
    EXPECT_FLOAT_EQ(icon->scale_x, 1.001f);
    // Without pending upgrades the icon is off every frame.
    globals.player.skillPointsLeft = 0;
    m.update(DT);
    EXPECT_EQ(icon->enabled, 0);
    globals.player.rewardsMgr = nullptr;
}

#include "game/ui/zUI.h"

TEST_F(zHudMeterTest, WhileAutoSaveShowsTheTokenMeterHidesAndItsShowWaits) {
    widgetRecord modelRec(xHudModelWidgetKind, 168, 540, 20, 40, 40);
    widgetRecord fontRec(xHudFontMeterWidgetKind, 352, 580, 20, 16, 16);
    auto* model = modelRec.make<xhud::model_widget>(xHudModelWidgetKind);
    auto* font = fontRec.make<xhud::font_meter_widget>(xHudFontMeterWidgetKind);
    file("HUD_MODEL_WOBBIN_FLINDER", model);
    file("HUD_FONT_WOBBIN_FLINDER", font);
    // "AUTO_SAVE" is a menu element (a controller record, not shown).
    widgetRecord saveRec(zUIControllerKind, 80, 0, 0, 64, 32);
    auto* save = saveRec.make<zUIController>(zUIControllerKind);
    save->base.id = xStrHash("AUTO_SAVE");
    zSceneObjHashtableAdd(save->base.id, &save->base);
    globals.player.virarovCount = 2;
    zHud::WobbinFlinderMeter tokens;
    tokens.setup();
    ASSERT_EQ(tokens.autoSave, &save->base);
    tokens.show(false);
    EXPECT_EQ(font->activity, 1u);
    // While it shows, the meter hides every frame and takes up no count.
    save->visible = 1;
    globals.player.virarovCount = 3;
    for (int i = 0; i < 3; i++) {
        font->activity = 1;
        tokens.update(DT);
        EXPECT_EQ(font->activity, 2u) << i;
    }
    EXPECT_EQ(tokens.last, 2u);
    tokens.show(false);
    EXPECT_EQ(tokens.showDeferred, 1);
    EXPECT_EQ(font->activity, 2u);
    // Gone again, the count is taken and the deferred show made.
    save->visible = 0;
    tokens.update(DT);
    EXPECT_EQ(tokens.last, 3u);
    EXPECT_EQ(tokens.showDeferred, 0);
    EXPECT_EQ(font->activity, 1u);
    // A box still up holds the deferred show until it goes.
    ztextbox box{};
    box.flags = ztextbox::ACTIVE;
    zHud::ModelAndFontHideOnTextBox::includedTextBoxes[0] = &box;
    save->visible = 1;
    tokens.show(false);
    save->visible = 0;
    tokens.update(DT);
    EXPECT_EQ(tokens.showDeferred, 1);
    box.flags = 0;
    tokens.update(DT);
    EXPECT_EQ(tokens.showDeferred, 0);
    EXPECT_EQ(font->activity, 1u);
}

TEST_F(zHudMeterTest, ACentredComboTextIsClearedTooAfterItsFade) {
    // Centred on the screen the hide only fades it: it is cleared 0.1 s later all the same.
    widgetRecord rec(xHudTextWidgetKind, 396, 220, 220, 200, 40);
    auto* t = rec.make<xhud::text_widget>(xHudTextWidgetKind);
    t->setup();
    t->enabled = 1;
    t->set_text("+25");
    xhud::motive m{};
    zHud::HideAndClearText(*t, m);
    EXPECT_EQ(t->current.a, 0.0f);
    run(*t, 8);
    EXPECT_STREQ(t->text, "");
    EXPECT_EQ(t->enabled, 0);
}
