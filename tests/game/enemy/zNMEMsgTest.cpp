// The enemy post office: the delay queue, delivery through goal, class and default, the area
// notices, the yell, blast damage and the stun ring.
#include "game/enemy/zNMEMsg.h"

#include "tests/game/enemy/zNMEMailTestKit.h"

#include "game/enemy/goals/zNMEGoals.h"

#include <cmath>

namespace {

using mailkit::mailEnemy;
using mailkit::sSeen;

class zNMEMsgTest : public mailkit::fixture {
  protected:
    // Builds a zeroed mail, so dataKind and data stay empty unless a test fills them; the sender
    // defaults to 0.
    static NMEMsg mailTo(uint32_t id, int32_t kind, uint32_t sender = 0) {
        NMEMsg m{};
        m.kind = kind;
        m.receiver = id;
        m.sender = sender;
        return m;
    }
};

// One 60 Hz frame; 30 of them add up to about 0.5 s.
constexpr float kFrame = 1.0f / 60.0f;

// The delay queue holds 64 mails. A 65th mail with a delay is not dropped: SendMsg delivers it
// inside the call.
TEST_F(zNMEMsgTest, SixtyFourDelayedMailsWaitAndTheSixtyFifthGoesAtOnce) {
    add(0x100, 70);
    for (int i = 0; i < 64; i++) {
        NMEMsg m = mailTo(0x100, 100 + i);
        zNMEMsg_SendMsg(&m, nullptr, 1.0f);
    }
    // A positive delay means nothing reaches the enemy at send time.
    EXPECT_TRUE(sSeen.empty());
    EXPECT_EQ(zNMEMsg_QueueCount(), 64);
    NMEMsg extra = mailTo(0x100, 200);
    zNMEMsg_SendMsg(&extra, nullptr, 1.0f);
    ASSERT_EQ(sSeen.size(), 1u);
    EXPECT_EQ(sSeen[0].kind, 200);
    // A delay of 0 or less is delivered at once too.
    NMEMsg now = mailTo(0x100, 201);
    zNMEMsg_SendMsg(&now, nullptr, 0.0f);
    ASSERT_EQ(sSeen.size(), 2u);
    EXPECT_EQ(sSeen[1].kind, 201);
}

// Ten frames of 1/60 s make about 0.167 s, past the shared 0.1 s delay, so all three fall due in
// the same Timestep and come out in reverse send order.
TEST_F(zNMEMsgTest, EqualDelaysFallDueNewestFirst) {
    add(0x100, 70);
    for (int kind : {31, 32, 33}) {
        NMEMsg m = mailTo(0x100, kind);
        zNMEMsg_SendMsg(&m, nullptr, 0.1f);
    }
    for (int f = 0; f < 10; f++)
        office.Timestep(kFrame);
    ASSERT_EQ(sSeen.size(), 3u);
    EXPECT_EQ(sSeen[0].kind, 33);
    EXPECT_EQ(sSeen[1].kind, 32);
    EXPECT_EQ(sSeen[2].kind, 31);
    EXPECT_EQ(zNMEMsg_QueueCount(), 0);
}

TEST_F(zNMEMsgTest, HalfASecondGoesInTheFrameItDropsBelowZero) {
    add(0x100, 70);
    NMEMsg m = mailTo(0x100, 40);
    zNMEMsg_SendMsg(&m, nullptr, 0.5f);
    // 0.5 - 5 * 0.1 is exactly 0 in floats only by luck; steps of 0.125 land on it exactly.
    for (int f = 0; f < 4; f++)
        office.Timestep(0.125f);
    EXPECT_TRUE(sSeen.empty()) << "a delay of exactly 0 waits one more frame";
    // 0.5 - 5 x 0.125 = -0.125. The delay is now strictly below zero, so this frame delivers it;
    // four steps left it at exactly 0 and it still waited.
    office.Timestep(0.125f);
    ASSERT_EQ(sSeen.size(), 1u);
    EXPECT_EQ(sSeen[0].kind, 40);
}

TEST_F(zNMEMsgTest, AResetDropsAllAndUnknownReceiversDropTheMail) {
    add(0x100, 70);
    for (int i = 0; i < 5; i++) {
        NMEMsg m = mailTo(0x100, 50);
        zNMEMsg_SendMsg(&m, nullptr, 0.2f);
    }
    // SceneReset empties the queue without delivering anything. The 30 frames that follow show the
    // five dropped mails never arrive.
    office.SceneReset();
    EXPECT_EQ(zNMEMsg_QueueCount(), 0);
    for (int f = 0; f < 30; f++)
        office.Timestep(kFrame);
    EXPECT_TRUE(sSeen.empty());
    // The pool is whole again: 64 more wait.
    for (int i = 0; i < 64; i++) {
        NMEMsg m = mailTo(0x100, 51);
        zNMEMsg_SendMsg(&m, nullptr, 0.2f);
    }
    EXPECT_EQ(zNMEMsg_QueueCount(), 64);
    EXPECT_TRUE(sSeen.empty());
    // SceneFinish also throws away every waiting mail.
    office.SceneFinish();
    EXPECT_EQ(zNMEMsg_QueueCount(), 0);

    // 0x999 was never added, so no enemy matches the receiver id.
    NMEMsg lost = mailTo(0x999, 52);
    // A negative delay goes straight to delivery and is discarded. The 0.1 s copy waits in the
    // queue and is discarded when it falls due.
    zNMEMsg_SendMsg(&lost, nullptr, -1.0f);
    zNMEMsg_SendMsg(&lost, nullptr, 0.1f);
    for (int f = 0; f < 10; f++)
        office.Timestep(kFrame);
    EXPECT_TRUE(sSeen.empty());
    // Deliver returns 0 when no receiver is found.
    EXPECT_EQ(zNMEMsg_Deliver(&lost, nullptr), 0);
}

// A goal that takes damage mail and notes what it was offered.
struct mailGoal : zNMEGoalCommon {
    explicit mailGoal(int32_t id) : zNMEGoalCommon(id) {}
    // Notes every kind it is offered and takes only damage. Returning 0 lets delivery go on to the
    // class handler and then the default.
    int32_t GoalHandleMail(NMEMsg* m) override {
        offered.push_back(m->kind);
        return m->kind == NME_MSG_DAMAGE ? 1 : 0;
    }
    std::vector<int32_t> offered;
};

TEST_F(zNMEMsgTest, TheActiveGoalThenTheClassThenTheDefaultAndTheFirstTakerEndsIt) {
    mailEnemy& e = add(0x100, 70);
    mailGoal goal(NME_GOAL_IDLE);
    xPsyche psy;
    // A one-entry goal stack: staktop 0 makes goalstak[0] the active goal that delivery asks
    // first.
    psy.goalstak[0] = &goal;
    psy.staktop = 0;
    e.psyche = &psy;

    NMEMsg dmg = mailTo(0x100, NME_MSG_DAMAGE);
    // With a null enemy pointer, Deliver finds the receiver by its id 0x100.
    EXPECT_EQ(zNMEMsg_Deliver(&dmg, nullptr), 1);
    // mine logs the class handler's mail; it stays empty because the goal's 1 ended delivery.
    EXPECT_TRUE(e.mine.empty()) << "the goal took it";

    NMEMsg other = mailTo(0x100, 21);
    // The goal declines kind 21, so it passes to the class handler, which takes it while takes is
    // 1.
    e.takes = 1;
    EXPECT_EQ(zNMEMsg_Deliver(&other, &e), 1);
    ASSERT_EQ(e.mine.size(), 1u);

    // Declined by both: the default takes only wrapped events.
    e.takes = 0;
    // The goal, the class handler and the default all decline a plain kind 21, so the result is 0.
    EXPECT_EQ(zNMEMsg_Deliver(&other, &e), 0);
    NMEMsg ev = mailTo(0x100, NME_MSG_SYSEVENT);
    ev.dataKind = NME_DATA_SYSEVENT;
    ev.data.sysevent.event = 44; // "Detect Player On"
    // The detect bit is cleared first, so the check below shows the default handler set it from
    // the wrapped event.
    e.status &= ~NME_STAT_DETECT;
    EXPECT_EQ(zNMEMsg_Deliver(&ev, &e), 1);
    EXPECT_NE(e.status & NME_STAT_DETECT, 0u);
    // The goal is asked on every delivery, even when a later handler takes the mail, so 21 appears
    // once for each of its two deliveries.
    EXPECT_EQ(goal.offered, (std::vector<int32_t>{NME_MSG_DAMAGE, 21, 21, NME_MSG_SYSEVENT}));
    // Unhooks the stack-local goal and psyche before they go out of scope.
    e.psyche = nullptr;
    psy.goalstak[0] = nullptr;
    psy.staktop = -1;
}

// ---- Area notices ----------------------------------------------------------------------

TEST_F(zNMEMsgTest, AreaFlagsChooseTheReceivers) {
    mailEnemy& sender = add(0x100, 70, {0, 0, 0});
    add(0x101, 47, {1, 0, 0});  // a tiki
    add(0x102, 68, {2, 0, 0});  // a robot
    add(0x103, 101, {3, 0, 0}); // a hint-giver
    add(0x104, 57, {4, 0, 0});  // a turret: only with every type
    mailEnemy& dead = add(0x105, 70, {5, 0, 0});
    dead.alive = 0;
    mailEnemy& idle = add(0x106, 70, {6, 0, 0});
    idle.ent.base.baseFlags |= 0x40;
    add(0x107, 71, {7, 0, 0}); // another robot kind

    // From the rows: 0x001 reaches tikis, 0x002 robots, 0x004 hint-givers and 0x010 every type.
    // 0x008 adds the sender itself, and 0x200 narrows to the sender's own type. 0x400 lets in the
    // dead 0x105, and 0x800 lets in 0x106, which carries base flag 0x40. Flags 0 reach no one.
    struct row {
        int32_t flags;
        std::vector<uint32_t> got;
    } rows[] = {
        {0x001, {0x101}},
        {0x002, {0x102, 0x107}},
        {0x004, {0x103}},
        {0x002 | 0x008, {0x100, 0x102, 0x107}},
        {0x010, {0x101, 0x102, 0x103, 0x104, 0x107}},
        {0x002 | 0x200, {}}, // no other robot of the sender's type is alive and updated
        {0x002 | 0x200 | 0x400, {0x105}},
        {0x002 | 0x400, {0x102, 0x105, 0x107}},
        {0x002 | 0x800, {0x102, 0x106, 0x107}},
        {0x000, {}},
    };
    for (const row& r : rows) {
        // Cleared for each row, so receivers() lists only this row's deliveries.
        sSeen.clear();
        zNMEMsg_AreaNotify(&sender, NME_MSG_ROBOT_DIED, 20.0f, r.flags, 0);
        EXPECT_EQ(receivers(), r.got) << std::hex << r.flags;
        for (const mailkit::seen& s : sSeen) {
            EXPECT_EQ(s.sender, 0x100u);
            EXPECT_EQ(s.dataKind, NME_DATA_AREA);
            // Each notice carries a pointer to the sending enemy in its area data.
            EXPECT_EQ(s.mail.data.area.sender, &sender);
        }
    }
    // A type list narrows it further.
    sSeen.clear();
    // The last argument is a type filter: of the robots only type 71, 0x107, remains.
    zNMEMsg_AreaNotify(&sender, NME_MSG_ROBOT_DIED, 20.0f, 0x002, 71);
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{0x107}));
}

TEST_F(zNMEMsgTest, HeightWithinTwoAndTheRadiusAcross) {
    // The player at (0, 10, 0); hint-givers around.
    mailEnemy& player = add(0x900, 46, {0, 10, 0});
    // With no sender, the notice is centred on the player entity set here.
    globals.player.ent = &player.ent;
    add(0x101, 101, {0, 12.5f, 0});  // 2.5 above
    add(0x102, 101, {0, 7.5f, 0});   // 2.5 below
    add(0x103, 101, {0, 11.9f, 29}); // within 2 in height, 29 across
    add(0x104, 101, {21, 10, 21});   // 29.7 across
    add(0x105, 101, {22, 10, 21});   // 30.4 across
    add(0x106, 101, {0, 8.0f, 0});   // exactly 2 below
    // The results show the rules. Height within 2 counts inclusively: 0x106 is exactly 2 below and
    // gets it, while 2.5 off does not. The radius is measured across in x and z: sqrt(21^2 + 21^2)
    // = 29.7 is in and sqrt(22^2 + 21^2) = 30.4 is out.
    zNMEMsg_AreaNotify(nullptr, NME_MSG_PLAYER_GAIN, 30.0f, 0x104, 0);
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{0x103, 0x104, 0x106}));
    for (const mailkit::seen& s : sSeen)
        EXPECT_EQ(s.sender, NME_SENDER_FAKE);
    EXPECT_EQ(NME_SENDER_FAKE, 0x46414B45u);
    // area.pos holds the centre, which is the player's position.
    EXPECT_EQ(sSeen[0].mail.data.area.pos.y, 10.0f);
}

TEST_F(zNMEMsgTest, ANoticeWhileAShortNoticeIsDeliveredIsDropped) {
    // This enemy sends a notice of its own while the outer notice is delivering to it. That inner
    // notice is dropped, so 0x101 hears only the outer one.
    add(0x100, 70).onMail = [](mailEnemy& self, NMEMsg*) {
        zNMEMsg_AreaNotify(&self, NME_MSG_ROBOT_DIED, 20.0f, 0x2, 0);
    };
    add(0x101, 70, {1, 0, 0});
    zNMEMsg_AreaNotify(nullptr, NME_MSG_ROBOT_DIED, 20.0f, 0x2, 0);
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{0x100, 0x101}));
    // The lock is released once the outer notice returns, so later notices are not blocked.
    EXPECT_EQ(g_lockarea, 0);
}

// ---- Yell, blast, stun ---------------------------------------------------------------

TEST_F(zNMEMsgTest, AYellStartlesActiveRobotsInTheRadiusOnceEvenWhenNested) {
    mailEnemy& yeller = add(0x100, 70, {0, 0, 0});
    mailEnemy& near = add(0x101, 66, {0, 5, 0}); // 3-D distance 5
    mailEnemy& far = add(0x102, 87, {0, 0, 10.5f});
    mailEnemy& tiki = add(0x103, 47, {1, 0, 0});
    mailEnemy& off = add(0x104, 70, {1, 0, 0});
    off.status &= ~NME_STAT_ACTIVE;
    mailEnemy& hidden = add(0x105, 70, {1, 0, 0});
    hidden.model.Flags |= XMODEL_HIDDEN;
    mailEnemy& robot88 = add(0x106, 88, {1, 0, 0});
    // Only near is startled. far is 10.5 away, outside the radius of 10. The tiki, the inactive
    // and hidden robots, type 88 and the yeller itself are all passed over, even those 1 away.
    zNMEMsg_AreaNMEYellBoo(&yeller, 10.0f, nullptr);
    EXPECT_EQ(yeller.boos, 0);
    EXPECT_EQ(near.boos, 1);
    EXPECT_EQ(far.boos, 0);
    EXPECT_EQ(tiki.boos, 0);
    EXPECT_EQ(off.boos, 0);
    EXPECT_EQ(hidden.boos, 0);
    EXPECT_EQ(robot88.boos, 0);

    near.boos = 0;
    // near yells back from inside the first yell; that nested yell is ignored, so near is startled
    // once and the yeller never.
    near.onBoo = [](mailEnemy& self) { zNMEMsg_AreaNMEYellBoo(&self, 10.0f, nullptr); };
    zNMEMsg_AreaNMEYellBoo(&yeller, 10.0f, nullptr);
    EXPECT_EQ(near.boos, 1);
    EXPECT_EQ(yeller.boos, 0) << "a yell during a yell does nothing";
}

TEST_F(zNMEMsgTest, BlastsArriveByDistanceOverSpeedToTheVulnerable) {
    mailEnemy& bomber = add(0x100, 70, {0, 0, 0});
    mailEnemy& at5 = add(0x101, 70, {5, 0, 0});
    // A blast needs both ANY and BLAST, so armoured (ANY only) and dull (BLAST only) get nothing,
    // even 3 away.
    at5.flg_vuln = NME_VULN_ANY | NME_VULN_BLAST;
    mailEnemy& armoured = add(0x102, 70, {0, 0, 3});
    armoured.flg_vuln = NME_VULN_ANY;
    mailEnemy& dull = add(0x103, 70, {0, 0, 3});
    dull.flg_vuln = NME_VULN_BLAST;

    // at5 is 5 from the centre; 5 / speed 10 gives a 0.5 s delay.
    zNMEMsg_AreaNMEExplode(&bomber, 8.0f, nullptr, 10.0f);
    EXPECT_TRUE(sSeen.empty());
    for (int f = 0; f < 29; f++)
        office.Timestep(kFrame);
    EXPECT_TRUE(sSeen.empty());
    // Two more frames carry the total past 0.5 s, however the float sum of 30 frames rounds.
    office.Timestep(kFrame);
    office.Timestep(kFrame);
    ASSERT_EQ(sSeen.size(), 1u) << "after 0.5 s";
    const NMEMsg& m = sSeen[0].mail;
    EXPECT_EQ(m.kind, NME_MSG_DAMAGE);
    EXPECT_EQ(m.receiver, 0x101u);
    EXPECT_EQ(m.sender, 0x100u);
    EXPECT_EQ(m.dataKind, NME_DATA_DAMAGE);
    EXPECT_EQ(m.data.damage.kind, 23);
    EXPECT_EQ(m.data.damage.attacker, &bomber.ent.base);
    EXPECT_EQ(m.data.damage.amount, -1);
    EXPECT_EQ(m.data.damage.level, 0);
    // The push points from the receiver toward the blast centre: the receiver sits at +x, so x is
    // -1.
    EXPECT_FLOAT_EQ(m.data.damage.vec.x, -1.0f); // toward the centre
    EXPECT_FLOAT_EQ(m.data.damage.vec.z, 0.0f);

    sSeen.clear();
    zNMEMsg_AreaNMEExplode(&bomber, 8.0f, nullptr, 0.0f);
    ASSERT_EQ(sSeen.size(), 1u) << "speed 0 arrives at once";
    EXPECT_EQ(sSeen[0].receiver, 0x101u);

    // An enemy at the centre: no length, so the direction is -Z.
    sSeen.clear();
    const xVec3 centre{5, 0, 0};
    // A speed of -1 also delivers at once. With no bomber the sender is 0, and the centre comes
    // from the vector, which sits right on at5.
    zNMEMsg_AreaNMEExplode(nullptr, 1.0f, &centre, -1.0f);
    ASSERT_EQ(sSeen.size(), 1u);
    EXPECT_EQ(sSeen[0].sender, 0u);
    EXPECT_EQ(sSeen[0].mail.data.damage.vec.x, 0.0f);
    EXPECT_EQ(sSeen[0].mail.data.damage.vec.z, -1.0f);
}

TEST_F(zNMEMsgTest, TikisTakeBlastDamageDirectly) {
    mailEnemy& tiki = add(0x101, 49, {2, 0, 0});
    tiki.flg_vuln = NME_VULN_ANY | NME_VULN_BLAST;
    zNMEMsg_AreaNMEExplode(nullptr, 8.0f, nullptr, 10.0f);
    // Damage posts its own mail at once: from the tiki itself, no attacker.
    ASSERT_EQ(sSeen.size(), 1u);
    EXPECT_EQ(sSeen[0].sender, 0x101u);
    EXPECT_EQ(sSeen[0].mail.data.damage.kind, 23);
    EXPECT_EQ(sSeen[0].mail.data.damage.attacker, nullptr);
    EXPECT_EQ(sSeen[0].mail.data.damage.amount, 1);
    // Speed 10 over a distance of 2 would have queued a 0.2 s delay, yet nothing waits: the tiki
    // was hurt directly.
    EXPECT_EQ(zNMEMsg_QueueCount(), 0);
}

TEST_F(zNMEMsgTest, TheStunRingReachesStunnableRobotsBossesAndTheTongueSpinner) {
    const int32_t types[] = {46, 47, 65, 66, 87, 88, 94, 95, 98, 99, 100, 101};
    uint32_t id = 0x100;
    for (int32_t t : types)
        add(id++, t, {1, 0, 1}).flg_vuln = NME_VULN_STUN;
    mailEnemy& numb = add(0x200, 70, {1, 0, 1});
    numb.flg_vuln = NME_VULN_ANY | NME_VULN_BLAST;
    mailEnemy& high = add(0x201, 70, {0, 5.5f, 0});
    high.flg_vuln = NME_VULN_STUN;
    mailEnemy& wide = add(0x202, 70, {4, 0, 3.5f});
    wide.flg_vuln = NME_VULN_STUN;
    const xVec3 centre{0, 0, 0};
    // All twelve typed enemies are within about 1.41 of the centre, yet only five types are
    // stunned. numb lacks NME_VULN_STUN. high at 5.5 up and wide at sqrt(4^2 + 3.5^2) = 5.32
    // across lie outside the ring.
    zNMEMsg_AreaPlayerStun(5.0f, 5.0f, &centre);
    std::vector<int32_t> stunned;
    for (const mailkit::seen& s : sSeen) {
        EXPECT_EQ(s.kind, NME_MSG_STUN);
        EXPECT_EQ(s.sender, 0u);
        EXPECT_EQ(s.dataKind, NME_DATA_STUN);
        EXPECT_EQ(s.mail.data.stun.tym_stuntime, 5.0f);
        // Maps each receiver id back to its type; the expected list follows the order in which the
        // enemies were added.
        for (const mailEnemy& e : enemies)
            if (e.ent.base.id == s.receiver)
                stunned.push_back(e.typeId);
    }
    EXPECT_EQ(stunned, (std::vector<int32_t>{66, 87, 95, 98, 100}));
}

} // namespace
