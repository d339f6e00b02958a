// The title screen and its options screen played through the program (data/demo/MENU.PAD):
// Down moves the focus to "Options", A opens the options screen, Left and Right change
// vibration, subtitles and music through the menu's dispatcher, B goes back and Start on
// "Start a game" sends the player into DM01. The music's value text shows its level through
// {var:SoundMusicVolume}: 8 with "Music volume" focused, 9 after Right. The title and the
// options screen (before and after Right) are kept as
// golden pictures (tests/golden/menus_*.png, renewed on purpose by copying the run's frames
// of those numbers), and so is the first frame the loading thread draws while DM01 loads
// (tests/golden/loading_dm01.png, the run's loading01.png): the loading screen of the front
// end's pack with the scene's name.
#include "core/str/xString.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/ui/zUI.h"
#include "game/zDispatcher.h"
#include "game/zGlobals.h"
#include "host/video/hostVideo.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

// The row "menus" played past its 240 frames (its own end frame): it plays on to the
// loading screen it compares too.
constexpr int kLastFrame = 300;
// The frame of the options screen's picture (the row's menus_options), and of its picture
// before Right on "Music volume" (menus_music).
uint32_t sOptionsFrame = 0;
uint32_t sMusicFrame = 0;

struct menuLog {
    bool optionsFocusedOnVibration = false; // after A on "Options"
    bool musicFocused = false;              // at the options frame
    bool titleHiddenInOptions = false;
    bool backOnTitle = false; // after B: "Start a game" focused again
    uint32_t lastScene = 0;
    // What the music's value text shows, laid out as drawn, and the music's level, before and
    // after Right on "Music volume".
    std::string musicTextBefore, musicTextAfter;
    int32_t musicLevelBefore = -1, musicLevelAfter = -1;
};
menuLog sLog;
bool sArmed = false;

const zUI* element(const char* name) {
    return zUIOf(zSceneFindObject(xStrHash(name)));
}

// The characters a text element shows: its text laid out as a text box lays it out for
// drawing, its tags' inserted texts in their place.
std::string shownText(const char* name) {
    const zUI* ui = element(name);
    if (ui == nullptr || ui->ops == nullptr || !ui->ops->isText)
        return "(no text element)";
    const char* text = static_cast<const zUIText*>(ui)->text;
    if (text == nullptr)
        return "(not drawn)";
    xtextbox tb = xtextbox::create();
    tb.set_text(text);
    // A layout of its own: the game's shared one stays as the game left it.
    static xtextbox::layout l;
    l.refresh(tb, true);
    std::string s;
    for (uint32_t i = 0; i < l.jots_size; i++) {
        const xtextbox::jot& j = l.jots[i];
        if (!(j.flags.first & (xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE)) &&
            j.s.text != nullptr)
            s.append(j.s.text, j.s.size);
    }
    return s;
}

void watch(uint32_t frame) {
    if (!sArmed || globals.sceneCur == nullptr)
        return;
    sLog.lastScene = globals.sceneCur->sceneID;
    if (frame == 135) {
        const zUI* v = element("OPT VIBRATION");
        sLog.optionsFocusedOnVibration = v != nullptr && v->focus && v->visible;
    }
    if (frame == sMusicFrame) {
        sLog.musicTextBefore = shownText("OPT MUS VALUE");
        sLog.musicLevelBefore = zDispatcher_GetMusicLevel();
    }
    if (frame == sOptionsFrame) {
        sLog.musicTextAfter = shownText("OPT MUS VALUE");
        sLog.musicLevelAfter = zDispatcher_GetMusicLevel();
        const zUI* m = element("OPT MUSIC");
        const zUI* s = element("TITLE START");
        sLog.musicFocused = m != nullptr && m->focus && m->selected;
        sLog.titleHiddenInOptions = s != nullptr && !s->visible && !s->focus;
    }
    if (frame == 220) {
        const zUI* s = element("TITLE START");
        sLog.backOnTitle = s != nullptr && s->visible && s->focus;
    }
}

} // namespace

TEST(zMainDemoMenus, TheTitleOpensItsOptionsGoesBackAndStartsTheGame) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("menus_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("menus", row));
    sOptionsFrame = uint32_t(row.frameOf("menus_options"));
    sMusicFrame = uint32_t(row.frameOf("menus_music"));
    sLog = {};
    hostVideoWriteLoadingPictures(true);
    playDemoPad(row.pad, kLastFrame, row.goldenFrames(), dir, watch, &sArmed);
    hostVideoWriteLoadingPictures(false);
    EXPECT_TRUE(sLog.optionsFocusedOnVibration);
    EXPECT_TRUE(sLog.musicFocused);
    EXPECT_TRUE(sLog.titleHiddenInOptions);
    // The music starts at level 8; Right makes it 9, and the text shows each.
    EXPECT_EQ(sLog.musicLevelBefore, 8);
    EXPECT_EQ(sLog.musicTextBefore, "8");
    EXPECT_EQ(sLog.musicLevelAfter, 9);
    EXPECT_EQ(sLog.musicTextAfter, "9");
    EXPECT_TRUE(sLog.backOnTitle);
    EXPECT_EQ(sLog.lastScene, xFourCC('D', 'M', '0', '1'));

    row.expectGoldens(dir);
    expectSameAsGoldenFile("loading_dm01.png", dir + "/loading01.png");
}
