// The throws played through the program (THROW.INI boots DM02 with the second character;
// data/demo/THROW.PAD plays): he lifts the fruit before him and throws it onto the fruit on
// the stack spot, lifts the crate to his left and throws it onto the destructible (both
// break), and throws the fruit to his right at the button, which it presses. Read frame by frame
// from the scene; the fruit in flight, the crate in flight beside the stack, and the stack's upper
// fruit flashing are kept as golden pictures (tests/golden/throw_*.png, renewed on purpose by
// copying the run's frames of those numbers).
#include "game/entity/zEntButton.h"
#include "game/entity/zThrown.h"
#include "game/fx/zShrapnel.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct throwLog {
    int frames = 0;          // frames the second character was seen in DM02
    int carriedFrames = 0;   // frames he held something
    uint32_t mostThrown = 0; // the most records the controller held at once
    int stackedAt = 0;       // first frame the base fruit had another resting on it
    float stackedHeight = 0; // the upper fruit's height then
    int crateRestAt = 0;     // first frame the crate rested after its flight
    float crateRestX = 0;
    int buttonPressedAt = 0; // first frame the button was down
    int targetGoneAt = 0;    // first frame the destructible was hidden
    int crateGoneAt = 0;     // first frame the thrown crate was hidden
    int burstAt = 0;         // first frame a burst's pieces were in the fragment pool
    int mostFragments = 0;   // the most fragments in use at once
};

bool sArmed = false;
throwLog sLog;
bool sCrateFlew = false;

xEnt* entityNamed(const char* name) {
    const zScene* sc = globals.sceneCur;
    const uint32_t id = xStrHash(name);
    for (int32_t i = 0; sc != nullptr && sc->objects != nullptr && i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->id == id && xBaseIsEntity(b))
            return xEntFromBase(b);
    }
    return nullptr;
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || ent == nullptr ||
        hostIsPoisoned(ent) || gCurrentPlayer != 1)
        return;
    sLog.frames++;
    if (globals.player.carryEnt != nullptr)
        sLog.carriedFrames++;
    if (zThrownCount > sLog.mostThrown)
        sLog.mostThrown = zThrownCount;
    xEnt* base = entityNamed("THROW FRUIT BASE");
    if (base != nullptr && sLog.stackedAt == 0 && zThrown_IsStacked(base) != 0) {
        sLog.stackedAt = frame;
        xEnt* upper = entityNamed("THROW FRUIT 1");
        if (upper != nullptr && upper->model != nullptr && upper->model->Mat != nullptr)
            sLog.stackedHeight = upper->model->Mat->pos.y;
    }
    xEnt* crate = entityNamed("THROW CRATE");
    if (crate != nullptr) {
        if (crate->update == zThrown_Update)
            sCrateFlew = true;
        else if (sCrateFlew && sLog.crateRestAt == 0 && crate->model != nullptr &&
                 crate->model->Mat != nullptr) {
            sLog.crateRestAt = frame;
            sLog.crateRestX = crate->model->Mat->pos.x;
        }
    }
    xEnt* target = entityNamed("THROW DESTRUCTIBLE");
    if (target != nullptr && sLog.targetGoneAt == 0 && (target->flags & XENT_VISIBLE) == 0)
        sLog.targetGoneAt = frame;
    if (crate != nullptr && sLog.crateGoneAt == 0 && (crate->flags & XENT_VISIBLE) == 0)
        sLog.crateGoneAt = frame;
    const int fragments = zShrapnel_NumActive();
    if (fragments > 0 && sLog.burstAt == 0)
        sLog.burstAt = frame;
    sLog.mostFragments = fragments > sLog.mostFragments ? fragments : sLog.mostFragments;
    xEnt* button = entityNamed("THROW BUTTON");
    if (button != nullptr && button->base.kind == &zEntButtonKind && sLog.buttonPressedAt == 0 &&
        reinterpret_cast<const _zEntButton*>(button)->state != 0)
        sLog.buttonPressedAt = frame;
}

} // namespace

TEST(zMainDemoThrow, TheSecondCharacterStacksFruitThrowsACrateAndPressesAButtonWithFruit) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("throw_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("throw", row));
    sLog = {};
    sCrateFlew = false;
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 450) << "the second character never played DM02";
    EXPECT_GT(sLog.carriedFrames, 120) << "he lifted three things, each for over half a second";
    EXPECT_GE(sLog.mostThrown, 2u);
    // The first fruit, thrown at 75, lands on the base fruit one stack height above it.
    EXPECT_GT(sLog.stackedAt, 75);
    EXPECT_LT(sLog.stackedAt, 175);
    EXPECT_NEAR(sLog.stackedHeight, 0.3f + 0.92f, 1e-3f);
    // The crate, thrown along his facing (-x) at 235, comes down far to the west on the
    // destructible: both break and vanish as they meet.
    EXPECT_GT(sLog.crateRestAt, 235);
    EXPECT_LT(sLog.crateRestX, -8.0f);
    EXPECT_GE(sLog.targetGoneAt, sLog.crateRestAt - 1);
    EXPECT_LE(sLog.targetGoneAt, sLog.crateRestAt);
    EXPECT_GE(sLog.crateGoneAt, sLog.crateRestAt - 1);
    EXPECT_LE(sLog.crateGoneAt, sLog.crateRestAt);
    // The fruit thrown at 395 presses the button.
    EXPECT_GT(sLog.buttonPressedAt, 395);
    // The target crate bursts into its four wooden pieces as it breaks ("THROW TARGET
    // SHRAPNEL", its destructible's hit effect, set off by the destruction), and a fruit
    // whose throw ends into four bits.
    EXPECT_GE(sLog.burstAt, sLog.targetGoneAt - 1) << "burst at " << sLog.burstAt;
    EXPECT_LE(sLog.burstAt, sLog.targetGoneAt + 1) << "burst at " << sLog.burstAt;
    EXPECT_GE(sLog.mostFragments, 8);

    row.expectGoldens(dir);
}
