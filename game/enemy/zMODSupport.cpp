/*
 * Keeps the enemies' sound tables and the shared pieces of the support modules. Each enemy type's
 * sound table is built at static initialization from slot names, and the type-to-table list is
 * filled at the same time. `zMODSupport::ScenePostInit` then turns the names into sound-group
 * handles and resets the timers. The "MSUP" module owns pools of entity shadows and dust rings,
 * each tracked by an in-use byte array that `zMODSupple_PoolsReset` clears on scene prepare and
 * reset. Each timestep it emits slip gas under a slipping player and moves the lightning stingers
 * between the player's bones while the player is damaged.
 */
#include "game/enemy/zMODSupport.h"

#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zLightning.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"

#include <cstring>

namespace {

// A table: the names by slot, the play flags by slot; slot 0's minimum interval is -1.
struct tableDef {
    // A null name marks a slot with no sound group; an array given with fewer names is
    // zero-filled, so the remaining slots are null too.
    const char* names[NME_SND_SLOTS];
    // The play flags, matched to the names by slot; flags left out of an initializer are 0.
    uint32_t flags[NME_SND_SLOTS];
};

// Starts from `t{}`, so every field `makeTable` does not set (`tym_next` and `tym_min` past slot
// 0) begins at 0.
NMESndTable makeTable(const tableDef& d) {
    NMESndTable t{};
    for (int i = 0; i < NME_SND_SLOTS; i++) {
        t.handles[i] = nullptr;
        // A null name becomes "" so later code can read every slot's name; `ScenePostInit` treats
        // "" as no group.
        t.names[i] = d.names[i] != nullptr ? d.names[i] : "";
        t.flags[i] = d.flags[i];
    }
    t.tym_min[0] = -1.0f;
    return t;
}

// clang-format off
NMESndTable gzSoundTable_Default = makeTable({{"DefaultSoundGroup"}, {}});
// The tiki tables share one layout: the death group in slot 4 and the stack group in slot 7. Their
// flag list is empty, so every flag is 0.
NMESndTable gzSoundTable_Tiki_Wood = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, "TikiDeathGroup", nullptr, nullptr, "TikiStackGroup"}, {}});
NMESndTable gzSoundTable_Tiki_Hover = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, "TikiHoverDeathGroup", nullptr, nullptr, "TikiHoverStackGroup"}, {}});
NMESndTable gzSoundTable_Tiki_Shrink = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, "TikiShrinkDeathGroup", nullptr, nullptr, "TikiShrinkStackGroup",
      "TikiShrinkShrinkGroup", "TikiShrinkGrowGroup"}, {}});
// The explode tiki adds a fuse group in slot 8, the only slot here flagged `NME_SND_ONCE`.
NMESndTable gzSoundTable_Tiki_Explode = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, "TikiExplodeDeathGroup", nullptr, nullptr, "TikiExplodeStackGroup",
      "TikiExplodeFuseGroup"},
     {0, 0, 0, 0, 0, 0, 0, 0, NME_SND_ONCE}});
NMESndTable gzSoundTable_Tiki_Steel = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, "TikiSteelDeathGroup", nullptr, nullptr, "TikiSteelStackGroup"}, {}});
NMESndTable gzSoundTable_Critter = makeTable(
    {{nullptr, nullptr, "JellyAttackGroup"}, {0, 0, 0, 0, NME_SND_ATPOS, 0, 0, NME_SND_ONCE}});
NMESndTable gzSoundTable_Turret = makeTable({{nullptr, nullptr, nullptr, nullptr, nullptr, "TurretHitGroup"}, {}});
NMESndTable gzSoundTable_Fogger = makeTable(
    {{nullptr, nullptr, "FoggerAttackGroup", nullptr, nullptr, "FoggerHitGroup", "FoggerStunRecoverGroup"},
     {0, 0, 0, 0, NME_SND_ATPOS}});
NMESndTable gzSoundTable_Slammer = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, nullptr, "SlammerHitGroup", "SlammerStunRecoverGroup"},
     {0, 0, NME_SND_ONCE}});
NMESndTable gzSoundTable_Flinger = makeTable(
    {{nullptr, nullptr, "FlingerAttackGroup", nullptr, nullptr, "FlingerHitGroup", "FlingerStunRecoverGroup"},
     {0, 0, 0, 0, NME_SND_ATPOS}});
NMESndTable gzSoundTable_Spinner = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, nullptr, "SpinnerHitGroup", "SpinnerStunRecoverGroup"}, {}});
NMESndTable gzSoundTable_Popper = makeTable(
    {{nullptr, nullptr, "PopperAttackGroup", nullptr, nullptr, "PopperHitGroup"}, {0, 0, 0, 0, NME_SND_ATPOS}});
NMESndTable gzSoundTable_Zapper = makeTable(
    {{"ZapperIdleGroup", nullptr, nullptr, "ZapperAlertGroup", nullptr, "ZapperHitGroup", nullptr,
      "ZapperGunReadyGroup", "ZapperAttackBeamGroup", "ZapperAttackZapGroup"},
     {0, 0, NME_SND_ONCE}});
NMESndTable gzSoundTable_Quorvin = makeTable(
    {{"QuorvinIdleGroup", nullptr, "QuorvinAttackBombGroup", "QuorvinAlertGroup", nullptr, "QuorvinHitGroup",
      nullptr, "QuorvinGunReadyGroup", "QuorvinAttackBeamGroup", "QuorvinAttackZapGroup"},
     {NME_SND_ONCE, 0, 0, NME_SND_ONCE, 0, 0, 0, 0, NME_SND_ONCE}});
NMESndTable gzSoundTable_Buckotron = makeTable(
    {{"BotIdleGroup", nullptr, nullptr, nullptr, "BotDefeatShrapnelGroup", "BotDamageGroup", nullptr, nullptr,
      "BotDefeatStartGroup"},
     {NME_SND_ONCE}});
NMESndTable gzSoundTable_KorvishV1 = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "KorvishGasGroup"},
     {0, 0, 0, 0, NME_SND_ATPOS}});
NMESndTable gzSoundTable_KorvishV2 = makeTable(
    {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "KorvishHitPlayerGroup"},
     {0, 0, 0, 0, NME_SND_ATPOS}});
// clang-format on

NMESndTable* tableOfType(int32_t type) {
    // The list row of a type is `type - 46` (see `listBuilder`). Every branch returns a table, so
    // no row of the list is ever null.
    if (type == 47 || type == 48)
        return &gzSoundTable_Tiki_Wood;
    if (type == 49)
        return &gzSoundTable_Tiki_Hover;
    if (type == 50)
        return &gzSoundTable_Tiki_Shrink;
    if (type == 51)
        return &gzSoundTable_Tiki_Explode;
    if (type == 52)
        return &gzSoundTable_Tiki_Steel;
    // A range maps every type in it to the same table object. For example, types 53 to 56 fill
    // rows 7 to 10 with one pointer, so a change made through any of those rows shows in all four.
    if (type >= 53 && type <= 56)
        return &gzSoundTable_Critter;
    if (type >= 57 && type <= 65)
        return &gzSoundTable_Turret;
    if (type >= 67 && type <= 69)
        return &gzSoundTable_Fogger;
    if (type >= 70 && type <= 72)
        return &gzSoundTable_Slammer;
    if (type >= 73 && type <= 75)
        return &gzSoundTable_Flinger;
    if (type >= 76 && type <= 78)
        return &gzSoundTable_Spinner;
    if (type >= 79 && type <= 81)
        return &gzSoundTable_Popper;
    if (type >= 82 && type <= 84)
        return &gzSoundTable_Zapper;
    if (type >= 85 && type <= 87)
        return &gzSoundTable_Quorvin;
    if (type >= 88 && type <= 94)
        return &gzSoundTable_Buckotron;
    if (type == 96)
        return &gzSoundTable_KorvishV1;
    if (type == 97)
        return &gzSoundTable_KorvishV2;
    // Types that no branch names (for example 46, 66 or 95) get the default table.
    return &gzSoundTable_Default;
}

// Fills row `i` with the table for type `i + 46`, so row 0 is type 46 and row 6 is type 52.
struct listBuilder {
    listBuilder() {
        for (int32_t i = 0; i < NME_SND_TYPES; i++)
            gzSoundTableList[i] = tableOfType(i + 46);
    }
};


// The gas: a ring of warm dust puffs blown downward and out.
const ExhaustCurve kSlipGasKeys[] = {
    {0.0f, 255, 255, 255, 0, 0.5f},
    {0.3f, 220, 230, 200, 160, 1.0f},
    {1.0f, 200, 210, 180, 0, 1.6f},
};

} // namespace

NMESndTable* gzSoundTableList[NME_SND_TYPES];
namespace {
// Constructing this object during the file's static initialization runs `listBuilder`, which fills
// every row of the list before any scene code reads it.
const listBuilder sBuildList;
}

// A row outside 0 to `NME_SND_TYPES - 1` gives null rather than reading past the list.
NMESndTable* zNMESoundTable(int32_t row) {
    if (row < 0 || row >= NME_SND_TYPES)
        return nullptr;
    return gzSoundTableList[row];
}

void zMODSupport::ScenePostInit() {
    // Tables shared by several rows are resolved once per row, and each pass gives the same
    // handles.
    for (NMESndTable* t : gzSoundTableList) {
        for (int32_t i = 0; i < NME_SND_SLOTS; i++) {
            // An empty name is no group: hashing "" would look up whatever has id 0.
            const char* name = t->names[i];
            t->handles[i] =
                name != nullptr && name[0] != '\0' ? xSndMgrGetSoundGroup(xStrHash(name)) : nullptr;
            // Clears every slot's next-play time, so each sound can play at once in the new scene.
            t->tym_next[i] = 0.0f;
        }
    }
    // Types 48 to 52 are rows 2 to 6, the five tiki tables. Type 47 shares the wood table with 48,
    // so it gets these intervals as well.
    for (int32_t type = 48; type <= 52; type++) {
        NMESndTable* t = gzSoundTableList[type - 46];
        // The minimum interval of the death group (slot 4) is 0.075 s and that of the stack group
        // (slot 7) is 0.15 s.
        t->tym_min[4] = 0.075f;
        t->tym_min[7] = 0.15f;
    }
}

// ---- "MSUP" ---------------------------------------------------------------------------

xEntShadow g_entShads[NMEC_ENTSHADOW_COUNT];
// One byte per shadow in `g_entShads`; a nonzero byte marks that shadow as handed out.
uint8_t g_entShadsInUseFlags[NMEC_ENTSHADOW_COUNT];
zDustRingEmitter g_dustPool[NMEC_DUSTRING_COUNT];
// One byte per emitter in `g_dustPool`, with the same meaning as the shadow flags.
uint8_t g_dustInUseFlags[NMEC_DUSTRING_COUNT];
zMODSupple* g_mod_supple = nullptr;

namespace Supple::Lightning {
// Both names are hashed in the `ScenePostInit` of the "MSUP" module.
uint32_t rast_lightningMain = 0;
uint32_t rast_lightningBranch = 0;
} // namespace Supple::Lightning

namespace Supple::PlyrSlip {
const float fac_plyrfric = 0.01f;
} // namespace Supple::PlyrSlip

namespace Supple::SlipFX {
// `key_count` must equal the length of `kSlipGasKeys`, which is 3, since the emitter is given the
// array and the count separately.
const ExhaustEmitter slipGas = {
    .kind = NPAR_TYP_HEATED,
    .contact = 0,
    .linear = 1,
    .gravity = 0.0f,
    .drag = 0.5f,
    .spin = 1.0f,
    .width = 0.4f,
    .height = 0.4f,
    .contact_radius = 0.0f,
    .contact_lo = 0.0f,
    .contact_hi = 0.0f,
    .vis_threshold = 0,
    .life_base = 0.5f,
    .life_range = 0.25f,
    .count_base = 6,
    .count_range = 2,
    .radius_base = 0.3f,
    .radius_range = 0.1f,
    .axial_base = 0.5f,
    .axial_range = 0.25f,
    .radial_base = 1.0f,
    .radial_range = 0.5f,
    .axial_acc = 0.0f,
    .radial_acc = -0.5f,
    .wind = {0.0f, 0.0f, 0.0f},
    .keys = kSlipGasKeys,
    .key_count = 3,
    .alpha_scale = 1.0f,
    .size_scale = 1.0f,
};
} // namespace Supple::SlipFX

// Zeroing both flag arrays marks every shadow and dust ring as free at once, whatever their
// holders still record.
void zMODSupple_PoolsReset() {
    NMEC_SharedPoolsReset();
    std::memset(g_entShadsInUseFlags, 0, sizeof(g_entShadsInUseFlags));
    std::memset(g_dustInUseFlags, 0, sizeof(g_dustInUseFlags));
}

// The pools are freed and every dust emitter is created before any enemy can take one in the new
// scene.
void zMODSupple::ScenePrepare() {
    zMODSupple_PoolsReset();
    for (zDustRingEmitter& d : g_dustPool)
        d.create();
    // Clearing both behaviour flags and the two bolt pointers means no gas and no stinger carries
    // over from the scene before.
    flg_supple &= static_cast<uint8_t>(~(NME_SUPPLE_SLIPGAS | NME_SUPPLE_STINGERS));
    stingers[0] = stingers[1] = nullptr;
}

void zMODSupple::ScenePostInit() {
    // The invitation registers the kind once per scene; a second one only hands it back.
    zNMEParFX_PartyInvite(NPAR_TYP_HEATED, nullptr, 0);
    Supple::Lightning::rast_lightningMain = xStrHash("lightning");
    Supple::Lightning::rast_lightningBranch = xStrHash("lightning");
}

// Each live bolt is killed before its pointer is dropped, so no bolt is left drawing after the
// reset.
void zMODSupple::SceneReset() {
    zMODSupple_PoolsReset();
    for (zLightning*& bolt : stingers) {
        if (bolt != nullptr)
            zLightningKill(bolt);
        bolt = nullptr;
    }
}

void zMODSupple::Timestep(float dt) {
    // While the game is paused, the gas timer does not run down and no rings are emitted.
    if ((flg_supple & NME_SUPPLE_SLIPGAS) != 0 && !zGameIsPaused()) {
        const xEnt* p = globals.player.ent;
        // Once the slip ends or there is no player, the flag is cleared and the gas stays off
        // until something sets it again.
        if (globals.player.slipTime <= 0.0f || p == nullptr) {
            flg_supple &= static_cast<uint8_t>(~NME_SUPPLE_SLIPGAS);
        } else {
            tmr_gas -= dt;
            // The floor of -1 limits how far the timer can fall. After a long frame, a single ring
            // is emitted and the timer restarts from a full interval.
            if (tmr_gas < -1.0f)
                tmr_gas = -1.0f;
            // Due on reaching 0: a ring every second frame at a steady frame time.
            if (tmr_gas <= 0.0f) {
                // Two frames' time: 2 × 0.02 = 0.04 s in video mode 1, otherwise 2 × 1/60 ≈ 0.0333
                // s.
                tmr_gas = 2.0f * (gVidMode == 1 ? 0.02f : 1.0f / 60.0f);
                if (p->model != nullptr && p->model->Mat != nullptr) {
                    // The ring starts 0.35 above the origin of the player model's root matrix and
                    // is blown straight down.
                    xVec3 at = p->model->Mat->pos;
                    at.y += 0.35f;
                    const xVec3 down{0.0f, -1.0f, 0.0f};
                    Supple::SlipFX::slipGas.EmitRing(&at, &down, -100000.0f, 1.0f, -1, nullptr);
                }
            }
        }
    }
    if ((flg_supple & NME_SUPPLE_STINGERS) != 0)
        StingerUpdate(dt);
}

// The `dt` argument is not read; the bolts move on a count of calls, not on time.
void zMODSupple::StingerUpdate(float) {
    if (zGameIsPaused())
        return;
    // Once the damage timer drops below 0.1, both bolts are killed and the stinger flag is
    // cleared, so this code stops until the flag is set again.
    if (globals.player.damageTimer < 0.1f) {
        for (zLightning*& bolt : stingers) {
            if (bolt != nullptr)
                zLightningKill(bolt);
            bolt = nullptr;
        }
        flg_supple &= static_cast<uint8_t>(~NME_SUPPLE_STINGERS);
        return;
    }
    // A function-level static shared by every caller: it passes one call in seven. With values 7,
    // 6, …, 1, the seventh call reaches 0, moves the bolts and resets the count.
    static int32_t countdown = 7;
    if (--countdown > 0)
        return;
    countdown = 7;
    const xEnt* p = globals.player.ent;
    const xModelInstance* m = p != nullptr ? p->model : nullptr;
    // A model without bones has nowhere to hold the bolts.
    if (m == nullptr || m->Mat == nullptr || m->BoneCount == 0)
        return;
    const int32_t n = static_cast<int32_t>(m->BoneCount);
    // The start bone moves one step on each pass and wraps from past `n` back to 1, so bone 0, the
    // root, is avoided.
    idx_bone++;
    if (idx_bone > n)
        idx_bone = 1;
    // After `% n`, `b` lies in 0 to `n - 1`, and 0 is lifted to 1. For example, with `n` = 20 and
    // `idx_bone` = 20, the bones are 20 % 20 → 1, 27 % 20 = 7 and 34 % 20 = 14.
    auto wrap = [n](int32_t b) {
        b %= n;
        return b < 1 ? 1 : (b > n ? n : b);
    };
    const int32_t bones[3] = {wrap(idx_bone), wrap(idx_bone + 7), wrap(idx_bone + 14)};
    const xMat4x3& root = m->Mat[0];
    // Only the first two bones are used, one for each stinger. A stinger slot that holds no bolt
    // is skipped.
    for (int32_t i = 0; i < 2; i++) {
        zLightning* bolt = stingers[i];
        if (bolt == nullptr)
            continue;
        const xVec3 b = m->Mat[bones[i]].pos;
        // The bone's position is carried through the root matrix's axes and origin, so the bolt
        // starts at that bone's place as the root matrix sets it.
        const xVec3 start = root.right * b.x + root.up * b.y + root.at * b.z + root.pos;
        float r[3];
        for (float& v : r)
            v = 0.75f * (2.0f * static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f - 1.0f);
        // The bolt ends near the centre of the player's bounding sphere, shifted along the root's
        // three axes by the random offsets.
        const xVec3 end = p->bound.sph.center + root.right * r[0] + root.up * r[1] + root.at * r[2];
        zLightningModifyEndpoints(bolt, &start, &end);
    }
}
