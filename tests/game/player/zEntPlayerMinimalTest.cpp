// The reduced update the steered missile runs for the player, and the critter contact rules,
// on a small fixture: the player entity, a ridden platform, enemies and a button put into
// the collision record by the test.
#include "game/player/zEntPlayerMinimal.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntDrive.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zEntButton.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerMove.h"
#include "game/sound/zStreamedSound.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

namespace {

// An empty subclass, so the fixture can own a zNMECommon object and set its typeId and entity
// directly.
class critter : public zNMECommon {};

// The collision pass starts the record afresh; the test's floor contact is written again at
// its end.
xEnt* gFloor = nullptr;
// Installed as the collision post callback in SetUp. It re-marks slot 0 as a hit on gFloor, so the
// update sees the player standing on whatever gFloor names. With gFloor null it adds nothing.
void keepFloor(xEnt*, xScene*, float, xEntCollis* c) {
    if (gFloor == nullptr)
        return;
    c->colls[0].flags |= XCOLLIS_HIT;
    c->colls[0].optr = gFloor;
}

// Builds a one-bone player: identity frame and model matrix, a single animation track on state
// "Idle01" with UserFlags 1, and the player move callback. The enemy model sits at (-1, -1, 0).
class zEntPlayerMinimalTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    _tagxPad* savedPad = nullptr;
    _tagxPad pad = {};
    xEnt ent = {};
    xEntFrame frame = {};
    xEntCollis collis = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState state = {};
    critter enemy;
    xModelInstance enemyModel = {};
    xMat4x3 enemyMat = {};

    void SetUp() override {
        // The whole player record is copied, so TearDown can restore every field the tests change.
        saved = globals.player;
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        mat = g_I3;
        model.Mat = &mat;
        state.Name = "Idle01";
        state.UserFlags = 0x1;
        single.State = &state;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        frame.transform = g_I3;
        frame.prevTransform = g_I3;
        frame.rotation.axis = {0.0f, 1.0f, 0.0f};
        ent.model = &model;
        ent.frame = &frame;
        ent.collis = &collis;
        ent.move = zEntPlayer_Move;
        collis.post_cb = keepFloor;
        gFloor = nullptr;

        enemyMat = g_I3;
        enemyMat.pos = {-1.0f, -1.0f, 0.0f};
        enemyModel.Mat = &enemyMat;
        enemy.ent.model = &enemyModel;
        // The enemy entity gets baseType 0x2B; only typeId changes per test, through touch.
        enemy.ent.base.baseType = 0x2B;

        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        p.controlOwner = 0;
        p.controlGraceTime = 0.0f;
        p.damageTimer = 0.0f;
        p.fallDeathTimer = 0.0f;
        p.jumpState = 2;
        p.g.AnalogMin = 32;
        p.g.AnalogMax = 110;
        p.g.DamageEnabled = 1;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.dorrelData.Health = 3;
        const float moves[6] = {0.6f, 3.0f, 7.0f, 0.1f, 0.5f, 1.0f};
        std::copy(moves, moves + 6, p.tamblorData.MoveSpeed);
        p.walkSpeedScale = 1.0f;
        p.knockBackTime = p.knockLockTime = 0.0f;
        p.lastDamageSource = nullptr;
        p.floorNormal = {0.0f, 1.0f, 0.0f};
        p.lassoTarget = nullptr;
        p.slideTrackFlags = 0;
        p.drive = {};
        // The drive is zeroed, then initialised for this entity, so a test can mount it on a
        // platform.
        xEntDriveInit(&p.drive, &ent);
        gCurrentPlayer = 0;
    }
    void TearDown() override {
        globals.player = saved;
        globals.pad[0] = savedPad;
        gCurrentPlayer = 0;
        zStreamedSound::sDelayedSound = nullptr;
    }
    // The enemy as the only enemy contact, `down` the downward part of the direction to it.
    void touch(int32_t kind, float down) {
        // npc_start 6 and npc_end 7 bracket exactly one slot. The heading's y is -down, so down 1
        // means the enemy lies straight below the player.
        enemy.typeId = kind;
        collis.npc_start = 6;
        collis.npc_end = 7;
        collis.colls[6] = {};
        collis.colls[6].flags = XCOLLIS_HIT;
        collis.colls[6].optr = &enemy.ent;
        collis.colls[6].hdng = {0.0f, -down, 0.0f};
    }
};

} // namespace

// The stick is pushed full right and forward, yet the motion is exactly the platform's 0.25 shift
// in x with nothing in z, and the entity moves the same amount. So the reduced update ignores the
// stick but still applies the ridden platform's drive.
TEST_F(zEntPlayerMinimalTest, TheStickDoesNothingButARiddenPlatformStillCarriesThePlayer) {
    xEnt platform = {};
    xModelInstance platModel = {};
    xMat4x3 platMat = g_I3;
    platModel.Mat = &platMat;
    platform.model = &platModel;
    xEntDriveMount(&globals.player.drive, &platform, -1.0f, nullptr);
    gFloor = &platform; // the player stands on it
    xVec3 motion = {};
    // The first update runs with the platform at rest; only the second frame's motion is checked.
    zEntPlayer_MinimalUpdate(&ent, nullptr, 1.0f / 60.0f, motion);

    pad.analogRaw[0] = 127; // full stick to the right, and forward
    pad.analogRaw[1] = -127;
    const xVec3 before = frame.transform.pos;
    platMat.pos.x += 0.25f; // the platform moves this frame
    zEntPlayer_MinimalUpdate(&ent, nullptr, 1.0f / 60.0f, motion);
    EXPECT_NEAR(motion.x, 0.25f, 1e-4f);
    EXPECT_NEAR(motion.z, 0.0f, 1e-4f);
    EXPECT_NEAR(frame.transform.pos.x - before.x, 0.25f, 1e-3f);
    EXPECT_NEAR(frame.transform.pos.z - before.z, 0.0f, 1e-4f);
    // The player's own move callback is back.
    EXPECT_EQ(ent.move, zEntPlayer_Move);
}

TEST_F(zEntPlayerMinimalTest, CritterKindsKnockBackOrSpareByCharacterAndState) {
    // The rows show that kind 55 spares character 1 in either cartwheel state, but harms character
    // 0 in the same state and character 1 when running. Kinds 53 and 56 harm; 57 and 76 do not. A
    // damage timer of 0.5 spares even kind 55.
    const struct {
        int32_t kind;
        int32_t character;
        const char* state;
        float damageTimer;
        bool harmed;
    } rows[] = {
        {55, 1, "Cartwheel01", 0.0f, false}, // the second character's cartwheel is safe
        {55, 1, "CartwheelEnd01", 0.0f, false},
        {55, 0, "Cartwheel01", 0.0f, true}, // the first character always knocked back
        {55, 1, "Run01", 0.0f, true},
        {53, 0, "Idle01", 0.0f, true},
        {56, 0, "Idle01", 0.0f, true},
        {55, 0, "Idle01", 0.5f, false}, // recovering from damage: no rule
        {76, 0, "Idle01", 0.0f, false}, // a pouncer without its pounce goal
        {57, 0, "Idle01", 0.0f, false},
    };
    for (const auto& r : rows) {
        zPlayerGlobals& p = globals.player;
        // Damage source, timer, grace time and health are reset on every row, so one row's hit
        // cannot shield the next.
        p.lastDamageSource = nullptr;
        p.damageTimer = r.damageTimer;
        p.controlGraceTime = 0.0f;
        p.tamblorData.Health = p.dorrelData.Health = 3;
        gCurrentPlayer = r.character;
        // The current character index and the character data pointer are switched together,
        // matching the pairing SetUp uses for character 0.
        p.currentCharData = r.character == 1 ? &p.dorrelData : &p.tamblorData;
        state.Name = r.state;
        touch(r.kind, 0.0f);
        zEntPlayer_CheckCritterContact(&ent, 1.0f / 60.0f);
        // A non-null lastDamageSource is this test's only sign of harm.
        EXPECT_EQ(p.lastDamageSource != nullptr, r.harmed) << r.kind << " " << r.state;
    }
}

// With dt 0.1 and down 1, the idle push moves the player 0.3 in +x (3 units a second × 0.1 s),
// away from the enemy at x -1. Animation flags 0x8, or a downward part of 0.6, push nothing. No
// row harms the player, since kind 70 is used throughout.
TEST_F(zEntPlayerMinimalTest, StandingIdleOnACritterPushesThePlayerOffWalkingDoesNot) {
    const float dt = 0.1f;
    const struct {
        uint32_t flags; // of the animation state
        float down;
        float pushed;
    } rows[] = {
        {0x1, 1.0f, 0.3f}, // idle on top: 3 units a second away from the enemy
        {0x0, 1.0f, 0.3f}, // no movement kind counts as idle
        {0x8, 1.0f, 0.0f}, // running
        {0x1, 0.6f, 0.0f}, // not from above
    };
    for (const auto& r : rows) {
        frame.transform.pos = {0.0f, 0.0f, 0.0f};
        // The model matrix follows the frame position, so both start at the origin on each row.
        mat.pos = frame.transform.pos;
        state.UserFlags = r.flags;
        touch(70, r.down);
        zEntPlayer_CheckCritterContact(&ent, dt);
        EXPECT_NEAR(frame.transform.pos.x, r.pushed, 1e-5f) << r.flags << " " << r.down;
        EXPECT_FLOAT_EQ(frame.transform.pos.z, 0.0f);
        EXPECT_EQ(globals.player.lastDamageSource, nullptr);
    }
    // While damage is recovering nothing applies.
    globals.player.damageTimer = 1.0f;
    frame.transform.pos = {0.0f, 0.0f, 0.0f};
    state.UserFlags = 0x1;
    zEntPlayer_CheckCritterContact(&ent, dt);
    EXPECT_FLOAT_EQ(frame.transform.pos.x, 0.0f);
}

// Over 400 presses, the count tracks only picks of lines[15]. With 16 rows it must land within 40
// of 100, a quarter of the presses. With the count set to 15, lines[15] lies outside the list and
// is never picked.
TEST_F(zEntPlayerMinimalTest, AButtonStoodOnSpeaksInAboutOnePressOfFourWithSixteenRows) {
    _zEntButton button = {};
    button.ent.ent.base.baseType = 0x18;
    button.ent.ent.base.kind = &zEntButtonKind;
    button.pressMask = 0x400;
    gFloor = &button.ent.ent;
    zStreamedSound lines[16] = {};
    // The global one-liner list is overwritten below, so it is kept and restored at the end.
    zStreamedSoundList kept = sPlayerOneLiners[0];
    xrand_RandomInit();
    for (uint32_t rows : {16u, 15u}) {
        sPlayerOneLiners[0].sounds = lines;
        sPlayerOneLiners[0].count = rows;
        int spoken = 0;
        const int presses = 400;
        for (int i = 0; i < presses; i++) {
            // Clearing the delayed sound before every press keeps an earlier press's pick from
            // being counted again.
            zStreamedSound::sDelayedSound = nullptr;
            // The floor contact is written before the update as well as by keepFloor after the
            // collision pass.
            collis.colls[0].flags = XCOLLIS_HIT;
            collis.colls[0].optr = gFloor;
            xVec3 motion = {};
            zEntPlayer_MinimalUpdate(&ent, nullptr, 1.0f / 60.0f, motion);
            if (zStreamedSound::sDelayedSound == &lines[15])
                spoken++;
        }
        if (rows == 16) {
            EXPECT_GT(spoken, presses / 4 - 40);
            EXPECT_LT(spoken, presses / 4 + 40);
        } else {
            EXPECT_EQ(spoken, 0);
        }
    }
    sPlayerOneLiners[0] = kept;
    // A button already down is only held.
    button.state = 1;
    zStreamedSound::sDelayedSound = nullptr;
    collis.colls[0].flags = XCOLLIS_HIT;
    collis.colls[0].optr = gFloor;
    xVec3 motion = {};
    zEntPlayer_MinimalUpdate(&ent, nullptr, 1.0f / 60.0f, motion);
    // With the button already down, the update only marks it as held by the player.
    EXPECT_EQ(button.heldByPlayer, 1u);
}
