/*
 * Runs the timed blast and wave hazards. Each kind's constructor hands a constant row to the
 * shared HAZBlast or HAZSlamWave base. Configure copies the row's flags, life and start and end
 * radius into the record. Each Update then grows the radius with the life fraction and checks the
 * player; a blast also fires a one-time area effect once the fraction passes the row's threshold,
 * and both bases emit puff rings on a countdown kept in kind word 0. The rings go through
 * HAZ_PuffRing, which by default keeps one lasting emitter per puff table, and the tiki's blast
 * swaps in its own grid walk and an extra player check each frame.
 */
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMETiki.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"

#include <cstring>

// ---- Shared helpers ---------------------------------------------------------------------------

float HAZ_KindFloat(const zNMEHazard& h, int32_t word) {
    // The word's bits are copied, not cast, so the same word array can hold floats and integers
    // without breaking the aliasing rules.
    float v;
    std::memcpy(&v, &h.kindW[word], sizeof v);
    return v;
}

void HAZ_SetKindFloat(zNMEHazard& h, int32_t word, float v) {
    std::memcpy(&h.kindW[word], &v, sizeof v);
}

// Counts a kind word down in seconds. When it drops below zero it returns true once and reloads
// the word with frames frame times; at a 1/60 s frame time, frames 2 reloads about 0.0333, so the
// caller fires about every other frame.
bool HAZ_CountDown(zNMEHazard& h, int32_t word, float dt, float frames) {
    float t = HAZ_KindFloat(h, word) - dt;
    if (t < -1.0f)
        t = -1.0f;
    const bool fire = t < 0.0f;
    // A word that holds 0 fires on the first call with a positive dt.
    if (fire)
        t = frames * HAZ_FrameTime();
    HAZ_SetKindFloat(h, word, t);
    return fire;
}

// Passes each listed particle kind to zNMEParFX_PartyInvite with no extra data; the blast and wave
// kinds call this from ScenePostInit, after Stuff_PostInit.
void HAZ_InviteParticles(const int32_t* kinds, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        zNMEParFX_PartyInvite(kinds[i], nullptr, 0);
}

// The hazard tables keep their puffs in the dust emitter's own layout. Every puff reads its
// emitter's tuning for its whole life, so each table's emitter is made once and kept for good
// (a copy on the stack would leave the puffs reading whatever the stack holds later).
void HAZ_PuffRingEmit(const HAZPuff& p, const xVec3& at, float radius, const xVec3* vel) {
    // The cache is keyed by the table's address, so two tables with equal contents still get
    // separate emitters.
    struct kept {
        const HAZPuff* from;
        PuffEmitter emitter;
    };
    static kept emitters[32];
    static int32_t count = 0;
    int32_t i = 0;
    while (i < count && emitters[i].from != &p)
        i++;
    // A known table reuses its kept emitter as built the first time.
    if (i < count) {
        emitters[i].emitter.RoundRing(&at, radius, vel);
        return;
    }
    // Once all 32 slots are taken, a table not seen before emits nothing.
    if (count == static_cast<int32_t>(sizeof emitters / sizeof emitters[0]))
        return;
    kept& k = emitters[count++];
    k.from = &p;
    PuffEmitter& e = k.emitter;
    // The emitter is reset first, then filled from the table: size becomes life, f[0] and f[1] the
    // end and peak sizes, f[2..4] the drift, f[5] the spin, b[0..2] retention, contact and count,
    // and g[0..1] spread and speed; b[3] is not read.
    e = PuffEmitter{};
    e.kind = static_cast<en_npartyp>(p.kind);
    e.life = p.size;
    std::memcpy(e.colour, p.rgba, sizeof(e.colour));
    e.end_size = p.f[0];
    e.peak_size = p.f[1];
    e.drift = {p.f[2], p.f[3], p.f[4]};
    e.spin = p.f[5];
    e.retention = p.b[0];
    e.contact = static_cast<int8_t>(p.b[1]);
    e.count = static_cast<int8_t>(p.b[2]);
    e.spread = p.g[0];
    e.speed = p.g[1];
    e.RoundRing(&at, radius, vel);
}

// The blast and wave kinds below reach the emitter only through this pointer, so reassigning it
// changes all their rings at once.
void (*HAZ_PuffRing)(const HAZPuff&, const xVec3&, float, const xVec3*) = HAZ_PuffRingEmit;

namespace {

constexpr int32_t PLAYER_CAR = 2;
constexpr int32_t PLAYER_DUO = 3;
constexpr uint32_t EVENT_GIVE_HEALTH = 54;
constexpr uint32_t EVENT_HIT = 58;
constexpr float kPi = 3.1415927f;

// Smoothstep: 0 at 0, 1 at 1, flat at both ends; f = 0.25 gives 0.1875 - 0.03125 = 0.15625.
float smooth(float f) {
    return 3.0f * f * f - 2.0f * f * f * f;
}

// Prefers the model matrix's position, so an effect is measured from where the model is drawn when
// there is one.
xVec3 modelPos(const zNMEHazard& h) {
    return h.model != nullptr && h.model->Mat != nullptr ? h.model->Mat->pos : h.pos;
}

// False when there is no player entity; otherwise a sphere of radius r at the hazard's position is
// tested against the player's bound.
bool playerTouched(const zNMEHazard& h, float r) {
    const xEnt* p = globals.player.ent;
    return p != nullptr && xSphereHitsBound(h.pos, r, p->bound);
}

// Sends the event with p0 as the first of four parameters and the always-force option.
void sendForced(xBase* from, xBase* to, uint32_t event, float p0) {
    const float param[4] = {p0, 0.0f, 0.0f, 0.0f};
    zEntEvent(from, 0, to, event, param, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
}

// Blast damage to the enemies round the centre, from an owner that is an enemy by its kind.
void areaExplodeEnemies(xBase* owner, float radius, const xVec3* centre, float speed) {
    // With no owner, or an owner that is not an enemy by its kind row, nothing is sent, so such
    // hazards never do enemy area damage.
    zNMECommon* bomber = owner != nullptr && zNMECommonIsEnemy(reinterpret_cast<xEnt*>(owner))
                             ? zNMECommonFromEnt(reinterpret_cast<xEnt*>(owner))
                             : nullptr;
    if (bomber != nullptr)
        zNMEMsg_AreaNMEExplode(bomber, radius, centre, speed);
}

// The blast's walk over the world's objects; an owner that is no entity explodes as nobody's.
void areaExplodeObjects(xBase* owner, float radius, const xVec3* centre) {
    if (centre == nullptr)
        return;
    xEnt* bomber = owner != nullptr && owner->kind != nullptr &&
                           (owner->kind->flags & XKIND_ENTITY) != 0
                       ? reinterpret_cast<xEnt*>(owner)
                       : nullptr;
    zNMEMsg_ExplodeObjects(bomber, radius, *centre);
}

bool playerSliding() {
    return zEntPlayerIsInSlidingMode() != 0;
}

// A dying enemy has its vulnerability flags cleared: the blast passes it by.
bool enemyVulnerable(const zNMECommon* victim) {
    return victim->flg_vuln != 0;
}

void tikiDyingDelay(zNMECommon* victim, float delay) {
    zNMETiki_SetDyingDelay(victim, delay);
}

const int32_t kBlastParticles[] = {NPAR_TYP_DUST, NPAR_TYP_NUKE};

} // namespace

// ---- The exploding kinds ----------------------------------------------------------------------

void HAZBlast::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kBlastParticles, 2);
}

// The row's flags are OR'd in before the model set-up, so they stay on the record even when set-up
// fails and 0 is returned. kindF keeps the start and end radius for Update, and the velocity
// starts at zero, so a drifting kind moves only if vel is set after Configure.
int32_t HAZBlast::Configure(zNMEHazard* h) {
    h->flags |= row.flags;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = row.life;
    h->typdata.kindF[0] = row.r0;
    h->typdata.kindF[1] = row.r1;
    h->typdata.radius = row.r0;
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

// Skips the player while the player's damage timer runs. HAZ_FLAG_BLAST_TOLD limits the notify to
// once per record, but damage can land again on any later call once the timer has run out.
void HAZBlast::HurtPlayer(zNMEHazard* h, float r) {
    if ((h->flags & HAZ_FLAG_HURTS_PLAYER) == 0 || globals.player.damageTimer > 0.0f)
        return;
    if (!playerTouched(*h, r))
        return;
    if ((h->flags & HAZ_FLAG_BLAST_TOLD) == 0 && h->notify != nullptr)
        h->notify->Notify(HAZ_NOTE_HIT_PLAYER, h);
    h->flags |= HAZ_FLAG_BLAST_TOLD;
    // An ownerless blast deals plain damage; an owned one knocks the player back from the hazard's
    // position.
    if (h->owner == nullptr)
        zEntPlayer_Damage(nullptr, 1);
    else
        zEntPlayer_DamageNPCKnockBack(h->owner, 1, &h->pos, static_cast<ePlayerNMEDamage>(2));
}

void HAZBlast::AreaEffect(zNMEHazard* h, float) {
    // Area kind 2 uses three quarters of the current radius at the model's position; for example,
    // radius 2 gives 1.5. Other kinds use the full radius at the record's position.
    const float r = row.area == 2 ? 0.75f * h->typdata.radius : h->typdata.radius;
    const xVec3 at = row.area == 2 ? modelPos(*h) : h->pos;
    if (h->flags & HAZ_FLAG_FRIENDLY_FIRE)
        areaExplodeEnemies(h->owner, r, &at, -1.0f);
    if (h->flags & HAZ_FLAG_HURTS_OBJECTS)
        areaExplodeObjects(h->owner, r, &at);
    // With contact kind 2 the player is checked only here, once, instead of every frame from
    // Update.
    if (row.contact == 2)
        HurtPlayer(h, 0.75f * h->typdata.radius);
}

void HAZBlast::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    float g = f;
    // Growth 0 is linear, 1 is a cubic ease-in and 2 a cubic ease-out; at f = 0.5 they give 0.5,
    // 0.125 and 0.875. With radii 0.35 and 1.5, an ease-in blast at half life is 0.35 + 1.15 *
    // 0.125 = 0.49375.
    if (row.growth == 1)
        g = f * f * f;
    else if (row.growth == 2)
        g = 1.0f - (1.0f - f) * (1.0f - f) * (1.0f - f);
    d.radius = d.kindF[0] + (d.kindF[1] - d.kindF[0]) * g;
    if (row.drifts != 0)
        h->pos = h->pos + d.vel * dt;
    // The first-frame flag makes the bubble slam happen once, and only when the row's slamCount is
    // non-zero.
    if ((h->flags & HAZ_FLAG_FIRSTFRAME) && row.slamCount != 0)
        zFX_SpawnBubbleSlam(&h->pos, row.slamCount, kPi, row.slamP, row.slamQ);
    // Contact kind 0 tests the full current radius every frame, and kind 1 three quarters of it.
    if (row.contact != 2)
        HurtPlayer(h, row.contact == 1 ? 0.75f * d.radius : d.radius);
    // kindW[1] latches the area effect, so it runs once, on the first frame the fraction exceeds
    // areaAt; a blast with no owner never runs it.
    if (h->kindW[1] == 0 && h->owner != nullptr && f > row.areaAt) {
        h->kindW[1] = 1;
        h->flags |= HAZ_FLAG_ONESHOT;
        AreaEffect(h, f);
    }
    // AfterArea is called every frame, whether or not the area effect has fired yet.
    AfterArea(h);
    // Rings stop once the fraction reaches 0.8. The boom ring is drawn only until the area effect
    // fires, while the smoke ring continues; both use three quarters of the current radius.
    if (HAZ_CountDown(*h, 0, dt, static_cast<float>(row.puffFrames)) && f < 0.8f) {
        const float r = 0.75f * d.radius;
        if (h->kindW[1] == 0)
            HAZ_PuffRing(*row.boomage, h->pos, r, nullptr);
        HAZ_PuffRing(*row.smokage, h->pos, r, nullptr);
    }
}

void HAZBlast::Render(zNMEHazard* h) {
    const float f = h->fraction;
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        // Alpha rule 0 fades linearly from 0.55, and other rules ease out from 0.75; at f = 0.5
        // they give 0.275 and 0.375.
        h->model->Alpha = row.alphaRule == 0 ? 0.55f * (1.0f - f) : 0.75f * (1.0f - smooth(f));
        // The row's scale vector is multiplied by scaleBy times the current radius, so the model
        // grows with the blast.
        h->model->Scale = row.scale * (row.scaleBy * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

namespace Explode::FX {
// The puff tables live at namespace scope, so their addresses stay valid as keys into the emitter
// cache for the whole run.
const HAZPuff puffBoomage = {4,
                             0.35f,
                             {0x78, 0x78, 0x78, 0x4B},
                             {0.5f, 0.95f, 0, 7, 0, 7.2f},
                             {0x62, 0x00, 0x04, 0x00},
                             {1, -2.5f}};
const HAZPuff puffSmokage = {2,
                             0.45f,
                             {0x32, 0x32, 0x32, 0xAF},
                             {0.85f, 1.05f, 0, 20, 0, 7.2f},
                             {0x63, 0x00, 0x04, 0x00},
                             {1, -3.5f}};
} // namespace Explode::FX
namespace TurBoom::FX {
const HAZPuff puffBoomage = {4,
                             0.35f,
                             {0x78, 0x78, 0x78, 0x4B},
                             {0.45f, 0.9f, 0, 5, 0, 7.2f},
                             {0x62, 0x00, 0x03, 0x00},
                             {1, -2.5f}};
const HAZPuff puffSmokage = {2,
                             0.45f,
                             {0x32, 0x32, 0x32, 0xAF},
                             {0.85f, 1.05f, 0, 12, 0, 7.2f},
                             {0x63, 0x00, 0x03, 0x00},
                             {1, -2.5f}};
} // namespace TurBoom::FX
namespace TikiBoom::FX {
const HAZPuff puffBoomage = {4,
                             0.5f,
                             {0x78, 0x78, 0x78, 0x4B},
                             {0.65f, 1.35f, 0, 5, 0, 7.2f},
                             {0x63, 0x00, 0x05, 0x00},
                             {1, -2.5f}};
const HAZPuff puffSmokage = {2,
                             0.65f,
                             {0x32, 0x32, 0x32, 0x96},
                             {0.85f, 1.5f, 0, 25, 0, 7.2f},
                             {0x62, 0x00, 0x05, 0x00},
                             {1, -3.5f}};
} // namespace TikiBoom::FX
namespace BuckOBoom::FX {
const HAZPuff puffBoomage = {4,
                             0.5f,
                             {0x78, 0x78, 0x78, 0x4B},
                             {1.3f, 2.2f, 0, 7, 0, 7.2f},
                             {0x63, 0x00, 0x04, 0x00},
                             {1, -2.5f}};
const HAZPuff puffSmokage = {2,
                             0.75f,
                             {0x32, 0x32, 0x32, 0xAF},
                             {1.25f, 2.25f, 0, 20, 0, 7.2f},
                             {0x63, 0x00, 0x03, 0x00},
                             {1, -3.5f}};
} // namespace BuckOBoom::FX
namespace MachoBowlExplosion::FX {
const HAZPuff puffBoomage = {
    4,      0.5f, {0x78, 0x78, 0x78, 0x4B}, {0.5f, 1.25f, 0, 7, 0, 7.2f}, {0x62, 0x00, 0x03, 0x00},
    {1, -1}};
const HAZPuff puffSmokage = {2,
                             0.75f,
                             {0x32, 0x32, 0x32, 0xAA},
                             {1.15f, 1.65f, 0, 15, 0, 7.2f},
                             {0x63, 0x00, 0x04, 0x00},
                             {1, -1}};
} // namespace MachoBowlExplosion::FX

namespace {
// Each row feeds one handler through its constructor and is read as row by Configure, Update and
// Render; its last two fields point at the boom and smoke puff tables.
const HAZBlastRow kExplode = {0xE00B180,
                              0.83f,
                              0.35f,
                              1.5f,
                              1,
                              1,
                              0.75f,
                              0,
                              1,
                              0,
                              0,
                              0,
                              0,
                              {1, 1, 1},
                              2.2f,
                              11,
                              &Explode::FX::puffBoomage,
                              &Explode::FX::puffSmokage};
const HAZBlastRow kTurBoom = {0xE00B180,
                              0.5f,
                              0.2f,
                              1.43f,
                              0,
                              0,
                              0.7f,
                              0,
                              0,
                              30,
                              8.0f,
                              2.5f,
                              1,
                              {1, 0.7f, 1},
                              2.0f,
                              2,
                              &TurBoom::FX::puffBoomage,
                              &TurBoom::FX::puffSmokage};
const HAZBlastRow kTikiBoom = {0x200B180,
                               0.88f,
                               0.1f,
                               5.0f,
                               0,
                               2,
                               0.62f,
                               1,
                               0,
                               50,
                               15.0f,
                               2.5f,
                               1,
                               {1, 0.7f, 1},
                               2.0f,
                               2,
                               &TikiBoom::FX::puffBoomage,
                               &TikiBoom::FX::puffSmokage};
const HAZBlastRow kBuckOBoom = {0xE00B180,
                                0.83f,
                                1.25f,
                                7.0f,
                                2,
                                2,
                                0.65f,
                                2,
                                0,
                                50,
                                15.0f,
                                2.5f,
                                1,
                                {1, 0.75f, 1},
                                2.5f,
                                2,
                                &BuckOBoom::FX::puffBoomage,
                                &BuckOBoom::FX::puffSmokage};
const HAZBlastRow kMachoBowl = {0x2009180,
                                1.0f,
                                0.1f,
                                5.0f,
                                1,
                                0,
                                0.5f,
                                0,
                                0,
                                50,
                                15.0f,
                                2.5f,
                                1,
                                {1, 1, 1},
                                2.0f,
                                2,
                                &MachoBowlExplosion::FX::puffBoomage,
                                &MachoBowlExplosion::FX::puffSmokage};
} // namespace

// Each constructor binds a kind to its row; the row reference is all that sets the kinds apart,
// except where a kind overrides a method.
Explode::HAZExplode::HAZExplode() : HAZBlast(kExplode) {}
TurBoom::HAZTurBoom::HAZTurBoom() : HAZBlast(kTurBoom) {}
BuckOBoom::HAZBuckOBoom::HAZBuckOBoom() : HAZBlast(kBuckOBoom) {}
MachoBowlExplosion::HAZMachoBowlExplosion::HAZMachoBowlExplosion() : HAZBlast(kMachoBowl) {}
TikiBoom::HAZTikiBoom::HAZTikiBoom() : HAZBlast(kTikiBoom) {}

// ---- The tiki's blast -------------------------------------------------------------------------

int32_t TikiBoom::ExplodeCollChkData::operator()(xEnt& ent) {
    // Skips the blast's owner and any entity without bit 0x8 in its collision level.
    if (&ent.base == owner || (ent.collisionLevel & 0x8) == 0)
        return 1;
    // The distance starts very large, so any contact found counts as nearer.
    xCollis c = {};
    c.dist = 1e38f;
    // An entity of collision type 5 that has a model is tested against that model, with a pi/4
    // angle argument; all others are tested bound against bound.
    if (ent.collisionType == 5 && ent.model != nullptr)
        xBoundHitsModel(&bound, ent.model, &c, 1, kPi / 4.0f);
    else
        xBoundHitsBound(&bound, &ent.bound, &c);
    // Bit 0 of the result's flags marks a hit; without it the entity is passed over.
    if ((c.flags & 1) == 0)
        return 1;
    const uint8_t bt = ent.base.kind != nullptr ? ent.base.kind->baseType : 0;
    // Simple objects and base type 27 get Hit with parameter 1 instead of damage.
    if (bt == BT_SIMPLE_OBJECT || bt == 27) {
        sendForced(owner, &ent.base, EVENT_HIT, 1.0f);
        return 1;
    }
    // An enemy is known by its kind row, not by the base-type byte.
    if (!zNMECommonIsEnemy(&ent))
        return 1;
    zNMECommon* victim = zNMECommonFromEnt(&ent);
    if (victim == nullptr || !enemyVulnerable(victim))
        return 1;
    // Damage kind 7, or 16 when the owner is an NPC-kind enemy whose typeId is 51.
    int32_t kind = 7;
    if (owner != nullptr && owner->kind != nullptr && (owner->kind->flags & XKIND_NPC) != 0 &&
        zNMECommonIsEnemy(reinterpret_cast<xEnt*>(owner)) &&
        zNMECommonFromEnt(reinterpret_cast<xEnt*>(owner))->typeId == 51)
        kind = 16;
    // A tiki victim's dying delay is set to almost nothing before the damage is applied.
    if (victim->typeId >= NPC_TYPE_FIRST_TIKI && victim->typeId <= NPC_TYPE_LAST_TIKI)
        tikiDyingDelay(victim, 0.00001f);
    victim->Damage(kind, owner, &c.depen, -1, 1);
    // The grid walk's callback ignores this result, so returning 1 does not affect the walk.
    return 1;
}

void TikiBoom::HAZTikiBoom::AreaEffect(zNMEHazard* h, float) {
    // The tiki's blast hits within a fixed radius of 5 around the model's position, not the
    // growing radius.
    ExplodeCollChkData data = {h->owner, {}};
    data.bound.type = XBOUND_TYPE_SPHERE;
    data.bound.sph.center = modelPos(*h);
    data.bound.sph.r = 5.0f;
    const xSphere sph = {data.bound.sph.center, data.bound.sph.r};
    // The quick-cull data is filled from the same sphere that both grid checks then use.
    xQuickCullForSphere(&xqc_def_ctrl, &data.bound.qcd, &sph);
    // Null entries are skipped, and the callback always returns true, so each grid walk visits
    // every candidate.
    auto cb = [&data](xEnt* e) {
        if (e != nullptr)
            data(*e);
        return true;
    };
    xGridCheckBound(npcs_grid, data.bound, data.bound.qcd, cb);
    xGridCheckBound(colls_grid, data.bound, data.bound.qcd, cb);
    // After the grids, the player is checked at three quarters of the current radius.
    HurtPlayer(h, 0.75f * h->typdata.radius);
}

void TikiBoom::HAZTikiBoom::AfterArea(zNMEHazard* h) {
    // The extra check applies only to a hurting blast, and only while the player is the car or the
    // duo, or is sliding.
    if ((h->flags & HAZ_FLAG_HURTS_PLAYER) == 0)
        return;
    if (gCurrentPlayer != PLAYER_CAR && gCurrentPlayer != PLAYER_DUO && !playerSliding())
        return;
    // Uses three quarters of the end radius kindF[1], not the current one, so this reach is the
    // same from the first frame.
    if (!playerTouched(*h, 0.75f * h->typdata.kindF[1]))
        return;
    if ((h->flags & HAZ_FLAG_BLAST_TOLD) == 0 && h->notify != nullptr)
        h->notify->Notify(HAZ_NOTE_HIT_PLAYER, h);
    h->flags |= HAZ_FLAG_BLAST_TOLD;
    xBase* player = globals.player.ent != nullptr ? &globals.player.ent->base : nullptr;
    // The car gets the give-health event with -1, the duo gets Hit, and others take normal damage;
    // unlike HurtPlayer, no damage timer is checked, so this can repeat every frame of contact.
    if (gCurrentPlayer == PLAYER_CAR)
        sendForced(h->owner, player, EVENT_GIVE_HEALTH, -1.0f);
    else if (gCurrentPlayer == PLAYER_DUO)
        sendForced(h->owner, player, EVENT_HIT, 1.0f);
    else if (h->owner == nullptr)
        zEntPlayer_Damage(nullptr, 1);
    else
        zEntPlayer_DamageNPCKnockBack(h->owner, 1, &h->pos, static_cast<ePlayerNMEDamage>(2));
}

// ---- The plain kinds --------------------------------------------------------------------------

int32_t Impact::HAZImpact::Configure(zNMEHazard* h) {
    // Fixed flags and a 0.1 s life; the radius stays 0.35 because Update never changes it.
    h->flags |= 0x9080;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = 0.1f;
    h->typdata.kindF[0] = 0.35f;
    h->typdata.kindF[1] = 2.25f;
    h->typdata.radius = 0.35f;
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void Impact::HAZImpact::Update(zNMEHazard* h, float) {
    LaunchSound(h);
}

int32_t Generic::HAZGeneric::Configure(zNMEHazard* h) {
    // The velocity points straight up at 5 units a second, so over the 3 s life the hazard rises
    // 15 units.
    h->flags |= 0x19380;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = 3.0f;
    h->typdata.kindF[0] = 0.1f;
    h->typdata.kindF[1] = 1.0f;
    h->typdata.radius = 0.1f;
    h->typdata.vel = {0.0f, 5.0f, 0.0f};
    return 1;
}

void Generic::HAZGeneric::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    // The radius grows over the first quarter of the life and then holds; at f = 0.125 it is 0.1 +
    // 0.5 * 0.9 = 0.55, and from f = 0.25 on it stays at 1.0.
    d.radius = f <= 0.25f ? d.kindF[0] + 4.0f * f * (d.kindF[1] - d.kindF[0]) : d.kindF[1];
    h->pos = h->pos + d.vel * dt;
}

int32_t Exist::HAZExist::Configure(zNMEHazard* h) {
    h->flags |= 0x19180;
    // Type 5 also gets the glow-blend flag, set before the model set-up.
    if (type == 5)
        h->flags |= HAZ_FLAG_GLOW_BLEND;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = 1.0f;
    h->typdata.kindF[0] = 0.5f;
    h->typdata.kindF[1] = 0.5f;
    h->typdata.radius = 0.5f;
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void Exist::HAZExist::Update(zNMEHazard* h, float) {
    LaunchSound(h);
    zNMEHazardTypData& d = h->typdata;
    // Configure sets both radii to 0.5, so the radius stays 0.5 unless kindF is changed after
    // Configure.
    d.radius = d.kindF[0] + h->fraction * (d.kindF[1] - d.kindF[0]);
}

void Exist::HAZExist::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        const float r = h->typdata.radius;
        // The model is scaled evenly by the current radius.
        h->model->Scale = {r, r, r};
    }
    Stuff_Render(h, -1.0f);
}

// ---- Slam waves -------------------------------------------------------------------------------

namespace SlamWaveSM::FX {
// The wave tables, like the blast ones, are cache keys by address for HAZ_PuffRingEmit.
const HAZPuff puffWave = {2,
                          0.35f,
                          {0xFF, 0xFF, 0xFF, 0xAF},
                          {0.15f, 0.7f, 0, -10, 0, 37.2f},
                          {0x5C, 0x00, 0x0B, 0x00},
                          {1, 5}};
} // namespace SlamWaveSM::FX
namespace SlamWaveMD::FX {
const HAZPuff puffWave = {2,
                          0.3f,
                          {0x8C, 0x8C, 0x64, 0xAF},
                          {0.25f, 0.7f, 0, -55, 0, 17.2f},
                          {0x63, 0x01, 0x15, 0x00},
                          {1, -1.5f}};
} // namespace SlamWaveMD::FX
namespace SlamWaveLG::FX {
const HAZPuff puffWave = {2,
                          1.25f,
                          {0x64, 0x64, 0x64, 0xFF},
                          {0.85f, 1.5f, 0, -3.5f, 0, 6.2f},
                          {0x63, 0x01, 0x04, 0x00},
                          {1, -1}};
} // namespace SlamWaveLG::FX

namespace {
const HAZSlamRow kSlamSM = {
    0.22f, 0.4f, 0.11f, 1.5f, 25, 2.5f, 1.5f, 3, 4.0f, 3.0f, &SlamWaveSM::FX::puffWave};
const HAZSlamRow kSlamMD = {
    0.5f, 0.35f, 1.25f, 1.0f, 40, 4.5f, 0.75f, 2, 5.0f, 6.0f, &SlamWaveMD::FX::puffWave};
const HAZSlamRow kSlamLG = {
    0.5f, 0.35f, 1.25f, 1.25f, 40, 6.5f, 0.5f, 3, 1.0f, 1.5f, &SlamWaveLG::FX::puffWave};
const int32_t kDust[] = {NPAR_TYP_DUST};
} // namespace

SlamWaveSM::HAZSlamWaveSM::HAZSlamWaveSM() : HAZSlamWave(kSlamSM) {}
SlamWaveMD::HAZSlamWaveMD::HAZSlamWaveMD() : HAZSlamWave(kSlamMD) {}
SlamWaveLG::HAZSlamWaveLG::HAZSlamWaveLG() : HAZSlamWave(kSlamLG) {}

// Dust is the only particle kind the waves invite.
void HAZSlamWave::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kDust, 1);
}

int32_t HAZSlamWave::Configure(zNMEHazard* h) {
    h->flags |= 0x8000 | HAZ_FLAG_TIMED | HAZ_FLAG_UPDATE;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = row.life;
    h->typdata.kindF[0] = row.r0;
    h->typdata.kindF[1] = row.r1;
    h->typdata.radius = row.r0;
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void HAZSlamWave::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    zNMEHazardTypData& d = h->typdata;
    d.radius = d.kindF[0] + h->fraction * (d.kindF[1] - d.kindF[0]);
    // The model's up axis is used when there is a model matrix, so a wave on a slope drops along
    // the slope's normal; otherwise world up is used.
    const xVec3 up = h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->up
                                                                     : xVec3{0.0f, 1.0f, 0.0f};
    // Bubbles and rings start from this point, row.drop below the hazard along the up axis.
    const xVec3 g = h->pos - up * row.drop;
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        zFX_SpawnBubbleSlam(&g, row.slamCount, kPi, row.slamP, row.slamQ);
    if (HAZ_CountDown(*h, 0, dt, static_cast<float>(row.puffFrames))) {
        // Maps a 32-bit random value to about 0 to 1; for example, 2^31 gives 0.5, for a rise
        // speed of riseBase plus half of riseSpread.
        const float r = static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
        const xVec3 v = {0.0f, row.riseBase + row.riseSpread * r, 0.0f};
        // The ring is as wide as the current radius, so later rings spread wider as the wave
        // grows.
        HAZ_PuffRing(*row.puff, g, d.radius, &v);
    }
}
