/*
 * Binds and plays the player's sounds, rumbles and spoken lines. zEntPlayer_SNDInit fills the
 * per-character effect-sound hash table from sEffectRows. It builds the streamed one-liner tables
 * for each character slot and the sliding list. It also sets the comment timers and finds the
 * rumble object for each sound in the scene. The play, stop, volume and pitch calls look up the
 * current character's hash and store or reuse the last play handle per character and sound.
 * zEntPlayer_SNDSceneExit drops the rumble objects.
 */
#include "game/player/zEntPlayerSound.h"

#include "core/base/xBase.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/pad/xRumble.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECommon.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"

#include <initializer_list>

// Group hash per character slot and sound; 0 means that character has no such sound and plays
// nothing.
uint32_t sPlayerSnd[PLAYER_SND_CHARACTERS][ePlayerSnd_Total];
// Handle of the last play per character and sound, -1 when none or stopped.
iSndHandle sPlayerSndID[PLAYER_SND_CHARACTERS][ePlayerSnd_Total];
// Rumble object per sound, shared by all characters; null means no rumble.
xBase* sPlayerRumble[ePlayerSnd_Total];
// Any nonzero value silences SNDPlay.
int32_t sPlayerIgnoreSound = 0;
zTimerBase sRollingCommentTimer = {};

namespace {

// ---- Effect sounds -----------------------------------------------------------------------

// One sound number: the group of the first character, the second, the duo (the car has
// none), and the rumble object it starts.
struct effectRow {
    int32_t snd;
    const char* group[3];
    const char* rumble;
};

// Each column goes to the character slot given by sEffectSlot; a null group leaves that slot's
// hash at 0.
constexpr effectRow sEffectRows[] = {
    {ePlayerSnd_Land, {"vq_land_grp", "qel_land_grp", "vq_land_grp"}, "RUMBLE_PLAYER_LANDING"},
    {ePlayerSnd_Jump, {"VQ_jump_sngl_grp", "Qel_jump_sngl_grp", "VQ_jump_sngl_grp"}, nullptr},
    {ePlayerSnd_DoubleJump, {"VQ_jump_dub_grp", "Qel_jump_dub_grp", "VQ_jump_dub_grp"}, nullptr},
    {ePlayerSnd_BowlWindup, {"VQ_BOWL_WINDUP_LOOP_GRP", nullptr, nullptr}, nullptr},
    {ePlayerSnd_BowlRelease, {"VQ_BOWL_RELEASE_GRP", nullptr, nullptr}, "RUMBLE_BOWL_RELEASE"},
    {ePlayerSnd_BashStart, {"VQ_bash_start_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_BashHit1, {"VQ_bash_hit1_grp", nullptr, nullptr}, "RUMBLE_BUBBLE_BASH"},
    {ePlayerSnd_BashHit2, {"VQ_bash_hit2_grp", nullptr, nullptr}, "RUMBLE_BUBBLE_BASH"},
    {ePlayerSnd_KarateSpin, {"VQ_KSPIN_GRP", nullptr, nullptr}, nullptr},
    {ePlayerSnd_CruiseStart, {"VQ_cruise_start_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_CruiseNavLoop, {"VQ_cruise_nav_loop_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_CruiseHit, {"VQ_cruise_hit_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_BounceHit, {"VQ_bounce_hit2_grp", nullptr, nullptr}, "RUMBLE_BOUNCE_STRIKE"},
    {ePlayerSnd_WetballStart, {"VQ_wetball_start_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_WetballEnd, {"VQ_wetball_end_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_Belly, {nullptr, "Qel_belly_grp", nullptr}, nullptr},
    {ePlayerSnd_SmashBelly, {nullptr, "Qel_smash_belly_grp", nullptr}, nullptr},
    {ePlayerSnd_Lift, {nullptr, "Qel_lift3B_grp", nullptr}, "RUMBLE_PLAYER_LIFT"},
    {ePlayerSnd_Throw, {nullptr, "Qel_throw_grp", nullptr}, "RUMBLE_PLAYER_THROW"},
    {ePlayerSnd_LassoThrow, {nullptr, nullptr, nullptr}, "RUMBLE_LASSO_THROW"},
    {ePlayerSnd_LassoYank, {nullptr, "Qel_swing_forth_grp", nullptr}, "RUMBLE_LASSO_YANK"},
    {ePlayerSnd_Ouch, {"VQ_Ouch_grp", "Qel_Ouch_grp", "VQ_Ouch_grp"}, "RUMBLE_PLAYER_OUCH"},
    {ePlayerSnd_Death, {"VQ_Death_grp", "VQ_Death_grp", nullptr}, "RUMBLE_PLAYER_DEATH"},
    {ePlayerSnd_FruitCrackle, {nullptr, "Ffruit_crackle_grp", nullptr}, nullptr},
    {ePlayerSnd_Checkpoint, {nullptr, nullptr, nullptr}, "RUMBLE_CHECKPOINT"},
    {ePlayerSnd_Pickup, {"GSG_pickup_grp", "GSG_pickup_grp", "GSG_pickup_grp"}, nullptr},
    {ePlayerSnd_Bus, {"Bus_all_grp", "bus_all_grp", nullptr}, "RUMBLE_BUS"},
    {ePlayerSnd_Taxi, {nullptr, nullptr, nullptr}, "RUMBLE_TAXI"},
    {ePlayerSnd_SlideLoop, {"VQ_tb_loop_grp", "Qel_slide_loop_grp", "VQ_tb_loop_grp"}, nullptr},
    {ePlayerSnd_Wind, {"wind2loop_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_Bungee1, {"VQ_bungee1_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_Bungee2, {"VQ_bungee2_grp", nullptr, nullptr}, nullptr},
    {40, {"VQG01003", nullptr, nullptr}, nullptr},
    {ePlayerSnd_Sneak, {"Vizi_sneaky_loop_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_SlipIdleLoop, {"VQ_slip_idle_loop_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_BashMiss, {"VQ_bash_miss_grp", nullptr, nullptr}, nullptr},
    {ePlayerSnd_WallJumpLand, {"VQ_WALLJUMP_LAND_GRP", nullptr, nullptr}, nullptr},
    {ePlayerSnd_CartLoop, {nullptr, "PS_CARTLOOP_GRP", nullptr}, nullptr},
    {ePlayerSnd_HammerThrow, {nullptr, "PS_HAMMERTHROW_GRP", nullptr}, nullptr},
    {ePlayerSnd_HammerThrowLoop, {nullptr, "PS_HAMMERTHROW_LOOP_GRP", nullptr}, nullptr},
    {ePlayerSnd_Bash2Tick, {"VQ_BASH2_TICK_GRP", nullptr, nullptr}, nullptr},
    {ePlayerSnd_CartLoop2, {nullptr, "PS_CARTLOOP2_GRP", nullptr}, nullptr},
    {ePlayerSnd_KarateSpinDeflect,
     {"PL_KSPIN_DFLECT_GRP", "PL_KSPIN_DFLECT_GRP", nullptr},
     nullptr},
    {ePlayerSnd_SmashBelly2, {nullptr, "Qel_smash_belly2_grp", nullptr}, nullptr},
};
// The duo's groups sit in character slot 3; slot 2 (the car) has none.
constexpr int32_t sEffectSlot[3] = {0, 1, 3};

// ---- One-liners ----------------------------------------------------------------------------

// A spoken row: its number, group name, repeat interval (s) and flags.
struct lineRow {
    uint32_t row;
    const char* name;
    float interval;
    uint32_t flags;
};

// Entering-scene lines shared by the single characters and the duo; they are bound first into each
// table.
constexpr lineRow sEnterScene[] = {
    {3, "enter_scene_1_grp", 120, 0}, {4, "enter_scene_2_grp", 120, 0},
    {5, "enter_scene_3_grp", 120, 0}, {6, "enter_scene_4_grp", 120, 0},
    {7, "enter_scene_5_grp", 120, 0},
};

constexpr lineRow sTamblorLines[] = {
    {10, "tambball_comment_grp", 240, 0x2},
    {11, "cruise_comment_grp", 0, 0},
    {12, "onel_vq_bowl_hit_sg", 60, 0xc80},
    {13, "onel_vq_bowl_hit_sg", 60, 0xc80},
    {14, "onel_vq_bowl_hit_sg", 60, 0xc80},
    {15, "VQG01030_grp", 90, 0},
    {23, "VQG01091_grp", 0, 0},
    {24, "VQG01092_grp", 0, 0},
    {25, "VQG01093_a_grp", 0, 0},
    {26, "VQG01094_b_grp", 0, 0},
    {27, "VQG01095_grp", 0, 0},
    {31, "VQG01111_grp", 0, 0},
    {32, "VQG01021_grp", 0, 0},
    {33, "VQG01021_grp", 0, 0},
    {35, "combo_grp", 30, 0x40},
    {36, "VQG01059_a_grp", 30, 0x40},
    {37, "VQG01083_a_grp", 30, 0x40},
    {42, "VQG01041_b_grp", 60, 0},
    {43, "VQG01008_grp", 0, 0},
    {46, "bungee_death_grp", 0, 0},
    {47, "onel_vq_melee_sg", 20, 0x280},
    {48, "onel_vq_deflect_sg", 20, 0x1080},
    {49, "onel_vq_bash_sg", 25, 0xa00},
    {50, "onel_vq_helmet_embed_sg", 30, 0x1080},
    {51, "onel_vq_bungee_sg", 30, 0xc80},
    {52, "onel_vq_bowl_sg", 30, 0x800},
    {53, "onel_vq_macho_bowl_sg", 30, 0xc80},
    {54, "onel_vq_guitar_sg", 30, 0xc80},
    {55, "onel_vq_macho_guitar_sg", 30, 0xc80},
    {56, "onel_vq_rolling_sg", 60, 0xa00},
    {57, "onel_vq_waiting_sg", 90, 0x1080},
    {58, "onel_vq_jumping_sg", 60, 0x500},
    {59, "onel_vq_goo_sg", 20, 0x1080},
    {60, "onel_vq_icy_sg", 30, 0x100},
    {61, "onel_vq_defeated_sg", 60, 0xc86},
    {62, "onel_vq_starting_sg", 120, 0x2580},
    {63, "onel_vq_running_sg", 45, 0xc80},
    {64, "onel_vq_ledgehang_sg", 30, 0xc80},
    {65, "onel_vq_walljump_sg", 45, 0x500},
    {66, "onel_vq_upgrade1_sg", 0, 0},
    {67, "onel_vq_upgrade2_sg", 0, 0},
    {68, "onel_vq_upgrade3_sg", 0, 0},
    {69, "onel_vq_upgrade4_sg", 0, 0},
    {70, "onel_vq_uphealth4_sg", 0, 0},
    {71, "onel_vq_uphealth5_sg", 0, 0},
    {72, "onel_vq_uphealth6_sg", 0, 0},
    {73, "onel_vq_laugh_sg", 0, 0},
    {74, "onel_vq_otherplayer_sg", 0, 0},
    {75, "onel_vq_tiki_sg", 30, 0x280},
    {76, "onel_vq_tiki_wood_sg", 30, 0x280},
    {77, "onel_vq_tiki_lovey_sg", 30, 0x280},
    {78, "onel_vq_tiki_shrinky_sg", 30, 0x280},
    {79, "onel_vq_tiki_thunder_sg", 30, 0x280},
    {80, "onel_vq_tiki_steel_sg", 30, 0x280},
    {81, "onel_vq_defeatnme_sg", 30, 0x800},
    {82, "onel_vq_see_fogger_sg", 20, 0xc80},
    {83, "onel_vq_see_slammer_sg", 20, 0xc80},
    {84, "onel_vq_see_popper_sg", 20, 0xc80},
    {85, "onel_vq_see_spinner_sg", 20, 0xc80},
    {86, "onel_vq_see_flinger_sg", 20, 0xc80},
    {87, "onel_vq_see_miniquorv_sg", 20, 0xc80},
    {88, "onel_vq_see_turret_sg", 20, 0xc80},
    {89, "onel_vq_see_jellyfish_sg", 20, 0xc80},
    {90, "onel_vq_see_quorv_sg", 20, 0xc80},
    {91, "onel_vq_see_bot_sg", 20, 0xc80},
    {92, "onel_vq_got_manliness_sg", 45, 0x500},
    {93, "onel_vq_got_health_sg", 45, 0xc80},
    {94, "onel_vq_got_zqtoken_sg", 0, 0},
    {95, "onel_vq_got_treasure_sg", 180, 0},
};

constexpr lineRow sDorrelLines[] = {
    {15, "push_button_grp", 90, 0},
    {16, "belly_smash_grp", 30, 0},
    {21, "destroy_tiki_grp", 360, 0},
    {22, "destroy_robot_grp", 360, 0},
    {23, "PSGB01088_a_grp", 0, 0},
    {24, "PSGB01089_a_grp", 0, 0},
    {25, "PSGB01090_a_grp", 0, 0},
    {26, "PSGB01091_grp", 0, 0},
    {27, "PSGB01092_grp", 0, 0},
    {31, "PSGB01108_grp", 0, 0},
    {32, "PSGB01029_B_grp", 0, 0},
    {33, "PSGB01034_a_grp", 0, 0},
    {35, "combo_grp", 60, 0x40},
    {36, "PSGB01039_a_grp", 60, 0x40},
    {37, "PSGB01041_a_grp", 30, 0x40},
    {41, "PSGB01033_c_grp", 520, 0},
    {42, "exclaim_grp", 360, 0},
    {47, "onel_ps_melee_sg", 20, 0x280},
    {48, "onel_ps_deflect_sg", 20, 0x1080},
    {49, "onel_ps_cartwheel_sg", 30, 0x800},
    {50, "onel_ps_tongue_sg", 30, 0xa00},
    {51, "onel_ps_lift_sg", 45, 0xa00},
    {52, "onel_ps_carry_sg", 30, 0xc80},
    {53, "onel_ps_throw_sg", 45, 0xc80},
    {54, "onel_ps_bigthrow_sg", 45, 0xc80},
    {55, "onel_ps_buttsmash_sg", 30, 0xa00},
    {56, "onel_ps_stun_sg", 30, 0xa00},
    {57, "onel_ps_waiting_sg", 90, 0x1080},
    {58, "onel_ps_jumping_sg", 60, 0x500},
    {59, "onel_ps_goo_sg", 20, 0x1080},
    {60, "onel_ps_icy_sg", 30, 0x100},
    {61, "onel_ps_defeated_sg", 60, 0xc86},
    {62, "onel_ps_starting_sg", 120, 0x2580},
    {63, "onel_ps_running_sg", 45, 0xc80},
    {64, "onel_ps_ledgehang_sg", 30, 0xc80},
    {65, "onel_ps_walljump_sg", 45, 0x500},
    {66, "onel_ps_upgrade1_sg", 0, 0},
    {67, "onel_ps_upgrade2_sg", 0, 0},
    {68, "onel_ps_upgrade3_sg", 0, 0},
    {69, "onel_ps_upgrade4_sg", 0, 0},
    {70, "onel_ps_uphealth4_sg", 0, 0},
    {71, "onel_ps_uphealth5_sg", 0, 0},
    {72, "onel_ps_uphealth6_sg", 0, 0},
    {73, "onel_ps_laugh_sg", 0, 0},
    {74, "onel_ps_otherplayer_sg", 0, 0},
    {75, "onel_ps_tiki_sg", 30, 0x280},
    {76, "onel_ps_tiki_wood_sg", 30, 0x280},
    {77, "onel_ps_tiki_lovey_sg", 30, 0x280},
    {78, "onel_ps_tiki_shrinky_sg", 30, 0x280},
    {79, "onel_ps_tiki_thunder_sg", 30, 0x280},
    {80, "onel_ps_tiki_steel_sg", 30, 0x280},
    {81, "onel_ps_defeatnme_sg", 30, 0x800},
    {82, "onel_ps_see_fogger_sg", 20, 0xc80},
    {83, "onel_ps_see_slammer_sg", 20, 0xc80},
    {84, "onel_ps_see_popper_sg", 20, 0xc80},
    {85, "onel_ps_see_spinner_sg", 20, 0xc80},
    {86, "onel_ps_see_flinger_sg", 20, 0xc80},
    {87, "onel_ps_see_miniquorv_sg", 20, 0xc80},
    {88, "onel_ps_see_turret_sg", 20, 0xc80},
    {89, "onel_ps_see_jellyfish_sg", 20, 0xc80},
    {90, "onel_ps_see_quorv_sg", 20, 0xc80},
    {91, "onel_ps_see_bot_sg", 20, 0xc80},
    {92, "onel_ps_got_manliness_sg", 45, 0x500},
    {93, "onel_ps_got_health_sg", 45, 0xc80},
    {94, "onel_ps_got_zqtoken_sg", 0, 0},
    {95, "onel_ps_got_treasure_sg", 180, 0},
};

// The duo's table only has these rows and the shared entering lines.
constexpr lineRow sTambQelLines[] = {
    {10, "tambball_comment_grp", 240, 0x2},
    {11, "cruise_comment_grp", 0, 0},
    {15, "VQG01030_grp", 90, 0},
};

constexpr lineRow sSlidingLines[] = {
    {SLIDE_ONELINER_DEFEAT, "onel_slide_defeatnme_sg", 30, 0xa00},
    {SLIDE_ONELINER_SMASH_CRATE, "onel_slide_smash_crate_sg", 30, 0x500},
    {SLIDE_ONELINER_DAMAGED, "onel_slide_damaged_sg", 30, 0x1080},
    {SLIDE_ONELINER_GOT_HEALTH, "onel_slide_got_health_sg", 30, 0x1080},
    {SLIDE_ONELINER_LANDING, "onel_slide_landing_sg", 20, 0x1080},
};

// Table sizes without the terminator; a listed row at or past its size is dropped by bindTable.
constexpr uint32_t SINGLE_ROWS = 96;
constexpr uint32_t DUO_ROWS = 16;
constexpr uint32_t SLIDING_ROWS = 5;

// The bound tables: every row silent, then the listed rows; one null row ends each.
zStreamedSound sTamblorTable[SINGLE_ROWS + 1];
zStreamedSound sDorrelTable[SINGLE_ROWS + 1];
zStreamedSound sCarTable[1];
zStreamedSound sTambQelTable[DUO_ROWS + 1];
zStreamedSound sSlidingTable[SLIDING_ROWS + 1];

// Builds a table in four steps. It clears every row to an empty name with no interval or flags,
// writes the null terminator, and copies each list's rows to their row numbers. Then it hands the
// table to the list. `firsts` and `counts` are walked in step, so they must have the same length.
// A later list overwrites an earlier one for the same row.
void bindTable(zStreamedSoundList& list, zStreamedSound* table, uint32_t rows,
               std::initializer_list<const lineRow*> firsts, std::initializer_list<size_t> counts) {
    for (uint32_t i = 0; i < rows; i++)
        table[i] = {"", 0.0f, 0, 0.0f, nullptr};
    table[rows] = {nullptr, 0.0f, 0, 0.0f, nullptr};
    auto count = counts.begin();
    for (const lineRow* first : firsts) {
        for (size_t i = 0; i < *count; i++)
            if (first[i].row < rows)
                table[first[i].row] = {first[i].name, first[i].interval, first[i].flags, 0.0f,
                                       nullptr};
        ++count;
    }
    // The count passed excludes the terminator; the car's table gives a count of 0.
    list.InitWithSounds(table, static_cast<int32_t>(rows));
}

// Array length at compile time, so the counts passed to bindTable cannot drift from the tables.
template <size_t N> constexpr size_t countOf(const lineRow (&)[N]) {
    return N;
}

// ---- Comment timers -------------------------------------------------------------------------

struct commentTimer {
    zTimerBase* timer;
    float reload;
    uint32_t flags;
    uint32_t row;
};

commentTimer sCommentTimers[] = {
    {&sIdleCommentTimer, 60.0f, 0, ePlayerStreamSnd_Waiting},
    {&sRunningCommentTimer, 10.0f, 0, ePlayerStreamSnd_Running},
    {&sQelCarryCommentTimer, 5.0f, zTimerBase::ONE_SHOT, ePlayerStreamSnd_Carry},
    {&sRollingCommentTimer, 7.0f, 0, ePlayerStreamSnd_Rolling},
};

// ---- Helpers -------------------------------------------------------------------------------

bool cutscenePlaying() {
    // A cutscene counts as playing while the manager holds a current cutscene.
    return globals.cmgr != nullptr && globals.cmgr->csn != nullptr;
}

bool validCharacter() {
    return gCurrentPlayer >= 0 && gCurrentPlayer < PLAYER_SND_CHARACTERS;
}

bool validSound(_tagePlayerSnd snd) {
    return snd >= 0 && snd < ePlayerSnd_Total;
}

// Rows outside the bound table, or an unbound list, play nothing.
void playRow(zStreamedSoundList& list, uint32_t row) {
    if (row < list.count && list.sounds != nullptr)
        list.sounds[row].PlaySound();
}

} // namespace

void zEntPlayer_SNDInit() {
    // Clears all handles and rumbles before binding, so stale state from an earlier init cannot
    // leak through.
    for (auto& row : sPlayerSndID)
        for (iSndHandle& h : row)
            h = -1;
    for (xBase*& r : sPlayerRumble)
        r = nullptr;

    for (auto& row : sPlayerSnd)
        for (uint32_t& id : row)
            id = 0;
    // Only non-null groups are hashed; the other slots stay 0 from the reset above.
    for (const effectRow& e : sEffectRows)
        for (int32_t c = 0; c < 3; c++)
            if (e.group[c] != nullptr)
                sPlayerSnd[sEffectSlot[c]][e.snd] = xStrHash(e.group[c]);

    bindTable(sPlayerOneLiners[0], sTamblorTable, SINGLE_ROWS, {sEnterScene, sTamblorLines},
              {countOf(sEnterScene), countOf(sTamblorLines)});
    bindTable(sPlayerOneLiners[1], sDorrelTable, SINGLE_ROWS, {sEnterScene, sDorrelLines},
              {countOf(sEnterScene), countOf(sDorrelLines)});
    bindTable(sPlayerOneLiners[2], sCarTable, 0, {}, {});
    bindTable(sPlayerOneLiners[3], sTambQelTable, DUO_ROWS, {sEnterScene, sTambQelLines},
              {countOf(sEnterScene), countOf(sTambQelLines)});
    bindTable(sPlayerSlideOneLiners, sSlidingTable, SLIDING_ROWS, {sSlidingLines},
              {countOf(sSlidingLines)});

    for (commentTimer& c : sCommentTimers) {
        c.timer->period = c.reload;
        c.timer->flags = c.flags;
        c.timer->callback = zPlayerCommentTimer::TimeOutCB;
        // A one-shot timer starts at 0 remaining, so it waits to be armed. The others start a full
        // period away.
        c.timer->remaining = (c.flags & zTimerBase::ONE_SHOT) != 0 ? 0.0f : c.reload;
    }

    // Rumble objects are found by name hash in the scene; a name not found stays null and later
    // plays skip the rumble.
    for (const effectRow& e : sEffectRows)
        if (e.rumble != nullptr)
            sPlayerRumble[e.snd] = zSceneFindObject(xStrHash(e.rumble));
}

// Rumble objects belong to the scene, so they are dropped here and found again at the next init.
void zEntPlayer_SNDSceneExit() {
    for (xBase*& r : sPlayerRumble)
        r = nullptr;
}

// Checks the same cutscene and ignore conditions as SNDPlay, plus any active conversation.
bool zEntPlayer_SoundsCurrentlyAllowed() {
    return !cutscenePlaying() && !zNMECommon_IsConversation() && sPlayerIgnoreSound == 0;
}

void zEntPlayer_SNDPlay(_tagePlayerSnd snd, bool rumble) {
    // Bad character or sound indices return before any array access.
    if (cutscenePlaying() || sPlayerIgnoreSound != 0 || !validCharacter() || !validSound(snd))
        return;
    const uint32_t id = sPlayerSnd[gCurrentPlayer][snd];
    if (id == 0)
        return;
    // The handle is kept so stop, volume and pitch can act on this play later.
    sPlayerSndID[gCurrentPlayer][snd] = xSndMgrPlay(xSndMgrGetSoundGroup(id), 0, nullptr, nullptr,
                                                    globals.player.ent, nullptr, nullptr);
    if (rumble && sPlayerRumble[snd] != nullptr) {
        // The first event parameter carries the active pad index as a float; the other three are
        // 0.
        const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(nullptr, 0, sPlayerRumble[snd], XEVENT_START_RUMBLE_EFFECT, param,
                  xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
    }
}

void zEntPlayer_SNDStop(_tagePlayerSnd snd) {
    // Stopping needs both a bound sound and a live handle; afterwards the handle is reset to -1,
    // so a second stop does nothing.
    if (!validCharacter() || !validSound(snd) || sPlayerSnd[gCurrentPlayer][snd] == 0)
        return;
    iSndHandle& handle = sPlayerSndID[gCurrentPlayer][snd];
    if (handle == -1)
        return;
    xSndMgrStop(handle);
    handle = -1;
    // In the start menu the menu's own rumble goes on.
    const zScene* scene = globals.sceneCur;
    // Outside the scene with ID 'MNUS', stopping any player sound also stops all rumbling.
    if (scene == nullptr || scene->sceneID != xFourCC('M', 'N', 'U', 'S'))
        xRumble::Manager::Get().StopRumbling();
}

void zEntPlayer_SNDSetVolume(_tagePlayerSnd snd, float scale) {
    if (!validCharacter() || !validSound(snd))
        return;
    const uint32_t id = sPlayerSnd[gCurrentPlayer][snd];
    if (id == 0)
        return;
    const iSndHandle handle = sPlayerSndID[gCurrentPlayer][snd];
    if (handle == -1)
        return;
    // The volume of the group's entry that the last play chose.
    const iSndGroupHandle group = xSndMgrGetSoundGroup(id);
    const uint32_t sound = xSndMgrGetSoundId(handle);
    const uint32_t count = xSndMgrGetSoundCount(group);
    for (uint32_t i = 0; i < count; i++) {
        const xSndGroupEntry* entry = xSndMgrGroupEntry(group, i);
        if (entry != nullptr && entry->soundId == sound) {
            xSndMgrSetVolume(handle, scale * static_cast<float>(entry->volume));
            return;
        }
    }
}

// Uses only the rumble table, not the current character, so it works for any character slot.
void zEntPlayer_SNDRumble(_tagePlayerSnd snd, float strength) {
    if (!validSound(snd))
        return;
    xBase* obj = sPlayerRumble[snd];
    // Only the rumble kinds carry a strength.
    if (obj == nullptr ||
        (obj->kind != &xRumbleEffectKind && obj->kind != &xRumbleSphericalEmitterKind &&
         obj->kind != &xRumbleBoxEmitterKind))
        return;
    // The kind check above is what allows the cast to the emitter base.
    reinterpret_cast<xRumble::emitterBase*>(obj)->SetIntensity(strength);
    const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
    zEntEvent(nullptr, 0, obj, XEVENT_START_RUMBLE_EFFECT, param, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

void zEntPlayer_SNDSetPitch(_tagePlayerSnd snd, float pitch) {
    if (!validCharacter() || !validSound(snd) || sPlayerSnd[gCurrentPlayer][snd] == 0)
        return;
    // The stored handle is passed as it is, without checking whether a play is live.
    xSndMgrSetPitch(sPlayerSndID[gCurrentPlayer][snd], pitch);
}

void zEntPlayer_SNDPlayStream(_tagePlayerStreamSnd row) {
    // Only character slots 0 and 1 have per-character one-liner lists played here.
    if (gCurrentPlayer != 0 && gCurrentPlayer != 1)
        return;
    playRow(sPlayerOneLiners[gCurrentPlayer], static_cast<uint32_t>(row));
}

void zEntPlayer_SNDPlayStream(uint32_t low, uint32_t high, _tagePlayerStreamSnd row) {
    // Plays only while the token count is within [low, high], inclusive. With low 2 and high 4, a
    // count of 3 plays; a negative count never does.
    const int32_t tokens = globals.player.virarovCount;
    if (tokens >= 0 && static_cast<uint32_t>(tokens) >= low &&
        static_cast<uint32_t>(tokens) <= high)
        zEntPlayer_SNDPlayStream(row);
}

void zEntPlayer_SNDPlayUpgradeVO(int32_t k) {
    const zPlayerGlobals& p = globals.player;
    uint32_t character = 0;
    uint32_t row = 0;
    // Indices below 4 belong to the first character and the rest to the second; k modulo 4 picks
    // the upgrade row. For example, k = 5 gives the second character and row Upgrade1 + 1.
    if (k >= 0 && k < ZPLAYER_POWERUP_HEALTH_VQ) {
        character = k < 4 ? 0 : 1;
        row = ePlayerStreamSnd_Upgrade1 + static_cast<uint32_t>(k % 4);
    } else if (k == ZPLAYER_POWERUP_HEALTH_VQ || k == ZPLAYER_POWERUP_HEALTH_QEL) {
        character = k == ZPLAYER_POWERUP_HEALTH_VQ ? 0 : 1;
        // The health row is offset by the current power-up level of that kind.
        row = ePlayerStreamSnd_UpHealth + p.powerUp[k];
    } else {
        return;
    }
    const zStreamedSoundList& list = sPlayerOneLiners[character];
    const iSndGroupHandle group =
        row < list.count && list.sounds != nullptr ? list.sounds[row].group : nullptr;
    // Plays the group directly, with no entity, and without the cutscene or ignore checks.
    xSndMgrPlay(group, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void zEntPlayer_TikiKilledBy(zNMECommon* tiki, const xBase* killer) {
    if (tiki == nullptr || killer == nullptr || !xBaseIsEntity(killer))
        return;
    const xEntBoulder* ball = zEntPlayerGetBBowl();
    // A kill counts only when it is by the player entity itself or by the bowling ball's entity.
    const bool byPlayer =
        killer->baseType == BT_PLAYER || (ball != nullptr && killer == &ball->ent.base);
    if (!byPlayer)
        return;
    if (gCurrentPlayer == 0 || gCurrentPlayer == 1) {
        if (tiki->typeId < 0)
            return;
        // Tiki types map onto consecutive rows, so the first tiki type gives
        // ePlayerStreamSnd_Tiki.
        playRow(sPlayerOneLiners[gCurrentPlayer],
                static_cast<uint32_t>(tiki->typeId) + ePlayerStreamSnd_Tiki - NPC_TYPE_FIRST_TIKI);
    } else if (gCurrentPlayer == 3) {
        // The duo slot uses the sliding list's crate-smash row instead of a tiki row.
        if (sPlayerSlideOneLiners.count > SLIDE_ONELINER_SMASH_CRATE)
            playRow(sPlayerSlideOneLiners, SLIDE_ONELINER_SMASH_CRATE);
    }
}

void zPlayerCommentTimer::TimeOutCB(zTimerBase* timer) {
    // Matches the firing timer by address to find its row; a timer not listed plays nothing.
    for (const commentTimer& c : sCommentTimers)
        if (c.timer == timer)
            zEntPlayer_SNDPlayStream(static_cast<_tagePlayerStreamSnd>(c.row));
}
