// Cutscene effects: the registry of tables, the driver's frame-by-frame life of an entry,
// the shared callbacks seen through the bubble tank, the cutscene-specific callbacks, and the
// tables as the running driver plays them on small made-up cutscenes.
#include "game/fx/zCineFX.h"
#include "game/fx/zWadCine.h"

#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/particle/xParCmd.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/str/xString.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zLightning.h"
#include "game/fx/zFX.h"
#include "game/zCutsceneMgr.h"
#include "platform/model/iCutscene.h"
#include "game/zGameTestUtil.h"
#include "tests/core/particle/parTestAssets.h"
#include "zParPTankFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A cutscene of the given name at a settable time, driven by a manager, as the cutscene
// manager drives the effects.
struct fakeCutscene {
    // Its assetID is the hash the driver looks tables up by.
    xCutsceneInfo info{};
    xCutscene cs{};
    zCutsceneMgr mgr{};
    // Links manager, cutscene and info so the driver reaches the asset id through mgr.csn and
    // toc.info; the id is the name's xStrHash, the hash the registry matches, so a registered name
    // finds its table.
    explicit fakeCutscene(const char* name) {
        info.assetID = xStrHash(name);
        cs.toc.info = &info;
        mgr.csn = &cs;
    }
    // Returns 1 when the cutscene has a table and 0 when it has none or lacks its info record, as
    // the tests below expect.
    int32_t prep() { return zCineFXCutscenePrep(nullptr, 0.0f, &mgr); }
    // One frame at time t: the driver, then the player's per-model and render calls.
    void frame(float t, uint32_t models = 1) {
        cs.time = t;
        zCineFXCutscene(nullptr, 0.0f, &mgr);
        // A null observer means the driver found no active entry wanting per-model or render
        // calls, so nothing more runs this frame.
        if (cs.nosey == nullptr)
            return;
        // All matrices are identity at the origin; the model index is passed as both of Animate's
        // last arguments.
        RwMatrixTag m[XCSN_MAX_MATRICES];
        identity(m);
        for (uint32_t i = 0; i < models; i++) {
            // Animate runs only when the observer's flags ask for it, as the player does, so
            // entries without an anim callback get no per-model calls.
            if (cs.nosey->flags & XCSN_NOSEY_ANIMATED)
                g_noz_ncin->Animate(nullptr, m, XCSN_MAX_MATRICES, i, i);
        }
        if (cs.nosey->flags & XCSN_NOSEY_RENDER)
            cs.nosey->CanRenderNow();
    }
    // Ends the cutscene; entries still running get their ending call here.
    void done() { zCineFXCutsceneDone(nullptr, 0.0f, &mgr); }
    // Zeroes each matrix, then sets unit right, up and at rows, leaving pos at the origin for
    // tests to fill.
    static void identity(RwMatrixTag* m) {
        for (uint32_t i = 0; i < XCSN_MAX_MATRICES; i++) {
            m[i] = {};
            m[i].right = {1, 0, 0};
            m[i].up = {0, 1, 0};
            m[i].at = {0, 0, 1};
        }
    }
};

// What the probe callbacks saw: "u<flags>/<ending>", "a<flags>", "r<flags>" in call order.
std::vector<std::string> gSeen;
// When set, probeUpd marks its entry done on the first update, which shows what the driver does
// with an entry that ends at once.
bool gDoneAtOnce = false;

// Letters always come in the order A, U, F, D, so "uAUF/0" reads as an update with active,
// first-update and first-frame set, not ending.
std::string bits(uint32_t f) {
    std::string s;
    if (f & NCIN_FLAG_ACTIVE)
        s += "A";
    if (f & NCIN_FLAG_FIRSTUPD)
        s += "U";
    if (f & NCIN_FLAG_FIRSTFRAME)
        s += "F";
    if (f & NCIN_FLAG_DONE)
        s += "D";
    return s;
}
// Marks the entry done on its ending call, so the driver stops calling it.
void probeUpd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    gSeen.push_back("u" + bits(e->flags) + "/" + std::to_string(ending));
    if (ending || gDoneAtOnce)
        e->flags |= NCIN_FLAG_DONE;
}
// Logs only calls for the entry's own model, 0 from probe, so a frame with several models logs it
// once.
void probeAnim(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag*, uint32_t model,
               uint32_t) {
    if (model == e->model)
        gSeen.push_back("a" + bits(e->flags));
}
void probeRend(const zCutsceneMgr*, NCINEntry* e) {
    gSeen.push_back("r" + bits(e->flags));
}

// Tag 1 keeps the row inside table walks, which stop at the first zero tag; anim and rend can be
// left off to change the driver's mode word.
NCINEntry probe(float tbeg, float tend, bool anim = true, bool rend = true) {
    NCINEntry e{};
    e.tag = 1;
    e.tbeg = tbeg;
    e.tend = tend;
    e.upd = probeUpd;
    e.anim = anim ? probeAnim : nullptr;
    e.rend = rend ? probeRend : nullptr;
    return e;
}

// Keeps the registry, the observer and the test's own rows apart from other tests.
class zCineFXTest : public ptanktest::fixture {
  protected:
    // The registry as it stood before the test, put back in TearDown.
    NCINCutMap* saved[NCIN_REGISTRY_SLOTS];
    // Value-initialized rows have tag 0, so a row a test leaves unset ends the table.
    NCINEntry table[4] = {};
    // The third field is the row's hash, 0 until registering fills it in; the empty row ends the
    // list.
    NCINCutMap list[2] = {{"fx_probe", table, 0}, {}};

    // Startup runs first and the registry is then wiped, so the probe list is the one registered
    // row and sits in slot 0.
    void SetUp() override {
        ptanktest::fixture::SetUp();
        std::memcpy(saved, g_cutmap, sizeof saved);
        zCineFXStartup();
        std::memset(g_cutmap, 0, sizeof g_cutmap);
        zCineFXRegister(list);
        gSeen.clear();
        gDoneAtOnce = false;
        // The bubble and emitter counts below are worked out for 60 frames a second.
        globals.frameTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        // The observer is global; clearing its manager and table keeps it from pointing at this
        // test's cutscene and rows.
        std::memcpy(g_cutmap, saved, sizeof saved);
        g_noz_ncin->mgr = nullptr;
        g_noz_ncin->table = nullptr;
        ptanktest::fixture::TearDown();
    }
    static uint32_t bubbles() { return sBubblePTank->num_particles; }
    // Counts rows up to, not including, the first zero tag.
    static int32_t entries(const NCINEntry* t) {
        int32_t n = 0;
        while (t[n].tag != 0)
            n++;
        return n;
    }
    // Returns the nth row with the given name, counting from 0; nth drops only on a name match, so
    // other rows in between are passed over, and fewer matches give null.
    static NCINEntry* find(NCINEntry* t, const char* name, int nth = 0) {
        for (; t->tag != 0; t++)
            if (std::strcmp(t->name, name) == 0 && nth-- == 0)
                return t;
        return nullptr;
    }
};

} // namespace

// ---- Registry -----------------------------------------------------------------------------------

TEST_F(zCineFXTest, StartUpRegistersTwentyEightRowsInTheirSlotOrder) {
    // Emptied so the table rows fill slots from 0 rather than after the fixture's probe row.
    std::memset(g_cutmap, 0, sizeof g_cutmap);
    zCineFXAddTables();
    const struct {
        const char* name;
        int32_t entries;
    } rows[] = {{"cin_test", 3},
                {"100_ending", 1},
                {"enemy_critter_intro", 19},
                {"enemy_turret_intro", 8},
                {"enemy_fogger_intro", 8},
                {"enemy_slammer_intro", 6},
                {"enemy_bucketotron_intro", 13},
                {"enemy_flinger_intro", 5},
                {"enemy_spinner_intro", 2},
                {"enemy_popper_intro", 12},
                {"enemy_quorv_intro", 29},
                {"boss_frogfish_intro", 11},
                {"boss_frogfish_death", 8},
                {"boss_korvish01_intro", 2},
                {"boss_korvish1_death", 7},
                {"boss_korvish02_intro", 7},
                {"boss_korvish2_death", 3},
                {"zorvath_boss_intro", 11},
                {"boss_zorvath_tran", 16},
                {"zorvath_defeat", 1},
                {"boss_zorvath_death", 4},
                {"marrowby_bottom", 1},
                {"cin_pindle_crushed", 10},
                {"cliff_monster_cine", 1},
                {"cin_monster_retreat", 1},
                {"tv_explode_cine", 26},
                {"vexmoropolis", 6},
                {"vexmoropolis_drive", 3}};
    // Slot order follows the order the rows are added: the test cutscene, the ending, the enemy
    // introductions, the boss scenes, then the rest.
    for (int32_t s = 0; s < 28; s++) {
        SCOPED_TRACE(rows[s].name);
        ASSERT_NE(g_cutmap[s], nullptr);
        EXPECT_STREQ(g_cutmap[s]->name, rows[s].name);
        EXPECT_EQ(g_cutmap[s]->hash, xStrHash(rows[s].name));
        EXPECT_EQ(entries(g_cutmap[s]->table), rows[s].entries);
        EXPECT_EQ(zCineFXFindTable(xStrHash(rows[s].name)), g_cutmap[s]->table);
    }
    // Running it again leaves slots 28 and up empty, so the rows are not added a second time.
    zCineFXAddTables(); // a start-up run again in the same process
    for (int32_t s = 28; s < NCIN_REGISTRY_SLOTS; s++)
        EXPECT_EQ(g_cutmap[s], nullptr);
}

TEST_F(zCineFXTest, TheFirstOfTwoEqualNamesWinsAndRowsPastSixtyFourStayOut) {
    // A second table under the fixture's name; it still takes a slot, but lookup finds the earlier
    // row.
    NCINEntry other[2] = {probe(0, 1), {}};
    NCINCutMap twin[2] = {{"fx_probe", other, 0}, {}};
    zCineFXRegister(twin);
    EXPECT_EQ(zCineFXFindTable(xStrHash("fx_probe")), table) << "registered first";

    // Slots 0 and 1 are taken; 62 more fill the registry, the 65th row stays out.
    std::vector<std::string> names;
    std::vector<NCINCutMap> many(64);
    // Every name is built before any c_str pointer is taken, because a later push_back could
    // reallocate the vector and leave earlier pointers dangling.
    for (int32_t i = 0; i < 63; i++)
        names.push_back("fx_fill_" + std::to_string(i));
    for (int32_t i = 0; i < 63; i++)
        many[i] = {names[i].c_str(), other, 0};
    // The empty 64th element ends the list of 63 rows.
    many[63] = {};
    zCineFXRegister(many.data());
    // With slots 0 and 1 taken, rows 0 to 61 fill slots 2 to 63, so the last slot holds many[61]
    // and row 62 finds no room.
    EXPECT_EQ(g_cutmap[NCIN_REGISTRY_SLOTS - 1], &many[61]);
    EXPECT_NE(zCineFXFindTable(xStrHash("fx_fill_61")), nullptr);
    EXPECT_EQ(zCineFXFindTable(xStrHash("fx_fill_62")), nullptr) << "the 65th row";
    // A row left out is not hashed either.
    EXPECT_EQ(many[62].hash, 0u);
}

// ---- Driver -------------------------------------------------------------------------------------

TEST_F(zCineFXTest, AnEntryLivesThroughItsWindowFrameByFrame) {
    table[0] = probe(1.0f, 3.0f);
    fakeCutscene c("fx_probe");
    ASSERT_EQ(c.prep(), 1);
    // After prep the mode word is 3, both the animate and the render bit of the mode test below,
    // though no entry is active yet.
    EXPECT_EQ(g_noz_ncin->flags, 3u);
    // The first update carries U and F, anim and render in that frame carry F, F is gone from the
    // second frame, and after tend a lone update with ending 1 comes before the entry falls
    // silent.
    const struct {
        float t;
        std::vector<std::string> seen;
    } frames[] = {
        {0.5f, {}},
        {1.0f, {"uAUF/0", "aAF", "rAF"}}, // t equal to tbeg runs
        {2.0f, {"uAF/0", "aA", "rA"}},
        {3.0f, {"uA/0", "aA", "rA"}}, // t equal to tend runs
        {3.5f, {"uA/1"}},
        {4.0f, {}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        gSeen.clear();
        c.frame(f.t);
        EXPECT_EQ(gSeen, f.seen);
    }
    // The entry ends done and no longer active.
    EXPECT_EQ(table[0].flags & (NCIN_FLAG_DONE | NCIN_FLAG_ACTIVE), NCIN_FLAG_DONE);
    EXPECT_EQ(c.cs.nosey, nullptr) << "no active entry: the observer is detached";
}

TEST_F(zCineFXTest, EntriesThatNeverRunOrEndAtOnceGetNoFurtherCalls) {
    const struct {
        const char* what;
        float tbeg, tend;
        bool doneAtOnce;
        std::vector<float> times;
        std::vector<std::string> seen;
    } cases[] = {
        {"end before start", 2.0f, 1.0f, false, {0.0f, 1.5f, 2.0f, 5.0f}, {}},
        {"clock jumps past the window", 1.0f, 2.0f, false, {0.5f, 2.5f, 3.0f}, {}},
        {"update ends it at once", 1.0f, 3.0f, true, {1.0f, 2.0f, 4.0f}, {"uAUF/0"}},
    };
    // Each case ends done; only the third gets a call, its first update, and with the entry marked
    // done there no anim or render follows in that frame.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        table[0] = probe(k.tbeg, k.tend);
        gDoneAtOnce = k.doneAtOnce;
        gSeen.clear();
        fakeCutscene c("fx_probe");
        ASSERT_EQ(c.prep(), 1);
        for (float t : k.times)
            c.frame(t);
        // No ending call reaches an entry already done, so the log holds nothing from done().
        c.done();
        EXPECT_EQ(gSeen, k.seen);
        EXPECT_TRUE(table[0].flags & NCIN_FLAG_DONE);
    }
}

TEST_F(zCineFXTest, StoppingTheCutsceneGivesOneEndingCallAndASecondPlayingRunsAgain) {
    // Without anim or render the observer stays detached and the log holds updates only.
    table[0] = probe(0.0f, 10.0f, false, false);
    for (int playing = 0; playing < 2; playing++) {
        SCOPED_TRACE(playing);
        gSeen.clear();
        // Made fresh each playing; prep must clear the flags the first playing left, or the second
        // would log nothing.
        fakeCutscene c("fx_probe");
        ASSERT_EQ(c.prep(), 1);
        c.frame(0.0f);
        c.frame(0.1f);
        c.done();
        // The second done call adds nothing: the single "uA/1" shows the ending comes once.
        c.done();
        EXPECT_EQ(gSeen, (std::vector<std::string>{"uAUF/0", "uAF/0", "uA/1"}));
        // The observer drops the table once the cutscene is done.
        EXPECT_EQ(g_noz_ncin->table, nullptr);
        EXPECT_EQ(c.cs.nosey, nullptr);
    }
}

// The mode word adds 2 for an animate callback and 1 for render over active entries; with neither,
// the observer is detached rather than left at 0.
TEST_F(zCineFXTest, TheModeWordFollowsTheActiveEntriesCallbacks) {
    const struct {
        bool anim, rend;
        uint32_t mode; // 0: the observer is detached
    } cases[] = {{true, false, 2}, {false, true, 1}, {true, true, 3}, {false, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        table[0] = probe(0.0f, 1.0f, k.anim, k.rend);
        table[1] = probe(5.0f, 6.0f, true, true); // not active yet: does not count
        fakeCutscene c("fx_probe");
        ASSERT_EQ(c.prep(), 1);
        c.frame(0.5f);
        if (k.mode == 0) {
            EXPECT_EQ(c.cs.nosey, nullptr);
        } else {
            EXPECT_EQ(c.cs.nosey, g_noz_ncin);
            EXPECT_EQ(g_noz_ncin->flags, k.mode);
        }
        // Puts the terminator back after each case.
        table[1] = {};
    }
}

TEST_F(zCineFXTest, ACutsceneWithoutTableIsLeftAlone) {
    fakeCutscene c("fx_no_table");
    // An observer of the test's own, which a cutscene without a table must leave attached.
    XCSNNosey other;
    c.cs.nosey = &other;
    EXPECT_EQ(c.prep(), 0);
    c.frame(1.0f);
    c.done();
    EXPECT_EQ(c.cs.nosey, &other);
    // A null info pointer also gives 0 from prep.
    fakeCutscene noInfo("fx_probe");
    noInfo.cs.toc.info = nullptr;
    EXPECT_EQ(noInfo.prep(), 0);
}

// ---- Shared callbacks ---------------------------------------------------------------------

TEST_F(zCineFXTest, BubblesAtTwentyFiveASecondComeOneInTheThirdFrame) {
    NCINEntry e{};
    e.upd = zCinFX_BubbleTrail_Upd;
    // The rate sits in vecB.z: 25 bubbles a second.
    e.vecB = {0, 0, 25};
    e.flags = NCIN_FLAG_FIRSTUPD;
    // The first-update call sets up the entry's work slots before any animate call.
    zCinFX_BubbleTrail_Upd(nullptr, &e, 0);
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    m[0].pos = {1, 2, 3};
    // Each animate adds 25/60, about 0.41667, to the amount in work slot 0; the third reaches
    // 1.25, puts out one bubble and keeps 0.25, and the fourth brings it to 0.66667.
    const struct {
        uint32_t added;
        float left;
    } frames[] = {{0, 0.41667f}, {0, 0.83333f}, {1, 0.25f}, {0, 0.66667f}};
    for (const auto& f : frames) {
        const uint32_t before = bubbles();
        zCinFX_BubbleTrail_AR(nullptr, &e, nullptr, m, 0, 0);
        EXPECT_EQ(bubbles() - before, f.added);
        EXPECT_NEAR(ncinWorkF(&e, 0), f.left, 1e-4f);
    }
}

TEST_F(zCineFXTest, ATrailsFirstSegmentHasNoLengthAndTheNextStartsAtTheLastPoint) {
    NCINEntry e{};
    e.vecB = {0, 0, 60}; // one a frame
    e.flags = NCIN_FLAG_FIRSTUPD;
    zCinFX_BubbleTrail_Upd(nullptr, &e, 0);
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    m[0].pos = {1, 2, 3};
    uint32_t from = bubbles();
    // The first call has no earlier point, so its segment runs from the root to itself and the
    // bubble lands at (1, 2).
    zCinFX_BubbleTrail_AR(nullptr, &e, nullptr, m, 0, 0);
    ASSERT_EQ(bubbles() - from, 1u);
    RwV3d p = ptanktest::read(sBubblePTank->ptank, from).pos;
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    m[0].pos = {3, 2, 3};
    from = bubbles();
    // The root moved two units in x; the bubble falls on the segment from the kept point to the
    // new one, so x lies between 1 and 3.
    zCinFX_BubbleTrail_AR(nullptr, &e, nullptr, m, 0, 0);
    ASSERT_EQ(bubbles() - from, 1u);
    p = ptanktest::read(sBubblePTank->ptank, from).pos;
    EXPECT_GE(p.x, 1.0f);
    EXPECT_LE(p.x, 3.0f);
    EXPECT_FLOAT_EQ(ncinWorkF(&e, 1), 3.0f) << "the last point is kept";
}

TEST_F(zCineFXTest, BonePointsAreTheRootOrTheRootPlusTheBoneAndStopAtTheMatrixCount) {
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    // Root at (10, 20, 30); bone 3 sits at (1, 2, 3) with its at row along y.
    m[0].pos = {10, 20, 30};
    m[3].pos = {1, 2, 3};
    m[3].at = {0, 1, 0};
    // Bone 0 gives the root, bone 3 the root plus the bone's place, (11, 22, 33), and bone -1
    // gives no point.
    const struct {
        int32_t bone;
        bool ok;
        xVec3 point;
    } cases[] = {{0, true, {10, 20, 30}}, {3, true, {11, 22, 33}}, {-1, false, {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bone);
        xVec3 p{};
        EXPECT_EQ(zCineFXBonePoint(m, k.bone, &p), k.ok);
        if (k.ok) {
            EXPECT_FLOAT_EQ(p.x, k.point.x);
            EXPECT_FLOAT_EQ(p.y, k.point.y);
            EXPECT_FLOAT_EQ(p.z, k.point.z);
        }
    }
    xVec3 p{};
    // Going 2 along bone 3's at row, which points along y, lifts y from 22 to 24.
    ASSERT_TRUE(zCineFXBoneOffset(m, 3, {0, 0, 2}, &p));
    EXPECT_FLOAT_EQ(p.y, 24.0f) << "offset along the bone's at row";

    // A bone at or past the model's matrix count places nothing.
    NCINEntry e{};
    e.tag = 1;
    e.tbeg = 0.0f;
    e.tend = 1.0f;
    e.upd = zCinFX_Generic_Upd;
    e.anim = zCinFX_BubTrailBoneSimp_AR;
    e.bone = 18;
    // With vecC.x 5 the test expects five bubbles from an animate call that places them.
    e.vecC.x = 5;
    table[0] = e;
    fakeCutscene c("fx_probe");
    ASSERT_EQ(c.prep(), 1);
    // The driver runs directly, not through frame(), so Animate can be called with chosen matrix
    // counts.
    c.cs.time = 0.5f;
    zCineFXCutscene(nullptr, 0.0f, &c.mgr);
    const uint32_t before = bubbles();
    // Bone 18 needs at least 19 matrices: with 10 nothing is placed, with 19 the five bubbles
    // come.
    g_noz_ncin->Animate(nullptr, m, 10, 0, 0);
    EXPECT_EQ(bubbles(), before) << "bone 18 of a model with 10 matrices";
    g_noz_ncin->Animate(nullptr, m, 19, 0, 0);
    EXPECT_EQ(bubbles() - before, 5u);
}

TEST_F(zCineFXTest, ACycleOnceEntryFiresOnceOverItsWholeWindow) {
    // The window covers all ten frames, 0 to 0.3 s.
    table[0] = probe(0.0f, 10.0f, false, false);
    table[0].upd = zCinFX_CycleOnce_Upd;
    table[0].anim = zCinFX_BubSlamBone_AR;
    // vecC.x is 16 and ten frames give 16 bubbles in all, not 160: the burst fires once.
    table[0].vecC = {16, 3, 0};
    fakeCutscene c("fx_probe");
    ASSERT_EQ(c.prep(), 1);
    const uint32_t before = bubbles();
    for (int f = 0; f < 10; f++)
        c.frame(float(f) / 30.0f);
    EXPECT_EQ(bubbles() - before, 16u);
}

TEST_F(zCineFXTest, AnEmptyRibbonPoolEndsTheEntryAtOnceAndTheEndingGivesTheRibbonBack) {
    xFXRibbon::scene_enter();
    // A pool of one ribbon for two rows.
    zFXRibbonPoolInit(1);
    xFXRibbon::config_type cfg{};
    static const xFXRibbon::curve_node curve[2] = {{0, 255, 255, 255, 255, 1}, {1, 0, 0, 0, 0, 0}};
    NCINRibbonDef rec = {2, 0, nullptr, curve, 2, 0.5f, 0.5f, &cfg, 1.0f, 1.0f, nullptr, 0};
    table[0] = probe(0.0f, 1.0f, false, false);
    table[0].upd = NCIN_NMERibHelp_Upd;
    table[0].anim = NCIN_NMERibHelp_AR;
    table[0].data = &rec;
    // A copy of the first row, after the same pool.
    table[1] = table[0];

    fakeCutscene c("fx_probe");
    ASSERT_EQ(c.prep(), 1);
    // The first row takes the ribbon and writes its config from the record of kind 2; the second
    // finds the pool empty and is marked done in the same frame.
    c.frame(0.0f);
    EXPECT_NE(table[0].held.ribbon, nullptr);
    EXPECT_TRUE(table[1].flags & NCIN_FLAG_DONE) << "the pool's one ribbon is lent";
    EXPECT_EQ(cfg.blend_src, 5u);
    EXPECT_EQ(cfg.blend_dst, 2u);
    EXPECT_EQ(cfg.flags, 5u) << "kind 2: additive with the glow flag";
    EXPECT_EQ(cfg.life_time, 0.5f);
    // 2 s is past tend 1, so the ending call comes and hands the ribbon back to the pool.
    c.frame(2.0f);
    EXPECT_EQ(table[0].held.ribbon, nullptr);
    EXPECT_TRUE(zFXRibbonPoolInUse(0) == false) << "given back";
    // Pool size 0 releases the pool for later tests.
    zFXRibbonPoolInit(0);
}

TEST_F(zCineFXTest, AStreakHandleOfTenIsNoStreak) {
    std::vector<uint32_t> taken;
    // Starts streaks until the start call returns a handle at or past XFXSTREAK_MAX, keeping every
    // free streak taken.
    for (uint32_t h; (h = xFXStreakStart(0, 1, 1, 0, nullptr, nullptr, 0)) < XFXSTREAK_MAX;)
        taken.push_back(h);
    table[0] = probe(0.0f, 1.0f, false, false);
    table[0].upd = zCinFX_StreakBone_Upd;
    table[0].anim = zCinFX_StreakBone_AR;
    table[0].bone = 7;
    table[0].data = const_cast<NCINStreakDef*>(&CineFXTableTest::g_td_streak_1);
    fakeCutscene c("fx_probe");
    ASSERT_EQ(c.prep(), 1);
    // With none free, the entry holds XFXSTREAK_MAX rather than a live handle.
    c.frame(0.5f);
    EXPECT_EQ(table[0].held.streak, XFXSTREAK_MAX);
    // The ending sets the held handle to XFXSTREAK_NONE.
    c.frame(2.0f);
    EXPECT_EQ(table[0].held.streak, XFXSTREAK_NONE);
    // Frees the taken streaks so later tests can start them.
    for (uint32_t h : taken)
        xFXStreakStop(h);
}

// ---- Cutscene-specific callbacks ------------------------------------------------------------

TEST_F(zCineFXTest, LaunchedHazardsLiveByTheirRule) {
    // Each row is rule, c, window and expected life: rule 1 with c -1 gives the window, 2.1, but
    // 0.25 when the window is 0; rule 3 with c 0.25 gives 0.25 for a 0.1 window and 1 for a 1 s
    // one.
    const struct {
        int32_t rule;
        float c, window, life;
    } cases[] = {
        {1, -1.0f, 2.1f, 2.1f},       {1, -1.0f, 0.0f, 0.25f}, {1, 0.0f, 2.0f, 0.0f},
        {1, 10.0f, 1.0f, 10.0f},      {2, 0.25f, 1.0f, 0.25f}, {2, 0.1f, 0.1f, 0.25f},
        {2, -1.0f, 0.4667f, 0.4667f}, {3, 0.25f, 0.1f, 0.25f}, {3, 0.25f, 1.0f, 1.0f},
        {3, 1.75f, 1.8667f, 1.75f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rule << " " << k.c << " " << k.window);
        EXPECT_NEAR(zCineFXLaunchLife(k.rule, k.c, k.window), k.life, 1e-5f);
    }
}

namespace {
// A configure hook accepting every hazard, so launches get through.
int32_t okConfigure(zNMEHazard&) {
    return 1;
}
} // namespace

TEST_F(zCineFXTest, PopShotsAreDiscardedOnlyWithTheirOwnLifeAndAFullPoolEndsTheEntry) {
    // Empties the hazard pool and hooks a configure for type 26.
    HAZ_Reset();
    HAZ_RegisterConfigure(26, okConfigure);
    fakeCutscene c("enemy_popper_intro");
    std::memset(g_cutmap, 0, sizeof g_cutmap);
    zCineFXAddTables();
    ASSERT_EQ(c.prep(), 1);
    NCINEntry* t = IntroPopper::g_TR02_cin_popperIntro;
    NCINEntry* launch = find(t, "Pop Shot Launch");
    NCINEntry* impact = find(t, "Pop Shot Impact");
    // Frame 670 is the launch row's tbeg; both rows start there and take a hazard.
    c.frame(670.0f / 30.0f);
    zNMEHazard* hl = launch->held.hazard;
    zNMEHazard* hi = impact->held.hazard;
    ASSERT_NE(hl, nullptr);
    ASSERT_NE(hi, nullptr);
    // The launch row's vecC.x of 10 gives 10 s, the impact row's vecC.x of -1 takes its window of
    // 110 frames, and the launch position comes from vecA, x -106.153.
    EXPECT_FLOAT_EQ(hl->remaining, 10.0f);
    EXPECT_NEAR(hi->remaining, 110.0f / 30.0f, 1e-4f) << "vecC.x -1: the window";
    EXPECT_FLOAT_EQ(hl->pos.x, -106.153f);
    // Frame 700 is past the launch row's tend of 682; its hazard now carries the discard flag.
    c.frame(700.0f / 30.0f);
    EXPECT_TRUE(hl->flags & HAZ_FLAG_DISCARD) << "Pop Shot Launch";
    // At frame 720 the impact row's hazard is still not marked for discard.
    c.frame(720.0f / 30.0f);
    EXPECT_FALSE(hi->flags & HAZ_FLAG_DISCARD) << "Pop Shot Impact";

    // Every hazard live: the launchers end in their first frame.
    HAZ_Reset();
    // Takes every hazard so none is left.
    while (HAZ_Acquire() != nullptr) {
    }
    // A second prep clears the finished rows so the launch runs again.
    ASSERT_EQ(c.prep(), 1);
    c.frame(670.0f / 30.0f);
    // Getting no hazard, the launch row is marked done in its first frame and holds none.
    EXPECT_TRUE(launch->flags & NCIN_FLAG_DONE);
    EXPECT_EQ(launch->held.hazard, nullptr);
    HAZ_Reset();
    // Removes the hook so later tests see no configure for type 26.
    HAZ_RegisterConfigure(26, nullptr);
}

TEST_F(zCineFXTest, TheLaserDrawsOnceBothEndsWereSeenThenFromTheLastOnes) {
    NMELaser laser{};
    // The laser row on model 0, bone 28, with intA 3 and intB 6 as in the zapper table.
    NCINEntry e{};
    e.model = 0;
    e.bone = 28;
    e.intA = 3;
    e.intB = 6;
    e.vecA = {0, 0, 1};
    e.data = &laser;
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    m[0].pos = {0, 0, 5};
    // The laser's flags stay 0 through the calls for models 0 and 1 and become 0x7 at model 3,
    // once both ends were seen; a later model 1 call leaves them so.
    const struct {
        uint32_t model;
        uint32_t drawn; // the laser's flags after the call
        float ax;       // end A's x as kept
    } calls[] = {{0, 0u, 0.0f}, {1, 0u, 0.0f}, {3, 0x7u, 0.0f}, {1, 0x7u, 0.0f}};
    for (const auto& k : calls) {
        SCOPED_TRACE(k.model);
        IntroZapper::NCIN_ZapGunLaser_AR(nullptr, &e, nullptr, m, k.model, 0);
        EXPECT_EQ(laser.flg_laser, k.drawn);
    }
    // Root z of 5 plus one unit along bone 28's at row, which is z, gives 6.
    EXPECT_FLOAT_EQ(ncinWorkF(&e, 3), 6.0f) << "end A: the root plus bone 28, one along at";
    EXPECT_EQ(e.work[7], 0x6u);
}

TEST_F(zCineFXTest, ABoltLastsItsWindowAndAQuarterSecondAndDiesAtTheEnding) {
    zLightningInit();
    // The bolt's time is the window plus 0.25, so a 1 s window gives 1.25; the 0.05 s window and
    // the reversed one both give 0.35.
    const struct {
        float tbeg, tend, time;
    } cases[] = {{1.0f, 2.0f, 1.25f}, {1.0f, 1.05f, 0.35f}, {1.0f, 0.5f, 0.35f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tend);
        NCINEntry e{};
        e.tbeg = k.tbeg;
        e.tend = k.tend;
        // The flags a first update arrives with.
        e.flags = NCIN_FLAG_ACTIVE | NCIN_FLAG_FIRSTUPD;
        IntroJelly::NCIN_BB02JellyLight_Upd(nullptr, &e, 0);
        zLightning* bolt = e.held.bolt;
        ASSERT_NE(bolt, nullptr);
        EXPECT_NEAR(bolt->time, k.time, 1e-5f);
        // The ending call frees the bolt, drops the pointer and marks the row done.
        IntroJelly::NCIN_BB02JellyLight_Upd(nullptr, &e, 1);
        EXPECT_EQ(bolt->flags & ZLIGHTNING_IN_USE, 0u);
        EXPECT_EQ(e.held.bolt, nullptr);
        EXPECT_TRUE(e.flags & NCIN_FLAG_DONE);
    }
    zLightningSceneExit();
}

// ---- Tables, played -------------------------------------------------------------------------

namespace {
class zCineFXTablesTest : public zCineFXTest {
  protected:
    // The registry holds the real tables only, from slot 0.
    void SetUp() override {
        zCineFXTest::SetUp();
        std::memset(g_cutmap, 0, sizeof g_cutmap);
        zCineFXAddTables();
    }
};
} // namespace

TEST_F(zCineFXTablesTest, TablesWhoseEntriesNeverRun) {
    const struct {
        const char* cutscene;
        const char* entry;
    } cases[] = {{"zorvath_defeat", "Example"}, {"100_ending", "Bubbles"}, {"cin_test", "Smoke1"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cutscene);
        fakeCutscene c(k.cutscene);
        ASSERT_EQ(c.prep(), 1) << "it has a table";
        NCINEntry* e = find(zCineFXFindTable(xStrHash(k.cutscene)), k.entry);
        ASSERT_NE(e, nullptr);
        bool ran = false;
        // Forty-one frames cover 0 to 1.33 s; the row must never turn active, yet end up done.
        for (int f = 0; f <= 40; f++) {
            c.frame(float(f) / 30.0f);
            ran |= (e->flags & NCIN_FLAG_ACTIVE) != 0;
        }
        EXPECT_FALSE(ran);
        EXPECT_TRUE(e->flags & NCIN_FLAG_DONE);
        c.done();
    }
}

TEST_F(zCineFXTablesTest, TheFloorBreaksInTheFirstFrameAtOrAfterFrame130) {
    fakeCutscene c("boss_zorvath_tran");
    ASSERT_EQ(c.prep(), 1);
    NCINEntry* floor = find(CinFXZorvath::g_B401_ZorvathTran, "Floor destroy");
    ASSERT_NE(floor, nullptr);
    std::vector<float> active;
    // Steps of 0.7 frame put samples between whole frames; from 129.3, the one active sample must
    // be the first at or after 130.
    for (float t = 129.3f / 30.0f; t < 141.0f / 30.0f; t += 0.7f / 30.0f) {
        c.frame(t, 3);
        if (floor->flags & NCIN_FLAG_ACTIVE)
            active.push_back(t);
    }
    ASSERT_EQ(active.size(), 1u);
    EXPECT_GE(active[0], 130.0f / 30.0f);
    EXPECT_LT(active[0], 130.7f / 30.0f);
    c.done();
}

TEST_F(zCineFXTablesTest, TheFrogfishsDustRingGrowsTwoThreeFourFive) {
    fakeCutscene c("boss_frogfish_intro");
    ASSERT_EQ(c.prep(), 1);
    const struct { float frame, radius; } cases[] = {{1145, 2}, {1155, 3}, {1170, 4}, {1200, 5}};
    // At each time exactly one of the four rows, all on model 3, is active, and its vecC.x is the
    // ring radius, 2 at frame 1145 growing to 5 at 1200.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.frame);
        c.frame(k.frame / 30.0f);
        std::vector<float> radii;
        for (int i = 0; i < 4; i++) {
            NCINEntry* e = find(CinFXFrogFish::g_B101_FrogFishIntro, "Frogfish Emerges", i);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->model, 3u);
            if (e->flags & NCIN_FLAG_ACTIVE)
                radii.push_back(e->vecC.x);
        }
        EXPECT_EQ(radii, std::vector<float>{k.radius});
    }
    c.done();
}

TEST_F(zCineFXTablesTest, TheTurretsMissilesEndAt420432And440) {
    const float ends[] = {420, 432, 440};
    int n = 0;
    // Only launch rows without anim and with a non-zero vecB.x count; there must be exactly three.
    for (NCINEntry* e = IntroTurret::g_TT01_TurretIntro; e->tag != 0; e++) {
        if (e->anim != nullptr || std::strcmp(e->name, "Missile Launch") != 0 || e->vecB.x == 0.0f)
            continue;
        ASSERT_LT(n, 3);
        // The end frame is tbeg plus the rule 1 life for the row's vecC.x and window, times 30.
        const float life = zCineFXLaunchLife(1, e->vecC.x, e->tend - e->tbeg);
        EXPECT_NEAR((e->tbeg + life) * 30.0f, ends[n], 1e-3f);
        EXPECT_FLOAT_EQ(e->vecA.x, 2.85f);
        n++;
    }
    EXPECT_EQ(n, 3);
}

TEST_F(zCineFXTablesTest, TellingEntriesHoldTheirValues) {
    struct vec {
        float x, y, z;
    };
    const struct {
        NCINEntry* table;
        const char* entry;
        int nth;
        float tbeg, tend; // frames
        uint32_t model;
        int32_t bone;
        vec a, b, c, d;
    } cases[] = {
        {CinFXZorvath::g_B401_ZorvathIntro,
         "HeliPak Bubbles",
         0,
         0,
         140,
         1,
         33,
         {0.12f, 0.33f, 0},
         {0, 0, 25},
         {0, -0.75f, 0},
         {0.03f, 0.32f, 0.1f}},
        {CinFXZorvath::g_B401_ZorvathIntro,
         "HeliPak Bubbles",
         5,
         1010,
         1295,
         1,
         33,
         {-0.12f, 0.33f, 0},
         {0, 0, 25},
         {0, -0.75f, 0},
         {0.03f, 0.32f, 0.1f}},
        {CinFXZorvath::g_B401_ZorvathIntro,
         "Trident Lightning",
         0,
         1310,
         1360,
         5,
         44,
         {-0.4f, -0.4f, 0},
         {0.2f, 0.4f, 0},
         {0.4f, -0.4f, 0},
         {0.2f, 0.4f, 0}},
        {CinFXZorvath::g_B401_ZorvathTran,
         "Trident Impact 1 Core",
         0,
         75,
         78,
         0,
         0,
         {-0.18f, 0.24f, 2.19f},
         {0, 1, 0},
         {1, 0, 0},
         {0, 0, 0}},
        {CinFXFrogFish::g_B101_FrogFishIntro,
         "Prop Bubbles",
         0,
         0,
         40,
         3,
         12,
         {0, 0, 0},
         {0, 0, 0},
         {2, 0, 0},
         {0.3f, 0.3f, 0.3f}},
        {CinFXKorOne::g_B201_KorOneDeath,
         "Korvish Lands Right",
         0,
         28,
         32,
         2,
         50,
         {0, -0.25f, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {CinFXKorTwo::g_B301_KorTwoIntro,
         "Boot Spray",
         0,
         160,
         270,
         2,
         2,
         {0, -0.2f, -4.5f},
         {0, 2, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {CinFXKorTwo::g_B301_KorTwoDeath,
         "Catamaran Approach Right",
         0,
         300,
         330,
         3,
         2,
         {45, 2, -30},
         {0, 1, -1},
         {0, 0, 0},
         {0, 0, 0}},
        {IntroJelly::g_BB02_JellyIntro,
         "Ground Lightning",
         0,
         32,
         64,
         0,
         0,
         {0, 8, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {IntroJelly::g_BB02_JellyIntro,
         "Attack Lightning",
         0,
         145,
         180,
         0,
         0,
         {0, 3, 0},
         {0, 0, 0},
         {8, 10, 0},
         {0, 0, 0}},
        {IntroJelly::g_BB02_JellyIntro,
         "Death By Bubbles",
         0,
         322,
         345,
         0,
         3,
         {0, 0, 0},
         {0, 0, 250},
         {0, 0, 0},
         {0.25f, 1, 0.75f}},
        {IntroTurret::g_TT01_TurretIntro,
         "Missile Launch",
         2,
         420,
         434,
         0,
         0,
         {14, 21.8f, -59.6f},
         {0, 0, 0},
         {-1, 0, 0},
         {0, 0, 0}},
        {IntroBuckOTron::g_BB03_BuckOTronIntro,
         "Spawn Child Right",
         0,
         85,
         100,
         1,
         8,
         {55.85f, 10.72f, -37.89f},
         {54.48f, 8.01f, -39.54f},
         {0, 0, 0},
         {0, 0, 0}},
        {IntroBuckOTron::g_BB03_BuckOTronIntro,
         "Bucketotron Explodes",
         0,
         434,
         490,
         1,
         5,
         {0, 0, 0},
         {0, 0, 0},
         {1.75f, 0, 0},
         {0, 0, 0}},
        {IntroFlinger::g_DE01_FlingerIntro,
         "Flinger Spitball",
         0,
         640,
         665,
         0,
         -1,
         {50.32f, 7.86f, 68.88f},
         {53.96f, 4.14f, 65.51f},
         {0, 0, 0},
         {0, 0, 0}},
        {IntroSpinner::g_TT01_SpinnerIntro,
         "Worm Streak",
         0,
         445,
         490,
         2,
         27,
         {0, 0, 0},
         {1, 0, 0.075f},
         {0, 0, 0},
         {0, 0, 0}},
        {IntroPopper::g_TR02_cin_popperIntro,
         "Dorrel Boo",
         0,
         112.4f,
         122,
         0,
         0,
         {0, 0, 0},
         {0, 0, 0},
         {128, 8, 2.5f},
         {0, 0, 0}},
        {IntroPopper::g_TR02_cin_popperIntro,
         "Pop Shot Launch",
         0,
         670,
         682,
         0,
         0,
         {-106.153f, 2.095f, 32.974f},
         {-96.309f, 1.8f, 27.534f},
         {10, 0, 0},
         {0, 0, 0}},
        {IntroZapper::g_JK01_introZapper,
         "Laser Scan",
         0,
         190,
         235,
         0,
         28,
         {0, 0, 1},
         {0, -0.05f, 0.17f},
         {0, 0, 0},
         {0, 0, 0}},
        {IntroZapper::g_JK01_introZapper,
         "Exhaust 1 - Flame",
         0,
         10,
         705,
         0,
         25,
         {0, 0, 0},
         {0, -1, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {CineFXSceneBB02::g_cinfx_BB02_manager,
         "Bubbles",
         0,
         0,
         30,
         0,
         0,
         {0, 0, 0},
         {0, 0, 0},
         {5, 0, 0},
         {0, 0, 0}},
        {CineFXSceneJK01::g_cinfx_JK01_tvcrash,
         "Fruit Bubbles",
         1,
         70,
         89,
         0,
         3,
         {0, 0, 0},
         {0, 0, 100},
         {0, 0, 5},
         {1, 1, 5}},
        {CineFXSceneJK01::g_cinfx_JK01_tvcrash,
         "Core Smoke",
         0,
         210,
         400,
         0,
         0,
         {150, 25, 170},
         {0, 1, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {CineFXSceneJK01::g_cinfx_JK01_tvcrash,
         "TV Bits-n-Bubs - 13",
         0,
         89,
         115,
         1,
         13,
         {0, 0, 0},
         {0, 0, 500},
         {0, 0, 25},
         {20, 5, 4}},
        {CineFXTableTest::g_TR02_cin_test,
         "Qel Pursue 1b",
         0,
         1,
         500,
         0,
         7,
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0}},
    };
    // Component-wise comparison within 1e-5.
    auto same = [](const xVec3& v, const vec& w) {
        return std::fabs(v.x - w.x) < 1e-5f && std::fabs(v.y - w.y) < 1e-5f &&
               std::fabs(v.z - w.z) < 1e-5f;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.entry << " #" << k.nth);
        const NCINEntry* e = find(k.table, k.entry, k.nth);
        ASSERT_NE(e, nullptr);
        // Table times are seconds and the cases give frames, so both are divided by 30.
        EXPECT_NEAR(e->tbeg, k.tbeg / 30.0f, 1e-5f);
        EXPECT_NEAR(e->tend, k.tend / 30.0f, 1e-5f);
        EXPECT_EQ(e->model, k.model);
        EXPECT_EQ(e->bone, k.bone);
        EXPECT_TRUE(same(e->vecA, k.a));
        EXPECT_TRUE(same(e->vecB, k.b));
        EXPECT_TRUE(same(e->vecC, k.c));
        EXPECT_TRUE(same(e->vecD, k.d));
    }
    // 112.4 frames over 30 gives 3.7467 s.
    EXPECT_NEAR(find(IntroPopper::g_TR02_cin_popperIntro, "Dorrel Boo")->tbeg, 3.7467f, 1e-4f);
    const NCINEntry* scan = find(IntroZapper::g_JK01_introZapper, "Laser Scan");
    EXPECT_EQ(scan->intA, 3);
    EXPECT_EQ(scan->intB, 6);
    EXPECT_EQ(find(IntroPopper::g_TR02_cin_popperIntro, "Qel Pursue 1a")->intA, 53);
    EXPECT_EQ(find(CinFXZorvath::g_B401_ZorvathIntro, "Trident Lightning")->intA, -1);
    EXPECT_EQ(find(IntroBuckOTron::g_BB03_BuckOTronIntro, "Bucketotron Shrapnel")->enemyType, 90);
    // For the second shrapnel row, data is a name string rather than a record.
    EXPECT_STREQ(static_cast<const char*>(
                     find(IntroBuckOTron::g_BB03_BuckOTronIntro, "Bucketotron Shrapnel", 1)->data),
                 "shrap_buckotron_gg_death");
    EXPECT_EQ(find(IntroZapper::g_JK01_introZapper, "Zapper Explode")->enemyType, 82);
    EXPECT_STREQ(
        static_cast<const char*>(find(CinFXZorvath::g_B401_ZorvathDeath, "Bucket explode")->data),
        "frag_zorvath_boss");
    // The streak record the streak-handle test uses.
    const NCINStreakDef& s = CineFXTableTest::g_td_streak_1;
    EXPECT_EQ(s.length, 0.24f);
    EXPECT_EQ(s.period, 0.25f);
    EXPECT_EQ(s.fadeRate, 4.0f);
    EXPECT_EQ(s.life, 1.0f);
    EXPECT_EQ(s.colourA.b, 128);
    EXPECT_EQ(s.colourB.r, 196);
    EXPECT_EQ(s.collapse, 1);
}

TEST_F(zCineFXTablesTest, RibbonRecordsAndTheirCurves) {
    struct node {
        float time;
        uint8_t r, g, b, a;
        float size;
    };
    const struct {
        const char* cutscene;
        const char* entry;
        const char* texture;
        float life, pivot, jointLife, jointSize;
        std::vector<node> curve;
    } cases[] = {
        {"enemy_popper_intro",
         "Qel Pursue 1a",
         "tr02_cin_qelstreak",
         0.35f,
         1.0f,
         0.35f,
         0.2f,
         {{0, 245, 166, 161, 200, 1},
          {0.35f, 245, 166, 161, 80, 0.5f},
          {0.55f, 245, 166, 161, 60, 0.25f},
          {0.8f, 245, 166, 161, 20, 0.1f},
          {1, 245, 166, 161, 0, 0}}},
        {"enemy_popper_intro",
         "Qel Pursue 2",
         "tr02_cin_qelstreak",
         0.2f,
         1.0f,
         0.17f,
         0.15f,
         {{0, 245, 166, 161, 200, 1},
          {0.35f, 245, 166, 161, 80, 0.5f},
          {0.55f, 245, 166, 161, 60, 0.25f},
          {0.8f, 245, 166, 161, 20, 0.1f},
          {1, 245, 166, 161, 0, 0}}},
        {"enemy_slammer_intro",
         "Slam Strike",
         "fx_streak2",
         0.75f,
         0.5f,
         1.0f,
         1.0f,
         {{0, 255, 155, 0, 85, 0},
          {0.2f, 255, 100, 255, 85, 0.8f},
          {0.5f, 255, 255, 0, 85, 1},
          {0.8f, 255, 100, 255, 85, 0.8f},
          {1, 255, 155, 0, 85, 0}}},
        {"enemy_spinner_intro",
         "Worm Streak",
         "fx_spinner_swirl",
         0.35f,
         0.6f,
         1.0f,
         1.0f,
         {{0, 255, 0, 0, 255, 1},
          {0.35f, 255, 70, 70, 200, 0.9f},
          {0.8f, 255, 140, 70, 150, 0.3f},
          {1, 255, 255, 0, 50, 0}}},
        {"enemy_quorv_intro",
         "VQ Ribbon",
         "fx_streak2",
         1.5f,
         0.5f,
         1.0f,
         1.0f,
         {{0, 200, 170, 65, 100, 1}, {1, 200, 170, 65, 0, 0}}},
        {"enemy_quorv_intro",
         "Glove Ribbon 2",
         "fx_streak2",
         1.75f,
         1.0f,
         1.0f,
         0.5f,
         {{0, 180, 0, 0, 100, 1}, {1, 180, 0, 0, 0, 0}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entry);
        const NCINEntry* e = find(zCineFXFindTable(xStrHash(k.cutscene)), k.entry);
        ASSERT_NE(e, nullptr);
        // The row's data is its ribbon record.
        const auto* r = static_cast<const NCINRibbonDef*>(e->data);
        ASSERT_NE(r, nullptr);
        // All six records share blend 1, refresh 0 and textureID 0; they differ in texture name,
        // times, sizes and curve.
        EXPECT_EQ(r->blend, 1);
        EXPECT_EQ(r->refresh, 0);
        EXPECT_EQ(r->textureID, 0u);
        EXPECT_STREQ(r->texture, k.texture);
        EXPECT_FLOAT_EQ(r->life, k.life);
        EXPECT_FLOAT_EQ(r->pivot, k.pivot);
        EXPECT_FLOAT_EQ(r->jointLife, k.jointLife);
        EXPECT_FLOAT_EQ(r->jointSize, k.jointSize);
        // The counts must match before nodes are compared, so no node past the curve is read.
        ASSERT_EQ(r->count, k.curve.size());
        const auto* c = static_cast<const xFXRibbon::curve_node*>(r->curve);
        for (uint32_t i = 0; i < r->count; i++) {
            EXPECT_FLOAT_EQ(c[i].time, k.curve[i].time);
            EXPECT_EQ(c[i].r, k.curve[i].r);
            EXPECT_EQ(c[i].g, k.curve[i].g);
            EXPECT_EQ(c[i].b, k.curve[i].b);
            EXPECT_EQ(c[i].a, k.curve[i].a);
            EXPECT_FLOAT_EQ(c[i].size, k.curve[i].size);
        }
    }
}

TEST_F(zCineFXTablesTest, EveryTablePlaysThroughOnAFixtureCutscene) {
    zLightningInit();
    HAZ_Reset();
    xFXRibbon::scene_enter();
    // Lightning, hazards and a pool of eight ribbons are set up for the rows that take them.
    zFXRibbonPoolInit(8);
    for (int32_t s = 0; s < 28; s++) {
        SCOPED_TRACE(g_cutmap[s]->name);
        fakeCutscene c(g_cutmap[s]->name);
        ASSERT_EQ(c.prep(), 1);
        float last = 0.0f;
        // The latest tend in the table bounds the run, and 0.2 s more lets every ending call come.
        for (NCINEntry* e = g_cutmap[s]->table; e->tag != 0; e++)
            last = std::max(last, e->tend);
        // Six models of twelve matrices: bones past them place nothing.
        for (float t = 0.0f; t <= last + 0.2f; t += 1.0f / 15.0f) {
            // The driver runs directly so each frame can pass 12 matrices for each of six models
            // rather than frame()'s full count.
            c.cs.time = t;
            zCineFXCutscene(nullptr, 0.0f, &c.mgr);
            RwMatrixTag m[XCSN_MAX_MATRICES];
            fakeCutscene::identity(m);
            if (c.cs.nosey != nullptr)
                for (uint32_t model = 0; model < 6; model++)
                    g_noz_ncin->Animate(nullptr, m, 12, model, model);
            if (c.cs.nosey != nullptr && (c.cs.nosey->flags & XCSN_NOSEY_RENDER))
                c.cs.nosey->CanRenderNow();
        }
        // After done, no row is active and none still holds a ribbon or a bolt.
        c.done();
        for (NCINEntry* e = g_cutmap[s]->table; e->tag != 0; e++) {
            EXPECT_FALSE(e->flags & NCIN_FLAG_ACTIVE) << e->name;
            EXPECT_EQ(e->held.ribbon, nullptr) << e->name;
            EXPECT_EQ(e->held.bolt, nullptr) << e->name;
        }
    }
    zFXRibbonPoolInit(0);
    HAZ_Reset();
    zLightningSceneExit();
}

// ---- The zapper's lasers ----------------------------------------------------------------------

namespace {
class zCineFXZapperTest : public zCineFXTest {
  protected:
    // Adds a "DYNA" asset named enemy_quorv_intro to the fixture's pack; with it present, scene
    // setup fills both lasers.
    std::vector<vjpAsset> assets() override {
        std::vector<vjpAsset> a = zCineFXTest::assets();
        a.push_back(assetpack::asset("enemy_quorv_intro", "DYNA", {0, 0, 0, 0}));
        return a;
    }
};
} // namespace

TEST_F(zCineFXZapperTest, TheLasersAreFilledOnlyWhereTheZapperIntroductionIs) {
    using namespace IntroZapper::LazData;
    // Both lasers are zeroed so the values seen come from scene setup.
    laser_sight = NMELaser{};
    laser_main = NMELaser{};
    zCineFXSceneSetup();
    EXPECT_FLOAT_EQ(laser_sight.wid_start, 0.025f);
    EXPECT_FLOAT_EQ(laser_sight.wid_end, 0.01f);
    EXPECT_FLOAT_EQ(laser_main.wid_start, 0.05f);
    EXPECT_FLOAT_EQ(laser_main.wid_end, 0.25f);
    const uint8_t sightBeg[4] = {255, 255, 0, 100}, sightEnd[4] = {255, 0, 0, 55};
    const uint8_t mainBeg[4] = {0, 0, 255, 200}, mainEnd[4] = {0, 200, 200, 200};
    EXPECT_EQ(std::memcmp(laser_sight.rgba_start, sightBeg, 4), 0);
    EXPECT_EQ(std::memcmp(laser_sight.rgba_end, sightEnd, 4), 0);
    EXPECT_EQ(std::memcmp(laser_main.rgba_start, mainBeg, 4), 0);
    EXPECT_EQ(std::memcmp(laser_main.rgba_end, mainEnd, 4), 0);
    EXPECT_EQ(laser_main.flg_laser, 0u);
}

TEST_F(zCineFXTest, WithoutTheZapperIntroductionTheLasersStayAsTheyAre) {
    using namespace IntroZapper::LazData;
    laser_sight = NMELaser{};
    // The plain fixture's pack lacks that asset, so the sight laser's start width stays 0.
    zCineFXSceneSetup();
    EXPECT_EQ(laser_sight.wid_start, 0.0f);
}

TEST_F(zCineFXTablesTest, TheFloorBreakSendsItsThreeEventsOnceForEachModel) {
    zgametest::testScene sc{{}};
    xBase floor{};
    // The floor object under the id the floor-break row sends to, enabled and logging its events.
    floor.id = 0xE2BA79D0u;
    floor.baseFlags = XBASE_ENABLED;
    floor.eventFunc = zgametest::recordEvent;
    zSceneObjHashtableAdd(floor.id, &floor);
    zgametest::eventLog().clear();
    fakeCutscene c("boss_zorvath_tran");
    ASSERT_EQ(c.prep(), 1);
    // Frame 129 is before the row starts: no events.
    c.frame(129.0f / 30.0f, 3);
    EXPECT_TRUE(zgametest::eventsOf(floor.id).empty());
    // At frame 130 the row starts; each of the three models' calls sends the events 1, 469 and 4,
    // nine in all.
    c.frame(130.0f / 30.0f, 3);
    EXPECT_EQ(zgametest::eventsOf(floor.id),
              (std::vector<uint32_t>{1, 469, 4, 1, 469, 4, 1, 469, 4}));
    c.frame(131.0f / 30.0f, 3);
    EXPECT_EQ(zgametest::eventsOf(floor.id).size(), 9u) << "once";
    c.done();
}

TEST_F(zCineFXTest, ARibbonsShortDirectionFallsBackToTheBonesAtRow) {
    xFXRibbon::scene_enter();
    zFXRibbonPoolInit(1);
    xFXRibbon::config_type cfg{};
    static const xFXRibbon::curve_node curve[2] = {{0, 255, 255, 255, 255, 1}, {1, 0, 0, 0, 0, 0}};
    NCINRibbonDef rec = {1, 0, nullptr, curve, 2, 0.5f, 0.5f, &cfg, 1.0f, 1.0f, nullptr, 0};
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    // Bone 2's up row points along z and its at row along -y.
    m[2].up = {0, 0, 1};
    m[2].at = {0, -1, 0};
    // A direction of length 0.05 or 0 gives a side of (0, -1, 0), the bone's at row; one of length
    // 2 along y gives (0, 0, 1).
    const struct {
        xVec3 dir;
        xVec3 side;
    } cases[] = {{{0, 0.05f, 0}, {0, -1, 0}}, {{0, 2, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, -1, 0}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.dir.y);
        NCINEntry e{};
        e.bone = 2;
        e.vecB = k.dir;
        e.data = &rec;
        e.flags = NCIN_FLAG_ACTIVE | NCIN_FLAG_FIRSTUPD;
        // The first update takes the pool's one ribbon.
        NCIN_NMERibHelp_Upd(nullptr, &e, 0);
        ASSERT_NE(e.held.ribbon, nullptr);
        // One animate adds one joint, whose side is checked.
        NCIN_NMERibHelp_AR(nullptr, &e, nullptr, m, 0, 0);
        ASSERT_EQ(e.held.ribbon->joints(), 1u);
        const xVec3 side = e.held.ribbon->activity->joints.at(0).side;
        EXPECT_NEAR(side.x, k.side.x, 1e-5f);
        EXPECT_NEAR(side.y, k.side.y, 1e-5f);
        EXPECT_NEAR(side.z, k.side.z, 1e-5f);
        // Cleared so the next case starts with no joints.
        e.held.ribbon->clear();
        // The ending hands the ribbon back, so the next case can take it again.
        NCIN_NMERibHelp_Upd(nullptr, &e, 1);
        EXPECT_EQ(e.held.ribbon, nullptr);
    }
    zFXRibbonPoolInit(0);
}

TEST_F(zCineFXTablesTest, AHazardGoneBeforeItsEntryEndsIsForgottenNotDiscardedAgain) {
    // The buckotron's explosion lives 1.75 s of a 1.87 s window: its record may serve another
    // hazard by the time the entry ends.
    HAZ_Reset();
    HAZ_RegisterConfigure(11, okConfigure);
    fakeCutscene c("enemy_bucketotron_intro");
    ASSERT_EQ(c.prep(), 1);
    NCINEntry* boom = find(IntroBuckOTron::g_BB03_BuckOTronIntro, "Bucketotron Explodes");
    // Frame 434 is the row's tbeg; its hazard gets vecC.x, 1.75 s.
    c.frame(434.0f / 30.0f, 2);
    zNMEHazard* h = boom->held.hazard;
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->remaining, 1.75f);
    // Discarding it from outside makes the entry drop its pointer at once.
    h->Discard();
    EXPECT_EQ(boom->held.hazard, nullptr);
    zNMEHazard* other = HAZ_Acquire();
    ASSERT_EQ(other, h) << "the record serves again";
    // Frame 440: with no hazard held, the row ends done.
    c.frame(440.0f / 30.0f, 2);
    EXPECT_TRUE(boom->flags & NCIN_FLAG_DONE) << "no hazard left: the entry ends";
    // Past tend 490, the reused record still has no discard flag.
    c.frame(491.0f / 30.0f, 2);
    EXPECT_FALSE(other->flags & HAZ_FLAG_DISCARD);
    HAZ_Reset();
    HAZ_RegisterConfigure(11, nullptr);
}

// ---- The bone emitter ------------------------------------------------------------------------

namespace {

// A particle system and a bone-shape emitter of it ("PARS", "PARE", "PARP" built byte by byte),
// found through the emitter's game hooks.
struct boneEmitter {
    // The hooks are capture-less lambdas, so they reach the instance through this pointer, set by
    // the latest constructor.
    static boneEmitter* self;
    std::vector<uint8_t> sysBytes, emitBytes, propBytes;
    xParSys sys{};
    xParEmitter em{};
    boneEmitter(float rate, uint8_t emitFlags, uint16_t maxPar) {
        self = this;
        xParCmdInit();
        // Clears the group registry so groups from earlier tests are not found.
        for (xParGroup*& slot : sParGroupRegTable)
            slot = nullptr;
        xParMgrThreadPool();
        // The first hook maps the system id to this system's base, the last maps the property id
        // to the property bytes; other ids get null.
        xParEmitterSetGameHooks(
            {[](uint32_t id) -> xBase* { return id == 0x50530001 ? &self->sys.base : nullptr; },
             nullptr, nullptr,
             [](uint32_t id, uint32_t, uint32_t* size) -> void* {
                 if (id != 0x50000001)
                     return nullptr;
                 *size = static_cast<uint32_t>(self->propBytes.size());
                 return self->propBytes.data();
             }});
        partest::parsDesc s;
        s.id = 0x50530001;
        s.maxPar = maxPar;
        sysBytes = s.build();
        xParSysInit(&sys, xAssetView(sysBytes.data(), static_cast<uint32_t>(sysBytes.size())));
        sys.base.kind = &xParSysKind;
        // Properties: rate particles a second, 2 s life, size 0.5 at birth and 1.5 at death.
        partest::parpDesc p;
        p.system = 0x50530001;
        p.rate = {rate, rate};
        p.life = {2.0f, 2.0f};
        p.sizeBirth = {0.5f, 0.5f};
        p.sizeDeath = {1.5f, 1.5f};
        propBytes = p.build();
        partest::pareDesc e;
        e.flags = emitFlags;
        e.shape = 15;
        e.vel[1] = 6.0f; // straight up, in world axes (shape flags 0)
        emitBytes = e.build();
        xParEmitterInit(&em, xAssetView(emitBytes.data(), static_cast<uint32_t>(emitBytes.size())));
        em.base.kind = &xParEmitterKind;
        // Runs after the hooks and the system are in place, since the emitter finds its system and
        // properties through them.
        xParEmitterSetup(&em);
    }
    ~boneEmitter() {
        xParSysExit(&sys);
        // Clears the hooks so no later lookup reaches this destroyed instance.
        xParEmitterSetGameHooks({});
    }
    // Walks the group's list from first; the tests read the newest particle at the front.
    std::vector<xPar*> live() const {
        std::vector<xPar*> v;
        for (xPar* q = sys.group != nullptr ? sys.group->first : nullptr; q != nullptr; q = q->next)
            v.push_back(q);
        return v;
    }
};
boneEmitter* boneEmitter::self = nullptr;

} // namespace

// The cutscene's bone emitter puts out its rate's particles at the bone point (the bone's
// place plus the model's root), moving by its direction times the frame, with the life, sizes
// and colours of its properties; with inherited motion the bone's step since the last frame
// is added, but not on the first frame (no previous place) nor past five units.
TEST_F(zCineFXTest, TheBoneEmitterEmitsAtTheBonePointWithItsDirectionAndTheBonesStep) {
    const float dt = 1.0f / 60.0f;
    globals.frameTime = dt;
    // Rate 60 at 1/60 s gives one particle a call.
    boneEmitter b(60.0f, XPAREMITTER_RUNNING | XPAREMITTER_INHERIT, 0);
    ASSERT_NE(b.sys.group, nullptr);
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    m[0].pos = {1, 2, 3};
    m[2].pos = {0, 1, 0};
    NCINEntry e{};
    e.model = 1;
    e.bone = 2;
    e.held.emitter = &b.em;
    // A far-off previous place: the first step is more than five units, so nothing is inherited.
    e.vecC = {1e9f, 1e9f, 1e9f};
    // Root (1, 2, 3) plus bone 2 at (0, 1, 0) gives (1, 3, 3); velocity is 6 up times dt, 0.1 in
    // y; moving the root one unit in x adds 1 to vel.x.
    struct step {
        uint32_t model;
        xVec3 root;
        size_t count;
        xVec3 at, vel;
    } steps[] = {
        {0, {1, 2, 3}, 0, {}, {}}, // another model's matrices: nothing
        {1, {1, 2, 3}, 1, {1, 3, 3}, {0, 6 * dt, 0}},
        {1, {2, 2, 3}, 2, {2, 3, 3}, {1, 6 * dt, 0}},   // moved one unit: inherited
        {1, {12, 2, 3}, 3, {12, 3, 3}, {0, 6 * dt, 0}}, // ten units: a jump, not inherited
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.count);
        m[0].pos = {s.root.x, s.root.y, s.root.z};
        zCinFX_EntityBonePar_AR(nullptr, &e, nullptr, m, s.model, 0);
        const std::vector<xPar*> all = b.live();
        ASSERT_EQ(all.size(), s.count);
        if (s.count == 0)
            continue;
        const xPar* p = all.front(); // the newest
        EXPECT_NEAR(p->pos.x, s.at.x, 1e-5f);
        EXPECT_NEAR(p->pos.y, s.at.y, 1e-5f);
        EXPECT_NEAR(p->pos.z, s.at.z, 1e-5f);
        EXPECT_NEAR(p->vel.x, s.vel.x, 1e-5f);
        EXPECT_NEAR(p->vel.y, s.vel.y, 1e-5f);
        EXPECT_NEAR(p->vel.z, s.vel.z, 1e-5f);
        EXPECT_FLOAT_EQ(p->life, 2.0f);
        EXPECT_FLOAT_EQ(p->size, 0.5f);
        // Size goes from 0.5 to 1.5 over the 2 s life: a rate of 0.5.
        EXPECT_FLOAT_EQ(p->sizeRate, 0.5f);
        EXPECT_EQ(p->color[3], 255);
        EXPECT_FLOAT_EQ(e.vecC.x, s.at.x) << "the place kept for the next frame";
    }
}

// A system at its limit takes no more; one short of it takes only what is left; an emitter
// of another shape emits nothing through the bone callback.
TEST_F(zCineFXTest, TheBoneEmitterKeepsToTheSystemsLimitAndToItsOwnShape) {
    globals.frameTime = 1.0f / 60.0f;
    RwMatrixTag m[XCSN_MAX_MATRICES];
    fakeCutscene::identity(m);
    {
        // 240 a second at 1/60 s is four a frame; the limit of 6 lets the second frame add only
        // two and the third none.
        boneEmitter b(240.0f, XPAREMITTER_RUNNING, 6); // four a frame
        NCINEntry e{};
        e.held.emitter = &b.em;
        e.vecC = {1e9f, 1e9f, 1e9f};
        std::vector<size_t> counts;
        for (int k = 0; k < 3; k++) {
            zCinFX_EntityBonePar_AR(nullptr, &e, nullptr, m, 0, 0);
            counts.push_back(b.live().size());
        }
        EXPECT_EQ(counts, (std::vector<size_t>{4, 6, 6}));
    }
    {
        boneEmitter b(240.0f, XPAREMITTER_RUNNING, 0);
        b.emitBytes[9] = 0; // a point emitter
        NCINEntry e{};
        e.held.emitter = &b.em;
        zCinFX_EntityBonePar_AR(nullptr, &e, nullptr, m, 0, 0);
        EXPECT_TRUE(b.live().empty());
    }
}
