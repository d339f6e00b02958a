// Korvish by the sea knocking the player back: the player's knock-back asks the boss for his
// reply, which sounds his hit-player group on the player and speaks his gloat.
#include "core/snd/sndMgrTestKit.h"

#include "game/boss/korvishRig.h"
#include "game/boss/zNMEKorToo.h"
#include "game/enemy/zMODSupport.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/sound/zStreamedSound.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

using namespace sndmgrtest;
using namespace korvishtest;

namespace {

// Fixture that saves the player globals, the current player index and the boss's sound table in
// SetUp and puts them back in TearDown, so each test can point the player at a local entity and
// rewrite the table's hit-player slot without leaking into later tests.
class zNMEKorTooSoundTest : public sndMgrTest {
  protected:
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    NMESndTable* table = nullptr;
    NMESndTable savedTable{};

    void SetUp() override {
        sndMgrTest::SetUp();
        // The game clock starts at 50 s, so a line spoken now with a 10 s gap gets a next time of
        // 60, as checked below.
        iTimeSetGame(50.0f);
        // With no delayed sound and a last handle of -1, any handle other than -1 after the
        // knock-back can only come from the gloat.
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        // The player stands at (0, 0, 5) with an identity rotation; the model and frame are bound
        // to the entity that the globals point at.
        playerMat = g_I3;
        playerMat.pos = {0, 0, 5};
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        // Full health, a zero damage timer and no control owner, so the knock-back below is taken
        // and returns 1.
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        gCurrentPlayer = 0;
        // The same table index is given to the rig on each row, so the row's boss type is the only
        // thing that differs.
        table = zNMESoundTable(NPC_TYPE_KORTOO - 46);
        ASSERT_NE(table, nullptr);
        // A copy is kept so TearDown can undo the writes to the hit-player slot.
        savedTable = *table;
    }
    void TearDown() override {
        *table = savedTable;
        zStreamedSound::StopLastPlayedSound();
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        sndMgrTest::TearDown();
    }
};

} // namespace

TEST_F(zNMEKorTooSoundTest, KnockingThePlayerBackSoundsTheHitOnHimAndSpeaksTheGloat) {
    struct row {
        const char* what;
        int32_t type;
        bool replies;
    };
    // The sea fight's boss replies to the knock-back; the first fight's boss, with the same sound
    // table, does not.
    const row rows[] = {{"the sea fight's boss", NPC_TYPE_KORTOO, true},
                        {"the first fight's boss", NPC_TYPE_KORVISH, false}};
    for (const row& r : rows) {
        rig<zNMEKorToo> k(r.type);
        k.soundTable = NPC_TYPE_KORTOO - 46;
        // A short group with a next time of 0, so no wait holds the hit-player sound back.
        table->handles[KORTOO_SND_HIT_PLAYER] = group(SHORT);
        table->tym_next[KORTOO_SND_HIT_PLAYER] = 0.0f;
        // The gloat's line, bound to a group and always allowed.
        zStreamedSound gloat[2] = {{"gloat", 10.0f, 0, 0.0f, group(SHORT)},
                                   {nullptr, 0.0f, 0, 0.0f, {}}};
        // A voice with one line; its second entry is all empty.
        k.voice = {1, gloat};
        globals.player.damageTimer = 0.0f;
        xVec3 from = {0, 0, 0};
        // Both boss types must accept the knock-back; only the reply tells them apart.
        ASSERT_EQ(zEntPlayer_DamageNPCKnockBack(&k.ent.base, 1, &from, ePlayerNMEDamage(0)), 1)
            << r.what;
        const iSndHandle hit = k.soundHandles[KORTOO_SND_HIT_PLAYER];
        if (r.replies) {
            ASSERT_NE(hit, -1) << r.what;
            const xSndVoiceInfo* v = voiceOf(hit);
            ASSERT_NE(v, nullptr) << r.what;
            EXPECT_EQ(v->parent, &player) << "the hit sounds on the player";
            EXPECT_NE(zStreamedSound::sLastPlayedSoundHdl, -1) << "the gloat spoke";
            // Game time 50 plus the line's 10 s gap.
            EXPECT_FLOAT_EQ(gloat[0].nextTime, 60.0f);
        } else {
            EXPECT_EQ(hit, -1) << r.what;
            EXPECT_FLOAT_EQ(gloat[0].nextTime, 0.0f) << r.what;
        }
        // The last played sound is stopped and its handle cleared, so the next row starts with
        // nothing speaking.
        zStreamedSound::StopLastPlayedSound();
        zStreamedSound::sLastPlayedSoundHdl = -1;
    }
}
