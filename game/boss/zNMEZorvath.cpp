// Zorvath: the object, its configuration, set-up, reset, mail and meter, and the animation
// table. The per-frame state machine is in zNMEZorvathStates.cpp.
#include "game/boss/zNMEZorvath.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "core/model/xAntenna.h"
#include "host/gfx/hostRwRaster.h"
#include "game/boss/zBoss.h"
#include "game/event/zEvent.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/zScript.h"
#include "host/os/hostOS.h"

#include <cmath>

namespace Zorvath {

// clang-format off
const Config cfg_zorvath_default = {
    {6, 6, 6},                       // stage_hit_points
    6.0f, 1.5f,                      // tail_reach, tail_height
    0.9f,                            // tail_time
    25.0f, 0.6f,                     // tail knock-back
    0.08f, 0.22f,                    // tail ribbons
    0.1f, 0.21f,                     // tail bubbles
    20.0f, 40.0f, 1.0f,              // bubble speed, rate, size
    19.0f, 6.0f,                     // arena_radius, arena_speed
    20.0f, 6.5f,                     // stun_time, stun_wake_distance
    1.0f,                            // bucket_stun_scale
    0.3f, 12.0f, 0.25f,              // defend delay, distance, time
    0.4f, 3.4f,                      // defend blend, scale
    0.15f, 2.0f,                     // ghost taunt window
    180.0f,                          // turn_rate
    1.5f,                            // start_delay
    0,                               // minions_enabled
    0.35f,                           // poke_radius
    1.0f, 1.0f, 0.65f,               // taunt camera
    0.99619f,                        // fire_aim_tolerance
    {0.6f, 0.6f, 0.6f},              // fire_target_height
    5.5f,                            // hose_lead_distance
    0.55f, 0.35f,                    // fire_hit_radius, bolt_hit_radius
    {-0.59f, 4.8f, -0.15f},          // eye_point
    -3.0f, 2.0f, 0.0f,               // aim offset yaw, pitch, roll
    0.6f,                            // aim_gain
    0.12f, 0,                        // aim_rate, aim_order
    4.5f, 8.5f,                      // charge_near, charge_far
    {{0.005f, -0.01f, 5.976f}, {0.656f, -0.01f, 5.786f}, {-0.645f, -0.01f, 5.794f}},
    {{{2.319f, 3.733f, -0.133f}, 0},  {{2.319f, 0.005f, -0.146f}, 0},
     {{1.913f, 3.619f, -0.133f}, 0},  {{2.726f, 3.614f, -0.133f}, 0},
     {{0.704f, 0.347f, -2.065f}, 4},  {{-0.704f, 0.347f, -2.065f}, 4},
     {{0.0f, 0.305f, -1.846f}, 4},    {{0.0f, 0.316f, -1.388f}, 4},
     {{0.0f, 0.159f, -1.443f}, 4},    {{0.541f, 3.665f, -0.057f}, 1},
     {{0.358f, 4.546f, -0.177f}, 1},  {{-0.533f, 3.645f, -0.081f}, 1},
     {{-0.355f, 4.532f, -0.193f}, 1}},
    {{0.293f, 0.71f, 0.125f}, {0.27f, 0.623f, -0.112f}, {-0.27f, 0.623f, -0.112f},
     {-0.291f, 0.697f, 0.126f}},
    {0.0f, 0.0f, 10.0f},             // third_stage_start
    {0.0f, 0.0f, 0.0f},              // view_offset
    {0.0f, 0.0f, 0.0f},              // scope_offset
    0,                               // scope_self_visible
    0.4f, 1.5f, 4.5f, 0.1f,          // view size zoomed, normal, min distance, zoom fade
    0.8f, 0.2f, 0.8f, 0.3f, 0.55f,   // ghosts
    20, 0.3f, 200.0f, 25.0f, 25.0f, 0.2f, 0.25f, // hose stream
    2.0f, 6.0f, 9.0f, 0.35f, 0.8f,   // hose target pull
    150.0f, 25.0f, 25.0f, 1.0f, 1.0f, 5.0f, 10.0f, 0, // swirls
    0.5f, 0.4f, 0.8f, 0.6f, 3.0f, 0.6f, // lightning
    0.4f,                            // recover_time
    0.3f,                            // beam_fade
    0.07f,                           // beam_delay
    0.3f,                            // beam_hurt_radius
    0.1f,                            // aim_lock_time
    0.6f, {-0.04f, 0.6f, 0.13f},     // figure_radius, figure_point
    {0.0f, 0.922f, 0.05f},           // deflector_point
    20.0f, 5.0f, 0.5f, 4.0f, 8.0f,   // beam knock-back
    1,                               // knockback_always
    0.4f,                            // beam_poke_radius
    0.8f,                            // scope_time_limit
    0.77f,                           // reflect_start
    93.0f,                           // reflect_turn
    4.8f,                            // reflect_time
    0.5f,                            // fly_stop_hold
    {0.75f, 1.9f, 2.72f, 3.2f, 3.85f},  // fly_stop_times
    {0.5f, 1.3f, 2.1f, 2.9f, 3.7f},     // deflector_reset_times
    1.5f, 0.15f, 0.04f, 0.075f,      // charge glow
    0.3f, 0.4f, 0.75f, 0.5f, 0.5f, 0.7f, // lightning and hose loops
    1.0f, 0.8f,                      // point-of-view shot volumes
    1.5f, 0.75f,                     // charge sound
    1.0f, 0.8f, 3.7f, 4.4f,          // stun loops
    0.65f, 3.0f, 5.0f, 2.0f, -2.0f, 5.0f, // ring loop
    {{0.7f, 1.05f, 0.2f, 10, 1.25f, 5.5f, 3, 0, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f,
      0.0f, 0.0f},
     {0.7f, 1.05f, 0.2f, 10, 1.25f, 12.0f, 2, 3, 20.0f, 60.0f, 1.0f, 6, 1.75f, 0.5f, 20.0f,
      6.0f, 1.0f, 6.0f},
     {0.7f, 1.05f, 0.2f, 10, 1.25f, 14.0f, 2, 5, 2.0f, 180.0f, 1.0f, 10, 1.2f, 0.5f, 20.0f,
      6.0f, 1.0f, 6.0f}},
    {0.0f, 20.0f, 80.0f, 135.0f, 180.0f, 220.0f, 240.0f, 240.0f},
    {0.0f, 45.0f, 90.0f, 135.0f, 180.0f, 220.0f, 240.0f, 240.0f},
};

// Fifteen camera values, read elsewhere by index; the third-stage table below differs only in its
// first three entries.
const float cfg_bosscam[15] = {6.0f, 3.0f, 2.0f, 0.2f, 2.2f, -1.0f, 1.0f, 0.2f,
                               1.5f, 10.0f, 10.0f, 10.0f, 10.0f, 50.0f, -0.5236f};
const float cfg_thirdstage_bosscam[15] = {7.0f, 3.3f, 1.5f, 0.2f, 2.2f, -1.0f, 1.0f, 0.2f,
                                          1.5f, 10.0f, 10.0f, 10.0f, 10.0f, 50.0f, -0.5236f};

// One row per animation state, in the order of the ANIM_COUNT indices. CreateAnimTable hashes each
// name into AnimIDs and passes the two flag words straight to xAnimTableNewState, so a renamed row
// changes both the state and its hash.
const AnimDefRow AnimDef[ANIM_COUNT] = {
    {"Idle", 0x10, 0x1},           {"Taunt", 0x20, 0x80001},
    {"Outrage01", 0x10, 0x1},      {"Outrage02", 0x10, 0x1},
    {"Outrage03", 0x10, 0x1},      {"AttackStart", 0x20, 0},
    {"AttackLoop", 0x10, 0x100000}, {"AttackEnd", 0x20, 0},
    {"TailLeft", 0x20, 0x200000},  {"TailRight", 0x20, 0x200000},
    {"Damage", 0x20, 0x80000},     {"Stun", 0x10, 0x1},
    {"Recover", 0x20, 0},          {"Defend", 0x10, 0x400001},
};
// clang-format on
uint32_t AnimIDs[ANIM_COUNT] = {};

// The one live boss. Init sets it, Destroy clears it only while it still points at the object
// being destroyed, and the power-on hook below clears it unconditionally.
zNMEZorvath* me = nullptr;

namespace {
// A run switched off in the boss's scene never destroys him: power-on forgets him and his
// pre-render hook, which the next run's frames would otherwise call into memory laid out anew.
void forgetBoss() {
    me = nullptr;
    // The hook is cleared only when it is still this boss's function, so a pre-render hook
    // installed by anything else survives the power-on.
    if (zQV27_BossPreRender == Zorvath::BossPreRender)
        zQV27_BossPreRender = nullptr;
}
// Registers during static initialisation of this file; the bool exists only so the call runs
// before any frame.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetBoss);
} // namespace
// Shared by every boss object. Setup fills the units and fill levels, while Reset and MeterUpdate
// refill the levels. Each hit point is two units, so the default 6 hit points a stage give 12
// units.
NMEHealthMeter::MeterData health_meter;
// Shared shadow settings. CreateConfig looks up the shadow texture into this object before
// pointing shadParms at it.
NMEShadParms cfg_shadparm_static = {4.0f, "shadow_round", 0, 0, 35.0f, 35.0f};
const xVec3 shooterVec = {0.0f, 4.3f, 0.0f};

} // namespace Zorvath

using namespace Zorvath;

namespace {

// Asset type codes for xSTFindAssetOfType: models in Init, and the third-stage JSP in Setup.
constexpr uint32_t kModelType = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t kJspType = xFourCC('J', 'S', 'P', ' ');

// The fixed ids of the fight's models, assets and scene objects.
constexpr uint32_t kBossModel = 0x3B71FAFBu;
constexpr uint32_t kViewModel = 0x27376F67u;
constexpr uint32_t kTagOffsets = 0x9B79AB38u;
constexpr uint32_t kBucketCollider = 0xD599A2EDu;
constexpr uint32_t kDefendCollider = 0xB42C2FE9u;
constexpr uint32_t kBodyCollider = 0x418DD3D5u;
constexpr uint32_t kPovCollider = 0x1025F864u;
constexpr uint32_t kBreakable = 0xE2BA79D0u;
constexpr uint32_t kWumb = 0xE3EB0801u;
// The five deflectors have consecutive ids starting here; Setup looks up this id plus 0 through 4.
constexpr uint32_t kFirstDeflector = 0xA9BD3542u;
// Six enemies that Setup looks up and hands this boss as their owner.
constexpr uint32_t kMinions[6] = {0x47ADFEB9u, 0x47ADFEBAu, 0x47ADFEBBu,
                                  0x288F31A4u, 0x288F31A5u, 0x288F31A6u};
constexpr uint32_t kBeamScript = 0x832BF13Au;
constexpr uint32_t kDeflectorScript = 0xD1E3A7E1u;
constexpr uint32_t kStage3Jsp = 0x56320732u;

// The scene object of that id when it is an entity with a model; else null.
xEnt* findModelEntity(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    // The kind and its entity flag are checked before xEntFromBase, because only an entity base
    // can be turned into an xEnt.
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    xEnt* e = xEntFromBase(b);
    // Both the model and its matrix array must exist; callers then read positions without checking
    // again.
    return e->model != nullptr && e->model->Mat != nullptr ? e : nullptr;
}

// The scene object of that id when it is an entity; else null.
xEnt* findEntity(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    return xEntFromBase(b);
}

_zScript* findScript(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    // The kind pointer must be exactly zScriptKind before the base is reinterpreted as a script.
    return b != nullptr && b->kind == &zScriptKind ? reinterpret_cast<_zScript*>(b) : nullptr;
}

zNMECommon* findEnemy(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    xEnt* e = xEntFromBase(b);
    // An entity counts only when zNMECommonIsEnemy accepts it, so any other entity with that id
    // comes back null.
    return zNMECommonIsEnemy(e) ? zNMECommonFromEnt(e) : nullptr;
}

} // namespace

// ---- the animation table ------------------------------------------------------------------------

xAnimTable* zNMEZorvath::CreateAnimTable(xAnimTable* table) {
    // The hashes are filled on every call, before the null check below, so AnimIDs is valid even
    // when no table could be made.
    for (int32_t i = 0; i < ANIM_COUNT; i++)
        AnimIDs[i] = xStrHash(AnimDef[i].name);
    if (table == nullptr)
        table = xAnimTableNew("NME_TYPE_ZORVATH", 0);
    if (table == nullptr)
        return nullptr;
    // Every state plays at speed 1.0 with the default before-enter callback and no other
    // callbacks.
    for (const AnimDefRow& row : AnimDef)
        xAnimTableNewState(table, row.name, row.flags, row.userFlags, 1.0f, nullptr, nullptr, 0.0f,
                           nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    // Holds the per-row arguments of xAnimTableNewTransition; the fixed zeros are supplied in the
    // loop below.
    struct Tran {
        const char* from;
        const char* to;
        xAnimTransitionConditional check;
        xAnimTransitionConditional cb;
        uint32_t flags;
        uint32_t user;
        uint16_t priority;
        float blend;
    };
    // Source lists are space-separated state names, which lets one row add the same transition
    // from several states.
    const char* const fightSrc = "Idle Taunt Outrage01 Outrage02 Outrage03 AttackStart "
                                 "AttackLoop AttackEnd";
    const char* const outrageSrc = "Idle Taunt AttackStart AttackLoop AttackEnd";
    // The three rows with no check carry flag 0x10 and lead out of one-shot states. The three
    // Outrage rows share OutrageCheck and differ only in the user value 0, 1 or 2.
    // ReflectStunCheck carries 16, the highest priority value here, and ReflectCheck comes next
    // with 15.
    const Tran trans[21] = {
        {"Taunt AttackEnd TailLeft TailRight Recover", "Idle", nullptr, nullptr, 0x10, 0, 5, 0.15f},
        {"AttackStart", "AttackLoop", nullptr, nullptr, 0x10, 0, 5, 0.1f},
        {"Damage", "Idle", nullptr, DamageExitCB, 0x10, 0, 5, 0.15f},
        {fightSrc, "Defend", DefendCheck, nullptr, 0, 0, 10, 0.15f},
        {"Defend", "Idle", ExitDefendCheck, nullptr, 0, 0, 5, 0.15f},
        {"Defend", "AttackStart", FireCheck, FireCB, 0, 0, 6, 0.15f},
        {"Idle", "AttackStart", FireCheck, FireCB, 0, 0, 4, 0.1f},
        {"AttackLoop", "AttackEnd", ExitFireCheck, FireLoopCB, 0, 0, 4, 0.15f},
        {"AttackStart", "AttackLoop", FireLoopCheck, FireLoopCB, 0, 0, 6, 0.1f},
        {"Idle Taunt Outrage01 Outrage02 Outrage03 AttackStart AttackEnd TailLeft TailRight "
         "Damage Recover Defend",
         "AttackLoop", ReflectCheck, ReflectCB, 0, 0, 15, 0.0f},
        {fightSrc, "TailLeft", TailAttackLeftCheck, TailAttackCB, 0x8, 0, 11, 0.08f},
        {fightSrc, "TailRight", TailAttackRightCheck, TailAttackCB, 0x8, 0, 11, 0.08f},
        {"Idle AttackStart AttackLoop AttackEnd", "Taunt", TauntCheck, TauntCB, 0, 0, 9, 0.15f},
        {outrageSrc, "Outrage01", OutrageCheck, nullptr, 0, 0, 10, 0.15f},
        {outrageSrc, "Outrage02", OutrageCheck, nullptr, 0, 1, 10, 0.15f},
        {outrageSrc, "Outrage03", OutrageCheck, nullptr, 0, 2, 10, 0.15f},
        {"Outrage01 Outrage02 Outrage03", "Idle", OutrageEndCheck, nullptr, 0, 0, 12, 0.0f},
        {"Idle", "Stun", StunCheck, nullptr, 0, 0, 13, 0.0f},
        {"Stun", "Recover", NoStunCheck, nullptr, 0, 0, 1, 0.1f},
        {"Stun", "Damage", DamageCheck, nullptr, 0, 0, 2, 0.1f},
        {"AttackLoop", "Stun", ReflectStunCheck, nullptr, 0, 0, 16, 0.3f},
    };
    // The two float arguments and the integer after the priority are always zero; only the fields
    // of each row vary.
    for (const Tran& t : trans)
        xAnimTableNewTransition(table, t.from, t.to, t.check, t.cb, t.flags, t.user, 0.0f, 0.0f,
                                t.priority, 0, t.blend, nullptr);
    return table;
}

// ---- configuration, set-up, reset ---------------------------------------------------------------

void zNMEZorvath::CreateConfig(const char* name) {
    // The common config runs first, and cfg is then replaced with the fixed default, so the name
    // affects only the base class.
    zNMECommon::CreateConfig(name);
    cfg = &cfg_zorvath_default;
    zNMECommon_FindShadowTexture(cfg_shadparm_static);
    shadParms = &cfg_shadparm_static;
}

void zNMEZorvath::Init(xEntAsset* asset) {
    // The boss model and the tag offsets are both scaled by 2, the view model by 1. Setup doubles
    // the tag points to match this scale.
    HackScaleModel(static_cast<RpAtomic*>(xSTFindAssetOfType(kBossModel, kModelType, nullptr)),
                   2.0f);
    HackScaleModel(static_cast<RpAtomic*>(xSTFindAssetOfType(kViewModel, kModelType, nullptr)),
                   1.0f);
    uint32_t size = 0;
    // xSTFindAsset writes the asset's byte size into size, which HackScaleOffsets needs in order
    // to walk it.
    if (void* offsets = xSTFindAsset(kTagOffsets, &size); offsets != nullptr)
        HackScaleOffsets(offsets, size, 2.0f);
    // me and stage are set before the common Init. The camera, render, fire and sound set-up all
    // run after CreateConfig, so they can read cfg.
    me = this;
    stage = 0;
    zNMECommon::Init(asset);
    CreateConfig(nullptr);
    CamInit();
    RenderInit();
    // The tail ribbons start null so that FireInit and later code see no ribbon held.
    beam.tail_ribbons[0] = beam.tail_ribbons[1] = nullptr;
    beam.tail_bubble_accum = 0.0f;
    FireInit();
    SndInit();
}

void zNMEZorvath::Setup() {
    zNMECommon::Setup();
    // The model's parts in list order.
    int32_t n = 0;
    // Collects at most five parts in chain order; slots past the end of the chain are nulled, so
    // indexing by a tag's part number stays defined.
    for (xModelInstance* m = ent.model; m != nullptr && n < 5; m = m->Next)
        model_parts[n++] = m;
    for (int32_t i = n; i < 5; i++)
        model_parts[i] = nullptr;
    // The tags: the boss's on the atomic of their part (doubled with the model), the
    // player's on the player's model.
    for (int32_t i = 0; i < 13; i++) {
        const TagPoint& t = cfg->tag_points[i];
        boss_tags[i] = {};
        const xModelInstance* part = t.part >= 0 && t.part < 5 ? model_parts[t.part] : nullptr;
        if (part != nullptr && part->Atomic != nullptr)
            iModelTagSetup(&boss_tags[i], part->Atomic, t.pos.x * 2.0f, t.pos.y * 2.0f,
                           t.pos.z * 2.0f);
    }
    // Player tags are not scaled. They stay zeroed when the player has no model or atomic at Setup
    // time.
    const xEnt* player = globals.player.ent;
    for (int32_t i = 0; i < 4; i++) {
        const xVec3& p = cfg->player_tag_points[i];
        player_tags[i] = {};
        if (player != nullptr && player->model != nullptr && player->model->Atomic != nullptr)
            iModelTagSetup(&player_tags[i], player->model->Atomic, p.x, p.y, p.z);
    }

    // The scene objects, each checked for its kind; a missing one stays null.
    beam.bucket_collider = findEntity(kBucketCollider);
    beam.defend_collider = findEntity(kDefendCollider);
    beam.body_collider = findModelEntity(kBodyCollider);
    beam.pov_collider = findEntity(kPovCollider);
    breakable = findEntity(kBreakable);
    wumb = findModelEntity(kWumb);
    for (uint32_t i = 0; i < 5; i++)
        deflectors[i] = findModelEntity(kFirstDeflector + i);
    for (int32_t i = 0; i < 6; i++)
        minions[i] = findEnemy(kMinions[i]);
    beam_script = findScript(kBeamScript);
    deflector_script = findScript(kDeflectorScript);
    stage3_jsp = static_cast<const xJSPHeader*>(xSTFindAssetOfType(kStage3Jsp, kJspType, nullptr));

    // Each minion that was found is made owned by this boss; missing ones are skipped.
    for (zNMECommon* m : minions)
        if (m != nullptr)
            m->DuploOwner(this);
    BeamSetup();
    SampleNozzle();
    ParArrayInit();
    xAntennaAddAntenna(&ent, 0.0f, 0.0f, 8, 9, false);

    NMEHealthMeter::MeterData& m = health_meter;
    m.FindTextures();
    // Each stage starts with its meter full, for example units and filled both 12 with the default
    // 6 hit points.
    for (int32_t i = 0; i < 3; i++) {
        m.units[i] = 2 * cfg->stage_hit_points[i];
        m.filled[i] = 2 * cfg->stage_hit_points[i];
    }
    CommonReset();
}

void zNMEZorvath::Reset() {
    zNMECommon::Reset();
    CommonReset();
    NMEHealthMeter::MeterData& m = health_meter;
    // Stages already passed show empty: stage 1 gives {0, 12, 12} and stage 2 gives {0, 0, 12}
    // with the defaults. This reads the config, whereas MeterUpdate reads the current stage_hp.
    m.filled[0] = stage == 0 ? 2 * cfg->stage_hit_points[0] : 0;
    m.filled[1] = stage < 2 ? 2 * cfg->stage_hit_points[1] : 0;
    m.filled[2] = 2 * cfg->stage_hit_points[2];
}

void zNMEZorvath::CommonReset() {
    CamReset();
    // Installed again on every reset; Destroy and the power-on hook remove it only while it is
    // still this function.
    zQV27_BossPreRender = Zorvath::BossPreRender;
    SetState(ZORV_IDLE);
    // SetState zeroes state_time, and this then moves it back by the start delay, so with the
    // default 1.5 s the idle state begins counting from -1.5.
    state_time = -cfg->start_delay;
    origin_blend = 0.0f;
    cruise_bubble::Cam_Launch = nullptr;
    cruise_bubble::Cam_Return = nullptr;
    tail_cooldown = 0.0f;
    sweep_speed = 5.0f;
    RenderReset();
    BeamReset();
    // The figure's animation starts over. A scene may lack the figure (or its animation).
    if (wumb != nullptr && wumb->model != nullptr && wumb->model->Anim != nullptr &&
        wumb->model->Anim->NumSingle > 0 && wumb->model->Anim->Single != nullptr) {
        xAnimSingle& s = wumb->model->Anim->Single[0];
        s.Time = 0.0f;
        s.BilinearLerp[0] = 0.0f;
        s.BilinearLerp[1] = 0.0f;
    }
    FireCommonReset();
    fire_contacts = 0;
    player_hurt = 0;
    taunt_request = 0;
    volley_count = 0;
    beam_level = 0.0f;
    reflect_level = 0.0f;
    beam_age = 0.0f;
    damage_request = 0;
    recover_timer = 0.0f;
    charge_speed = 0.0f;
    minions_pending = 0;
    charge_glow = 0.0f;
    first_shot = 1;
    missile_time = 0.0f;
    stage_change_step = 0;
    tags_first = 1;
    // Gives the player's controls back for this owner's hold, in case a previous run left them
    // taken.
    zEntPlayerControlOn(ZORV_CONTROL_OWNER);
    SndReset();
    // All three stages are refilled from the config, including stages already passed; the meter
    // hides those by stage.
    for (int32_t i = 0; i < 3; i++)
        stage_hp[i] = cfg->stage_hit_points[i];

    // The third stage marks minions pending, sends events 1 and 86 to the breakable and switches
    // the stage-three geometry on. Any other stage sends event 2 and switches it off.
    if (stage == 2) {
        minions_pending = 1;
        if (breakable != nullptr) {
            zEntEvent(&breakable->base, &breakable->base, 1);
            zEntEvent(&breakable->base, &breakable->base, 86);
        }
        SetStage3Geometry(true);
    } else {
        if (breakable != nullptr)
            zEntEvent(&breakable->base, &breakable->base, 2);
        SetStage3Geometry(false);
    }
}

void zNMEZorvath::Destroy() {
    // Like the power-on hook, this only clears the pre-render hook if it still points here, and
    // only clears me if it is this object.
    if (zQV27_BossPreRender == Zorvath::BossPreRender)
        zQV27_BossPreRender = nullptr;
    RenderDestroy();
    CamDestroy();
    cruise_bubble::Cam_Launch = nullptr;
    cruise_bubble::Cam_Return = nullptr;
    if (me == this)
        me = nullptr;
    SelfDestroy();
}

// ---- mail, meter, state ------------------------------------------------------------------------

int32_t zNMEZorvath::TypeHandleMail(NMEMsg* mail) {
    // Only engine events are handled; null mail and every other kind return 0, meaning not
    // handled.
    if (mail == nullptr || mail->kind != NME_MSG_SYSEVENT)
        return 0;
    return DfltSysEventMail(&mail->data.sysevent);
}

void zNMEZorvath::MeterUpdate() {
    // Asks for a HUD render on each call. Stage 1 with stage_hp {6, 4, 6} shows filled {0, 8, 12}.
    flg_request |= NME_REQ_RENDER_HUD;
    NMEHealthMeter::MeterData& m = health_meter;
    m.filled[0] = stage == 0 ? 2 * stage_hp[0] : 0;
    m.filled[1] = stage < 2 ? 2 * stage_hp[1] : 0;
    m.filled[2] = 2 * stage_hp[2];
}

void zNMEZorvath::MeterRender() {
    health_meter.Render();
}

void zNMEZorvath::RenderHud() {
    MeterRender();
}

bool zNMEZorvath::IsDead() const {
    // Zero hit points in an earlier stage does not count; only the third stage at zero is death.
    return stage == 2 && stage_hp[2] == 0;
}

void zNMEZorvath::SetState(uint32_t s) {
    state = s;
    // Every state change restarts the state clock at zero, which CommonReset then moves back by
    // the start delay.
    state_time = 0.0f;
}

zNMEZorvath* zNMEZorvathFromEnt(xEnt* ent) {
    // The enemy check comes first so that baseFromEnt is only applied to an enemy entity. The type
    // id then selects Zorvath, and the cast goes through zNMECommon.
    if (!zNMECommonIsEnemy(ent))
        return nullptr;
    zNPC::base* b = zNPC::baseFromEnt(ent);
    return b->typeId == NPC_TYPE_ZORVATH ? static_cast<zNMEZorvath*>(static_cast<zNMECommon*>(b))
                                         : nullptr;
}
