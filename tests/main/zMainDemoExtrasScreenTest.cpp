// The title's extras screen played through the program (data/demo/EXTRAS.PAD): R opens the
// grid built from QV27.INI's "Extra" keys with the art gallery and a costume unlocked on a
// fresh start, the marker over the next extra (the movie at 3 chests), Left blocked at the
// edge, A on the costume switches it on, A on the gallery opens the art viewer, Y turns one
// page (a second Y within half a second does nothing), B goes back to the grid and to the
// title. The grid and the second picture are kept as golden pictures
// (tests/golden/extras_grid.png and extras_gallery.png, renewed on purpose by copying the
// run's frames of those numbers).
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/ui/zUI.h"
#include "game/ui/zUICustom.h"
#include "game/ui/zUICustomExtras.h"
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

constexpr int kGridFrame = 180;    // the grid, the cursor on the costume switched on
constexpr int kGalleryFrame = 270; // the gallery's second picture

struct extrasLog {
    bool galleryRevealed = false, movieHidden = false, costumeOn = false;
    uint32_t costume = 0;
    int chestsNeeded = -1;
    float markerX = 0.0f, markerY = 0.0f; // at the grid frame
    int column = -1;                      // after Left
    uint32_t pictureAtGallery = 99, pictureAfterSecondY = 99;
    bool backOnTitle = false;
};
extrasLog sLog;
bool sArmed = false;

zUI* element(const char* name) {
    return zUIOf(zSceneFindObject(xStrHash(name)));
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    if (frame == kGridFrame) {
        zUI* gallery = element("EXTRAS ICON 00");
        zUI* movie = element("EXTRAS ICON 02");
        zUI* marker = element("EXTRAS MARKER");
        auto* g =
            gallery != nullptr ? dynamic_cast<zUICustomExtrasIcon*>(gallery->custom) : nullptr;
        auto* c = movie != nullptr ? dynamic_cast<zUICustomExtrasIcon*>(movie->custom) : nullptr;
        sLog.galleryRevealed = g != nullptr && g->revealed;
        sLog.movieHidden = c != nullptr && c->hidden && !c->revealed;
        sLog.costumeOn = zUICustomExtrasManager::sExtrasList[1].enabled != 0;
        sLog.costume = zUICustomExtrasManager::IsCostumeEnabled(0);
        sLog.chestsNeeded = zUICustomExtrasManager::GetNumChestsNeeded();
        if (marker != nullptr) {
            sLog.markerX = marker->rect.x;
            sLog.markerY = marker->rect.y;
        }
    }
    if (frame == 140) {
        zUI* m = element("EXTRAS MANAGER");
        auto* screen =
            m != nullptr ? dynamic_cast<zUICustomExtrasManager::Controller*>(m->custom) : nullptr;
        sLog.column = screen != nullptr ? screen->col : -1;
    }
    zUI* picture = zUIOf(zSceneFindObject(0xC1D950EF));
    auto* show =
        picture != nullptr ? dynamic_cast<zUICustomImageSlideshow*>(picture->custom) : nullptr;
    if (frame == 230 && show != nullptr)
        sLog.pictureAtGallery = show->index;
    if (frame == 260 && show != nullptr)
        sLog.pictureAfterSecondY = show->index;
    if (frame == 325) {
        const zUI* s = element("TITLE START");
        sLog.backOnTitle = s != nullptr && s->visible && s->focus;
    }
}

} // namespace

TEST(zMainDemoExtrasScreen, TheGridShowsWhatTheChestsUnlockACostumeSwitchesOnAndTheGalleryTurns) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("extras_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("extras", row));
    sLog = {};
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    EXPECT_TRUE(sLog.galleryRevealed);
    EXPECT_TRUE(sLog.movieHidden);
    EXPECT_TRUE(sLog.costumeOn);
    EXPECT_EQ(sLog.costume, xFourCC('P', 'L', 'S', 'D'));
    EXPECT_EQ(sLog.chestsNeeded, 3);
    // Over the movie's icon at (380, 120): the marker's record lies 62 pixels above the
    // first template's.
    EXPECT_FLOAT_EQ(sLog.markerX, 380.0f);
    EXPECT_FLOAT_EQ(sLog.markerY, 58.0f);
    EXPECT_EQ(sLog.column, 0);
    EXPECT_EQ(sLog.pictureAtGallery, 0u);
    EXPECT_EQ(sLog.pictureAfterSecondY, 1u);
    EXPECT_TRUE(sLog.backOnTitle);

    row.expectGoldens(dir);
}
