// The common enemy's damage, events and mail: the damage table by kind, the cool-down and
// immunity, the hurt sound, the default answers to engine events, hits converted to damage
// and the simple status by goal.
#include "game/enemy/zNMECommon.h"

#include "tests/game/enemy/zNMEMailTestKit.h"

#include "core/anim/xAnim.h"
#include "core/scene/xUpdateCull.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMENavNet.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/zCutsceneMgr.h"

#include <bit>
#include <cstring>

namespace {

using mailkit::mailEnemy;
using mailkit::sSeen;

// The fixture saves gCurrentPlayer and the player's power-up bytes before each test and puts them
// back after it, so a test that changes attack levels or the current player does not change the
// results of later tests.
class zNMECommonMailTest : public mailkit::fixture {
  protected:
    int32_t savedPlayer = 0;
    uint8_t savedPowerUp[16] = {};
    void SetUp() override {
        mailkit::fixture::SetUp();
        savedPlayer = gCurrentPlayer;
        // The copy below takes sizeof of the real array, so this assert fails the build rather
        // than letting memcpy run past savedPowerUp if the array ever grows beyond 16 bytes.
        static_assert(sizeof(globals.player.powerUp) <= sizeof(savedPowerUp));
        std::memcpy(savedPowerUp, globals.player.powerUp, sizeof(globals.player.powerUp));
    }
    void TearDown() override {
        // Restores happen before the kit's own TearDown, in the reverse order of SetUp.
        gCurrentPlayer = savedPlayer;
        std::memcpy(globals.player.powerUp, savedPowerUp, sizeof(globals.player.powerUp));
        mailkit::fixture::TearDown();
    }
    // The power-up level of attack row `row`.
    static void level(int32_t row, int32_t lvl) { globals.player.powerUp[row - 1] = lvl; }
    // Sends event `ev` to the enemy's own base, by default with no sender, no parameters and no
    // widget, and returns SysEvent's result word; the handled flag is written to a local that the
    // callers never read.
    static int32_t event(mailEnemy& e, uint32_t ev, const float* params = nullptr,
                         xBase* from = nullptr, xParamWidget w = xParamWidget::none(),
                         uint32_t widgetId = 0) {
        int32_t handled = -1;
        return e.SysEvent(from, &e.ent.base, ev, params, w, widgetId, &handled);
    }
    // The last damage mail the enemy's class saw.
    static const NMEDamageInfo* lastDamage(const mailEnemy& e) {
        // Walks the mail log from newest to oldest, so with several damage mails the latest one is
        // returned; it gives null when the enemy saw no damage mail at all.
        for (auto it = e.mine.rbegin(); it != e.mine.rend(); ++it)
            if (it->kind == NME_MSG_DAMAGE)
                return &it->mail.data.damage;
        return nullptr;
    }
};

// ---- The damage table ----------------------------------------------------------------

TEST_F(zNMECommonMailTest, EveryKindDealsItsRowAtTheAttacksLevel) {
    // Rows 1..9 at level 2 (row 0 has no attack of its own: level 0).
    for (int r = 1; r <= 8; r++)
        level(r, 2);
    // Each row names a damage kind, the current player, the expected amount and the level the call
    // should report back.
    struct row {
        int32_t kind, player, amount, lvl; // lvl -1: the level is left alone
    } rows[] = {
        {0, 0, 1, 0},        {1, 0, 6, 2},         {2, 0, 5, 2},   {3, 0, 2, 2},
        {3, 1, 3, 2},        {4, 0, 1000000, -1},  {5, 0, 0, -1},  {6, 0, 1000000, -1},
        {7, 0, 1, -1},       {8, 0, 8, 2},         {9, 0, 1, -1},  {10, 0, 1, -1},
        {11, 0, 8, 2},       {12, 0, 1, -1},       {13, 0, 2, 2},  {13, 1, 3, 2},
        {14, 0, 1, -1},      {15, 0, 7, 2},        {16, 0, 3, -1}, {17, 0, 1000000, -1},
        {18, 0, 1, -1},      {19, 0, 1000000, -1}, {20, 0, 4, 2},  {21, 0, 1, 0},
        {22, 0, 100, 1},     {23, 0, 1, -1},       {24, 0, 1, -1}, {25, 0, 1, 0},
    };
    // Each row is checked twice: once with a level out-pointer and once with null, which shows
    // that the out-pointer is optional and does not change the amount. For example, kind 1 with
    // row 1 at level 2 gives 6 and reports level 2.
    for (const row& r : rows) {
        gCurrentPlayer = r.player;
        // The level starts at -1, so rows expecting -1 prove that kinds without an attack row
        // leave the out-value untouched.
        int32_t lvl = -1;
        EXPECT_EQ(NMEC_DmgAmtForAttack(r.kind, &lvl), r.amount) << r.kind << "/" << r.player;
        EXPECT_EQ(lvl, r.lvl) << r.kind;
        EXPECT_EQ(NMEC_DmgAmtForAttack(r.kind, nullptr), r.amount);
    }
}

// Kind 15 reads row 3 of the table. Levels 0 and 3 both deal 0, level 1 deals 3 and level 2 deals
// 7.
TEST_F(zNMECommonMailTest, TheBowlDealsRowThreeAndLevelThreeDealsNothing) {
    const int32_t byLevel[] = {0, 3, 7, 0};
    for (int32_t l = 0; l < 4; l++) {
        level(3, l);
        int32_t got = -1;
        EXPECT_EQ(NMEC_DmgAmtForAttack(15, &got), byLevel[l]) << l;
        EXPECT_EQ(got, l);
    }
    // A level past the table's is held at 3, not read beyond the row.
    level(3, 9);
    int32_t got = -1;
    EXPECT_EQ(NMEC_DmgAmtForAttack(15, &got), 0);
    EXPECT_EQ(got, 3);
    // Through the enemy: "Hit Bubble Bowl" mails row 3 at the bowl's level.
    level(3, 2);
    // add registers an enemy with id 0x100 through the kit. The event below must reach Damage with
    // kind 15 and the amount taken from the table.
    mailEnemy& e = add(0x100, 70);
    // Event 358 answers 1 and mails damage of kind 15, amount 7 and level 2, which is row 3 at the
    // level set just above.
    EXPECT_EQ(event(e, 358), 1);
    const NMEDamageInfo* d = lastDamage(e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, 15);
    EXPECT_EQ(d->amount, 7);
    EXPECT_EQ(d->level, 2);
}

TEST_F(zNMECommonMailTest, VariantsOfTheTypes) {
    struct row {
        int32_t type, variant;
    } rows[] = {{58, 1}, {67, 1}, {96, 1}, {59, 2}, {97, 2}, {60, 3}, {90, 3},
                {91, 4}, {92, 5}, {93, 6}, {94, 7}, {46, 0}, {66, 0}, {98, 0}};
    // Types outside the listed groups, such as 46, 66 and 98, map to variant 0.
    for (const row& r : rows)
        EXPECT_EQ(NMEVariantIdx(r.type), r.variant) << r.type;
}

// ---- Damage --------------------------------------------------------------------------

TEST_F(zNMECommonMailTest, ASecondHitWithinHalfASecondIsRefusedUnlessItMustGoThrough) {
    // A fresh enemy per kind keeps one kind's cool-down from refusing the next kind's first hit.
    for (int32_t kind = 0; kind <= 25; kind++) {
        mailEnemy e(0x100 + kind, 70, {0, 0, 0});
        // An accepted hit mails once and starts a 0.5 second cool-down in timers[0].
        e.Damage(kind, nullptr, nullptr, 2, 1);
        ASSERT_EQ(e.mine.size(), 1u) << kind;
        EXPECT_FLOAT_EQ(e.timers[0], 0.5f);
        // After 0.25 seconds, 0.25 of the cool-down remains, so an ordinary second hit lands
        // inside it.
        e.Process(0.25f);
        e.Damage(kind, nullptr, nullptr, 2, 1);
        // Kinds 4, 5, 6 and 13 pass the cool-down anyway and restart it at 0.5. Every other kind
        // is refused and leaves the remaining 0.25 as it was.
        const bool always = kind == 4 || kind == 5 || kind == 6 || kind == 13;
        EXPECT_EQ(e.mine.size(), always ? 2u : 1u) << kind;
        // A refused hit sets no cool-down.
        EXPECT_FLOAT_EQ(e.timers[0], always ? 0.5f : 0.25f) << kind;
        // A further 0.26 seconds takes the refused kinds' 0.25 below zero, so the third hit is
        // accepted for every kind.
        e.Process(0.26f);
        e.Damage(kind, nullptr, nullptr, 2, 1);
        EXPECT_EQ(e.mine.size(), always ? 3u : 2u) << kind;
    }
}

TEST_F(zNMECommonMailTest, TakeNoDamageLetsOnlyKillDestroyAndTheForcedKindsThrough) {
    mailEnemy& e = add(0x100, 70);
    // Lists the damage kinds mailed so far, in order, ignoring other mail kinds.
    auto damages = [&e] {
        std::vector<int32_t> kinds;
        for (const mailkit::seen& s : e.mine)
            if (s.kind == NME_MSG_DAMAGE)
                kinds.push_back(s.mail.data.damage.kind);
        return kinds;
    };
    // With the no-damage status on, an ordinary kind-3 hit produces no mail.
    EXPECT_EQ(event(e, 736), 1); // "NPC Take No Damage On"
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_TRUE(damages().empty());
    // timers[0] is still -1, so the refused hit started no cool-down.
    EXPECT_EQ(e.timers[0], -1.0f);
    EXPECT_EQ(event(e, 37), 1); // "Kill"
    EXPECT_EQ(event(e, 22), 1); // "Destroy"
    EXPECT_EQ(event(e, 441), 1); // "NPC Kill Quietly"
    // Kill and Destroy both mail kind 4 and Kill Quietly mails kind 6, which are forced kinds that
    // get through the no-damage status. Each carries the table's 1000000.
    EXPECT_EQ(damages(), (std::vector<int32_t>{4, 4, 6}));
    EXPECT_EQ(lastDamage(e)->amount, 1000000);
    EXPECT_EQ(event(e, 737), 1);
    // The kill mails started a cool-down, so it is cleared here; otherwise the next hit would be
    // refused by the cool-down rather than accepted now that the status is off.
    e.timers[0] = -1.0f;
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_EQ(damages().size(), 4u);
    // Not present (inactive, hidden or dead): refused as well.
    mailEnemy& gone = add(0x101, 70);
    // With alive cleared, the hit is refused before any mail is sent, even though no other status
    // blocks it.
    gone.alive = 0;
    gone.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_TRUE(gone.mine.empty());
}

TEST_F(zNMECommonMailTest, DamageMailCarriesKindAttackerVectorAmountAndLevel) {
    mailEnemy& e = add(0x100, 70);
    mailEnemy& other = add(0x200, 70);
    const xVec3 v{1, 2, 3};
    // The hit passes kind 9, another enemy as attacker, the vector (1,2,3), amount 42 and level 3.
    e.Damage(9, &other.ent.base, &v, 42, 3);
    ASSERT_EQ(e.mine.size(), 1u);
    const mailkit::seen& s = e.mine[0];
    EXPECT_EQ(s.kind, NME_MSG_DAMAGE);
    EXPECT_EQ(s.receiver, 0x100u);
    // Sender and receiver are both the enemy: the damage is mailed to itself.
    EXPECT_EQ(s.sender, 0x100u);
    EXPECT_EQ(s.dataKind, NME_DATA_DAMAGE);
    EXPECT_EQ(s.mail.data.damage.attacker, &other.ent.base);
    EXPECT_EQ(s.mail.data.damage.vec.y, 2.0f);
    EXPECT_EQ(s.mail.data.damage.amount, 42);
    EXPECT_EQ(s.mail.data.damage.level, 3);
    // Clears the cool-down left by the first hit so the second one is accepted.
    e.timers[0] = -1.0f;
    // With no vector the mail carries a zero vector, and amount -1 takes the table's value, which
    // is 1 for kind 9.
    e.Damage(9, nullptr, nullptr, -1, 1);
    EXPECT_EQ(e.mine[1].mail.data.damage.vec.x, 0.0f);
    EXPECT_EQ(e.mine[1].mail.data.damage.amount, 1);
}

TEST_F(zNMECommonMailTest, ANestedHitKeepsTheOuterMail) {
    mailEnemy& e = add(0x100, 70);
    std::vector<int32_t> kindsAfter;
    // The handler runs while the kind-4 mail is being delivered. It inflicts kind 5, a forced
    // kind, so the cool-down the outer hit just set does not refuse it.
    e.onMail = [&](mailEnemy& self, NMEMsg* m) {
        if (m->kind == NME_MSG_DAMAGE && m->data.damage.kind == 4) {
            self.Damage(5, nullptr, nullptr, 7, 1); // a hit while handling one
            // m is read after the nested Damage call. Still seeing kind 4 shows that the nested
            // hit did not overwrite the mail being handled.
            kindsAfter.push_back(m->data.damage.kind);
        }
    };
    e.Damage(4, nullptr, nullptr, -1, 1);
    EXPECT_EQ(kindsAfter, (std::vector<int32_t>{4}));
}

// ---- The hurt sound -------------------------------------------------------------------

class zNMEHurtSoundTest : public zNMECommonMailTest {
  protected:
    // The sound table read by the tests' type-70 enemies. A full copy is kept so TearDown can
    // restore every slot.
    NMESndTable* table = nullptr;
    NMESndTable saved{};
    xSndGroup fakeGroup{};
    void SetUp() override {
        zNMECommonMailTest::SetUp();
        table = zNMESoundTable(70 - 46);
        saved = *table;
        // A group that is not null; playing it is the sound manager's business and starts
        // nothing here, but the slot's bookkeeping shows the attempt.
        table->handles[5] = &fakeGroup;
        table->tym_next[5] = 0.0f;
        table->tym_min[5] = 0.0f;
    }
    void TearDown() override {
        *table = saved;
        // A test points the cutscene manager at a local, so the pointer is cleared here.
        globals.cmgr = nullptr;
        zNMECommonMailTest::TearDown();
    }
};

TEST_F(zNMEHurtSoundTest, OnlyTheHurtKindsOutsideCutscenesReachTheSlot) {
    for (int32_t kind = 0; kind <= 25; kind++) {
        mailEnemy e(0x100 + kind, 70, {0, 0, 0});
        // With a minimum gap of 1000, an attempt to play pushes tym_next to at least 1000, so that
        // threshold marks which kinds reached the slot.
        table->tym_next[5] = 0.0f;
        table->tym_min[5] = 1000.0f;
        e.Damage(kind, nullptr, nullptr, -1, 1);
        // Only these seven kinds try the hurt sound; every other kind leaves tym_next at 0.
        const bool hurts = kind == 2 || kind == 3 || kind == 8 || kind == 11 || kind == 15 ||
                           kind == 20 || kind == 22;
        EXPECT_EQ(table->tym_next[5] >= 1000.0f, hurts) << kind;
    }
    // While a cutscene manager is set, the hurt kind 3 still mails its damage but leaves the sound
    // slot untouched.
    zCutsceneMgr cm{};
    globals.cmgr = &cm;
    mailEnemy e(0x200, 70, {0, 0, 0});
    table->tym_next[5] = 0.0f;
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_EQ(table->tym_next[5], 0.0f) << "no hurt sound during a cutscene";
    EXPECT_EQ(e.mine.size(), 1u);
}

TEST_F(zNMEHurtSoundTest, TheNextTimeAndOnceFlagHoldItBack) {
    mailEnemy e(0x100, 70, {0, 0, 0});
    // A next time far in the future holds the attempt back, and the enemy's handle for slot 5
    // stays -1.
    table->tym_next[5] = 1.0e9f; // not before then
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_EQ(table->tym_next[5], 1.0e9f);
    EXPECT_EQ(e.soundHandles[5], -1);
    // No group: nothing.
    table->tym_next[5] = 0.0f;
    table->tym_min[5] = 500.0f;
    // With no group in the slot there is no attempt, even though the next time and the gap would
    // allow one.
    table->handles[5] = nullptr;
    // Each hit in this test first clears the cool-down so that the hit itself is accepted and only
    // the sound logic is under test.
    e.timers[0] = -1.0f;
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_EQ(table->tym_next[5], 0.0f);
    // The once flag with a known last start: nothing.
    table->handles[5] = &fakeGroup;
    table->flags[5] = NME_SND_ONCE;
    // With the once flag set, a recorded handle of 7 blocks the sound. With the handle back at -1
    // the sound plays and pushes tym_next to at least 500.
    e.soundHandles[5] = 7;
    e.timers[0] = -1.0f;
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_EQ(table->tym_next[5], 0.0f);
    e.soundHandles[5] = -1;
    e.timers[0] = -1.0f;
    e.Damage(3, nullptr, nullptr, -1, 1);
    EXPECT_GE(table->tym_next[5], 500.0f);
}

// ---- Events ---------------------------------------------------------------------------

TEST_F(zNMECommonMailTest, ActiveOffAndOnGiveBackTheCollisionFlags) {
    mailEnemy& e = add(0x100, 70);
    // Active Off zeroes both collision masks. Active On puts back the values they held before.
    e.ent.collCheckMask = 0x16;
    e.ent.collPenMask = 0x0A;
    EXPECT_EQ(event(e, 473), 1); // "NPC Set Active Off"
    EXPECT_EQ(e.status & NME_STAT_ACTIVE, 0u);
    EXPECT_EQ(e.ent.collCheckMask, 0);
    EXPECT_EQ(e.ent.collPenMask, 0);
    EXPECT_EQ(event(e, 472), 1); // "NPC Set Active On"
    EXPECT_NE(e.status & NME_STAT_ACTIVE, 0u);
    EXPECT_EQ(e.ent.collCheckMask, 0x16);
    EXPECT_EQ(e.ent.collPenMask, 0x0A);
    // A second On without an Off in between restores nothing, so the 0x33 written here survives.
    e.ent.collCheckMask = 0x33;
    EXPECT_EQ(event(e, 472), 1);
    EXPECT_EQ(e.ent.collCheckMask, 0x33) << "a second On changes nothing";
    EXPECT_EQ(e.ent.collPenMask, 0x0A);
}

TEST_F(zNMECommonMailTest, EventsAnswerTheirTable) {
    mailEnemy& e = add(0x100, 70);
    e.takes = 0;
    struct row {
        uint32_t event;
        int32_t known;
    } rows[] = {{0, 1},   {32, 1},  {46, 1},  {49, 1},  {87, 1},  {176, 1}, {308, 1},
                {314, 1}, {429, 1}, {456, 1}, {526, 1}, {561, 1}, {596, 1}, {1, 0},
                {2, 0},   {5, 0},   {307, 0}, {315, 0}, {999, 0}, {474, 0}};
    // DfltSysEventMail reports whether an event is known, yet SysEvent returns 1 for known and
    // unknown events alike.
    for (const row& r : rows) {
        NMESysEvent ev{};
        // The result word starts at 1 as it would from the caller, and the default handler leaves
        // it there.
        ev.result = 1;
        ev.event = r.event;
        EXPECT_EQ(e.DfltSysEventMail(&ev), r.known) << r.event;
        // The event's caller gets the result word, which the default leaves at 1.
        EXPECT_EQ(event(e, r.event), 1) << r.event;
    }

    struct bit {
        uint32_t on, off, mask;
    } bits[] = {{40, 41, NME_STAT_PATROL}, {42, 43, NME_STAT_WANDER},
                {44, 45, NME_STAT_DETECT}, {736, 737, NME_STAT_NODAMAGE}};
    // Each bit is first turned off and then on, so both directions are checked whatever the status
    // was beforehand.
    for (const bit& b : bits) {
        event(e, b.off);
        EXPECT_EQ(e.status & b.mask, 0u) << b.off;
        event(e, b.on);
        EXPECT_EQ(e.status & b.mask, b.mask) << b.on;
    }
    // The saved modes are set to 1. The last code in each list below yields 1, the other two give
    // 2 and 0.
    e.savedFightMode = 1;
    e.savedDetectMode = 1;
    const int32_t fights[][2] = {{437, 2}, {438, 0}, {668, 1}};
    for (auto& f : fights) {
        event(e, f[0]);
        EXPECT_EQ(e.fightMode, f[1]) << f[0];
    }
    const int32_t detects[][2] = {{665, 2}, {666, 0}, {667, 1}};
    for (auto& d : detects) {
        event(e, d[0]);
        EXPECT_EQ(e.detectMode, d[1]) << d[0];
    }
    // "Invisible" then "Visible": the bit, and an invisible enemy is walked through.
    event(e, 4);
    EXPECT_FALSE(xEntIsVisible(&e.ent));
    EXPECT_EQ(e.ent.collPenMask, 0);
    event(e, 3);
    EXPECT_TRUE(xEntIsVisible(&e.ent));
}

TEST_F(zNMECommonMailTest, TheClassOrGoalMayTakeAnEventFirst) {
    mailEnemy& e = add(0x100, 70);
    // With takesEvents set, the event is first mailed to the class as a sysevent, and the default
    // status change (patrol on) is skipped.
    e.takesEvents = 1;
    e.status &= ~NME_STAT_PATROL;
    int32_t handled = -1;
    EXPECT_EQ(e.SysEvent(nullptr, &e.ent.base, 40, nullptr, xParamWidget::none(), 0, &handled), 1);
    EXPECT_EQ(e.status & NME_STAT_PATROL, 0u) << "the class took it";
    // The class did nothing, so handled comes back 0 and the result stays 1.
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(e.mine.size(), 1u);
    EXPECT_EQ(e.mine[0].kind, NME_MSG_SYSEVENT);
    EXPECT_EQ(e.mine[0].dataKind, NME_DATA_SYSEVENT);
    EXPECT_EQ(e.mine[0].mail.data.sysevent.event, 40u);
    // What the class writes comes back to the caller.
    e.onMail = [](mailEnemy&, NMEMsg* m) {
        m->data.sysevent.result = 9;
        m->data.sysevent.handled = 1;
    };
    EXPECT_EQ(e.SysEvent(nullptr, &e.ent.base, 40, nullptr, xParamWidget::none(), 0, &handled), 9);
    EXPECT_EQ(handled, 1);
}

TEST_F(zNMECommonMailTest, SetUpdateDistanceRegistersTheDistanceTest) {
    mailEnemy& e = add(0x100, 70);
    e.takes = 0;
    // A cull manager over this single entity, installed as the global for the length of the test
    // and restored at the end.
    void* objs[] = {&e.ent};
    xUpdateCullMgr* mgr = xUpdateCull_Init(objs, 1, nullptr, 0);
    ASSERT_NE(mgr, nullptr);
    xUpdateCullMgr* saved = globals.updateMgr;
    globals.updateMgr = mgr;
    // A distance of 12 is stored squared, as 144.
    const float far[4] = {12.0f, 0, 0, 0};
    EXPECT_EQ(event(e, 377, far), 1);
    ASSERT_GE(mgr->mgrCount, 1u);
    EXPECT_EQ(mgr->mgrList[0].cb, xUpdateCull_DistanceSquaredCB);
    // The callback data holds the float's bits in a pointer-sized value. The low 32 bits are
    // recovered and reinterpreted as a float.
    const uint32_t bits =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mgr->mgrList[0].cbdata));
    EXPECT_EQ(std::bit_cast<float>(bits), 144.0f);
    // A distance of 0 swaps the callback to the always-true test.
    const float none[4] = {0.0f, 0, 0, 0};
    event(e, 377, none);
    EXPECT_EQ(mgr->mgrList[0].cb, xUpdateCull_AlwaysTrueCB);
    globals.updateMgr = saved;
}

TEST_F(zNMECommonMailTest, PathTimerBrainAndCheer) {
    // The subclass supplies its own nav net and a first follow point, so the path event has
    // somewhere to write and something to fall back on.
    struct pathEnemy : mailEnemy {
        using mailEnemy::mailEnemy;
        zNMENavNet nav;
        zMovePoint* first = nullptr;
        void* Gimme_NavNet() override { return &nav; }
        zMovePoint* MvptFirstFollow() override { return first; }
    };
    pathEnemy e(0x100, 70, {0, 0, 0});
    e.takes = 0;
    zMovePoint mp{};
    // Only mp carries the move-point kind. other is returned solely through MvptFirstFollow.
    mp.base.kind = &zMovePointKind;
    zMovePoint other{};
    e.first = &other;
    // "NPC Set Movepoint Path" with a move point: every point of the path is it.
    EXPECT_EQ(event(e, 593, nullptr, nullptr, xParamWidget::fromObject(&mp.base)), 1);
    EXPECT_EQ(e.nav.current, &mp);
    EXPECT_EQ(e.nav.next, &mp);
    EXPECT_EQ(e.nav.last, &mp);
    EXPECT_FLOAT_EQ(e.timers[1], 1.0f);
    // A widget that is no move point is taken as none: the first point to follow.
    mailEnemy notAPoint(0x300, 70, {0, 0, 0});
    EXPECT_EQ(event(e, 593, nullptr, nullptr, xParamWidget::fromObject(&notAPoint.ent.base)), 1);
    EXPECT_EQ(e.nav.current, &other);
    const uint8_t bytes[64] = {};
    EXPECT_EQ(event(e, 593, nullptr, nullptr, xParamWidget::fromAsset(bytes, sizeof(bytes))), 1);
    EXPECT_EQ(e.nav.current, &other);

    // "NPC Cheer For Me": kind 25 to itself.
    XOrdAppend(zNPCMgr_GetNPCList(), &e);
    zNPCMgr_SortList();
    // The log is cleared so that the event's own mail sits at index 0 and the cheer at index 1.
    e.mine.clear();
    EXPECT_EQ(event(e, 502), 1);
    ASSERT_EQ(e.mine.size(), 2u); // the event itself, then the cheer
    EXPECT_EQ(e.mine[1].kind, NME_MSG_CHEER);
    EXPECT_EQ(e.mine[1].receiver, 0x100u);
    EXPECT_EQ(e.mine[1].sender, 0u);
    EXPECT_EQ(e.mine[1].dataKind, NME_DATA_NONE);
    XOrdRemove(zNPCMgr_GetNPCList(), &e, -1);
}

TEST_F(zNMECommonMailTest, SceneFinishClearsTheBrainAndRespawnMailsItself) {
    mailEnemy& e = add(0x100, 70);
    e.takes = 0;
    // The behaviour manager is started and the goal types are registered so that SelfSetup can
    // build a psyche. The enemy is destroyed before the manager shuts down.
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
    e.SelfSetup();
    ASSERT_NE(e.psyche, nullptr);
    // After Reset the idle goal is active. Scene Finish leaves no active goal, so GIDOfActive
    // returns 0.
    e.Reset();
    EXPECT_EQ(e.GIDOfActive(), static_cast<uint32_t>(NME_GOAL_IDLE));
    event(e, 88); // "Scene Finish"
    EXPECT_EQ(e.GIDOfActive(), 0u);
    e.SelfDestroy();
    xBehaveMgr_Shutdown();

    e.mine.clear();
    e.takes = 1;
    const xVec3 at{4, 5, 6};
    // Respawn returns 0 and mails the enemy itself with the position and the null follow target it
    // was given.
    EXPECT_EQ(e.Respawn(&at, nullptr, nullptr), 0);
    ASSERT_EQ(e.mine.size(), 1u);
    EXPECT_EQ(e.mine[0].kind, NME_MSG_RESPAWN);
    EXPECT_EQ(e.mine[0].dataKind, NME_DATA_RESPAWN);
    EXPECT_EQ(e.mine[0].mail.data.respawn.pos.y, 5.0f);
    EXPECT_EQ(e.mine[0].mail.data.respawn.follow, nullptr);
}

// ---- Hits ------------------------------------------------------------------------------

class zNMEHitTest : public zNMECommonMailTest {
  protected:
    // The chain play → single → state is what hit handling reads for the player's current move.
    // The tests set state.Name.
    xAnimState state{};
    xAnimSingle single{};
    xAnimPlay play{};
    // A deque keeps references to existing elements valid when another element is added, so the
    // pointer stored in globals.player.ent stays good.
    std::deque<mailEnemy> players;
    void SetUp() override {
        zNMECommonMailTest::SetUp();
        // The player's entity is a mailEnemy at (0,0,4) with base type 3 and no kind, and it is
        // installed as globals.player.ent below.
        mailEnemy& p = players.emplace_back(0x900, 46, xVec3{0, 0, 4});
        p.ent.base.baseType = 3;
        p.ent.base.kind = nullptr;
        single.State = &state;
        play.Single = &single;
        play.NumSingle = 1;
        p.model.Anim = &play;
        globals.player.ent = &p.ent;
    }
    void TearDown() override {
        // Detaches the animation chain, which points into this fixture's members, before they are
        // destroyed.
        players.front().model.Anim = nullptr;
        zNMECommonMailTest::TearDown();
    }
    xBase* player() { return &players.front().ent.base; }
};

TEST_F(zNMEHitTest, ThePlayersMoveChoosesTheKind) {
    struct row {
        const char* state;
        int32_t kind;
    } rows[] = {{"BbashStart01", 2}, {"BbounceStrike01", 1}, {"Idle01", 3}};
    for (const row& r : rows) {
        mailEnemy e(0x100, 70, {0, 0, 0});
        state.Name = const_cast<char*>(r.state);
        const float p[4] = {3, 0, 0, 0};
        EXPECT_EQ(event(e, 58, p, player()), 1);
        const NMEDamageInfo* d = lastDamage(e);
        ASSERT_NE(d, nullptr) << r.state;
        EXPECT_EQ(d->kind, r.kind) << r.state;
        EXPECT_EQ(d->attacker, player());
        // The enemy is at the origin and the player at (0,0,4), so the normalised direction is
        // (0,0,1).
        EXPECT_FLOAT_EQ(d->vec.z, 1.0f) << "toward the player";
    }
}

TEST_F(zNMEHitTest, APlayerAtTheEnemysPositionGivesNoDirection) {
    mailEnemy e(0x100, 70, {0, 0, 4});
    state.Name = const_cast<char*>("Idle01");
    // Player and enemy share a position, so the direction comes back as the zero vector instead of
    // a normalised zero-length one.
    EXPECT_EQ(event(e, 58, nullptr, player()), 1);
    const NMEDamageInfo* d = lastDamage(e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->vec.x, 0.0f);
    EXPECT_EQ(d->vec.y, 0.0f);
    EXPECT_EQ(d->vec.z, 0.0f);
}

TEST_F(zNMEHitTest, OtherSendersByBaseType) {
    // No sender: kind 5, the first parameter truncated, from the camera.
    {
        mailEnemy e(0x100, 70, {0, 0, 0});
        // 2.9 truncates to 2, which is used directly as the amount for kind 5.
        const float p[4] = {2.9f, 0, 0, 0};
        event(e, 58, p, nullptr);
        const NMEDamageInfo* d = lastDamage(e);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, 5);
        EXPECT_EQ(d->amount, 2);
        EXPECT_EQ(d->attacker, nullptr);
    }
    // Base type 48: kind 11 toward the parameters' point.
    {
        mailEnemy e(0x100, 70, {0, 0, 0});
        xBase b48{};
        b48.baseType = 48;
        // The vector points at (0,0,-2) from the origin; normalised, its z is -1.
        const float p[4] = {0, 0, -2, 0};
        event(e, 58, p, &b48);
        const NMEDamageInfo* d = lastDamage(e);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, 11);
        EXPECT_FLOAT_EQ(d->vec.z, -1.0f);
    }
    // A boulder that is not the bowl: 14.
    {
        mailEnemy e(0x100, 70, {0, 0, 0});
        xBase b47{};
        b47.baseType = 47;
        event(e, 58, nullptr, &b47);
        const NMEDamageInfo* d = lastDamage(e);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, 14);
    }
    // Anything else: kind 5 with the first parameter.
    {
        mailEnemy e(0x100, 70, {0, 0, 0});
        xBase b11{};
        b11.baseType = 11;
        const float p[4] = {-1.5f, 0, 0, 0};
        event(e, 58, p, &b11);
        const NMEDamageInfo* d = lastDamage(e);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, 5);
        // Unlike 2.9 above, this truncated value does not become the amount; the table's 0 for
        // kind 5 is used.
        EXPECT_EQ(d->amount, 0) << "-1.5 truncates to -1, which takes the table's 0";
        EXPECT_EQ(d->attacker, &b11);
    }
}

TEST_F(zNMEHitTest, NamedHitsByThePlayer) {
    struct row {
        uint32_t event;
        int32_t kind;
    } rows[] = {{355, 3}, {356, 1}, {357, 2}, {358, 15}, {359, 1}, {360, 8}, {643, 20}, {455, 11}};
    for (const row& r : rows) {
        mailEnemy e(0x100, 70, {0, 0, 0});
        // Each named hit answers 1 and mails the listed kind with the installed player as
        // attacker, without looking at the player's move.
        EXPECT_EQ(event(e, r.event), 1);
        const NMEDamageInfo* d = lastDamage(e);
        ASSERT_NE(d, nullptr) << r.event;
        EXPECT_EQ(d->kind, r.kind) << r.event;
        EXPECT_EQ(d->attacker, player()) << r.event;
    }
}

// ---- Simple status -------------------------------------------------------------------

TEST_F(zNMECommonMailTest, SimpleStatusFollowsTheActiveGoal) {
    mailEnemy e(0x100, 70, {0, 0, 0});
    // With no psyche there is no active goal, and the status is 0.
    EXPECT_EQ(e.SimpleStatus(), 0) << "no brain";
    struct goalRow {
        char fam;
        int idx;
        int32_t status;
    } rows[] = {
        {'C', 2, 1}, {'C', 6, 1}, {'N', 5, 1}, {'N', 7, 1}, {'S', 0, 1}, {'S', 1, 1},
        {'G', 7, 2}, {'N', 0, 2}, {'N', 4, 2}, {'D', 1, 2}, {'E', 8, 2}, {'E', 28, 2},
        {'S', 4, 3}, {'G', 8, 4}, {'S', 3, 4}, {'E', 0, 4}, {'E', 29, 4}, {'P', 0, 6},
        {'P', 4, 6}, {'C', 4, 7}, {'G', 9, 7}, {'S', 7, 7}, {'E', 1, 7}, {'E', 12, 7},
        {'E', 34, 7}, {'E', 15, 0}, {'E', 27, 0}, {'E', 35, 0}, {'C', 0, 0}, {'T', 1, 0},
    };
    // A local psyche with the tested goal alone on its stack: slot 0 is filled and the top index
    // is 0.
    xPsyche psy;
    e.psyche = &psy;
    for (const goalRow& r : rows) {
        // Each goal is built from a family letter and an index, for example 'S' with 4, which
        // gives status 3.
        zNMEGoalCommon g(NMEGoalID(r.fam, r.idx));
        psy.goalstak[0] = &g;
        psy.staktop = 0;
        EXPECT_EQ(e.SimpleStatus(), r.status) << r.fam << r.idx;
        // The free function on the entity gives the same answer as the method.
        EXPECT_EQ(zNMECommon_SimpleStatus(&e.ent), r.status);
        // None of these goals yields status 5.
        EXPECT_NE(e.SimpleStatus(), 5);
        // The stack is emptied after each row, because g is destroyed at the end of the iteration.
        psy.goalstak[0] = nullptr;
        psy.staktop = -1;
    }
    // The enemy is detached from psy before psy goes out of scope.
    e.psyche = nullptr;
}

} // namespace
