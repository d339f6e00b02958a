// Teleport boxes: creation from the record and its marker, opening, the drop in, the move to
// the paired box, the throw out of it, the carried object, events and saved state.
#include "game/entity/zEntTeleportBox.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zThrown.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerMove.h"
#include "game/zAssetTypes.h"
#include "game/zGameTestUtil.h"
#include "game/zGlobals.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace packtest;
using zgametest::eventLog;
using zgametest::eventsOf;

namespace {

constexpr float kDt = 1.0f / 60.0f;
// BOX_A and BOX_B name each other as destination in makePair, so each box of the pair is both the
// way in and the way out.
constexpr uint32_t BOX_A = 0x7001;
constexpr uint32_t BOX_B = 0x7002;
constexpr uint32_t PLAYER_ID = 0x7100;
// The box sends its hint events to whatever object is filed under this hashed name, so SetUp files
// the recording `hint` base under the same id.
const uint32_t HINT_ID = xStrHash("MNUC TELEPORT BOX");
const uint32_t LISTENER = 0x7200;

// Writes the most significant byte first, so 0x7001 becomes 00 00 70 01, the byte order every
// record and marker here is read in.
void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}
// Copies the float's bits into an integer with memcpy, so the big-endian writer stores its exact
// IEEE pattern.
void putF(std::vector<uint8_t>& v, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putBE32(v, u);
}
// A marker is exactly three floats, 12 bytes; the 8- and 16-byte markers in SetUp exist to show
// any other size is refused.
std::vector<uint8_t> marker(float x, float y, float z) {
    std::vector<uint8_t> v;
    putF(v, x);
    putF(v, y);
    putF(v, z);
    return v;
}

// A teleport record: marker, facing in degrees, destination, and one link sending Player
// Ejected (795) on to the listener.
std::vector<uint8_t> record(uint32_t id, const char* markerName, uint32_t degrees,
                            uint32_t destination) {
    std::vector<uint8_t> v;
    // The fixed part is 32 bytes: id, four single bytes, then six 32-bit words for type hash, a
    // zero, marker hash, a zero, degrees and destination; the link follows.
    putBE32(v, id);
    v.push_back(BT_TELEPORT_BOX);
    v.push_back(1); // links
    v.push_back(0);
    v.push_back(XBASE_ENABLED);
    putBE32(v, xStrHash("game_object:Teleport"));
    putBE32(v, 0);
    // No marker name writes hash 0, which the inertness test uses as the no-marker case.
    putBE32(v, markerName != nullptr ? xStrHash(markerName) : 0);
    putBE32(v, 0);
    putBE32(v, degrees);
    putBE32(v, destination);
    // Each link is 32 bytes; the first two 16-bit fields both carry 795 and bytes 4 to 7 the
    // target id big-endian, with the rest left zero.
    std::vector<uint8_t> link(32, 0);
    link[0] = 795 >> 8;
    link[1] = 795 & 0xFF;
    link[2] = 795 >> 8;
    link[3] = 795 & 0xFF;
    link[4] = LISTENER >> 24;
    link[5] = (LISTENER >> 16) & 0xFF;
    link[6] = (LISTENER >> 8) & 0xFF;
    link[7] = LISTENER & 0xFF;
    v.insert(v.end(), link.begin(), link.end());
    return v;
}

// Each clip is two dense keys from 0 to `length`, so the length alone sets how long a state lasts;
// the phase timings checked below depend on these lengths.
std::vector<uint8_t> anim(float length) {
    skbAnim a = skbDense(2, {0.0f, length});
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// An NPC kind with enemy base type makes the box treat a carried testEnemy as an enemy rather than
// as a plain object.
const xBaseKind kEnemyKind = {.name = "test enemy", .baseType = BT_ENEMY, .flags = XKIND_NPC};

// Records Damage and SetCarryState calls instead of acting on them, so a test can see which of the
// two ways a carried enemy was let go.
class testEnemy : public zNMECommon {
  public:
    std::vector<std::pair<int32_t, int32_t>> hits;
    std::vector<int32_t> carryStates;
    void Damage(int32_t kind, const xBase*, const xVec3*, int32_t amount, int32_t) override {
        hits.emplace_back(kind, amount);
    }
    int32_t SetCarryState(int32_t state) override {
        carryStates.push_back(state);
        return 1;
    }
};

// mats[0] is the box's root matrix; create moves it to the marker position so the model stands
// where the record says.
struct boxModel {
    xModelInstance model{};
    xMat4x3 mats[3] = {g_I3, g_I3, g_I3};
};

class zEntTeleportBoxTest : public ::testing::Test {
  protected:
    std::string dir;
    std::unique_ptr<zgametest::testScene> scene;
    _zEntTeleportBox a{}, b{};
    boxModel ma, mb;
    xMemPool pool{};
    // Holds each record's bytes for the whole test, since create hands the box only a view of
    // them; each inner vector keeps its buffer when the outer one grows.
    std::vector<std::vector<uint8_t>> records;
    // The player.
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    xBase hint{}, listener{};
    // globals.player is shared state that every test changes, so SetUp copies it here and TearDown
    // puts it back.
    zPlayerGlobals savedPlayer{};

    void SetUp() override {
        // Each test gets its own disc directory named after the test, so packs written by one test
        // never meet another's.
        dir = useDisc(std::string("tbox_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](const std::string& name, uint32_t type, std::vector<uint8_t> data) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, type, std::move(data)));
        };
        const uint32_t MRKR = xFourCC('M', 'R', 'K', 'R');
        const uint32_t ANIM = xFourCC('A', 'N', 'I', 'M');
        add("MARK A", MRKR, marker(0.0f, 0.0f, 0.0f));
        // MARK B lies 20 units along x from MARK A, which is why the arriving player's x is
        // checked against 20.
        add("MARK B", MRKR, marker(20.0f, 0.0f, 0.0f));
        add("MARK SHORT", MRKR, std::vector<uint8_t>(8, 0));
        add("MARK LONG", MRKR, std::vector<uint8_t>(16, 0));
        add("teleportation_box_closed.anm", ANIM, anim(1.0f));
        add("teleportation_box_open.anm", ANIM, anim(1.0f));
        // The two drop clips last 1.5 s and the rest 1 s; the phase switches are checked at
        // fractions of these lengths.
        add("teleportation_box_jumpin_teleport.anm", ANIM, anim(1.5f));
        add("teleportation_box_teleport.anm", ANIM, anim(1.0f));
        add("teleportation_box_teleport_jumpout.anm", ANIM, anim(1.5f));
        add("teleportation_box_closedtoopen.anm", ANIM, anim(1.0f));
        p.layers.push_back(l);
        put(dir, "TBOX.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('T', 'B', 'O', 'X')));
        // The animation pool is made only after the scene is loaded, and create draws each box's
        // animation player from it.
        xAnimPoolInit(&pool, 2, 1, 1, 4);

        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{});
        // The hint and listener only record what they receive, so events sent by the box can be
        // counted with heard().
        for (xBase* o : {&hint, &listener}) {
            o->baseFlags = XBASE_ENABLED;
            o->eventFunc = zgametest::recordEvent;
        }
        hint.id = HINT_ID;
        listener.id = LISTENER;
        zSceneObjHashtableAdd(hint.id, &hint);
        zSceneObjHashtableAdd(listener.id, &listener);

        savedPlayer = globals.player;
        player.base.id = PLAYER_ID;
        player.base.baseFlags = XBASE_ENABLED;
        player.base.eventFunc = zgametest::recordEvent;
        player.frame = &frame;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        // The player starts 50 units above the boxes, so nothing triggers before a test places it.
        xBoundMakeSphere(player.bound, {0.0f, 50.0f, 0.0f}, 0.5f);
        placePlayer({0.0f, 50.0f, 0.0f});
        globals.player.ent = &player;
        globals.player.controlOwner = 0;
        globals.player.carryEnt = nullptr;
        globals.player.tamblorData.Health = 3;
        gCurrentPlayer = 0;
        // These are the box code's statics; they are cleared so one test's player state cannot
        // leak into the next.
        sPlayerIn = 0;
        sPlayerNear = 0;
        sPlayerKillAnimMovement = 0;
    }
    void TearDown() override {
        globals.player = savedPlayer;
        sPlayerIn = 0;
        sPlayerKillAnimMovement = 0;
        scene.reset();
        EXPECT_EQ(packtest::unloadScene(xFourCC('T', 'B', 'O', 'X')), 0);
        releaseDisc();
        xMemPopBase(-1);
    }

    // Keeps the model matrix, the frame transform and the bound centre at the same point, so the
    // player's position agrees whichever of them the code reads.
    void placePlayer(const xVec3& pos) {
        playerMat.pos = pos;
        frame.transform.pos = pos;
        player.bound.sph.center = pos;
    }

    // Creates a box from its record, gives it a model at its marker's place with the "TBox"
    // player, and files it in the scene.
    void create(_zEntTeleportBox& box, boxModel& m, std::vector<uint8_t> rec) {
        records.push_back(std::move(rec));
        std::vector<uint8_t>& r = records.back();
        // Zeroing the box first lets the inertness loop reuse `a` without values left over from
        // the previous record.
        box = {};
        zEntTeleportBox_Init(box, xAssetView(r.data(), static_cast<uint32_t>(r.size())));
        box.ent.ent.base.kind = &zEntTeleportBoxKind;
        // Filed even when inert, so a destination lookup by id still finds it and can judge it.
        zSceneObjHashtableAdd(box.ent.ent.base.id, &box.ent.ent.base);
        // An inert box gets neither model nor animation player.
        if (box.asset == nullptr)
            return;
        m.model.Mat = m.mats;
        m.model.Scale = {1.0f, 1.0f, 1.0f};
        m.model.Alpha = 1.0f;
        m.model.BoneCount = 2;
        // entAsset.pos was filled from the marker by Init, so this places the model at the marker.
        m.mats[0].pos = {box.entAsset.pos[0], box.entAsset.pos[1], box.entAsset.pos[2]};
        box.ent.ent.model = &m.model;
        ASSERT_NE(box.ent.atbl, nullptr);
        ASSERT_NE(xAnimPoolAlloc(&pool, &box, box.ent.atbl, &m.model), nullptr);
    }
    // Both boxes must exist before either Setup, because Setup resolves the destination by id; the
    // log is cleared so that setup events are not counted.
    void makePair(uint32_t degreesB = 90) {
        create(a, ma, record(BOX_A, "MARK A", 0, BOX_B));
        create(b, mb, record(BOX_B, "MARK B", degreesB, BOX_A));
        zEntTeleportBox_Setup(&a);
        zEntTeleportBox_Setup(&b);
        eventLog().clear();
    }
    void update(int frames = 1) {
        // Box A always updates before box B within a frame, so a handover from A shows up on B in
        // the same frame.
        for (int i = 0; i < frames; i++) {
            zEntTeleportBox_Update(&a.ent.ent, &scene->scene, kDt);
            zEntTeleportBox_Update(&b.ent.ent, &scene->scene, kDt);
        }
    }
    static const char* stateOf(const _zEntTeleportBox& box) {
        // Reports the state of the model's first animation single, or an empty string when it has
        // none.
        const xAnimSingle& s = box.ent.ent.model->Anim->Single[0];
        return s.State != nullptr ? s.State->Name : "";
    }
    void openBoth() {
        // Event 340 is what these tests use to open a box; SetUp leaves both boxes closed.
        zEntEvent(&a.ent.ent.base, 340);
        zEntEvent(&b.ent.ent.base, 340);
    }
    // The player falling into box A's entry volume.
    void dropIntoA() {
        // Half a unit above A's marker is inside its entry volume; the sideways velocity is there
        // to show that the drop zeroes it.
        placePlayer({0.0f, 0.5f, 0.0f});
        frame.velocity = {1.0f, -3.0f, 1.0f};
    }
    // Frames until box A reaches `phase`, at most `limit`; -1 when it never does.
    int framesUntil(const _zEntTeleportBox& box, uint32_t phase, int limit = 400) {
        // Counts one update of both boxes per step and returns the step on which the phase is
        // first seen.
        for (int i = 1; i <= limit; i++) {
            update();
            if (box.phase == phase)
                return i;
        }
        return -1;
    }
    int heard(uint32_t id, uint32_t event) {
        int n = 0;
        for (uint32_t e : eventsOf(id))
            n += e == event;
        return n;
    }
};

} // namespace

TEST_F(zEntTeleportBoxTest, CreationStandsTheBoxAtItsMarker) {
    // Box A is given MARK B, so x = 20 shows the position comes from the marker, not from the id.
    create(a, ma, record(BOX_A, "MARK B", 0, BOX_B));
    const xEnt& e = a.ent.ent;
    EXPECT_EQ(a.entAsset.modelInfoID, xStrHash("teleportation_box_bind"));
    EXPECT_FLOAT_EQ(a.entAsset.pos[0], 20.0f);
    EXPECT_EQ(a.entAsset.base.baseFlags & 0x22, 0x22);
    EXPECT_EQ(a.entAsset.moreFlags & 0x20, 0x20);
    EXPECT_EQ(e.collCheckMask & 0x18, 0x18);
    EXPECT_EQ(e.collPenMask & 0x10, 0x10);
    EXPECT_EQ(e.base.linkCount, 1);
    EXPECT_STREQ(a.ent.atbl->Name, "TBox");
    EXPECT_STREQ(stateOf(a), "Closed");
    for (const char* s : {"Closed", "Open", "JumpIn", "Teleport", "JumpOut", "Closed2Open"})
        EXPECT_NE(xAnimTableGetState(a.ent.atbl, s), nullptr) << s;
}

TEST_F(zEntTeleportBoxTest, AMarkerMissingOrNotTwelveBytesLeavesTheBoxInert) {
    for (const char* m :
         {"MARK SHORT", "MARK LONG", "NO SUCH MARKER", static_cast<const char*>(nullptr)}) {
        create(a, ma, record(BOX_A, m, 0, BOX_B));
        EXPECT_EQ(a.asset, nullptr) << (m ? m : "none");
        EXPECT_EQ(a.ent.ent.model, nullptr);
        EXPECT_EQ(a.ent.ent.collCheckMask, 0);
        EXPECT_EQ(a.ent.ent.base.linkCount, 0);
        zEntTeleportBox_Setup(&a);
        placePlayer({0.0f, 0.5f, 0.0f});
        zEntTeleportBox_Update(&a.ent.ent, &scene->scene, kDt);
        EXPECT_EQ(sPlayerIn, 0);
    }
    // A record cut short of its 32 bytes.
    std::vector<uint8_t> cut = record(BOX_A, "MARK A", 0, BOX_B);
    // 20 bytes stops inside the 32-byte fixed part, before the degrees and destination words.
    cut.resize(20);
    create(a, ma, cut);
    EXPECT_EQ(a.asset, nullptr);
}

TEST_F(zEntTeleportBoxTest, ADestinationThatIsNoTeleportBoxCountsAsNone) {
    xBase other{};
    other.id = 0x7777;
    // A matching base type alone is not enough: the object must also be a real teleport box
    // record, and an id never filed (0x9999) fails the same way.
    other.baseType = BT_TELEPORT_BOX; // says teleport box, but is no such record
    zSceneObjHashtableAdd(other.id, &other);
    create(a, ma, record(BOX_A, "MARK A", 0, other.id));
    zEntTeleportBox_Setup(&a);
    EXPECT_EQ(a.destination, nullptr);
    create(b, mb, record(BOX_B, "MARK B", 0, 0x9999));
    zEntTeleportBox_Setup(&b);
    EXPECT_EQ(b.destination, nullptr);
}

TEST_F(zEntTeleportBoxTest, SetUpClosesTheBoxAndPlacesTheEntryVolume) {
    makePair();
    EXPECT_EQ(a.status, ZTBOX_CLOSED);
    EXPECT_EQ(a.destination, &b);
    EXPECT_FLOAT_EQ(a.ejectTimer, -1.0f);
    // B stands at x = 20, so 20 + 0.61 and 20 − 0.61 give these x edges; the z edges match A's
    // although B faces 90 degrees, so the volume is not turned with the box.
    EXPECT_FLOAT_EQ(b.entry.upper.x, 20.61f);
    EXPECT_FLOAT_EQ(b.entry.upper.y, 1.2f);
    EXPECT_FLOAT_EQ(b.entry.upper.z, 0.34f);
    EXPECT_FLOAT_EQ(b.entry.lower.x, 19.39f);
    EXPECT_FLOAT_EQ(b.entry.lower.y, -0.1f);
    EXPECT_FLOAT_EQ(b.entry.lower.z, -0.66f);
    EXPECT_EQ(a.ent.ent.base.baseFlags & 0xC0, 0x80) << "never update-culled";
}

TEST_F(zEntTeleportBoxTest, WalkingUpOpensAClosedBoxAndCloseLeavesItsAnimation) {
    makePair();
    // Near starts somewhere between 3.3 and 3.5 units from the box.
    placePlayer({3.5f, 0.0f, 0.0f});
    update(10);
    EXPECT_EQ(a.status, ZTBOX_CLOSED) << "3.5 away is not near";
    placePlayer({3.3f, 0.0f, 0.0f});
    update(1);
    EXPECT_STREQ(stateOf(a), "Closed2Open");
    // 40 frames is about 0.67 s, past the half second the open status waits for.
    update(40);
    EXPECT_EQ(a.status, ZTBOX_OPEN) << "half a second into opening";
    EXPECT_EQ(sPlayerNear, 1u);
    zEntEvent(&a.ent.ent.base, 341);
    EXPECT_EQ(a.status, ZTBOX_CLOSED);
    update(5);
    EXPECT_STRNE(stateOf(a), "Closed") << "the animation stays where it is";
}

TEST_F(zEntTeleportBoxTest, TheHintShowsNearAnOpenBoxWhoseDestinationIsClosed) {
    makePair();
    zEntEvent(&a.ent.ent.base, 340);
    placePlayer({1.0f, 0.0f, 1.0f});
    update();
    EXPECT_EQ(heard(HINT_ID, 3), 1);
    // The open box with a closed destination takes the drop but stays idle, and the player is not
    // moved.
    dropIntoA();
    update(120);
    EXPECT_EQ(a.phase, ZTBOX_IDLE) << "never teleports to a closed box";
    EXPECT_FLOAT_EQ(playerMat.pos.x, 0.0f);
    placePlayer({10.0f, 0.0f, 0.0f});
    update();
    EXPECT_EQ(heard(HINT_ID, 4), 1);
    EXPECT_EQ(sPlayerNear, 0u);
}

TEST_F(zEntTeleportBoxTest, StandingInsideDoesNothingAndTheEntryVolumeHasItsEdges) {
    makePair();
    openBoth();
    placePlayer({0.0f, 0.5f, 0.0f});
    // With no downward speed the player is only "in": the flag and the animation-kill bit are set,
    // but no drop starts.
    frame.velocity = {0.0f, 0.0f, 0.0f};
    update(5);
    EXPECT_EQ(a.phase, ZTBOX_IDLE);
    EXPECT_EQ(sPlayerIn, 1);
    EXPECT_EQ(sPlayerKillAnimMovement & 1, 1u);
    struct row {
        xVec3 pos;
        bool in;
    } rows[] = {
        {{0.6f, 0.0f, 0.3f}, true},    {{0.62f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, -0.65f}, true},
        {{0.0f, 0.0f, -0.67f}, false}, {{0.0f, 0.0f, 0.35f}, false}, {{0.0f, 1.19f, 0.0f}, true},
        {{0.0f, -0.55f, 0.0f}, true}, // raised by 0.5 it is in
        {{0.0f, -0.65f, 0.0f}, false}, {{0.0f, 1.3f, 0.0f}, false},
    };
    for (const row& r : rows) {
        placePlayer(r.pos);
        update();
        EXPECT_EQ(sPlayerIn, r.in ? 1 : 0) << r.pos.x << " " << r.pos.y << " " << r.pos.z;
        EXPECT_EQ(a.phase, ZTBOX_IDLE);
    }
    EXPECT_EQ(sPlayerKillAnimMovement & 1, 0u);
}

TEST_F(zEntTeleportBoxTest, DroppingInCarriesThePlayerToTheOtherBoxAndThrowsItOut) {
    makePair(90);
    openBoth();
    dropIntoA();
    update();
    EXPECT_EQ(a.phase, ZTBOX_JUMPED_IN);
    EXPECT_EQ(a.ent.ent.collCheckMask & 0x10, 0);
    EXPECT_FLOAT_EQ(frame.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(frame.velocity.z, 0.0f);
    EXPECT_EQ(globals.player.controlOwner & 0x80, 0x80u);
    EXPECT_FLOAT_EQ(globals.player.controlGraceTime, 1.0f);
    update();
    EXPECT_STREQ(stateOf(a), "JumpIn");

    const int moved = framesUntil(a, ZTBOX_MOVE_PLAYER);
    // Two updates came before the count, so moved + 1 frames is the time since the drop; 2.5
    // frames of slack allows for where in the frame the clip crosses half a second.
    EXPECT_NEAR((moved + 1) * kDt, 0.5f, 2.5f * kDt) << "0.5 s into JumpIn";
    EXPECT_EQ(heard(PLAYER_ID, 4), 1) << "hidden at 0.4 s";
    update();
    EXPECT_FLOAT_EQ(playerMat.pos.x, 20.0f);
    EXPECT_FLOAT_EQ(frame.transform.pos.x, 20.0f);
    // The player takes the facing of box B, 90 degrees, as π/2 radians.
    EXPECT_NEAR(frame.rotation.angle, xPI / 2.0f, 1e-5f);
    EXPECT_EQ(a.ent.ent.collCheckMask & 0x10, 0x10);
    EXPECT_EQ(b.phase, ZTBOX_ARRIVING);
    update();
    EXPECT_EQ(heard(LISTENER, 795), 1) << "the arrival box tells its links";
    EXPECT_STREQ(stateOf(b), "JumpOut");

    frame.velocity = {0.0f, 0.0f, 0.0f};
    const int thrown = framesUntil(b, ZTBOX_EJECT);
    ASSERT_GT(thrown, 0);
    EXPECT_EQ(heard(PLAYER_ID, 3), 1) << "shown at 0.4 s";
    update();
    // Facing 90 degrees sends the throw along +x at 2.7, with 15 upward.
    EXPECT_NEAR(frame.velocity.x, 2.7f, 1e-4f) << "along the facing of 90 degrees";
    EXPECT_FLOAT_EQ(frame.velocity.y, 15.0f);
    EXPECT_NEAR(frame.velocity.z, 0.0f, 1e-4f);
    // The timer was set to 1.2 two frames ago: 1.2 − 2/60 ≈ 1.167.
    EXPECT_NEAR(b.ejectTimer, 1.2f - 2.0f * kDt, 1e-4f) << "set 0.9 s in, counted down since";

    // The listener bit goes when the eject timer passes 0.
    update(60);
    // After 60 more frames the timer is about 0.167, still above 0, so the control bit stays; 20
    // frames more take it to about −0.167.
    EXPECT_EQ(globals.player.controlOwner & 0x80, 0x80u);
    update(20);
    EXPECT_EQ(globals.player.controlOwner & 0x80, 0u);
    placePlayer({30.0f, 5.0f, 0.0f});
    update();
    EXPECT_EQ(b.phase, ZTBOX_IDLE) << "the player left";
    EXPECT_EQ(a.phase, ZTBOX_IDLE);
    EXPECT_STREQ(stateOf(a), "Open");
}

TEST_F(zEntTeleportBoxTest, AClosedDestinationIsOpenedByTheArrival) {
    makePair();
    zEntEvent(&a.ent.ent.base, 340);
    // Jumping straight to the move phase skips the opening check, so the arrival itself must open
    // the closed B.
    a.phase = ZTBOX_JUMPED_IN; // as if the destination closed after the drop began
    a.prevPhase = ZTBOX_JUMPED_IN;
    a.phase = ZTBOX_MOVE_PLAYER;
    update();
    EXPECT_EQ(b.status, ZTBOX_OPEN);
    EXPECT_EQ(b.phase, ZTBOX_ARRIVING);
}

TEST_F(zEntTeleportBoxTest, TheCarriedObjectLeavesTheHandsByItsKind) {
    makePair();
    openBoth();
    auto enemy = std::make_unique<testEnemy>();
    enemy->ent.base.kind = &kEnemyKind;
    enemy->ent.base.baseType = BT_ENEMY;
    enemy->ent.base.baseFlags = XBASE_ENABLED;
    struct row {
        int32_t type;
        bool damaged;
    } rows[] = {
        {NPC_TYPE_FIRST_TIKI, true}, {NPC_TYPE_LAST_TIKI, true}, {NPC_TYPE_LAST_TIKI + 1, false}};
    for (const row& r : rows) {
        enemy->typeId = r.type;
        enemy->hits.clear();
        enemy->carryStates.clear();
        globals.player.carryEnt = &enemy->ent;
        // Each row resets A's phases and updates once with the player away, so the next drop is
        // seen as a fresh entry.
        a.phase = a.prevPhase = ZTBOX_IDLE;
        placePlayer({5.0f, 5.0f, 5.0f});
        update();
        dropIntoA();
        update();
        EXPECT_EQ(globals.player.carryEnt, nullptr);
        // Types from the first tiki to the last tiki take damage kind 16 with amount −1; the first
        // type past that range is instead set to carry state 3.
        if (r.damaged) {
            ASSERT_EQ(enemy->hits.size(), 1u) << r.type;
            EXPECT_EQ(enemy->hits[0].first, 16);
            EXPECT_EQ(enemy->hits[0].second, -1);
        } else {
            EXPECT_TRUE(enemy->hits.empty());
            ASSERT_EQ(enemy->carryStates.size(), 1u);
            EXPECT_EQ(enemy->carryStates[0], 3);
        }
    }
    // A destructible-when-dropped object is told Destroy.
    xEnt thing{};
    thing.base.id = 0x7300;
    // The drop tells this object Destroy (event 22), which is counted through its recording event
    // function.
    thing.base.baseType = 27;
    thing.base.baseFlags = XBASE_ENABLED;
    thing.base.eventFunc = zgametest::recordEvent;
    globals.player.carryEnt = &thing;
    a.phase = a.prevPhase = ZTBOX_IDLE;
    placePlayer({5.0f, 5.0f, 5.0f});
    update();
    dropIntoA();
    update();
    EXPECT_EQ(heard(thing.base.id, 22), 1);
    // The thrown enemy leaves the thrown-object list before it goes.
    zThrown_Reset();
}

TEST_F(zEntTeleportBoxTest, ADeadOrRisingPlayerDoesNotDropIn) {
    makePair();
    openBoth();
    placePlayer({0.0f, 0.5f, 0.0f});
    // Rising into the volume does not start a drop, and neither does falling once health is 0.
    frame.velocity = {0.0f, 2.0f, 0.0f};
    update(3);
    EXPECT_EQ(a.phase, ZTBOX_IDLE);
    globals.player.tamblorData.Health = 0;
    frame.velocity = {0.0f, -2.0f, 0.0f};
    update(3);
    EXPECT_EQ(a.phase, ZTBOX_IDLE);
}

TEST_F(zEntTeleportBoxTest, EventsSwitchVisibilityAndCollision) {
    makePair();
    xEnt& e = a.ent.ent;
    struct row {
        uint32_t event;
        int visible; // -1 unchanged
        int collides;
    } rows[] = {{4, 0, -1},  {3, 1, -1},  {504, 0, -1}, {503, 1, -1},
                {84, -1, 0}, {83, -1, 1}, {86, 0, 0},   {85, 1, 1}};
    for (const row& r : rows) {
        zEntEvent(&e.base, r.event);
        if (r.visible >= 0) {
            EXPECT_EQ(e.flags & XENT_VISIBLE, r.visible ? XENT_VISIBLE : 0) << r.event;
        }
        if (r.collides >= 0) {
            EXPECT_EQ(e.collCheckMask & 0x18, r.collides ? 0x18 : 0) << r.event;
        }
    }
}

TEST_F(zEntTeleportBoxTest, SavedStateKeepsTheOpenBitAndThePhase) {
    makePair();
    struct row {
        uint32_t status;
        uint32_t phase;
        bool withDestination;
        uint32_t loadedPhase;
    } rows[] = {{ZTBOX_OPEN, 3, true, 3},          {ZTBOX_CLOSED, 4, true, 4},
                {ZTBOX_OPEN, 2, true, 2},          {ZTBOX_OPEN, 5, true, 0},
                {ZTBOX_OPEN, 0xFFFFFFFF, true, 0}, {ZTBOX_OPEN, 1, false, 0},
                {ZTBOX_OPEN, 2, false, 0},         {ZTBOX_OPEN, 4, false, 4}};
    // One serial table of 128 is started for the whole loop and shut down after it.
    st_SERIAL_PERCID_SIZE tableIds[1] = {};
    xSerialStartup(128, tableIds);
    for (const row& r : rows) {
        SCOPED_TRACE(r.phase);
        xSerial s;
        s.setClient(a.ent.ent.base.id);
        a.status = r.status;
        a.phase = r.phase;
        zEntTeleportBox_Save(&a, &s);
        // Status and phase are scrambled before the load, so the checks see only what Load
        // restored.
        a.status = r.status == ZTBOX_OPEN ? ZTBOX_CLOSED : ZTBOX_OPEN;
        a.phase = 9;
        // The destination is set after saving and before loading, because Load's phase rule
        // depends on it.
        a.destination = r.withDestination ? &b : nullptr;
        s.setClient(a.ent.ent.base.id);
        zEntTeleportBox_Load(&a, &s);
        EXPECT_EQ(a.status, r.status);
        EXPECT_EQ(a.phase, r.loadedPhase);
    }
    xSerialShutdown();
}
