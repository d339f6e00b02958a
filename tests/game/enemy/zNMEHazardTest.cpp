// The hazard pool and the hazard module "NHAZ": acquiring, configuring, starting,
// reconfiguring and iterating records, the staggered parabola sweeps and the capsule test,
// and the module's per-frame pass, scene reset and render passes.
#include "game/enemy/zNMEHazard.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"
#include "tests/core/collision/collideFixture.h"
#include "tests/game/enemy/hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

using namespace haztest;

// One frame at sixty a second, so each zMODHazard_Timestep(kDt) below is one frame's pass.
constexpr float kDt = 1.0f / 60.0f;

// Every test here uses the haztest fixture's kinds array, log(), launch, listener, slotOf and
// whatHeard helpers.
class zNMEHazardTest : public fixture {};

// ---- The pool -------------------------------------------------------------------------------

TEST_F(zNMEHazardTest, ThePoolHolds128AndThe129thRequestIsRefusedWithNothingChanged) {
    // Kept in acquisition order, so taken[i] is the record of pool slot i.
    std::vector<zNMEHazard*> taken;
    for (int i = 0; i < 128; i++) {
        zNMEHazard* h = HAZ_Acquire();
        ASSERT_NE(h, nullptr) << "request " << i + 1;
        // A fresh record carries exactly HAZ_FLAG_INUSE and no other bit.
        EXPECT_EQ(h->flags, HAZ_FLAG_INUSE);
        taken.push_back(h);
    }
    EXPECT_EQ(GlobalData::cnt_activehaz, 128);
    // Once all 128 are in use, acquiring returns null and leaves the active count at 128.
    EXPECT_EQ(HAZ_Acquire(), nullptr) << "the 129th request";
    EXPECT_EQ(GlobalData::cnt_activehaz, 128);

    // Given back by the module: the lowest free record is taken first, zeroed.
    taken[5]->remaining = 3.0f;
    // Records 5 and 9 are only marked here; the module's timestep frees them. The nonzero
    // remaining set on record 5 lets the 0 read after reacquiring show that the record comes back
    // cleared.
    taken[5]->flags |= HAZ_FLAG_DISCARD;
    taken[9]->flags |= HAZ_FLAG_DISCARD;
    // One pass frees both marked records, so the count drops from 128 to 126.
    zMODHazard_Timestep(kDt);
    EXPECT_EQ(GlobalData::cnt_activehaz, 126);
    // The lowest free slot is handed out first: 5 before 9.
    zNMEHazard* again = HAZ_Acquire();
    EXPECT_EQ(again, taken[5]);
    EXPECT_EQ(again->remaining, 0.0f);
    EXPECT_EQ(HAZ_Acquire(), taken[9]);
}

TEST_F(zNMEHazardTest, DiscardOfAFreeRecordDoesNothingAndTheCountNeverFallsBelowZero) {
    // The listener records each note as a (note, type) pair.
    listener l;
    zNMEHazard* h = HAZ_Acquire();
    h->notify = &l;
    // Discard on an acquired but unconfigured record sends note 0 with type 0 and frees the record
    // at once, with no timestep needed.
    h->Discard();
    EXPECT_EQ(l.notes, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
    h->notify = &l; // a stale pointer to a freed record
    // The record is already free, so this second Discard sends no note and leaves the count at 0.
    h->Discard();
    EXPECT_EQ(l.notes.size(), 1u);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
}

TEST_F(zNMEHazardTest, StartKeepsConfiguresLifeForZeroAndThePositionForNone) {
    // Kind 0 is the kind behind kTypeA; its Configure sets UPDATE on the record.
    kinds[0].cfgFlags = HAZ_FLAG_UPDATE;
    zNMEHazard* h = HAZ_Acquire();
    // ConfigHelper returns 1 when the kind's Configure succeeds.
    ASSERT_EQ(h->ConfigHelper(kTypeA), 1);
    h->remaining = 2.5f; // what the kind's Configure chose
    const xVec3 at = {1, 2, 3};
    // A life of 0 keeps the remaining time Configure chose and copies it into life; Start also
    // sets STARTED and FIRSTFRAME.
    h->Start(&at, 0.0f);
    EXPECT_EQ(h->remaining, 2.5f);
    EXPECT_EQ(h->life, 2.5f);
    EXPECT_EQ(h->flags & (HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME),
              HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME);
    // A null position leaves pos as it is, and a nonzero life replaces both remaining and life.
    h->Start(nullptr, 4.0f);
    EXPECT_EQ(h->remaining, 4.0f);
    EXPECT_EQ(h->life, 4.0f);
    EXPECT_EQ(h->pos.x, 1.0f);
    EXPECT_EQ(h->pos.z, 3.0f);
}

TEST_F(zNMEHazardTest, AFailedConfigureMarksTheTypeAndTheRecordWhichIsNeverUpdatedOrDrawn) {
    // type is what ConfigHelper is given; handlerMarked says whether haztypeHandlers has an entry
    // to check for the 0x80 bit.
    struct row {
        int32_t type;
        bool handlerMarked;
    };
    // A type of no handler (outside 0..71) fails too, and a stand-in kind fails.
    for (const row r : {row{kTypeB, true}, row{-1, false}, row{72, false}, row{30, true}}) {
        SCOPED_TRACE(r.type);
        // Each row starts on a fresh pool, so its record is slot 0 and the count starts at 0.
        HAZ_Reset();
        log().clear();
        kinds[1].result = 0;
        listener l;
        zNMEHazard* h = HAZ_Acquire();
        // A failed configure returns 0 and sets DISCARD straight away, before any Start.
        EXPECT_EQ(h->ConfigHelper(r.type), 0);
        EXPECT_NE(h->flags & HAZ_FLAG_DISCARD, 0u);
        if (r.handlerMarked) {
            EXPECT_NE(GlobalData::haztypeHandlers[r.type]->flags & 0x80, 0);
        }
        h->notify = &l;
        // Even after Start, the marked record must get no update and no draw: both render passes
        // and the timestep below may log only its clean-up.
        h->Start(nullptr, 1.0f);
        zMODHazard zmod;
        zmod.RenderGenerally(0);
        zmod.RenderGenerally(1);
        // This pass frees the record, sends a single note, and leaves the flags and the count at
        // 0.
        zMODHazard_Timestep(kDt);
        EXPECT_EQ(l.notes.size(), 1u);
        EXPECT_EQ(h->flags, 0u);
        EXPECT_EQ(GlobalData::cnt_activehaz, 0);
        for (const heard& e : log())
            EXPECT_TRUE(e.what == "cleanup") << e.what;
    }
}

TEST_F(zNMEHazardTest, ReconfigureKeepsOwnerListenerAndPlaceAndTellsNoteThree) {
    // Kind B creates a model, so the test can see the model's matrix placed at the position the
    // reconfigure keeps.
    kinds[1].wantModel = true;
    listener l;
    xBase owner{};
    zNMEHazard* h = launch(kTypeA, 2.0f, {4, 5, 6});
    h->owner = &owner;
    h->notify = &l;
    // One pass first, so the record is past its first frame before it is reconfigured.
    zMODHazard_Timestep(kDt);
    // Reconfigure returns 1. The flags check below shows it clears STARTED and FIRSTFRAME, keeps
    // UPDATE from the new kind, sets RECONFIGURED, and leaves the active count unchanged.
    ASSERT_EQ(h->Reconfigure(kTypeB), 1);
    EXPECT_EQ(h->type, kTypeB);
    EXPECT_EQ(h->owner, &owner);
    EXPECT_EQ(h->notify, &l);
    EXPECT_EQ(h->pos.y, 5.0f);
    ASSERT_NE(h->model, nullptr);
    EXPECT_EQ(h->model->Mat->pos.z, 6.0f);
    // Only the low byte is compared; the bits above it are not checked here.
    EXPECT_EQ(h->flags & 0xFF, HAZ_FLAG_INUSE | HAZ_FLAG_RECONFIGURED | HAZ_FLAG_UPDATE);
    // The listener hears note 3 with the new type, and only that note.
    EXPECT_EQ(l.notes, (std::vector<std::pair<int32_t, int32_t>>{{3, kTypeB}}));
    EXPECT_EQ(GlobalData::cnt_activehaz, 1);
    // Not started: not updated.
    log().clear();
    // A reconfigured record that has not been started again is skipped by the update pass.
    zMODHazard_Timestep(kDt);
    EXPECT_TRUE(whatHeard(slotOf(h)).empty());
    // Started in place: first frame kept through its first update by the reconfigure mark.
    h->Start(nullptr, 1.0f);
    zMODHazard_Timestep(kDt);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].flags & HAZ_FLAG_FIRSTFRAME, 0u);
    EXPECT_NE(h->flags & HAZ_FLAG_FIRSTFRAME, 0u) << "kept one frame more";
    // The second pass after the restart clears both FIRSTFRAME and RECONFIGURED.
    zMODHazard_Timestep(kDt);
    EXPECT_EQ(h->flags & (HAZ_FLAG_FIRSTFRAME | HAZ_FLAG_RECONFIGURED), 0u);
}

TEST_F(zNMEHazardTest, AFailedReconfigureKeepsTheListenerSoTheDiscardStillTellsIt) {
    listener l;
    zNMEHazard* h = launch(kTypeA, 2.0f);
    h->notify = &l;
    kinds[1].result = 0;
    // A failed reconfigure returns 0 and marks the record for discard, but keeps notify.
    EXPECT_EQ(h->Reconfigure(kTypeB), 0);
    EXPECT_NE(h->flags & HAZ_FLAG_DISCARD, 0u);
    EXPECT_EQ(h->notify, &l);
    zMODHazard_Timestep(kDt);
    // The discard note carries the new type kTypeB, not the type the record had before.
    EXPECT_EQ(l.notes, (std::vector<std::pair<int32_t, int32_t>>{{0, kTypeB}}));
    EXPECT_EQ(h->flags, 0u);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
}

// Callback for HAZ_Iterate that appends the record's slot. Returning false ends the walk: when the
// third slot is pushed the size is 3, so it returns false.
bool collect(zNMEHazard& h, void* data) {
    auto& seen = *static_cast<std::vector<int32_t>*>(data);
    seen.push_back(slotOf(&h));
    return seen.size() < 3;
}

TEST_F(zNMEHazardTest, IterateSkipsFirstFramesAndDiscardsAndStopsAtTheFirstFalse) {
    // REFLECTABLE on every kind-A record, so the flag filter at the first iteration matches every
    // record except slot 2, which has the bit cleared.
    kinds[0].cfgFlags = HAZ_FLAG_UPDATE | HAZ_FLAG_REFLECTABLE;
    std::vector<zNMEHazard*> h;
    for (int i = 0; i < 6; i++)
        h.push_back(launch(kTypeA, 5.0f));
    // One pass clears FIRSTFRAME on slots 0 to 5. Slot 6, launched after it, is still in its first
    // frame and is never visited.
    zMODHazard_Timestep(kDt);                 // past their first frames
    zNMEHazard* fresh = launch(kTypeA, 5.0f); // first frame
    h[1]->flags |= HAZ_FLAG_DISCARD;
    h[2]->flags &= ~HAZ_FLAG_REFLECTABLE;
    std::vector<int32_t> seen;
    // With the REFLECTABLE filter, slot 1 is skipped as discarded and slot 2 for lacking the bit,
    // giving 0, 3, 4, where the callback stops.
    HAZ_Iterate(collect, &seen, HAZ_FLAG_REFLECTABLE);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 3, 4})) << "stopped at the third";
    seen.clear();
    // A filter of 0 accepts any flags, so slot 2 counts again, giving 0, 2, 3.
    HAZ_Iterate(collect, &seen, 0);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 3}));
    (void)fresh;
}

// ---- The module's per-frame pass ----------------------------------------------------------------

TEST_F(zNMEHazardTest, ATimedHazardGetsOneGraceUpdateThenIsDiscardedInTheSamePass) {
    // TIMED makes running out of remaining time end the hazard.
    kinds[0].cfgFlags = HAZ_FLAG_UPDATE | HAZ_FLAG_TIMED;
    listener l;
    zNMEHazard* h = launch(kTypeA, 0.025f);
    h->notify = &l;
    zMODHazard_Timestep(kDt); // 0.025 -> 0.00833
    // On this pass 0.00833 - 0.01667 goes below 0, so LIFE_OUT is set and remaining is held at 0.
    // No note is sent yet.
    zMODHazard_Timestep(kDt); // below 0: the grace frame begins, remaining held at 0
    EXPECT_EQ(h->remaining, 0.0f);
    EXPECT_NE(h->flags & HAZ_FLAG_LIFE_OUT, 0u);
    EXPECT_TRUE(l.notes.empty());
    zMODHazard_Timestep(kDt);
    // The grace update saw remaining 0 and the mark, then note 0 and the clean-up.
    ASSERT_EQ(log().size(), 4u);
    EXPECT_EQ(log()[2].what, "update");
    EXPECT_EQ(log()[2].value, 0.0f);
    EXPECT_NE(log()[2].flags & HAZ_FLAG_LIFE_OUT, 0u);
    EXPECT_EQ(log()[3].what, "cleanup");
    EXPECT_EQ(l.notes, (std::vector<std::pair<int32_t, int32_t>>{{0, kTypeA}}));
    EXPECT_EQ(h->flags, 0u);
}

TEST_F(zNMEHazardTest, RemainingLifeNeverFallsBelowMinusOneAndUnstartedOnesWait) {
    // Without TIMED the countdown still runs, but the record is not discarded when it passes zero.
    zNMEHazard* started = launch(kTypeA, 0.02f); // no timed life: it stays
    zNMEHazard* waiting = HAZ_Acquire();
    waiting->ConfigHelper(kTypeA);
    waiting->remaining = 2.0f;
    // 0.02 - 0.5 = -0.48. The configured but unstarted record keeps its 2.0 untouched.
    zMODHazard_Timestep(0.5f);
    EXPECT_FLOAT_EQ(started->remaining, -0.48f);
    EXPECT_EQ(waiting->remaining, 2.0f);
    // -0.48 - 0.75 = -1.23, which is clamped to -1; the record stays in use.
    zMODHazard_Timestep(0.75f);
    EXPECT_EQ(started->remaining, -1.0f);
    EXPECT_NE(started->flags & HAZ_FLAG_INUSE, 0u);
    EXPECT_EQ(whatHeard(slotOf(waiting)), std::vector<std::string>{});
}

TEST_F(zNMEHazardTest, UpdatesRunByTypeThenPoolOrderAndTheElapsedFractionIsSetFirst) {
    // Pool order: B, A, C, A, B.
    const int32_t types[5] = {kTypeB, kTypeA, kTypeC, kTypeA, kTypeB};
    for (int32_t t : types)
        launch(t, 2.0f);
    // Slot 1 of life 2 with 0.5 remaining gives fraction 1 - 0.5 / 2 = 0.75. Slot 3 still has its
    // full 2, so its fraction is 0. Both values are read in the update, before this pass's
    // countdown.
    GlobalData::hazards[1].remaining = 0.5f; // three quarters through
    std::vector<float> fractions;
    kinds[0].onUpdate = [&](zNMEHazard* h) { fractions.push_back(h->fraction); };
    zMODHazard_Timestep(kDt);
    std::vector<int32_t> order;
    for (const heard& e : log())
        order.push_back(e.slot);
    // All kTypeA records run first (slots 1, 3), then kTypeB (0, 4), then kTypeC (2), each group
    // in pool order.
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 0, 4, 2}));
    EXPECT_EQ(fractions, (std::vector<float>{0.75f, 0.0f}));
}

TEST_F(zNMEHazardTest, ARecordDiscardedInItsUpdateAndTakenAgainKeepsTheNewHazardsFirstFrame) {
    zNMEHazard* replacement = nullptr;
    // The update frees its own record and launches a new hazard during the pass.
    kinds[0].onUpdate = [&](zNMEHazard* h) {
        h->Discard();
        replacement = launch(kTypeB, 3.0f);
    };
    zNMEHazard* h = launch(kTypeA, 1.0f);
    zMODHazard_Timestep(kDt);
    // The freed slot is the lowest free one, so the new hazard lands in the same record.
    ASSERT_EQ(replacement, h) << "the freed slot is the first free";
    EXPECT_EQ(replacement->type, kTypeB);
    // The running pass must not clear the new hazard's FIRSTFRAME or count down its 3.0.
    EXPECT_NE(replacement->flags & HAZ_FLAG_FIRSTFRAME, 0u);
    EXPECT_EQ(replacement->remaining, 3.0f);
    EXPECT_EQ(GlobalData::cnt_activehaz, 1);
    // Acquired during the pass: its first update comes next frame.
    EXPECT_EQ(whatHeard(slotOf(h)), (std::vector<std::string>{"update", "cleanup"}));
}

TEST_F(zNMEHazardTest, SceneResetSendsNoteOneThenNoteZeroAndLeavesTheCountAtZero) {
    listener a, b;
    zNMEHazard* h1 = launch(kTypeA, 2.0f);
    h1->notify = &a;
    // Configured but never started; the scene reset still notifies it.
    zNMEHazard* h2 = HAZ_Acquire(); // configured only
    h2->ConfigHelper(kTypeC);
    h2->notify = &b;
    zMODHazard zmod;
    // Each in-use record hears note 1 and then note 0 with its type, and is freed.
    zmod.SceneReset();
    EXPECT_EQ(a.notes, (std::vector<std::pair<int32_t, int32_t>>{{1, kTypeA}, {0, kTypeA}}));
    EXPECT_EQ(b.notes, (std::vector<std::pair<int32_t, int32_t>>{{1, kTypeC}, {0, kTypeC}}));
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
    // The OR being 0 shows that both records were cleared.
    EXPECT_EQ(h1->flags | h2->flags, 0u);
}

// ---- Drawing ---------------------------------------------------------------------------------

TEST_F(zNMEHazardTest, NothingIsDrawnBeforeItsFirstUpdateAndThePassesSplitByTheMainPassFlag) {
    // Kind A is visible and drawn in the main Render pass. Kind B is visible but lacks FIRST_PASS,
    // so it belongs to PostRender. Kind C is never drawn.
    kinds[0].cfgFlags = HAZ_FLAG_UPDATE | HAZ_FLAG_VISIBLE | HAZ_FLAG_FIRST_PASS;
    kinds[1].cfgFlags = HAZ_FLAG_UPDATE | HAZ_FLAG_VISIBLE;
    kinds[2].cfgFlags = HAZ_FLAG_UPDATE; // not visible
    zNMEHazard* main = launch(kTypeA, 2.0f);
    zNMEHazard* post = launch(kTypeB, 2.0f);
    launch(kTypeC, 2.0f);
    zMODHazard zmod;
    zRenderStateBegin();
    zmod.Render();
    zmod.PostRender();
    // Freshly launched hazards are still in their first frame, so neither pass draws anything.
    EXPECT_TRUE(log().empty()) << "first frame";
    zMODHazard_Timestep(kDt);
    log().clear();
    zmod.Render();
    // Render draws only the FIRST_PASS hazard.
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].slot, slotOf(main));
    log().clear();
    zmod.PostRender();
    // Twice: back faces first (front culled), then front faces.
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].slot, slotOf(post));
    EXPECT_EQ(log()[0].value, static_cast<float>(rwCULLMODECULLFRONT));
    EXPECT_EQ(log()[1].value, static_cast<float>(rwCULLMODECULLBACK));
    // Afterwards the cull mode is left at none, and zRenderStateCurrent is back to the value set
    // by zRenderStateBegin.
    RwCullMode after = rwCULLMODECULLBACK;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &after);
    EXPECT_EQ(after, rwCULLMODECULLNONE);
    EXPECT_EQ(zRenderStateCurrent(), 1) << "the render state before the pass";
}

TEST_F(zNMEHazardTest, AScrollingTypeScrollsOnceAFrameWithOffsetsKeepingTheirSign) {
    HAZUVAnimInfo uv = {};
    // The original UVs as u, v pairs for three vertices; each written coordinate is its copy plus
    // the current offset.
    std::vector<float> copy = {0.0f, 0.0f, 0.5f, 0.25f, 1.0f, 1.0f};
    RpGeometry* g = RpAtomicGetGeometry(ball->atomic);
    ASSERT_NE(g, nullptr);
    std::vector<RwTexCoords> coords(3);
    RwTexCoords* savedCoords = g->texCoords;
    // The geometry's UVs are pointed at a local array so the results can be read back; the pointer
    // is restored at the end.
    g->texCoords = coords.data();
    uv.atomic = ball->atomic;
    uv.uvCopy = copy.data();
    uv.count = 3;
    uv.speedU = 0.75f;
    uv.speedV = -1.5f;
    kinds[0].uvinfo = &uv;
    kinds[0].cfgFlags = HAZ_FLAG_UPDATE | HAZ_FLAG_UVSCROLL;
    // Two hazards share the kind's one HAZUVAnimInfo, but the pass scrolls it once per frame, not
    // once per hazard.
    launch(kTypeA, 5.0f);
    launch(kTypeA, 5.0f);
    zMODHazard_Timestep(0.5f);
    // Offsets are 0.75 * 0.5 = 0.375 and -1.5 * 0.5 = -0.75. Vertex 1 becomes (0.5 + 0.375, 0.25 -
    // 0.75) = (0.875, -0.5).
    EXPECT_FLOAT_EQ(uv.offU, 0.375f) << "two hazards, one scroll";
    EXPECT_FLOAT_EQ(uv.offV, -0.75f);
    EXPECT_FLOAT_EQ(coords[1].u, 0.875f);
    EXPECT_FLOAT_EQ(coords[1].v, -0.5f);
    zMODHazard_Timestep(0.5f);
    EXPECT_FLOAT_EQ(uv.offU, 0.75f);
    EXPECT_FLOAT_EQ(uv.offV, -0.5f) << "-1.5 wraps into (-1, 0]";
    // U reaches 0.75 + 0.375 = 1.125 and wraps to 0.125. V goes from -0.5 to -1.25, which wraps to
    // -0.25 and keeps its negative sign.
    zMODHazard_Timestep(0.5f);
    EXPECT_FLOAT_EQ(uv.offU, 0.125f);
    EXPECT_GT(uv.offU, -1.0f);
    EXPECT_LT(uv.offV, 0.0f);
    // After the pass, the per-type scroll queue for kTypeA is left empty.
    EXPECT_EQ(GlobalData::haz_uvAnimQue[kTypeA], nullptr);
    kinds[0].uvinfo = nullptr;
    g->texCoords = savedCoords;
}

// ---- Sweeps ---------------------------------------------------------------------------------

const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};

// A scene with grids and boxes placed in them: static walls and enemies.
class zNMEHazardSweepTest : public zNMEHazardTest {
  protected:
    zScene scene{};
    // A deque, because adding boxes does not move existing entities, and the grids hold pointers
    // to them through gridBound.data.
    std::deque<xEnt> boxes;
    // gVidMode is saved and restored because the sweep-window rows change it.
    int32_t savedVidMode = 0;

    void SetUp() override {
        zNMEHazardTest::SetUp();
        const xBox area = {{200, 50, 200}, {-200, -50, -200}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        // The sweeps reach the grids through the current scene, so the scene is installed here and
        // removed in TearDown.
        globals.sceneCur = &scene;
        savedVidMode = gVidMode;
        kinds[0].cfgFlags = HAZ_FLAG_UPDATE;
    }
    void TearDown() override {
        globals.sceneCur = nullptr;
        gVidMode = savedVidMode;
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        zNMEHazardTest::TearDown();
    }
    xEnt& box(xGrid& grid, const xVec3& lower, const xVec3& upper) {
        xEnt& e = boxes.emplace_back();
        // Ids run 501, 502 and so on, taken from the deque's size after each insert.
        e.base.id = static_cast<uint32_t>(500 + boxes.size());
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collisionType = XENT_COLLTYPE_STATIC;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.collisionLevel = 4;
        e.bound.type = XBOUND_TYPE_BOX;
        // xBox is given with the upper corner first, as in the area used in SetUp.
        e.bound.box.box = {upper, lower};
        xBoundUpdate(&e.bound);
        // The quick-cull data is overwritten with kAnywhere after xBoundUpdate, so the update's
        // own value is not what is kept.
        e.bound.qcd = kAnywhere;
        xGridAdd(&grid, &e);
        return e;
    }
    // A hazard flying along +x at 10 a second from the origin (no gravity) on a parabola.
    zNMEHazard* flyer(float life) {
        zNMEHazard* h = launch(kTypeA, life);
        // Reserved from the shared parabola pool, which NMEC_SharedPoolsReset empties between rows
        // further down.
        h->typdata.parabola = NMEC_ParabolaReserve();
        *h->typdata.parabola = {{0, 0, 0}, {10, 0, 0}, 0.0f, 0.0f, life};
        return h;
    }
    // Keeps only the collision entries. The tests read the class from flags and the contact time
    // from value.
    std::vector<heard> collides() const {
        std::vector<heard> r;
        for (const heard& e : log())
            if (e.what == "collide")
                r.push_back(e);
        return r;
    }
};

TEST_F(zNMEHazardSweepTest, StaggeredSweepsReloadFiveOrSixFramesAndTestClassesOneTwoFourInTurn) {
    // One box at x 3 to 4 is placed in both grids. A hazard leaving the origin at 10 a second
    // reaches it within the sweep window.
    box(colls_oso_grid, {3, -1, -1}, {4, 1, 1});
    box(npcs_grid, {3, -1, -1}, {4, 1, 1});
    zNMEHazard* h = flyer(10.0f);
    h->typdata.stagClasses = 0x7;
    std::vector<int32_t> reloads;
    std::vector<uint32_t> classes;
    for (int i = 0; i < 3; i++) {
        log().clear();
        // A count of 1 reaches 0 on this call, so each loop round runs one sweep.
        h->typdata.stagCount = 1;
        h->StaggeredCollide();
        reloads.push_back(h->typdata.stagCount);
        for (const heard& e : collides())
            classes.push_back(e.flags);
    }
    // Each sweep tests a single class, stepping through the set bits 1, 2, 4 in turn.
    EXPECT_EQ(classes, (std::vector<uint32_t>{1, 2, 4}));
    for (int32_t r : reloads)
        EXPECT_TRUE(r == 5 || r == 6) << r;
    // After three sweeps the phase is back at 0.
    EXPECT_EQ(h->typdata.stagPhase, 0);
    // Counting down: no sweep until the count reaches 0.
    log().clear();
    h->typdata.stagCount = 3;
    h->StaggeredCollide();
    // A count above 1 is only decremented, here from 3 to 2, with no sweep.
    EXPECT_EQ(h->typdata.stagCount, 2);
    EXPECT_TRUE(collides().empty());
    // No class bits: only the count and the phase move.
    h->typdata.stagClasses = 0;
    for (int i = 0; i < 3; i++) {
        h->typdata.stagCount = 1;
        h->StaggeredCollide();
    }
    EXPECT_TRUE(collides().empty());
}

// The sweep covers [age, min(age + 30 frames, life) + 1 frame]: a wall 10 units (1 s of
// flight) ahead of a hazard of age a is met exactly when the window reaches it.
TEST_F(zNMEHazardSweepTest, TheSweepWindowIsHalfASecondAheadAtSixtyAndPointSixAtFifty) {
    struct row {
        int32_t vidMode;
        // The near face is at wallAt. With the sweep radius of 0.1, contact comes at wallAt - 0.1.
        float age, life, wallAt; // wall's near face along x
        bool met;
        float time; // seconds from the hazard's place to the contact (radius 0.1)
    };
    const row rows[] = {
        {0, 0.0f, 10.0f, 5.1f + 0.1f, true, 0.5f},        // 30 frames + 1 at 60 Hz: 0.5167 s
        {0, 0.0f, 10.0f, 5.3f, false, 0.0f},              // beyond 5.167
        {1, 0.0f, 10.0f, 6.2f, true, 0.61f},              // 50 Hz: 0.6 + 0.02 s, 6.2 units
        {1, 0.0f, 10.0f, 6.4f, false, 0.0f},              //
        {0, 0.9f, 1.0f, 9.0f + 0.1f + 0.1f, true, 0.01f}, // the life ends the window: 1 + 1/60
        {0, 0.9f, 1.0f, 10.4f, false, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "vid " << r.vidMode << " age " << r.age << " wall " << r.wallAt);
        // Each row rebuilds the pools and the grid, so only that row's wall is present.
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        xGridKill(&colls_oso_grid);
        boxes.clear();
        const xBox area = {{200, 50, 200}, {-200, -50, -200}};
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        box(colls_oso_grid, {r.wallAt, -1, -1}, {r.wallAt + 1, 1, 1});
        log().clear();
        gVidMode = r.vidMode;
        zNMEHazard* h = flyer(r.life);
        // The age is life - remaining; for example, life 1 and age 0.9 leave 0.1 remaining.
        h->remaining = r.life - r.age;
        // Runs a single class-1 sweep directly, bypassing the staggered countdown.
        h->StagColGeneral(1);
        const auto c = collides();
        ASSERT_EQ(c.size(), r.met ? 1u : 0u);
        if (r.met) {
            // Speed 10: the time is the sweep's distance to the wall over 10.
            const float expect = (r.wallAt - 0.1f - 10.0f * r.age) / 10.0f;
            EXPECT_NEAR(c[0].value, expect, 1e-4f);
        }
    }
}

TEST_F(zNMEHazardSweepTest, CapsuleTestsClampTheRadiusAndAddThePlayerSpheresRadius) {
    xBound sphere = {};
    sphere.type = XBOUND_TYPE_SPHERE;
    // The sphere is centred at 10 with radius 1, and the box spans x 9 to 11, so both have their
    // near surface at 9.
    sphere.sph = {{10, 0, 0}, 1.0f};
    xBound box = {};
    box.type = XBOUND_TYPE_BOX;
    box.box.box = {{11, 1, 1}, {9, -1, -1}};
    xBoundUpdate(&box);
    struct row {
        const xBound* bound;
        float radius;
        xVec3 vel;
        int32_t player;
        int32_t result;
        uint32_t cls;
        float time;
    };
    // From the origin along +x for one second; the sphere's surface at 9, the box's face at 9.
    const row rows[] = {
        {&sphere, 0.5f, {10, 0, 0}, 0, 1, 8, 0.85f},  // 8.5 / 10
        {&sphere, 0.5f, {10, 0, 0}, 1, 1, 16, 0.95f}, // (8.5 + 1) / 10: the player's radius
        {&sphere, 0.01f, {10, 0, 0}, 0, 1, 8, 0.89f}, // at least 0.1
        {&sphere, 40.0f, {10, 0, 0}, 0, 1, 8, 0.0f},  // at most 25: overlaps at the start
        {&box, 0.5f, {10, 0, 0}, 1, 1, 16, 0.85f},    // a box adds nothing
        {&sphere, 0.5f, {5, 0, 0}, 0, 0, 0, 0.0f},    // falls short
        {&sphere, 0.5f, {0, 0, 0}, 0, 0, 0, 0.0f},    // no speed, no length: nothing
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "radius " << r.radius << " speed " << r.vel.x);
        log().clear();
        zNMEHazard* h = launch(kTypeA, 2.0f);
        const xVec3 from = {0, 0, 0};
        // The arguments are the bound, start point, capsule radius, velocity, a duration of 1
        // second, and the player flag. The call returns 1 on a hit and 0 otherwise.
        EXPECT_EQ(h->ColTestCapsule(r.bound, &from, r.radius, &r.vel, 1.0f, r.player), r.result);
        const auto c = collides();
        ASSERT_EQ(c.size(), static_cast<size_t>(r.result));
        if (r.result != 0) {
            // The reported class is 8 without the player flag and 16 with it.
            EXPECT_EQ(c[0].flags, r.cls);
            EXPECT_NEAR(c[0].value, r.time, 1e-4f);
        }
        // Freed each row, so the next launch reuses the same slot.
        h->Discard();
    }
}

// Classes 1 and 2 meet the level's own geometry as well as its entities: a wall of level
// triangles 0.1 s of flight ahead ends the life at the impact and marks a solid hit.
TEST_F(zNMEHazardSweepTest, ClassOneAndTwoSweepsMeetTheLevelGeometry) {
    for (int32_t cls : {1, 2, 4}) {
        SCOPED_TRACE(cls);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        log().clear();
        // The test level's geometry is given to the scene only for the sweep and removed right
        // after it.
        qv27test::testLevel lv;
        // The wall faces the hazard at x = 6.1: with the sweep's radius 0.1, contact at 6.0.
        lv.add({qv27test::planeTri({6.1f, 0, 0}, {-1, 0, 0}, 1, 0x04, 5.0f)});
        scene.env = &lv.env;
        // With basicResponse set, a class-1 or class-2 hit is expected to update life, remaining,
        // HIT_SOLID and the impact point, as checked below.
        kinds[0].basicResponse = true;
        zNMEHazard* h = flyer(3.0f);
        // Life 3 with 2.5 remaining makes the age 0.5, which at 10 a second puts the hazard at x =
        // 5.
        h->remaining = 2.5f; // age 0.5: at x = 5
        h->StagColGeneral(cls);
        scene.env = nullptr;
        if (cls == 4) {
            EXPECT_TRUE(collides().empty()) << "enemy sweeps do not test the level";
            EXPECT_FLOAT_EQ(h->life, 3.0f);
            continue;
        }
        const auto c = collides();
        ASSERT_EQ(c.size(), 1u);
        // From x = 5 to the contact at 6.0 is 1 unit, which takes 0.1 s.
        EXPECT_NEAR(c[0].value, 0.1f, 1e-4f);
        EXPECT_NEAR(h->life, 0.6f, 1e-4f) << "age 0.5 + 0.1";
        // Life becomes 0.5 + 0.1 = 0.6 and remaining is 0.6 - 0.5 = 0.1.
        EXPECT_NEAR(h->remaining, 0.1f, 1e-4f);
        EXPECT_NE(h->flags & HAZ_FLAG_HIT_SOLID, 0u);
        EXPECT_NEAR(h->typdata.impact.x, 6.0f, 1e-3f);
    }
}

} // namespace
