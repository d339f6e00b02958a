// Screen effects: the global fade, the letterbox, point glares, pulse glares, the full-screen
// glare and the order the fades are drawn in, on a small frame of the kit.
#include "core/fx/xScrFx.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/fx/xScreenFade.h"
#include "core/pack/packTest.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "platform/render/iScrFX.h"
#include "platform/system/iSystem.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace qv27test;

namespace {

// Tests the screen-effects module by replacing its game hooks with lambdas that read the
// file-level globals below, so a test can steer pause, menu, scene-drawn state, frame time, the
// list of screen-fade objects and an overlay callback just by assigning them. Before each test the
// fixture installs the hooks and resets the fade, letterbox, pulse glares and full-screen glare,
// and afterwards it clears them again so no state carries into the next test. Update tests drive
// xScrFxUpdate with explicit time steps and read back colours, timers and slots. Drawing tests
// start the kit on a 64 x 64 frame and inspect pixels after each render call.
bool gPaused = false;
bool gMenu = false;
bool gDrawn = true;
float gFrameTime = 0.0f;
// Points at the fixture's vector only between SetUp and TearDown. The screenFades hook
// dereferences it without a check, so the hooks are only meant to run while a test is live.
std::vector<xScreenFade>* gFades = nullptr;
// Run by the rescueOverlay hook during rendering; left empty, the hook does nothing.
std::function<void()> gOverlay;

// Width and height of the test frame in pixels. With the view window of 1 this gives 32 pixels per
// world unit at distance 1.
constexpr int kSize = 64;

class xScrFxTest : public ::testing::Test {
  protected:
    std::unique_ptr<testCamera> cam;
    std::vector<xScreenFade> fades;

    // The globals are reset first because every hook reads them. The letterbox alpha and size are
    // set before the letterbox reset, so each test starts with opaque, fully open bars.
    void SetUp() override {
        gPaused = gMenu = false;
        gDrawn = true;
        gFrameTime = 0.0f;
        gFades = &fades;
        gOverlay = nullptr;
        xScrFxGameHooks hooks{};
        hooks.gamePaused = [] { return gPaused; };
        hooks.menuRunning = [] { return gMenu; };
        hooks.sceneDrawn = [] { return gDrawn; };
        hooks.frameTime = [] { return gFrameTime; };
        // Reports the count through the out-parameter and returns null for an empty list instead
        // of data() of an empty vector.
        hooks.screenFades = [](int32_t* count) {
            *count = static_cast<int32_t>(gFades->size());
            return gFades->empty() ? nullptr : gFades->data();
        };
        hooks.rescueOverlay = [] {
            if (gOverlay)
                gOverlay();
        };
        xScrFxSetGameHooks(hooks);
        xScrFxInit();
        xScrFxLetterBoxSetAlpha(255);
        xScrFxLetterBoxSetSize(0.0f);
        xScrFxLetterboxReset();
        xScrFX_PulseGlaresReset();
        // The full-screen glare switch is a module global, so tests turn it on and off by plain
        // assignment.
        sFullScreenGlareOn = false;
    }
    void TearDown() override {
        // The camera is released before the hooks are cleared and the module is initialised again
        // with an empty hook set.
        cam.reset();
        xScrFxSetGameHooks({});
        xScrFxInit();
        xScrFX_PulseGlaresReset();
        sFullScreenGlareOn = false;
        gFades = nullptr;
        gOverlay = nullptr;
    }

    // The kit on a 64 x 64 frame, a camera at the origin looking along +z (a view window of
    // 1: at distance d the frame is 2d wide), cleared to the colour and in update.
    void startDrawing(std::array<uint8_t, 4> clear = {0, 0, 0, 255}) {
        // An ASSERT inside a void helper only returns from the helper, so callers wrap
        // startDrawing in ASSERT_NO_FATAL_FAILURE to stop the whole test.
        ASSERT_TRUE(startKit(kSize, kSize));
        cam = std::make_unique<testCamera>(kSize, kSize);
        const RwV2d window = {1.0f, 1.0f};
        // A window of 1 makes the frame 2 units wide at distance 1, so one unit covers 32 of the
        // 64 pixels.
        RwCameraSetViewWindow(cam->camera, &window);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        const RwRGBA c = {clear[0], clear[1], clear[2], clear[3]};
        RwCameraClear(cam->camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        // Culling, depth test, depth writes and fog are all off, so quads of either winding are
        // drawn whatever their depth.
        setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
        setState(rwRENDERSTATEZTESTENABLE, 0);
        setState(rwRENDERSTATEZWRITEENABLE, 0);
        setState(rwRENDERSTATEFOGENABLE, 0);
    }
    // Additive drawing by vertex alpha, as glares are drawn.
    static void additive() {
        setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
        setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
        setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    }
    // The source replaces the destination and vertex alpha is ignored, so a drawn quad shows its
    // colour exactly.
    static void opaque() {
        setState(rwRENDERSTATEVERTEXALPHAENABLE, 0);
        setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
        setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
    }
    // Red channel of the camera's pixel; the tests draw grey or white, so red stands for all
    // channels.
    int red(int x, int y) const { return cam->pixel(x, y)[0]; }
    // Rows of column x whose red is above 0.
    int litRows(int x) const {
        int n = 0;
        for (int y = 0; y < kSize; y++)
            n += red(x, y) > 0 ? 1 : 0;
        return n;
    }
    int litPixels() const {
        int n = 0;
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                n += red(x, y) > 0 ? 1 : 0;
        return n;
    }
    // Identity orientation: right along +x, up along +y, looking along +z from the origin.
    static xMat4x3 cameraAtOrigin() {
        xMat4x3 m{};
        m.right = {1, 0, 0};
        m.up = {0, 1, 0};
        m.at = {0, 0, 1};
        m.pos = {0, 0, 0};
        return m;
    }
    // Returned as a vector so EXPECT_EQ can compare and print all four channels at once.
    static std::vector<int> fadeColor() {
        const xColor_tag c = xScrFxFadeColor();
        return {c.r, c.g, c.b, c.a};
    }
};

// ---- Global fade ----

TEST_F(xScrFxTest, AFadeOfNoTimeWithHoldIsCompleteAtTheFirstUpdateAndStays) {
    // Each pass leaves the fade stopped, so the second time value starts from the same state as
    // the first.
    for (float seconds : {0.0f, -3.0f}) { // a negative time counts as none
        xScrFxFade(&g_CLEAR, &g_BLACK, seconds, 1);
        EXPECT_TRUE(xScrFxIsFading());
        xScrFxUpdate(nullptr, 1.0f / 60.0f);
        // One update of a zero-length fade already gives the target, opaque black.
        EXPECT_EQ(fadeColor(), (std::vector<int>{0, 0, 0, 255}));
        for (int i = 0; i < 10; i++)
            xScrFxUpdate(nullptr, 1.0f / 60.0f);
        EXPECT_TRUE(xScrFxIsFading());
        EXPECT_EQ(fadeColor(), (std::vector<int>{0, 0, 0, 255}));
        xScrFxStopFade();
        EXPECT_FALSE(xScrFxIsFading());
    }
    // Without hold it is gone at the first update.
    xScrFxFade(&g_CLEAR, &g_BLACK, 0.0f, 0);
    // With hold 0, a fade of no time is removed in its first update rather than held.
    xScrFxUpdate(nullptr, 1.0f / 60.0f);
    EXPECT_FALSE(xScrFxIsFading());
}

// After 3 x 0.25 = 0.75 of the 1 s fade, alpha is 255 x 0.75 = 191.25, truncated to 191. The
// fourth update reaches 1.0 s and, without hold, the fade ends at once, before any fully black
// frame.
TEST_F(xScrFxTest, AFadeWithoutHoldVanishesTheFrameItsTimeIsUpEvenNearlyBlack) {
    xScrFxFade(&g_CLEAR, &g_BLACK, 1.0f, 0);
    for (int i = 0; i < 3; i++)
        xScrFxUpdate(nullptr, 0.25f);
    EXPECT_TRUE(xScrFxIsFading());
    EXPECT_EQ(fadeColor(), (std::vector<int>{0, 0, 0, 191}));
    xScrFxUpdate(nullptr, 0.25f);
    EXPECT_FALSE(xScrFxIsFading());
}

TEST_F(xScrFxTest, FadeChannelsAreTruncatedInSignedArithmetic) {
    // Falling and rising channels at a quarter of the way: 200 - 47.5, 10 + 47.5, 255 - 63.75.
    const xColor_tag from = {200, 10, 0, 255}, to = {10, 200, 0, 0};
    xScrFxFade(&from, &to, 1.0f, 1);
    xScrFxUpdate(nullptr, 0.25f);
    EXPECT_EQ(fadeColor(), (std::vector<int>{152, 57, 0, 191}));
    xScrFxUpdate(nullptr, 0.5f);
    // At 0.75 of the way: red 200 - 142.5 = 57.5 gives 57, green 10 + 142.5 = 152.5 gives 152,
    // alpha 255 - 191.25 = 63.75 gives 63.
    EXPECT_EQ(fadeColor(), (std::vector<int>{57, 152, 0, 63}));
    xScrFxUpdate(nullptr, 0.25f);
    // At the full time the target colour is reached exactly and, with hold 1, kept.
    EXPECT_EQ(fadeColor(), (std::vector<int>{10, 200, 0, 0}));
}

TEST_F(xScrFxTest, WhilePausedFadesStandStillAndGlaresGoOnAgeing) {
    // A screen-fade object running beside the global fade.
    std::vector<uint8_t> record(32, 0);
    record[4] = 110;
    record[19] = 255;                            // alpha
    record[20] = record[24] = record[28] = 0x3F; // 1.0 s each
    record[21] = record[25] = record[29] = 0x80;
    // Only one element is added before its address is handed out through the hook, so the vector
    // must not grow after this or the object would move.
    fades.emplace_back();
    xScreenFade::load(fades[0], xAssetView(record.data(), 32));
    fades[0].base.kind = &xScreenFadeKind;
    fades[0].base.eventFunc(nullptr, &fades[0].base, XEVENT_START_FADE, nullptr,
                            xParamWidget::none(), 0);

    xScrFxFade(&g_CLEAR, &g_BLACK, 1.0f, 1);
    const xVec3 pos = {0, 0, 5};
    // A point glare with a life of 1 s; its pulse-glare neighbour is timed at 0.4 s.
    const int32_t glare = xScrFXGlareAdd(&pos, 1.0f, 1.0f, 1.0f, 255, 255, 255, 255, nullptr);
    glare_mgr[0].flags = XPULSEGLARE_ACTIVE | XPULSEGLARE_TIMED;
    glare_mgr[0].lifeTime = 0.4f;

    // Half of the 1 s fade: alpha 255 x 0.5 = 127.5, truncated to 127 for both the global fade and
    // the fade object.
    xScrFxUpdate(nullptr, 0.5f);
    EXPECT_EQ(fadeColor()[3], 127);
    EXPECT_EQ(fades[0].currentColor.a, 127);
    // Paused for 0.25 s: both fades and the object's timer stay at 0.5 s, while the pulse glare's
    // 0.75 s passes its 0.4 s and the point glare's life falls to 0.25.
    gPaused = true;
    xScrFxUpdate(nullptr, 0.25f);
    EXPECT_EQ(fadeColor()[3], 127);
    EXPECT_EQ(fades[0].currentColor.a, 127);
    EXPECT_FLOAT_EQ(fades[0].timer, 0.5f);
    EXPECT_EQ(glare_mgr[0].flags & XPULSEGLARE_ACTIVE, 0u); // 0.75 s > 0.4 s
    EXPECT_TRUE(xScrFXGlareActive(glare));
    // A second paused 0.25 s brings the point glare's life to 0, freeing its slot; the fade still
    // has not moved.
    xScrFxUpdate(nullptr, 0.25f);
    EXPECT_FALSE(xScrFXGlareActive(glare)); // its second is up
    EXPECT_EQ(fadeColor()[3], 127);
    gPaused = false;
    // Unpaused, the fades resume at 0.5 s and reach 0.75 s: alpha 191 for both.
    xScrFxUpdate(nullptr, 0.25f);
    EXPECT_EQ(fadeColor()[3], 191);
    EXPECT_EQ(fades[0].currentColor.a, 191);
    // The fade object is reset before the fixture's vector is destroyed.
    fades[0].base.eventFunc(nullptr, &fades[0].base, XEVENT_RESET, nullptr, xParamWidget::none(),
                            0);
}

// ---- Drawing the fades ----

TEST_F(xScrFxTest, FadeObjectsInSceneOrderThenTheGlobalFadeThenTheRescueOverlay) {
    ASSERT_NO_FATAL_FAILURE(startDrawing({100, 100, 100, 255}));
    std::vector<uint8_t> record(32, 0);
    record[4] = 110;
    // All three objects exist before any address is taken, so the data pointer the hook returns
    // stays valid.
    fades.resize(3);
    for (xScreenFade& f : fades) {
        xScreenFade::load(f, xAssetView(record.data(), 32));
        f.base.kind = &xScreenFadeKind;
    }
    // The first idle (not drawn, whatever its colour), the second holding white, the third
    // fading in a translucent red.
    fades[0].currentColor = {0, 255, 0, 255};
    fades[1].state = XSCREENFADE_HOLD;
    fades[1].currentColor = {255, 255, 255, 255};
    fades[2].state = XSCREENFADE_DOWN;
    fades[2].currentColor = {255, 0, 0, 0};
    // The global fade half-way to black.
    xScrFxFade(&g_CLEAR, &g_BLACK, 1.0f, 1);
    // The two states are idled around the update so only the global fade advances, then restored
    // for drawing.
    fades[1].state = XSCREENFADE_IDLE; // not stepped by the update
    fades[2].state = XSCREENFADE_IDLE;
    xScrFxUpdate(nullptr, 0.5f);
    fades[1].state = XSCREENFADE_HOLD;
    fades[2].state = XSCREENFADE_DOWN;
    ASSERT_EQ(fadeColor()[3], 127);

    std::array<int, 4> atOverlay{};
    gOverlay = [&] { atOverlay = cam->pixel(10, 10); };
    xScrFxRender(cam->camera);
    // White over the grey, then black at 127/255 over it: the overlay comes after both.
    EXPECT_NEAR(atOverlay[0], 128, 1);
    EXPECT_EQ(atOverlay[0], atOverlay[1]);
    // The pixel after rendering matches what the overlay saw, and the far corner matches too, so
    // each fade covers the whole frame and nothing is drawn after the overlay.
    EXPECT_EQ(cam->pixel(10, 10), atOverlay);
    EXPECT_EQ(cam->pixel(63, 63), atOverlay);
    // The boxes lie at the far depth, written for them.
    EXPECT_FLOAT_EQ(cam->depth(5, 5), RwIm2DGetFarScreenZ());

    // Without a fade nothing is drawn.
    xScrFxStopFade();
    // With the global fade stopped and every object idle, rendering must leave the cleared grey
    // untouched.
    for (xScreenFade& f : fades)
        f.state = XSCREENFADE_IDLE;
    const RwRGBA c = {100, 100, 100, 255};
    RwCameraClear(cam->camera, &c, rwCAMERACLEARIMAGE);
    xScrFxRender(cam->camera);
    EXPECT_EQ(cam->pixel(10, 10), (std::array<int, 4>{100, 100, 100, 255}));
}

// ---- Letterbox ----

TEST_F(xScrFxTest, TheBarsOfSize40GrowBy100PixelsASecondAndAreFullAfterAFifthLess) {
    // At 100 lines a second and a frame time of 0.1 s, each render grows the bars 10 lines: 10,
    // 20, 30, 40, then held at the target 40.
    xScrFxLetterBoxSetSize(40.0f); // of 480 lines, on a 480-line frame buffer
    xScrFxLetterbox(1);
    EXPECT_TRUE(xScrFxLetterboxShown());
    EXPECT_FLOAT_EQ(xScrFxLetterboxTarget(), 40.0f);
    gFrameTime = 0.1f;
    const float expected[] = {10, 20, 30, 40, 40};
    for (float h : expected) {
        xScrFxRenderLetterBox(nullptr);
        EXPECT_NEAR(xScrFxLetterboxHeight(), h, 1e-4f);
    }
    // Off: they slide out the same way; reset opens them at once.
    xScrFxLetterbox(0);
    // Turned off, one frame takes 10 lines away: 40 to 30.
    xScrFxRenderLetterBox(nullptr);
    EXPECT_NEAR(xScrFxLetterboxHeight(), 30.0f, 1e-4f);
    xScrFxLetterbox(1);
    // Turned on again from 30, one frame reaches the 40 target.
    xScrFxRenderLetterBox(nullptr);
    EXPECT_NEAR(xScrFxLetterboxHeight(), 40.0f, 1e-4f);
    xScrFxLetterboxReset();
    EXPECT_FLOAT_EQ(xScrFxLetterboxHeight(), 0.0f);
    EXPECT_FLOAT_EQ(xScrFxLetterboxTarget(), 0.0f);
    EXPECT_FALSE(xScrFxLetterboxShown());

    // The size is scaled to the frame buffer's height.
    const uint32_t lines = FB_YRES;
    // The size is scaled when it is set, not when the bars are shown, so FB_YRES is restored
    // before xScrFxLetterbox and the target still uses 240 lines: 40 x 240 / 480 = 20.
    FB_YRES = 240;
    xScrFxLetterBoxSetSize(40.0f);
    FB_YRES = lines;
    xScrFxLetterbox(1);
    EXPECT_FLOAT_EQ(xScrFxLetterboxTarget(), 20.0f);
}

TEST_F(xScrFxTest, DuringTheFrontEndMenuOnMeansOffAndWithoutTheSceneDrawnTheBarsStandStill) {
    xScrFxLetterBoxSetSize(40.0f);
    gFrameTime = 0.1f;
    xScrFxLetterbox(1);
    xScrFxRenderLetterBox(nullptr);
    ASSERT_NEAR(xScrFxLetterboxHeight(), 10.0f, 1e-4f);
    // While the front-end menu runs, asking for bars shows none and sets the target to 0.
    gMenu = true;
    xScrFxLetterbox(1);
    EXPECT_FALSE(xScrFxLetterboxShown());
    EXPECT_FLOAT_EQ(xScrFxLetterboxTarget(), 0.0f);
    // One 0.1 s step at 100 lines a second takes the 10 lines back to 0.
    xScrFxRenderLetterBox(nullptr);
    EXPECT_FLOAT_EQ(xScrFxLetterboxHeight(), 0.0f); // retracted
    gMenu = false;
    xScrFxLetterbox(1);
    // While the scene is not drawn, three renders leave the bars at 0 even though they are on.
    gDrawn = false;
    for (int i = 0; i < 3; i++)
        xScrFxRenderLetterBox(nullptr);
    EXPECT_FLOAT_EQ(xScrFxLetterboxHeight(), 0.0f);
    gDrawn = true;
    // The first render with the scene drawn again grows them by one step of 10.
    xScrFxRenderLetterBox(nullptr);
    EXPECT_NEAR(xScrFxLetterboxHeight(), 10.0f, 1e-4f);
}

TEST_F(xScrFxTest, TheBarsAreDrawnAtTheTopAndBottomInTheirAlpha) {
    ASSERT_NO_FATAL_FAILURE(startDrawing({200, 200, 200, 255}));
    iScrFxBegin();
    xScrFxLetterBoxSetSize(12.0f);
    xScrFxLetterbox(1);
    // A frame time of 1 s is 100 lines, far past the 12-line target, so the bars are full in one
    // render.
    gFrameTime = 1.0f;
    xScrFxRenderLetterBox(cam->camera);
    // On the 64-row frame the top bar covers rows 0 to 11 and the bottom one rows 52 to 63, both
    // black; rows 12 to 51 keep the grey.
    EXPECT_EQ(red(30, 0), 0);
    EXPECT_EQ(red(30, 11), 0);
    EXPECT_EQ(red(30, 12), 200);
    EXPECT_EQ(red(30, 51), 200);
    EXPECT_EQ(red(30, 52), 0);
    EXPECT_EQ(red(30, 63), 0);
    // Half-transparent bars.
    const RwRGBA c = {200, 200, 200, 255};
    RwCameraClear(cam->camera, &c, rwCAMERACLEARIMAGE);
    xScrFxLetterBoxSetAlpha(128);
    xScrFxRenderLetterBox(cam->camera);
    // Black at alpha 128 over 200: 200 x (255 - 128) / 255 = 99.6, within 1 of 99.
    EXPECT_NEAR(red(30, 5), 99, 1);
    EXPECT_EQ(red(30, 30), 200);
    iScrFxEnd();
}

// ---- Point glares ----

TEST_F(xScrFxTest, TheEleventhGlareGetsMinusOneAndAFreedSlotIsTakenAgain) {
    // Slots are handed out from index 0 up, one per add, while any is free.
    const xVec3 pos = {0, 0, 1};
    for (int i = 0; i < XSCRFX_GLARES; i++)
        EXPECT_EQ(xScrFXGlareAdd(&pos, 5, 1, 1, 255, 255, 255, 255, nullptr), i);
    // With every slot taken the add returns -1.
    EXPECT_EQ(xScrFXGlareAdd(&pos, 5, 1, 1, 255, 255, 255, 255, nullptr), -1);
    xScrFXGlareDisable(3);
    EXPECT_FALSE(xScrFXGlareActive(3));
    // The freed slot 3 is the one the next add takes.
    EXPECT_EQ(xScrFXGlareAdd(&pos, 5, 1, 1, 255, 255, 255, 255, nullptr), 3);
    xScrFxReset();
    for (int i = 0; i < XSCRFX_GLARES; i++)
        EXPECT_FALSE(xScrFXGlareActive(i));
}

TEST_F(xScrFxTest, LifeAndStrengthFallTogetherAndChangeKeepsWhatIsNegative) {
    const xVec3 pos = {1, 2, 3}, moved = {4, 5, 6};
    const int32_t g = xScrFXGlareAdd(&pos, 2.0f, 4.0f, 1.0f, 255, 255, 255, 255, nullptr);
    xScrFxUpdate(nullptr, 0.5f);
    // Life falls 1 a second: 2 to 1.5 in 0.5 s, while the strength falls 2 a second: 4 to 3.
    EXPECT_FLOAT_EQ(sGlare[g].life, 1.5f);
    EXPECT_FLOAT_EQ(sGlare[g].strength, 3.0f);
    // Negative life and strength keep the current values; only the position changes.
    xScrFXGlareChange(g, &moved, -1.0f, -1.0f);
    EXPECT_FLOAT_EQ(sGlare[g].pos.x, 4.0f);
    EXPECT_FLOAT_EQ(sGlare[g].life, 1.5f);
    EXPECT_FLOAT_EQ(sGlare[g].strength, 3.0f);
    // New values replace them; the decay stays 2 a second.
    xScrFXGlareChange(g, &pos, 3.0f, 1.0f);
    xScrFxUpdate(nullptr, 0.25f);
    // After the new values, 0.25 s takes life 3 to 2.75 and strength 1 to 0.5, still 2 a second.
    EXPECT_FLOAT_EQ(sGlare[g].life, 2.75f);
    EXPECT_FLOAT_EQ(sGlare[g].strength, 0.5f);
    EXPECT_TRUE(xScrFXGlareActive(g));
    // 2.75 s takes the life to exactly 0, which frees the slot.
    xScrFxUpdate(nullptr, 2.75f); // life 0: freed
    EXPECT_FALSE(xScrFXGlareActive(g));
}

// A pickup keeps -1 from a full pool as its glare: it names no slot.
TEST_F(xScrFxTest, AnIndexOutsideTheTenSlotsChangesNothingAndIsNeverActive) {
    const xVec3 pos = {0, 0, 1}, moved = {9, 9, 9};
    for (int i = 0; i < XSCRFX_GLARES; i++)
        xScrFXGlareAdd(&pos, 5, 1, 1, 255, 255, 255, 255, nullptr);
    // A byte copy of every slot, compared after the bad calls to show none of them wrote anything.
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(sGlare),
                                      reinterpret_cast<const uint8_t*>(sGlare + XSCRFX_GLARES));
    // Covers -1 from a full pool, the first indices past the last slot, a large negative and a
    // large positive value.
    for (int32_t bad : {-1, 10, 11, -100, 1 << 30}) {
        SCOPED_TRACE(bad);
        xScrFXGlareChange(bad, &moved, 1.0f, 1.0f);
        xScrFXGlareDisable(bad);
        EXPECT_FALSE(xScrFXGlareActive(bad));
    }
    EXPECT_EQ(std::memcmp(before.data(), sGlare, before.size()), 0);
}

TEST_F(xScrFxTest, AGlareAheadAtTenWithStrengthFiveShinesAtHalfAndCreepsTowardTheCamera) {
    ASSERT_NO_FATAL_FAILURE(startDrawing());
    additive();
    const xMat4x3 camera = cameraAtOrigin();
    const xVec3 ahead = {0, 0, 10};
    // Alpha 100 at intensity 0.5: 50 of white added to black.
    const int32_t g = xScrFXGlareAdd(&ahead, 10.0f, 5.0f, 10.0f, 255, 255, 255, 100, nullptr);
    // Each render draws the glare and then moves it 0.5 toward the camera: 10 to 9.5.
    xScrFXGlareRender(camera);
    EXPECT_NEAR(red(32, 32), 50, 1);
    EXPECT_FLOAT_EQ(sGlare[g].pos.z, 9.5f);
    xScrFXGlareRender(camera);
    EXPECT_FLOAT_EQ(sGlare[g].pos.z, 9.0f);
    // A glare placed again every frame keeps a fixed 0.5 toward the camera.
    xScrFXGlareChange(g, &ahead, -1.0f, -1.0f);
    xScrFXGlareRender(camera);
    EXPECT_FLOAT_EQ(sGlare[g].pos.z, 9.5f);

    // Directly behind the camera the intensity is 0: not drawn, not moved.
    const RwRGBA black = {0, 0, 0, 255};
    RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE);
    xScrFXGlareDisable(g);
    const xVec3 behind = {0, 0, -10};
    // Directly behind the camera the glare is neither drawn nor moved, so its z stays at -10.
    const int32_t b = xScrFXGlareAdd(&behind, 10.0f, 5.0f, 10.0f, 255, 255, 255, 255, nullptr);
    xScrFXGlareRender(camera);
    EXPECT_FLOAT_EQ(sGlare[b].pos.z, -10.0f);
    EXPECT_EQ(litPixels(), 0);
    // At the camera's own position nothing is drawn either.
    xScrFXGlareChange(b, &camera.pos, -1.0f, -1.0f);
    xScrFXGlareRender(camera);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(xScrFxTest, AGlaresAlphaTimesIntensityIsHeldAt255) {
    ASSERT_NO_FATAL_FAILURE(startDrawing());
    additive();
    const xVec3 ahead = {0, 0, 10};
    // Intensity 2.04 at the drawn distance: 255 x 2.04 = 520, which wraps round to 8.
    xScrFXGlareAdd(&ahead, 10.0f, 20.4f, 10.0f, 255, 255, 255, 255, nullptr);
    xScrFXGlareRender(cameraAtOrigin());
    // A full red of 255 rather than 8 shows the product is held at 255 before it becomes a byte.
    EXPECT_EQ(red(32, 32), 255);
}

// The texture the test creates; the asset reader below returns it in place of reading the asset's
// bytes.
RwTexture* gShine = nullptr;

// One RWTX asset type whose reader ignores the bytes it is given, reports the size of a pointer
// and returns gShine; a zeroed entry closes the list.
const PKRAssetType sTextureType[] = {
    [] {
        PKRAssetType t{};
        t.typetag = xFourCC('R', 'W', 'T', 'X');
        // The asset stands for the texture the test made.
        t.readXForm = [](void*, uint32_t, void*, uint32_t, uint32_t* outsize) -> void* {
            *outsize = sizeof(RwTexture*);
            return gShine;
        };
        return t;
    }(),
    PKRAssetType{},
};

TEST_F(xScrFxTest, AGlareWithoutARasterTakesParticleShine) {
    ASSERT_NO_FATAL_FAILURE(startDrawing());
    const xVec3 pos = {0, 0, 1};
    // Without the texture the glare is drawn untextured.
    int32_t g = xScrFXGlareAdd(&pos, 1, 1, 1, 255, 255, 255, 255, nullptr);
    // Before any scene supplies the texture, an add without a raster leaves the slot's raster
    // null.
    EXPECT_EQ(sGlare[g].raster, nullptr);
    xScrFXGlareDisable(g);

    RwRaster* raster = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    gShine = RwTextureCreate(raster);
    // Builds a pack named after the scene, with one layer holding asset 0, the RWTX asset named
    // particle_shine with three bytes of data, so loading the scene runs the reader above.
    const std::string dir = packtest::useDisc("scrfx_particle_shine");
    vjpPack p;
    vjpLayer l;
    l.assets.push_back(0);
    p.assets.push_back(packtest::asset("particle_shine", xFourCC('R', 'W', 'T', 'X'), {1, 2, 3}));
    p.layers.push_back(l);
    packtest::put(dir, "GL01.VJP", packtest::build(p));
    ASSERT_EQ(xSTStartup(sTextureType), 1);
    const uint32_t scene = xFourCC('G', 'L', '0', '1');
    ASSERT_TRUE(packtest::loadScene(scene));
    // With the scene loaded, an add without a raster takes the raster of the returned texture.
    g = xScrFXGlareAdd(&pos, 1, 1, 1, 255, 255, 255, 255, nullptr);
    EXPECT_EQ(sGlare[g].raster, raster);
    // A raster given is kept.
    RwRaster* own = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    const int32_t h = xScrFXGlareAdd(&pos, 1, 1, 1, 255, 255, 255, 255, own);
    EXPECT_EQ(sGlare[h].raster, own);
    // The scene is unloaded before gShine is destroyed, and the test's own raster is destroyed
    // last.
    EXPECT_EQ(packtest::unloadScene(scene), 0);
    packtest::releaseDisc();
    RwTextureDestroy(gShine);
    RwRasterDestroy(own);
}

// ---- Pulse glares ----

TEST_F(xScrFxTest, AfterResetEveryPulseGlareIsInertAndTheUpdateChangesNothing) {
    // Positions are set to a marker first so the check below can show reset leaves them alone.
    for (xPulseGlare& g : glare_mgr)
        g.pos = {1, 2, 3};
    xScrFX_PulseGlaresReset();
    for (const xPulseGlare& g : glare_mgr) {
        // Every slot comes back with no flags and the same reset size, life time, offset, alpha,
        // facing limit and pulse function.
        EXPECT_EQ(g.flags, 0u);
        EXPECT_FLOAT_EQ(g.facingLimit, -0.44807363f);
        EXPECT_EQ(g.pulseFn, xPulseFn);
        EXPECT_FLOAT_EQ(g.size, 0.3f);
        EXPECT_FLOAT_EQ(g.lifeTime, 0.1f);
        EXPECT_FLOAT_EQ(g.offset, 1.0f);
        EXPECT_FLOAT_EQ(g.color[3], 1.0f);
        EXPECT_FLOAT_EQ(g.pos.y, 2.0f); // the position is not reset
    }
    // A byte copy of every pulse glare; with no slot active, 2.5 s of updates must not change a
    // byte.
    const std::vector<uint8_t> before(
        reinterpret_cast<const uint8_t*>(glare_mgr),
        reinterpret_cast<const uint8_t*>(glare_mgr + XSCRFX_PULSE_GLARES));
    for (int i = 0; i < 5; i++)
        xScrFxUpdate(nullptr, 0.5f);
    EXPECT_EQ(std::memcmp(before.data(), glare_mgr, before.size()), 0);
}

TEST_F(xScrFxTest, APulseGlareFacingTheCameraIsAQuadOfHalfSizePoint3AndShrinksWithTheAngle) {
    ASSERT_NO_FATAL_FAILURE(startDrawing());
    opaque();
    const xMat4x3 camera = cameraAtOrigin();
    xPulseGlare& g = glare_mgr[5];
    // An untimed, active glare one unit ahead, drawn with the opaque blend so any lit pixel has
    // red above 0.
    g.flags = XPULSEGLARE_ACTIVE;
    g.pos = {0, 0, 1};
    // The facing is the direction's cosine with the way back to the camera (0, 0, -1). At a
    // distance of 1 the frame is 2 units high: 32 rows a unit.
    const struct {
        float facing;
        float halfSize; // 0 for nothing drawn
    } cases[] = {
        {1.0f, 0.3f},   {0.5f, 0.15f},
        {0.0f, 0.0f},   {-0.4f, 0.12f}, // turned away a little: still drawn
        {-0.45f, 0.0f},                 // at or past the limit: not drawn
        {-1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facing);
        const RwRGBA black = {0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE);
        // A unit direction whose z is minus the facing, so its cosine with the way back to the
        // camera is exactly the facing.
        g.dir = {std::sqrt(1.0f - c.facing * c.facing), 0.0f, -c.facing};
        xScrFX_PulseGlaresRender(camera);
        // At distance 1 a unit is 32 rows, so lit rows over 64 gives the half size in units: 0.3 x
        // 64 = 19.2 rows at full facing. The shown sizes are the facing's magnitude times 0.3,
        // within 1.5 rows.
        EXPECT_NEAR(litRows(32) / 64.0f, c.halfSize, 1.5f / 32.0f);
        if (c.halfSize == 0.0f) {
            EXPECT_EQ(litPixels(), 0);
        }
        EXPECT_NEAR(g.dir.length(), 1.0f, 1e-5f); // normalised in place
    }
    // After the last case, facing away, the centre pixel is still unlit.
    EXPECT_EQ(red(32, 32), 0);
}

TEST_F(xScrFxTest, ATimedPulseGlareOfLife0Point1EndsInTheFirstUpdatePastIt) {
    xPulseGlare& g = glare_mgr[0];
    g.flags = XPULSEGLARE_ACTIVE | XPULSEGLARE_TIMED;
    // The reset life time is 0.1 s: two steps of 0.05 reach it but do not pass it, so the glare
    // stays.
    xScrFxUpdate(nullptr, 0.05f);
    xScrFxUpdate(nullptr, 0.05f);
    EXPECT_EQ(g.flags, XPULSEGLARE_ACTIVE | XPULSEGLARE_TIMED); // 0.1 s: not past it yet
    // The third step takes elapsed to 0.15 s, past 0.1, which clears the flags and sets elapsed
    // back to 0.
    xScrFxUpdate(nullptr, 0.05f);
    EXPECT_EQ(g.flags, 0u);
    EXPECT_FLOAT_EQ(g.elapsed, 0.0f);
    // An untimed glare stays.
    glare_mgr[1].flags = XPULSEGLARE_ACTIVE;
    // Without the timed flag even 10 s leaves the glare active.
    xScrFxUpdate(nullptr, 10.0f);
    EXPECT_EQ(glare_mgr[1].flags, XPULSEGLARE_ACTIVE);
}

TEST_F(xScrFxTest, ThePulseIsASmallJitterBothWays) {
    // The generator is seeded before sampling the pulse 2000 times at 0.016 s per step.
    xrand_RandomInit();
    xPulse p{};
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 2000; i++) {
        xPulseFn(p, 0.016f);
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    // Every value stays within 0.02475 of 0, yet both signs pass 0.02, so the jitter swings both
    // ways.
    EXPECT_GE(lo, -0.02475f);
    EXPECT_LE(hi, 0.02475f);
    EXPECT_LT(lo, -0.02f);
    EXPECT_GT(hi, 0.02f);
}

// ---- Full-screen glare and boxes ----

TEST_F(xScrFxTest, TheFullScreenGlareStaysOffAndWhenOnLaysAFaintStreak) {
    ASSERT_NO_FATAL_FAILURE(startDrawing());
    // With the switch off, nothing is drawn on the black frame.
    xScrFXFullScreenGlareRender();
    EXPECT_EQ(litPixels(), 0);
    // Looking along +z: d = 0.354 with the light's direction, alpha 64 x 0.854^4 x 0.5 = 17.
    sFullScreenGlareOn = true;
    xScrFXFullScreenGlareRender();
    EXPECT_NEAR(red(20, 20), 17, 1);
    // When on, the streak lights every pixel of the frame.
    EXPECT_EQ(litPixels(), kSize * kSize);
}

TEST_F(xScrFxTest, ABoxOfAlphaZeroDrawsNothingAndTheScreenRectangleIsOpaqueBlack) {
    ASSERT_NO_FATAL_FAILURE(startDrawing({50, 60, 70, 255}));
    opaque();
    // Alpha 0 leaves the cleared colour, even over the whole frame.
    xScrFxDrawBox(0, 0, 64, 64, 255, 255, 255, 0, 0, 0);
    EXPECT_EQ(cam->pixel(5, 5), (std::array<int, 4>{50, 60, 70, 255}));
    // A red box from 8 to 16 covers pixel (10, 10) but not (20, 20), so the four numbers are
    // corners, not a width and height.
    xScrFxDrawBox(8, 8, 16, 16, 255, 0, 0, 255, 0, 0);
    EXPECT_EQ(cam->pixel(10, 10), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(cam->pixel(20, 20), (std::array<int, 4>{50, 60, 70, 255}));
    // The screen rectangle is opaque black across the frame, including the far corner pixel (63,
    // 0).
    xScrFxDrawScreenSizeRectangle();
    EXPECT_EQ(cam->pixel(10, 10), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(cam->pixel(63, 0), (std::array<int, 4>{0, 0, 0, 255}));
}

} // namespace
