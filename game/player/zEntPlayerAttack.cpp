/*
 * Carries out the player characters' attacks, from the checks that start each move to the hit
 * tests that deliver it. The animation tables call the checks on their transitions to decide when
 * a move starts, and the matching callbacks set the move's timers, sounds and flags. Update steps
 * run each frame: they build sphere volumes at the hands, the body or the gauntlet charge and test
 * them against three collision grids. CheckObjectAgainstBound turns each struck entity into an
 * event, enemy damage, a boulder push, a button press or a paddle turn, using the sAttackRows row
 * of the attack kind. Callbacks and update steps share file globals: callbacks reset flags such as
 * bbash_hit and bbounce_hit, the update steps set them on contact, and the strike checks read
 * them. The bowl keeps a linked list of lightning targets drawn from a fixed pool.
 */
#include "game/player/zEntPlayerAttack.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazPlyrBang.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zBusStop.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zLightning.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zThrown.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerJumpCB.h"
#include "game/player/zEntPlayerLocomotion.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/sound/zStreamedSound.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>

// Set once the gauntlet's bound test finds a target, which makes gauntlet() start the charge at
// once; startGauntlet clears it, and bubbleBash skips the gauntlet test while it is set.
uint32_t sGauntletBoundHit = 0;
// Asks gauntlet() to start the acquired charge; set during the bash start states and cleared by
// startGauntlet.
uint32_t sGauntletStartHaz = 0;

// Counts down once the bash states are left; BubbleBashCB sets it to 0.25, and exactly 0 means
// idle, so zEntPlayerBashEndUpdate clears the camera's minimum height once per bash.
float bbash_end_tmr = 0.0f;
// The frame height when the bash began, also handed to the camera as its minimum target height.
float bbash_start_ht = 0.0f;
// Set by bubbleBash when a head contact stops the rise, cleared by BubbleBashCB, read by
// BBashStrikeCheck.
uint32_t bbash_hit = 0;
// Set by slam() when a floor contact stops the fall, cleared by BubbleBounceCB, read by
// BBounceToJumpCheck.
uint32_t bbounce_hit = 0;
// Non-zero from the cartwheel's start until 0.47 s into Cartwheel01; meanwhile
// QelCartwheelNoCartwheelCheck does not end the move on a released button.
uint32_t cartwheel_first = 0;
// The entity in front contact at the moment the cartwheel began, or null.
xEnt* contactEnt = nullptr;
// Seconds until another stun ring may be made; counted down to exactly 0.
float sRingDelay = 0.0f;
// Wind-up time seen at the previous check; -1 after a reset, so the first check can never see the
// loop wrap.
float sBubbleBowlLastWindupTime = -1.0f;

namespace {

// Events of the attacks.
constexpr uint32_t EV_BUTTON_PRESS = 55;
constexpr uint32_t EV_HIT_BUBBLE_BOUNCE = 356;
constexpr uint32_t EV_HIT_BUBBLE_BASH = 357;
constexpr uint32_t EV_HIT_BUBBLE_BOWL = 358;
constexpr uint32_t EV_HIT_DORREL_SLAM = 359;
constexpr uint32_t EV_HIT_BY_THROWABLE = 360;

// Pad buttons of the moves.
constexpr uint32_t PAD_BOWL = XPAD_X;
constexpr uint32_t PAD_BASH = XPAD_Y;
constexpr uint32_t PAD_SPIN = XPAD_B;
constexpr uint32_t PAD_GRAB = XPAD_R;

// Player sounds and one-liner rows of the attacks.
constexpr _tagePlayerSnd SND_BOWL_WINDUP = ePlayerSnd_BowlWindup;
constexpr _tagePlayerSnd SND_BOWL_RELEASE = ePlayerSnd_BowlRelease;
constexpr _tagePlayerSnd SND_BASH_START = ePlayerSnd_BashStart;
constexpr _tagePlayerSnd SND_BASH_HIT = ePlayerSnd_BashHit1;
constexpr _tagePlayerSnd SND_SPIN = ePlayerSnd_KarateSpin;
constexpr _tagePlayerSnd SND_BOUNCE_HIT = ePlayerSnd_BounceHit;
constexpr _tagePlayerSnd SND_SLIP_LOOP = ePlayerSnd_SlipIdleLoop;
constexpr _tagePlayerSnd SND_BASH_MISS = ePlayerSnd_BashMiss;
constexpr _tagePlayerSnd SND_DEFLECT = ePlayerSnd_KarateSpinDeflect;

// Rows in the current character's one-liner list, read through lineRow, which returns null for a
// row past the list's end.
constexpr uint32_t LINE_BOWL_BUTTON = 12;
constexpr uint32_t LINE_BUTTON = 15;
constexpr int32_t LINE_TIKI_BASE = 28; // plus the tiki's enemy type
// Stream lines played through zEntPlayer_SNDPlayStream; the cartwheel reuses the bash's row.
constexpr _tagePlayerStreamSnd LINE_MELEE = static_cast<_tagePlayerStreamSnd>(47);
constexpr _tagePlayerStreamSnd LINE_DEFLECT = static_cast<_tagePlayerStreamSnd>(48);
constexpr _tagePlayerStreamSnd LINE_BASH = static_cast<_tagePlayerStreamSnd>(49);
constexpr _tagePlayerStreamSnd LINE_GAUNTLET = static_cast<_tagePlayerStreamSnd>(50);
constexpr _tagePlayerStreamSnd LINE_CARTWHEEL = LINE_BASH;
constexpr _tagePlayerStreamSnd LINE_LIFT = static_cast<_tagePlayerStreamSnd>(51);
constexpr _tagePlayerStreamSnd LINE_BOWL = static_cast<_tagePlayerStreamSnd>(52);
constexpr _tagePlayerStreamSnd LINE_BOWL_UPGRADE = static_cast<_tagePlayerStreamSnd>(53);
constexpr _tagePlayerStreamSnd LINE_HAMMER = static_cast<_tagePlayerStreamSnd>(54);
constexpr _tagePlayerStreamSnd LINE_SLAM = static_cast<_tagePlayerStreamSnd>(55);

constexpr uint8_t ENT_HIDDEN_BITS = 0x84; // culled, or hidden by the kind
// Squared reach of a bowl lightning target: 16 means within 4 units of the ball.
constexpr float BOWL_TARGET_REACH_SQ = 16.0f;
// Damage kind dealt to the oldest bowl target when a full list makes room.
constexpr int32_t DAMAGE_BOWL_LIGHTNING = 24;
// Seconds set on sBashSoundTimer after a bash hit sound.
constexpr float BASH_SOUND_GAP = 0.2f;

// One row per attack kind, indexed by the en_plyratak value in CheckObjectAgainstBound; buttonMask
// is matched against a button's pressMask.
struct AttackRow {
    uint32_t event;
    int32_t damage; // en_npcdmg
    uint32_t buttonMask;
};

// The event, enemy damage kind and button mask of each attack kind.
const AttackRow sAttackRows[10] = {
    {0, 0, 0},
    {XEVENT_HIT_MELEE, 3, 0x1},
    {EV_HIT_BUBBLE_BASH, 2, 0x4},
    {EV_HIT_BUBBLE_BOWL, 15, 0x8},
    {XEVENT_HIT_CRUISE_BUBBLE, 11, 0x10},
    {XEVENT_HIT_MELEE, 3, 0x8000},
    {XEVENT_HIT_DORREL_CARTWHEEL, 20, 0x20000},
    {EV_HIT_DORREL_SLAM, 1, 0x100},
    {EV_HIT_BY_THROWABLE, 8, 0xC0},
    {XEVENT_HIT_MELEE, 22, 0x1},
};

zPlayerGlobals& P() {
    return globals.player;
}

const _tagxPad* pad() {
    return globals.pad[0];
}

// Pad tests read pad 0 only and are false when there is no pad, so without a pad no move starts.
bool pressed(uint32_t mask) {
    return pad() != nullptr && (pad()->pressed & mask) != 0;
}

bool held(uint32_t mask) {
    return pad() != nullptr && (pad()->held & mask) != 0;
}

bool released(uint32_t mask) {
    return pad() != nullptr && (pad()->released & mask) != 0;
}

int32_t level(en_plyratak kind) {
    return zEntPlayer_PowerupLevel(kind);
}

// Moves start only while controlOwner is 0.
bool noControlOwner() {
    return P().controlOwner == 0;
}

// Shown means the visible flag is set and none of the hidden bits are.
bool shown(const xEnt* e) {
    return (e->flags & XENT_VISIBLE) != 0 && (e->flags & ENT_HIDDEN_BITS) == 0;
}

bool isEnemy(const xEnt* e) {
    return zNMECommonIsEnemy(e);
}

// Both the base type and the kind row must match before the cast; otherwise null.
xEntBoulder* asBoulder(xEnt* e) {
    return e->base.baseType == BT_BOULDER && e->base.kind == &xEntBoulderKind
               ? reinterpret_cast<xEntBoulder*>(e)
               : nullptr;
}

// A boulder without an asset counts as having no flags.
uint32_t boulderFlags(const xEntBoulder* b) {
    return b->basset != nullptr ? static_cast<uint32_t>(b->basset->flags) : 0;
}

_zEntButton* asButton(xEnt* e) {
    return e->base.baseType == BT_BUTTON && e->base.kind == &zEntButtonKind
               ? reinterpret_cast<_zEntButton*>(e)
               : nullptr;
}

// Down or on its way down: an attack does not press it again.
bool buttonPressed(const _zEntButton* b) {
    return b->state == ZBUTTON_STATE_GOING_DOWN || b->state == ZBUTTON_STATE_DOWN;
}

// Position by preference: the model matrix, then the frame, then the bound's centre.
xVec3 modelPos(const xEnt* e) {
    if (e->model != nullptr && e->model->Mat != nullptr)
        return e->model->Mat->pos;
    if (e->frame != nullptr)
        return e->frame->transform.pos;
    return xBoundCenter(e->bound);
}

// The forward axis in the same order of sources, with +z when the entity has neither.
xVec3 facing(const xEnt* e) {
    if (e->model != nullptr && e->model->Mat != nullptr)
        return e->model->Mat->at;
    if (e->frame != nullptr)
        return e->frame->transform.at;
    return {0.0f, 0.0f, 1.0f};
}

xEntFrame* playerFrame() {
    return P().ent != nullptr ? P().ent->frame : nullptr;
}

// 0 when the player has no frame.
float frameHeight() {
    const xEntFrame* f = playerFrame();
    return f != nullptr ? f->transform.pos.y : 0.0f;
}

// A case-insensitive match of the whole state name; false when the single, its state or the name
// is missing.
bool stateIs(const xAnimSingle* s, const char* name) {
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr &&
           xStricmp(s->State->Name, name) == 0;
}

// A case-sensitive prefix match; a name shorter than the prefix fails at its terminator, which
// differs from the prefix's character.
bool stateStartsWith(const xAnimSingle* s, const char* prefix) {
    if (s == nullptr || s->State == nullptr || s->State->Name == nullptr)
        return false;
    const char* n = s->State->Name;
    for (; *prefix != '\0'; n++, prefix++)
        if (*n != *prefix)
            return false;
    return true;
}

// One-liner lists exist for players 0 to 3; any other index gives null, which lineRow passes on as
// null.
const zStreamedSoundList* currentLines() {
    if (gCurrentPlayer < 0 || gCurrentPlayer > 3)
        return nullptr;
    return &sPlayerOneLiners[gCurrentPlayer];
}

zStreamedSound* lineRow(const zStreamedSoundList* list, uint32_t row) {
    if (list == nullptr || list->sounds == nullptr || row >= list->count)
        return nullptr;
    return &list->sounds[row];
}

void sndPlay(_tagePlayerSnd snd) {
    zEntPlayer_SNDPlay(snd, true);
}

// Sounds only at bash level 1 and only when the timer is exactly 0; setting it to BASH_SOUND_GAP
// keeps later hits silent until the timer is back at 0.
void bashHitSound() {
    if (sBashSoundTimer == 0.0f && level(PLYRATAK_BASH) == 1) {
        sBashSoundTimer = BASH_SOUND_GAP;
        sndPlay(SND_BASH_HIT);
    }
}

// Sends through zEntEvent, forced if enabled; withParams attaches the fixed four-value block,
// otherwise no parameters go with the event.
void send(xEnt* to, uint32_t event, bool withParams, xBase* from = nullptr) {
    static const float hitParams[4] = {1.0f, 9.0f, 0.0f, 0.0f};
    zEntEvent(from, 0, &to->base, event, withParams ? hitParams : nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// The damage is credited to the player's base when a player entity exists, otherwise to no source.
void damage(xEnt* enemy, int32_t kind, const xVec3* pos) {
    zNMECommonFromEnt(enemy)->Damage(kind, P().ent != nullptr ? &P().ent->base : nullptr, pos, -1,
                                     1);
}

bool healthy(xEnt* enemy) {
    return zNMECommonFromEnt(enemy)->IsHealthy() != 0;
}

// The entity may be attacked at all: shown, with a model, attackable or a simple object.
bool attackable(const xEnt* e) {
    // Bit 0x20 of baseFlags is also required; a simple object counts even without the hittable
    // flag.
    if ((e->base.baseFlags & 0x20) == 0 || e->model == nullptr || !shown(e))
        return false;
    return (e->extraFlags & XENT_HITTABLE) != 0 || e->base.baseType == BT_SIMPLE_OBJECT;
}

// Nothing plays without a player entity or with its base flag 0x20 clear. Players 0 and 1 say row
// LINE_TIKI_BASE plus the tiki's type id, so a type id of 3 gives row 31; player 3 says the slide
// smash-crate line, and only when that list has more than one row.
void tikiLine(const zNMECommon* enemy) {
    if (P().ent == nullptr || (P().ent->base.baseFlags & 0x20) == 0)
        return;
    if (gCurrentPlayer == 0 || gCurrentPlayer == 1) {
        zEntPlayer_SNDPlayStream(static_cast<_tagePlayerStreamSnd>(LINE_TIKI_BASE + enemy->typeId));
    } else if (gCurrentPlayer == 3) {
        if (zStreamedSound* s = lineRow(&sPlayerSlideOneLiners, SLIDE_ONELINER_SMASH_CRATE))
            if (sPlayerSlideOneLiners.count > 1)
                s->PlaySound();
    }
}

// The press event goes out without parameters, then the press sound plays at the button. A bowl
// press (mask bit 0x8) always says the bowl-button line; any other press says the button line one
// time in four, when the two low random bits are both 1, 0.2 s late.
void pressButton(_zEntButton* b, const AttackRow& row) {
    send(&b->ent.ent, EV_BUTTON_PRESS, false);
    const xVec3 pos = modelPos(&b->ent.ent);
    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("Button_press")), 0, &pos, nullptr, nullptr, nullptr,
                nullptr);
    const zStreamedSoundList* lines = currentLines();
    if (row.buttonMask & 0x8) {
        if (zStreamedSound* s = lineRow(lines, LINE_BOWL_BUTTON))
            s->PlaySound();
    } else if ((xrand_GenRandInt32() & 3) == 3) {
        if (zStreamedSound* s = lineRow(lines, LINE_BUTTON))
            s->PlaySoundDelayed(0.2f);
    }
}

// A thrown fruit is collected the moment an attack touches it.
bool collectFruit(xEnt* e) {
    // Only thrown fruit is collected; it is counted and then killed.
    if (zThrown_IsFruit(e, nullptr) == 0)
        return false;
    zThrown_AddFruit(e);
    zThrown_KillFruit(e);
    return true;
}

} // namespace

// ---- Hit tests --------------------------------------------------------------------------

int32_t CheckObjectAgainstBound(xEnt* ent, void* data) {
    // Called by xGridCheckPosition for each entity near the sphere, and returns 1 in every case.
    // Simple objects go on only when they are fruit (collected on contact), hittable or
    // destructible; a collected fruit still goes through the event branches below.
    AttackCheckData& d = *static_cast<AttackCheckData*>(data);
    if (ent == nullptr || !attackable(ent))
        return 1;
    if (!xBoundHitsBound(*d.bound, ent->bound))
        return 1;
    const uint8_t type = ent->base.baseType;
    if (type == BT_SIMPLE_OBJECT) {
        const bool fruit = collectFruit(ent);
        if (!fruit && (ent->extraFlags & XENT_HITTABLE) == 0 &&
            zDestructibleGetFromEntity(ent) == nullptr)
            return 1;
    }
    // Kinds outside 0..9 use row 0, whose event and damage are 0 and whose button mask matches no
    // button.
    const int32_t k = d.kind >= 0 && d.kind < 10 ? d.kind : 0;
    const AttackRow& row = sAttackRows[k];
    const bool enemy = isEnemy(ent);
    // Every entity that is neither an enemy nor a boulder first gets a plain hit event with the
    // parameter block, before the branch below adds its own.
    if (!enemy && type != BT_BOULDER)
        send(ent, XEVENT_HIT, true);

    // Only the paddle branch clears this, so every other entity that reaches here counts as struck
    // and spawns bubbles.
    bool hit = true;
    if (enemy) {
        damage(ent, row.damage, nullptr);
        zNMECommon* enemy = zNMECommonFromEnt(ent);
        // Tikis, by their type id range, answer with a character line; other enemies sound the
        // bash hit, and only for the bubble bash row.
        if (enemy->typeId >= NPC_TYPE_FIRST_TIKI && enemy->typeId <= NPC_TYPE_LAST_TIKI)
            tikiLine(enemy);
        else if (row.event == EV_HIT_BUBBLE_BASH)
            bashHitSound();
    } else if (type == BT_BOULDER) {
        if (xEntBoulder* b = asBoulder(ent)) {
            // A boulder gets the row's event only when its asset allows player hits, but is pushed
            // in any case.
            if (boulderFlags(b) & XBOULDER_HIT_BY_PLAYER)
                send(ent, row.event, false);
            // The push has length 10 and points away from the attacker: a boulder 2 units off
            // along +x gets (10, 0, 0). When the two positions are within 0.00001 of each other
            // the force is zero.
            xVec3 away = modelPos(ent) - modelPos(d.player);
            xVec3 f = {0.0f, 0.0f, 0.0f};
            const float len = xVec3Length(&away);
            if (len > 0.00001f)
                f = away * (10.0f / len);
            xEntBoulder_AddForce(b, &f);
        }
    } else if (type == BT_BUTTON) {
        if (_zEntButton* b = asButton(ent)) {
            // A button is pressed only when its pressMask shares a bit with the row's mask and it
            // is neither down nor going down; a bash plays its hit sound on any button.
            if ((b->pressMask & row.buttonMask) != 0 && !buttonPressed(b))
                pressButton(b, row);
            if (d.kind == PLYRATAK_BASH)
                bashHitSound();
        }
    } else if (type == BT_PLATFORM && ent->subtype == 12) {
        // Paddles turn for the melee kinds only, when the paddle takes the turn.
        hit = false;
        // Only the two melee kinds try the paddle, aimed from the attacker toward the sphere's
        // centre; bubbles then spawn only if the paddle reports a collision.
        if (d.kind == PLYRATAK_SPIN || d.kind == PLYRATAK_BELLYBUMP) {
            xCollis c = {};
            c.flags = 0x200;
            c.optr = ent;
            xVec3 pos = modelPos(d.player);
            xVec3 dir = xBoundCenter(*d.bound) - pos;
            xVec3Normalize(&dir, &dir);
            hit = zPlatform_PaddleCollide(&c, &pos, &dir, 1) != 0;
        }
    } else if (type == BT_SIMPLE_OBJECT) {
        // Simple objects get the row's event with the parameter block; other entities get it
        // without.
        send(ent, row.event, true);
    } else {
        send(ent, row.event, false);
    }
    // d.hit reports any strike back to AttackBoundCollide; bubbles spawn at the sphere's centre.
    if (hit) {
        zFX_SpawnBubbleHit(&xBoundCenter(*d.bound), 10);
        d.hit = 1;
    }
    return 1;
}

// Sends a reflectable hazard back. The target is the centre of the entity that launched it when
// the owner's kind marks an entity. Otherwise the target is a point 20 units from the player along
// the line through the hazard, so a hazard 5 units ahead gives a target 20 units ahead.
void ReturnTheFavor(zNMEHazard* haz) {
    if (haz == nullptr)
        return;
    xVec3 target;
    // The launcher is an entity only when its kind row says so.
    xBase* owner = haz->owner;
    if (owner != nullptr && owner->kind != nullptr && (owner->kind->flags & XKIND_ENTITY) != 0) {
        target = xBoundCenter(reinterpret_cast<xEnt*>(owner)->bound);
    } else {
        const xEnt* pl = P().ent;
        const xVec3 from = pl != nullptr ? modelPos(pl) : xVec3{0.0f, 0.0f, 0.0f};
        xVec3 dir = haz->pos - from;
        const float len = xVec3Length(&dir);
        // A hazard exactly at the player gives no direction, so the player's facing is used
        // instead.
        if (len < 0.00001f)
            dir = pl != nullptr ? facing(pl) : xVec3{0.0f, 0.0f, 1.0f};
        else
            dir = dir * (1.0f / len);
        target = from + dir * 20.0f;
    }
    // The place it had: a reconfigure keeps it, one that fails does not.
    const xVec3 pos = haz->pos;
    haz->Reconfigure(HAZ_TYPE_REFLECTED);
    HAZLobber::TargetSet(haz, target);
    haz->Start(&pos, -1.0f);
}

// A hazard is struck when the distance between the centres, less the hazard's radius, is at most
// the sphere's radius. For example, centres 1.2 apart with a hazard radius of 0.5 and a sphere of
// 0.8 touch, since 0.7 ≤ 0.8. Returns true in every case.
bool HazardCheck(zNMEHazard& haz, void* data) {
    AttackCheckData& d = *static_cast<AttackCheckData*>(data);
    const xVec3& c = xBoundCenter(*d.bound);
    xVec3 diff = haz.pos - c;
    if (xVec3Length(&diff) - haz.typdata.radius <= d.bound->sph.r) {
        ReturnTheFavor(&haz);
        d.hit = 1;
        zFX_SpawnBubbleHit(&c, 10);
    }
    return true;
}

// Runs one attack sphere through the three grids colls_grid, colls_oso_grid and npcs_grid. Returns
// 1 when anything was struck or deflected.
uint8_t AttackBoundCollide(xEnt* player, zScene* scene, xBound* bound, en_plyratak kind) {
    AttackCheckData d = {player, scene, bound, 0, kind};
    xVec3 centre = xBoundCenter(*bound);
    xGridCheckPosition(&colls_grid, &centre, &bound->qcd, CheckObjectAgainstBound, &d);
    xGridCheckPosition(&colls_oso_grid, &centre, &bound->qcd, CheckObjectAgainstBound, &d);
    xGridCheckPosition(&npcs_grid, &centre, &bound->qcd, CheckObjectAgainstBound, &d);

    // Only the first character's upgraded spin and the second character's upgraded belly bump also
    // deflect hazards flagged reflectable.
    const bool upgraded = (gCurrentPlayer == 0 && level(PLYRATAK_SPIN) >= 2) ||
                          (gCurrentPlayer == 1 && level(PLYRATAK_BELLYBUMP) >= 2);
    if (upgraded && (kind == PLYRATAK_SPIN || kind == PLYRATAK_BELLYBUMP)) {
        const uint32_t before = d.hit;
        // d.hit is cleared so the deflect sound and line play only for a deflection; the two
        // results are then merged.
        d.hit = 0;
        HAZ_Iterate(HazardCheck, &d, HAZ_FLAG_REFLECTABLE);
        if (d.hit != 0) {
            sndPlay(SND_DEFLECT);
            zEntPlayer_SNDPlayStream(LINE_DEFLECT);
        }
        d.hit = before != 0 || d.hit != 0 ? 1 : 0;
    }
    return static_cast<uint8_t>(d.hit);
}

// ---- The gauntlet -----------------------------------------------------------------------

uint32_t zEntPlayerGauntletSetup(xEnt* ent) {
    // Only one charge exists at a time: with one already held the call returns 0, as it does when
    // the pool has no free hazard. The given entity becomes the attachment; the line plays for
    // players 0 and 1. Returns 1 on success.
    if (sGauntletHaz != nullptr)
        return 0;
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return 0;
    // A charge that cannot be made (its model missing) is given back at once: kept, it
    // would block every later gauntlet and point at a record the pool reuses.
    if (h->ConfigHelper(HAZ_TYPE_GAUNTLET) == 0) {
        h->Discard();
        return 0;
    }
    if (ent != nullptr)
        h->typdata.gauntlet.attached = ent;
    sGauntletHaz = h;
    if (gCurrentPlayer == 0 || gCurrentPlayer == 1)
        zEntPlayer_SNDPlayStream(LINE_GAUNTLET);
    return 1;
}

void zEntPlayerKillGauntlet() {
    // Resets only the player's side: the charge pointer, the blast radius and the explosion flags.
    sGauntletHaz = nullptr;
    sGauntletBlastRadius = 0.0f;
    zEntPlayerFX::GauntletExplosion::Exploding = 0;
    zEntPlayerFX::GauntletExplosion::Sparking = 0;
}

int32_t CheckObjectAgainstGauntlet(xEnt* ent, void* data) {
    // Grid callback for the gauntlet's test sphere. The bowl ball is ignored, simple objects count
    // only as fruit (collected) or destructibles, and entities whose bound centre lies below the
    // sphere's centre are skipped. The first entity found gets the charge attached when none
    // exists, and any entity found sets sGauntletBoundHit.
    AttackCheckData& d = *static_cast<AttackCheckData*>(data);
    const xEntBoulder* ball = zEntPlayerGetBBowl();
    if (ent == nullptr || !attackable(ent) || (ball != nullptr && ent == &ball->ent))
        return 1;
    if (!xBoundHitsBound(*d.bound, ent->bound))
        return 1;
    if (ent->base.baseType == BT_SIMPLE_OBJECT) {
        const bool fruit = collectFruit(ent);
        if (!fruit && zDestructibleGetFromEntity(ent) == nullptr)
            return 1;
    }
    if (xBoundCenter(ent->bound).y < xBoundCenter(*d.bound).y)
        return 1;
    if (sGauntletHaz == nullptr)
        zEntPlayerGauntletSetup(ent);
    sGauntletBoundHit = 1;
    return 1;
}

// ---- The bowl's lightning targets ---------------------------------------------------------

namespace {

// Shared build record for bolts, rewritten before each zLightningAdd.
_tagLightningAdd sBowlLightningAddInfo = {};

// Removes a target from the list, whose tail is the oldest record and whose head is the newest,
// following the newer links from tail to head. Head or tail move when they pointed at the removed
// record. Its bolt is killed and the record is freed by nulling its target, which is how free
// records are found; both counts drop by one.
void unlinkTarget(zEntPlayerBowlTarget* t) {
    if (t->older != nullptr)
        t->older->newer = t->newer;
    if (t->newer != nullptr)
        t->newer->older = t->older;
    if (sBowlTargetTail == t)
        sBowlTargetTail = t->newer;
    if (sBowlTargetHead == t)
        sBowlTargetHead = t->older;
    sNumActiveBowlTargets--;
    t->target = nullptr;
    t->time = 0.0f;
    _zLightningKill(t->lightning);
    t->lightning = nullptr;
    t->older = t->newer = nullptr;
    zEntPlayerFX::SuperMachoBowlLightning::TargetCount--;
}

} // namespace

int32_t CheckNMEAgainstBubbleBowl(xEnt* ent, void* data) {
    // data is the roll direction. An enemy qualifies only when it is shown, lies ahead of the ball
    // (non-negative projection), is within 4 units and is not already listed.
    const xVec3& dir = *static_cast<const xVec3*>(data);
    xEntBoulder* ball = zEntPlayerGetBBowl();
    if (ent == nullptr || ball == nullptr || !isEnemy(ent) || !shown(ent))
        return 1;
    const xVec3 ballPos = modelPos(&ball->ent);
    const xVec3 d = xBoundCenter(ent->bound) - ballPos;
    const float len2 = xVec3Dot(&d, &d);
    const float along = xVec3Dot(&d, &dir);
    if (along < 0.0f || len2 > BOWL_TARGET_REACH_SQ)
        return 1;
    // A squared distance from the line against a plain length, as the ball's own reach.
    if (len2 - along * along < 2.0f * ball->ent.bound.sph.r)
        return 1;
    // The walk over the listed targets is capped at BOWL_TARGET_COUNT steps.
    int32_t guard = 0;
    for (const zEntPlayerBowlTarget* t = sBowlTargetTail; t != nullptr && guard < BOWL_TARGET_COUNT;
         t = t->newer, guard++)
        if (t->target == ent)
            return 1;

    // With the list full, the oldest target is struck with the bowl lightning damage and freed to
    // make room.
    if (sNumActiveBowlTargets >= BOWL_TARGET_COUNT && sBowlTargetTail != nullptr) {
        zEntPlayerBowlTarget* oldest = sBowlTargetTail;
        if (oldest->target != nullptr && isEnemy(oldest->target))
            damage(oldest->target, DAMAGE_BOWL_LIGHTNING, nullptr);
        unlinkTarget(oldest);
    }
    zEntPlayerBowlTarget* slot = nullptr;
    // A free record is one with a null target; with none free the enemy is left out before
    // anything is linked.
    for (zEntPlayerBowlTarget& t : zEntPlayerBowlTargetPool)
        if (t.target == nullptr) {
            slot = &t;
            break;
        }
    if (slot == nullptr)
        return 1;
    // New targets go in at the head, and become the tail as well when the list was empty.
    slot->older = sBowlTargetHead;
    slot->newer = nullptr;
    if (sBowlTargetHead != nullptr)
        sBowlTargetHead->newer = slot;
    sBowlTargetHead = slot;
    if (sBowlTargetTail == nullptr)
        sBowlTargetTail = slot;
    sNumActiveBowlTargets++;

    sBowlLightningAddInfo = {};
    // The bolt runs from the ball's model position, or its bound centre, to the enemy's bound
    // centre.
    sBowlLightningAddInfo.start = ball->ent.model != nullptr && ball->ent.model->Mat != nullptr
                                      ? &ball->ent.model->Mat->pos
                                      : &xBoundCenter(ball->ent.bound);
    sBowlLightningAddInfo.end = &xBoundCenter(ent->bound);
    sBowlLightningAddInfo.mainTexture = xStrHash("lightning");
    sBowlLightningAddInfo.branchTexture = xStrHash("lightning");
    sBowlLightningAddInfo.density = 3.0f;
    // The bolt lives until the target is struck and the record kills it: with no time of its
    // own it would be freed at the pool's next update while the record still held it, and the
    // strike would then kill whichever bolt had taken the slot since.
    sBowlLightningAddInfo.flags = ZLIGHTNING_NO_TIME_LIMIT;
    slot->lightning = zLightningAdd(&sBowlLightningAddInfo);

    const float r = xrand_GenRandFloat();
    // The strike delay is 0.7 + 0.4r − 0.2, between 0.5 and 0.9 s; for example, r = 0.25 gives
    // 0.6.
    slot->time = 0.7f + (r * 0.2f + (1.0f - r) * -0.2f);
    zEntPlayerFX::SuperMachoBowlLightning::TimeToFlash = 2.0f;
    zEntPlayerFX::SuperMachoBowlLightning::TargetCount++;
    slot->target = ent;
    return 1;
}

// ---- First character: spin, bash, bounce and bowl -----------------------------------------

uint32_t BubbleSpinCheck1(xAnimTransition*, xAnimSingle*, void*) {
    // Spin levels 0 and 1, with sPlayerIn at 0, free controls and a fresh press of the spin
    // button.
    const int32_t l = level(PLYRATAK_SPIN);
    return (l == 0 || l == 1) && sPlayerIn == 0 && noControlOwner() && pressed(PAD_SPIN) ? 1 : 0;
}

uint32_t BubbleSpinCheck2(xAnimTransition*, xAnimSingle*, void*) {
    // Any spin level except 1, under the same conditions.
    return level(PLYRATAK_SPIN) != 1 && sPlayerIn == 0 && noControlOwner() && pressed(PAD_SPIN) ? 1
                                                                                                : 0;
}

uint32_t BubbleSpinCB(xAnimTransition*, xAnimSingle* single, void*) {
    // Zeroes the single's CurrentSpeed, counts the attack in sPlayerAttackInAir and stops the slip
    // loop.
    if (single != nullptr)
        single->CurrentSpeed = 0.0f;
    sndPlay(SND_SPIN);
    zEntPlayer_SNDPlayStream(LINE_MELEE);
    sPlayerAttackInAir++;
    zEntPlayer_SNDStop(SND_SLIP_LOOP);
    return 0;
}

namespace {
bool bashAllowed() {
    // gBashButton stays 1 from a bash's start until the button is released, so holding Y does not
    // repeat the bash.
    return sPlayerIn == 0 && gBashButton == 0 && noControlOwner() && held(PAD_BASH);
}
} // namespace

uint32_t BubbleBashCheckPunch(xAnimTransition*, xAnimSingle*, void*) {
    return level(PLYRATAK_BASH) == 1 && bashAllowed() ? 1 : 0;
}

uint32_t BubbleBashCheckGauntlet(xAnimTransition*, xAnimSingle*, void*) {
    // The gauntlet bash also waits until no charge is out.
    return level(PLYRATAK_BASH) >= 2 && bashAllowed() && sGauntletHaz == nullptr ? 1 : 0;
}

uint32_t BubbleBashCB(xAnimTransition*, xAnimSingle*, void*) {
    // Stops vertical motion and starts bbash_tmr at minus the bash delay. The start height becomes
    // the camera's floor until zEntPlayerBashEndUpdate clears it, and bbash_hit is cleared for the
    // coming strike test.
    sndPlay(SND_BASH_START);
    zEntPlayer_SNDPlayStream(LINE_BASH);
    zEntPlayer_SNDStop(SND_SLIP_LOOP);
    if (xEntFrame* f = playerFrame())
        f->velocity.y = 0.0f;
    bbash_tmr = -P().g.BBashDelay;
    bbash_end_tmr = 0.25f;
    bbash_start_ht = frameHeight();
    P().jumpState = 2;
    bbash_hit = 0;
    zCameraMinTargetHeightSet(bbash_start_ht);
    gBashButton = 1;
    return 0;
}

uint32_t BbashStart01EffectMissCB(uint32_t, xAnimActiveEffect*, xAnimSingle*, void*) {
    sndPlay(SND_BASH_MISS);
    return 0;
}

uint32_t BBashStrikeCheck(xAnimTransition*, xAnimSingle*, void*) {
    return bbash_hit != 0 ? 1 : 0;
}

// Stops the rise and the start and miss sounds before the strike plays.
uint32_t BBashStrikeCB(xAnimTransition*, xAnimSingle*, void*) {
    if (xEntFrame* f = playerFrame())
        f->velocity.y = 0.0f;
    zEntPlayer_SNDStop(SND_BASH_START);
    zEntPlayer_SNDStop(SND_BASH_MISS);
    // From level 2 on the gauntlet's own effects take over.
    if (level(PLYRATAK_BASH) <= 1)
        sndPlay(SND_BASH_HIT);
    return 0;
}

uint32_t BubbleBounceCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Returns 0 in every case.
    return 0;
}

uint32_t BubbleBounceCB(xAnimTransition*, xAnimSingle*, void*) {
    // Enters the bounce from rest: the camera goes into bounce mode, the slide momentum, the
    // velocity and the slide timers are zeroed, and bbounce_hit is cleared for slam() to set.
    zCameraSetBbounce(1);
    P().slideAirMomentum = 0.0f;
    if (xEntFrame* f = playerFrame())
        f->velocity = {0.0f, 0.0f, 0.0f};
    tslide_inair_tmr = 0.0f;
    tslide_dbl_tmr = 0.0f;
    tslide_ground = 0;
    bbounce_hit = 0;
    return 0;
}

uint32_t BBounceAttackCB(xAnimTransition*, xAnimSingle*, void*) {
    // Drives the player straight down at BBounceSpeed.
    if (xEntFrame* f = playerFrame())
        f->velocity.y = -P().g.BBounceSpeed;
    return 0;
}

uint32_t BBounceStrikeCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Passes once jumpState is 0 or 1.
    return P().jumpState == 0 || P().jumpState == 1 ? 1 : 0;
}

uint32_t BBounceStrikeCB(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDStop(SND_BASH_START);
    sndPlay(SND_BOUNCE_HIT);
    if (P().ent != nullptr) {
        const xVec3 pos = modelPos(P().ent);
        zFX_SpawnBubbleSlam(&pos, 100, 0.15f, 12.0f, 2.0f);
    }
    zCameraSetBbounce(0);
    return 0;
}

uint32_t BBounceToJumpCheck(xAnimTransition*, xAnimSingle*, void*) {
    return bbounce_hit != 0 ? 1 : 0;
}

uint32_t BBounceToJumpCB(xAnimTransition*, xAnimSingle*, void*) {
    // Turns a bounce that struck something into a jump, using the character data's gravity, hold
    // times and impulse. Without character data only the jump flags change. startJump and
    // startDouble take the current height.
    zPlayerGlobals& p = P();
    if (const zPlayerCharData* d = p.currentCharData) {
        p.airGravity = d->JumpGravity;
        p.jumpHoldTime = d->Jump.buttonTime;
        p.gravBlendTime = d->Jump.holdTime;
        if (xEntFrame* f = playerFrame())
            f->velocity.y = d->Jump.impulse;
        p.jumpState = 2;
    }
    startJump = startDouble = frameHeight();
    p.canJump = 0;
    p.groundJumpMade = 1;
    p.canDoubleJump = 1;
    p.highFall = 0;
    zCameraSetBbounce(0);
    return 0;
}

namespace {
bool ballInPlay(int32_t i) {
    // In play means the ball exists and is shown.
    const xEntBoulder* b = P().bubbleBowlBall[i];
    return b != nullptr && shown(&b->ent);
}
} // namespace

uint32_t BbowlCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Blocked while sPlayerIn is set, the restart timer runs, gBowlButton is set or the controls
    // are owned. At level 1, with the ball in play and sStartBubbleBowlLeftGround at 0, a fresh
    // press is needed; otherwise holding the button is enough. From level 2 on, the check also
    // requires the second ball not to be in play.
    if (sPlayerIn != 0 || sStartBubbleBowlTimer != 0.0f || gBowlButton != 0 || !noControlOwner())
        return 0;
    const int32_t l = level(PLYRATAK_BOWL);
    if (l == 0)
        return 0;
    if (l == 1) {
        if (ballInPlay(0) && sStartBubbleBowlLeftGround == 0)
            return pressed(PAD_BOWL) ? 1 : 0;
        return held(PAD_BOWL) ? 1 : 0;
    }
    return !ballInPlay(1) && held(PAD_BOWL) ? 1 : 0;
}

uint32_t BbowlCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = P();
    // Besides starting the roll, this clears the throw request and the wind-up timers so
    // BbowlWindupEndCheck starts from a clean sample.
    gBowlButton = 0;
    sndPlay(SND_BOWL_WINDUP);
    zEntPlayer_SNDStop(SND_SLIP_LOOP);
    zEntPlayer_SNDPlayStream(level(PLYRATAK_BOWL) == 1 ? LINE_BOWL : LINE_BOWL_UPGRADE);
    // The start speed comes from the last frame's ground motion: v = distance / dt, then √(0.2
    // v²), about 0.447 v, with BubbleBowlMinSpeed as a floor. For example, 0.2 units in 1/60 s
    // gives v = 12 and about 5.37, so a minimum of 6 wins. A dt of 0 counts as standing still.
    const float moved =
        std::sqrt(lastDeltaPos.x * lastDeltaPos.x + lastDeltaPos.z * lastDeltaPos.z);
    const float v = last_update_dt > 0.0f ? moved / last_update_dt : 0.0f;
    const float v2 = 0.2f * v * v;
    const float minSpeed = p.g.BubbleBowlMinSpeed;
    p.bubbleBowlStartSpeed = v2 < minSpeed * minSpeed ? minSpeed : std::sqrt(v2);
    if (xEntFrame* f = playerFrame()) {
        const xVec3 at = facing(p.ent);
        f->velocity.x = p.bubbleBowlStartSpeed * at.x;
        f->velocity.z = p.bubbleBowlStartSpeed * at.z;
    }
    sShouldBubbleBowl = 0;
    p.bubbleBowlRoll = 1;
    sBubbleBowlTimer = 0.0f;
    sBubbleBowlLastWindupTime = -1.0f;
    return 0;
}

uint32_t BbowlWindupEndCheck(xAnimTransition*, xAnimSingle* single, void*) {
    // Passes on the frame the looping wind-up's time drops below the previous sample while a throw
    // is wanted; otherwise it records the time. After the -1 reset the first frame never passes.
    const float t = single != nullptr ? single->Time : 0.0f;
    // The wind-up loops; the throw waits for the loop to start over.
    if (t < sBubbleBowlLastWindupTime && sShouldBubbleBowl != 0)
        return 1;
    sBubbleBowlLastWindupTime = t;
    return 0;
}

uint32_t BbowlTossEndCB(xAnimTransition*, xAnimSingle*, void*) {
    // Throws with the multiplier accumulated during the wind-up.
    xEntBoulder_BubbleBowl(sBubbleBowlMultiplier);
    // The charge is spent: the wind-up starts afresh, and the cruise bubble, which waits while
    // a throw is decided, may launch again.
    sShouldBubbleBowl = 0;
    sBubbleBowlTimer = 0.0f;
    sBubbleBowlLastWindupTime = -1.0f;
    if (level(PLYRATAK_BOWL) > 1) {
        // The upgraded ball rolls off crackling: bolts from its centre, which its update spreads
        // around it, each living until the crackle is removed.
        namespace crackle = zEntPlayerFX::SuperMachoBowlLightning;
        crackle::Exploding = false;
        crackle::RemoveAll();
        if (xEntBoulder* ball = P().bubbleBowlBall[1]; ball != nullptr && ball->ent.frame) {
            const xVec3* at = &ball->ent.frame->transform.pos;
            sBowlLightningAddInfo.start = at;
            sBowlLightningAddInfo.end = at;
            sBowlLightningAddInfo.mainTexture = xStrHash("lightning");
            sBowlLightningAddInfo.branchTexture = xStrHash("lightning");
            sBowlLightningAddInfo.density = 3.0f;
            sBowlLightningAddInfo.flags = ZLIGHTNING_NO_TIME_LIMIT;
            for (crackle::Lightning& l : crackle::lightning)
                l.bolt = zLightningAdd(&sBowlLightningAddInfo);
        }
        crackle::TimeToChangeLightning = -1.0f;
    }
    P().bubbleBowlRoll = 0;
    // BbowlCheck refuses while this timer is non-zero, so the next bowl waits at least 0.6 s.
    sStartBubbleBowlTimer = 0.6f;
    sStartBubbleBowlLeftGround = 0;
    zEntPlayer_SNDStop(SND_BOWL_WINDUP);
    sndPlay(SND_BOWL_RELEASE);
    return 0;
}

namespace {
bool recovered(const xAnimSingle* single) {
    // Recovered means the state has run longer than BubbleBowlMinRecoverTime.
    return single != nullptr && single->Time > P().g.BubbleBowlMinRecoverTime;
}
} // namespace

uint32_t BbowlRecoverWalkCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    // Each recover check passes only once recovered and when the matching locomotion check also
    // passes.
    return recovered(single) && WalkCheck(tran, single, data) != 0 ? 1 : 0;
}

uint32_t BbowlRecoverRunCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return recovered(single) && RunStoicCheck(tran, single, data) != 0 ? 1 : 0;
}

uint32_t BbowlRecoverRunOutOfWorldCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return recovered(single) && RunOutOfWorldCheck(tran, single, data) != 0 ? 1 : 0;
}

uint32_t BbowlRecoverRunSlipCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return recovered(single) && RunSlipCheck(tran, single, data) != 0 ? 1 : 0;
}

uint32_t BubbleBashContrails(xAnimSingle* single) {
    // Contrails show from 0.25 to 1 s into either bash start state.
    return (stateIs(single, "BbashStart01") || stateIs(single, "BbashStart02")) &&
                   single->Time >= 0.25f && single->Time <= 1.0f
               ? 1
               : 0;
}

uint32_t BubbleBounceContrails(xAnimSingle* single) {
    // From 0.9 s into the bounce start, and throughout the bounce attack.
    return (stateIs(single, "BbounceStart01") && single->Time >= 0.9f) ||
                   stateIs(single, "BbounceAttack01")
               ? 1
               : 0;
}

uint32_t StunBubbleTrail(xAnimSingle* single) {
    // The fall states trail for their whole length; the jump states only from 0.6 to 1 s.
    if (stateIs(single, "StunFall") || stateIs(single, "StunFall02"))
        return 1;
    return (stateIs(single, "StunJump") || stateIs(single, "StunJump02")) && single->Time >= 0.6f &&
                   single->Time <= 1.0f
               ? 1
               : 0;
}

// ---- Second character: slam, melee, cartwheel, pick-up and throws -------------------------

uint32_t DorrelStunCheckButtslam(xAnimTransition*, xAnimSingle*, void*) {
    // The butt slam and the headbutt both start on the spin button: level 1 takes this one, and
    // level 2 and up take the next.
    return level(PLYRATAK_BELLYFLOP) == 1 && noControlOwner() && pressed(PAD_SPIN) ? 1 : 0;
}

uint32_t DorrelStunCheckHeadbutt(xAnimTransition*, xAnimSingle*, void*) {
    return level(PLYRATAK_BELLYFLOP) >= 2 && noControlOwner() && pressed(PAD_SPIN) ? 1 : 0;
}

uint32_t StunStartFallCB(xAnimTransition*, xAnimSingle*, void*) {
    // Resets the timer that measures the fall's length for StunRadiusCB.
    stun_power_tmr = 0.0f;
    return 0;
}

uint32_t StunRadiusCB(xAnimTransition*, xAnimSingle*, void*) {
    const int32_t l = level(PLYRATAK_BELLYFLOP);
    sndPlay(l > 1 ? ePlayerSnd_SmashBelly2 : ePlayerSnd_SmashBelly);
    zEntPlayer_SNDPlayStream(LINE_SLAM);
    // Rows: plain, super; columns: a short drop, then by the fall's length.
    const int32_t row = l >= 2 ? 1 : 0;
    int32_t column;
    // Column 0 when the last real vertical speed is above −1; otherwise chosen by stun_power_tmr:
    // under 0.4 s, under 1 s, or longer. For example, the super slam after a 0.7 s fall uses index
    // 1 × 4 + 2 = 6. The rumble is sent the active pad's number.
    if (tslide_lastrealvel.y > -1.0f)
        column = 0;
    else if (stun_power_tmr < 0.4f)
        column = 1;
    else if (stun_power_tmr < 1.0f)
        column = 2;
    else
        column = 3;
    if (xBase* rumble = stun_rumble[row * 4 + column]) {
        const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(nullptr, 0, rumble, XEVENT_START_RUMBLE_EFFECT, param, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
    return 0;
}

namespace {
bool meleeAllowed() {
    // Melee needs sPlayerIn at 0, free controls and a fresh spin press.
    return sPlayerIn == 0 && noControlOwner() && pressed(PAD_SPIN);
}
} // namespace

uint32_t DorrelAttackCheckMelee1(xAnimTransition*, xAnimSingle*, void*) {
    return level(PLYRATAK_BELLYBUMP) == 1 && meleeAllowed() ? 1 : 0;
}

uint32_t DorrelAttackCheckMelee2(xAnimTransition*, xAnimSingle*, void*) {
    return level(PLYRATAK_BELLYBUMP) >= 2 && meleeAllowed() ? 1 : 0;
}

uint32_t DorrelMeleeCB(xAnimTransition*, xAnimSingle* single, void*) {
    // Zeroes the single's CurrentSpeed, counts the attack and stops both cartwheel loops.
    if (single != nullptr)
        single->CurrentSpeed = 0.0f;
    sndPlay(ePlayerSnd_Belly);
    sPlayerAttackInAir++;
    zEntPlayer_SNDStop(ePlayerSnd_CartLoop);
    zEntPlayer_SNDStop(ePlayerSnd_CartLoop2);
    zEntPlayer_SNDPlayStream(LINE_MELEE);
    return 0;
}

namespace {
// The front contact: the record after the floor, the head and the four sides.
constexpr int32_t COLLIS_FLOOR = 0;
constexpr int32_t COLLIS_HEAD = 1;
constexpr int32_t COLLIS_FRONT = 6;

xCollis* contact(xEnt* ent, int32_t which) {
    // Null without a collision record; otherwise the indexed contact, whether or not it is marked
    // hit.
    return ent != nullptr && ent->collis != nullptr ? &ent->collis->colls[which] : nullptr;
}
} // namespace

uint32_t QelCartwheelCheck(xAnimTransition*, xAnimSingle*, void*) {
    // gCartwheelButton stays 1 until X is released, when cartwheel() clears it, so holding X does
    // not restart the move.
    return sPlayerIn == 0 && !gBusStopIsWaiting && gCartwheelButton == 0 &&
                   level(PLYRATAK_CARTWHEEL) != 0 && noControlOwner() && held(XPAD_X)
               ? 1
               : 0;
}

uint32_t QelCartwheelCB(xAnimTransition*, xAnimSingle*, void*) {
    // Records the entity in front contact as the cartwheel begins and marks the move's first
    // frames.
    const xCollis* front = contact(P().ent, COLLIS_FRONT);
    contactEnt = front != nullptr ? front->optr : nullptr;
    cartwheel_first = 1;
    gCartwheelButton = 1;
    sndPlay(level(PLYRATAK_CARTWHEEL) > 1 ? ePlayerSnd_CartLoop2 : ePlayerSnd_CartLoop);
    zEntPlayer_SNDPlayStream(LINE_CARTWHEEL);
    return 0;
}

uint32_t QelCartwheelNoCartwheelCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Ends the cartwheel at once for a special state, a bus stop or a springboard. Otherwise, once
    // the first frames are over, it ends when the controls are taken or X is let go.
    if (sPlayerIn != 0 || gBusStopIsRunning || gBusStopIsWaiting || P().springboard != nullptr)
        return 1;
    if (cartwheel_first != 0)
        return 0;
    return !noControlOwner() || !held(XPAD_X) ? 1 : 0;
}

uint32_t QelNoCartwheelCB(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDStop(ePlayerSnd_CartLoop);
    zEntPlayer_SNDStop(ePlayerSnd_CartLoop2);
    return 0;
}

uint32_t QelCartwheelLoopCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

uint32_t DorrelGrabCheck(xAnimTransition*, xAnimSingle*, void*) {
    // These checks only read flags set elsewhere: sGrabFound, sGrabFailed, the carried entity,
    // hammer_start and hammer_throw.
    return sGrabFound != nullptr ? 1 : 0;
}

uint32_t DorrelGrabFailed(xAnimTransition*, xAnimSingle*, void*) {
    return sGrabFailed != 0 ? 1 : 0;
}

uint32_t DorrelGrabKill(xAnimTransition*, xAnimSingle*, void*) {
    return P().carryEnt == nullptr ? 1 : 0;
}

uint32_t DorrelGrabThrowStart(xAnimTransition*, xAnimSingle*, void*) {
    // A fresh press of the grab button with free controls.
    return noControlOwner() && pressed(PAD_GRAB) ? 1 : 0;
}

uint32_t DorrelHammerCheck(xAnimTransition*, xAnimSingle*, void*) {
    return hammer_start != 0 ? 1 : 0;
}

uint32_t DorrelHammerThrowCheck(xAnimTransition*, xAnimSingle*, void*) {
    return hammer_throw != 0 ? 1 : 0;
}

namespace {

float playerYaw() {
    // The yaw of the forward axis, measured from +z toward +x; 0 without a frame.
    const xEntFrame* f = playerFrame();
    return f != nullptr ? std::atan2(f->transform.at.x, f->transform.at.z) : 0.0f;
}

// Brings an angle into −π..π by whole turns, so 4 becomes about −2.28.
float wrapAngle(float a) {
    while (a > xPI)
        a -= 2.0f * xPI;
    while (a < -xPI)
        a += 2.0f * xPI;
    return a;
}

void aimGrabAt(const xVec3& t) {
    // Sets the yaw toward t and a turn rate that covers the shortest difference in 0.2 s; a
    // quarter turn gives about 7.85 rad/s.
    zPlayerGlobals& p = P();
    const xEntFrame* f = playerFrame();
    const xVec3 from = f != nullptr ? f->transform.pos : xVec3{0.0f, 0.0f, 0.0f};
    p.grabYaw = xAngleClampFast(std::atan2(t.x - from.x, t.z - from.z));
    p.grabYawRate = wrapAngle(p.grabYaw - playerYaw()) / 0.2f;
}

// A platform with a throw point under the player, when he stands by its launch spot and the
// throw point lies ahead of him; else null.
xEnt* platformThrowTarget(xEnt* player) {
    // Only the floor contact is considered, and only a launcher platform with a model matrix
    // qualifies.
    const xEntCollis* coll = player->collis;
    if (coll == nullptr || (coll->colls[0].flags & XCOLLIS_HIT) == 0)
        return nullptr;
    xEnt* o = coll->colls[0].optr;
    if (o == nullptr || !zPlatform_Is(&o->base) || o->model == nullptr || o->model->Mat == nullptr)
        return nullptr;
    const zPlatform* plat = reinterpret_cast<const zPlatform*>(o);
    if ((plat->pflags & ZPLATFORM_LAUNCHER) == 0)
        return nullptr;
    const xMat4x3& m = *o->model->Mat;
    const xVec3 ppos = modelPos(player);
    const xVec3 d = ppos - m.pos;
    xVec3 local;
    xMat3x3Tolocal(&local, &m, &d);
    // In the platform's local frame the player must lie within 0.75 (0.5625 squared) of the point
    // 2 units along local z; height is ignored.
    if (local.x * local.x + (local.z - 2.0f) * (local.z - 2.0f) >= 0.5625f)
        return nullptr;
    // The throw point is 1.229 up and 2 back along the platform's axes. It is accepted only when
    // it lies ahead of the player's facing on the ground plane.
    const xVec3 t = m.pos + m.up * 1.229f - m.at * 2.0f;
    const xVec3 at = facing(player);
    if ((t.x - ppos.x) * at.x + (t.z - ppos.z) * at.z <= 0.0f)
        return nullptr;
    aimGrabAt(t);
    return o;
}

xEnt* throwTarget(xEnt* player) {
    // A reticle target of type 3 takes precedence over the search.
    if (gReticleTarget[0] != nullptr && sTypeOfTarget[0] == 3)
        return gReticleTarget[0];
    return GetDorrelTarget(player);
}

} // namespace

xEnt* GetDorrelTarget(xEnt* player) {
    // A launcher platform underfoot wins first. Otherwise the scan picks the scene entity most
    // aligned with the throw direction among those in range, never the carried one. aimGrabAt runs
    // for each new best, so the last call aims at the winner.
    zPlayerGlobals& p = P();
    zScene* scene = globals.sceneCur;
    if (player == nullptr)
        return nullptr;
    if (xEnt* plat = platformThrowTarget(player))
        return plat;
    if (scene == nullptr || scene->objects == nullptr)
        return nullptr;
    const xVec3 ppos = modelPos(player);
    xEnt* carried = p.carryEnt;
    const bool carryingFruit = carried != nullptr && zThrown_IsFruit(carried, nullptr) != 0;
    const bool carryingType52 = carried != nullptr && isEnemy(carried) &&
                                zNMECommonFromEnt(carried)->typeId == NPC_TYPE_LAST_TIKI;
    // D is the horizontal unit vector of sThrowAngle.
    const xVec3 D = {std::sin(sThrowAngle), 0.0f, std::cos(sThrowAngle)};
    const bool charged = level(PLYRATAK_THROW) >= 1 && gThrowPower != 0.0f;

    xEnt* best = nullptr;
    float bestC = -1.0f;
    float bestY = 0.0f;
    for (int32_t i = 0; i < scene->numObjects; i++) {
        xBase* b = scene->objects[i];
        if (b == nullptr || b->kind == nullptr || !(b->kind->flags & XKIND_ENTITY))
            continue;
        xEnt* e = xEntFromBase(b);
        if (e == carried)
            continue;
        const uint8_t type = b->baseType;
        // Hidden entities are skipped, except buttons.
        if (!shown(e) && type != BT_BUTTON)
            continue;
        float heightLimit = p.carry.throwMaxHeight;
        // A simple object qualifies only as a fruit stack target while fruit is carried. It needs
        // extraFlags bit 0x8 and is held to the stack height limit.
        if (type == BT_SIMPLE_OBJECT) {
            if (!carryingFruit || (e->extraFlags & 0x8) == 0 || zThrown_IsFruit(e, nullptr) == 0)
                continue;
            heightLimit = p.carry.throwMaxStack;
        } else if (isEnemy(e)) {
            if ((zNMECommonFromEnt(e)->nmeFlags & 0x10) == 0)
                continue;
        } else if (type == BT_BUTTON) {
            _zEntButton* button = asButton(e);
            if (button == nullptr)
                continue;
            const uint32_t mask = button->pressMask;
            // While carrying fruit, a button needs a mask bit from 0x10080, collPenMask bit 0x10,
            // and must not be down. Otherwise it needs bit 0x40, or a bit of 0x2040 when the
            // carried enemy is of the last tiki type.
            if (carryingFruit) {
                if ((mask & 0x10080) == 0 || (e->collPenMask & 0x10) == 0 || buttonPressed(button))
                    continue;
            } else if ((mask & (carryingType52 ? 0x2040u : 0x40u)) == 0) {
                continue;
            }
        } else {
            continue;
        }
        const xVec3 epos = modelPos(e);
        const xVec3 d = epos - ppos;
        const float h2 = d.x * d.x + d.z * d.z;
        const float h = h2 == 0.0f ? 0.0f : std::sqrt(h2);
        // c is the cosine of the ground-plane angle to D; an entity straight above or below the
        // player gets 0.
        const float c = h > 0.0f ? (d.x * D.x + d.z * D.z) / h : 0.0f;
        bool accept;
        // A charged throw uses the 3D angle and the hammer distance range, with no height test. An
        // uncharged throw checks the ground distance, the height window and the ground angle. Both
        // compare squared distances.
        if (charged) {
            const float len = xVec3Length(&d);
            const float cos3 = len > 0.0f ? xVec3Dot(&d, &D) / len : 0.0f;
            const float lo = p.carry.throwHammerMinDist, hi = p.carry.throwHammerMaxDist;
            accept = cos3 >= p.carry.throwMaxCosAngle && lo * lo < h2 && h2 < hi * hi;
        } else {
            const float lo = p.carry.throwMinDist, hi = p.carry.throwMaxDist;
            accept = lo * lo < h2 && h2 < hi * hi && p.carry.throwMinHeight < d.y &&
                     d.y < heightLimit && c >= p.carry.throwMaxCosAngle;
        }
        if (!accept)
            continue;
        // Ties within 0.01 of cosine favour height. Against a best of 0.905, a higher entity wins
        // with 0.90, while a lower one needs at least 0.915.
        bool take;
        if (best == nullptr)
            take = true;
        else if (epos.y > bestY)
            take = c + 0.01f >= bestC;
        else
            take = c - 0.01f >= bestC;
        if (take) {
            best = e;
            bestC = c;
            bestY = epos.y;
            aimGrabAt(epos);
        }
    }
    return best;
}

uint32_t DorrelGrabCB(xAnimTransition*, xAnimSingle*, void*) {
    // The sounds, the line, the carry comment timer and the cleared throw power apply even when
    // nothing was found.
    zPlayerGlobals& p = P();
    xEnt* o = sGrabFound;
    sndPlay(ePlayerSnd_Lift);
    zEntPlayer_SNDPlayStream(LINE_LIFT);
    sQelCarryCommentTimer.remaining = sQelCarryCommentTimer.period;
    gThrowPower = 0.0f;
    if (o == nullptr)
        return 0;
    p.carryEnt = o;
    p.grabActive = 1;
    p.grabAboveItem = 0;
    const bool boulder = o->base.baseType == BT_BOULDER;
    // Boulders are aimed at by their bound centre, other entities by their model position.
    const xVec3 opos = boulder ? xBoundCenter(o->bound) : modelPos(o);
    const xEntFrame* f = playerFrame();
    const xVec3 from = f != nullptr ? f->transform.pos : xVec3{0.0f, 0.0f, 0.0f};
    p.grabYaw = xAngleClampFast(std::atan2(opos.x - from.x, opos.z - from.z));
    p.grabTime = 0.0f;
    // The hand point of the pick-up comes with the carry pose.
    p.grabOffset = {0.0f, 0.0f, 0.0f};
    // carryMat keeps the object's rotation with the grab yaw taken out (a turn by −grabYaw), and
    // its position is zeroed.
    if (o->model != nullptr && o->model->Mat != nullptr) {
        xMat3x3 turn;
        xMat3x3RotY(&turn, -p.grabYaw);
        xMat3x3Mul(&p.carryMat, &turn, o->model->Mat);
    }
    p.carryMat.pos = {0.0f, 0.0f, 0.0f};
    // Clears bit 0x10 of the carried entity's collPenMask.
    o->collPenMask &= static_cast<uint8_t>(~0x10);
    zThrown_AddFruit(o);
    // Carried enemies enter carry state 1; the hammer moves them to 2.
    if (isEnemy(o))
        zNMECommonFromEnt(o)->SetCarryState(1);
    sThrowDecalFactor = 0.0f;
    return 0;
}

uint32_t DorrelGrabThrowStartCB(xAnimTransition*, xAnimSingle*, void* data) {
    // data, when given, is the entity whose throw target is sought; otherwise the player's.
    hammer_button = 1;
    hammer_start = 0;
    P().throwTarget =
        throwTarget(static_cast<xEnt*>(data) != nullptr ? static_cast<xEnt*>(data) : P().ent);
    P().throwPlatformTarget = nullptr;
    sQelCarryCommentTimer.remaining = 0.0f;
    return 0;
}

uint32_t DorrelHammerCB(xAnimTransition*, xAnimSingle*, void*) {
    xEnt* carried = P().carryEnt;
    if (carried != nullptr && isEnemy(carried))
        zNMECommonFromEnt(carried)->SetCarryState(2);
    hammer_first = 1;
    hammer_throw = 0;
    sLastHammerTime = 0.0f;
    sndPlay(ePlayerSnd_HammerThrowLoop);
    // The pitch is set only when the current character has that sound.
    if (gCurrentPlayer >= 0 && gCurrentPlayer < PLAYER_SND_CHARACTERS &&
        sPlayerSnd[gCurrentPlayer][ePlayerSnd_HammerThrowLoop] != 0)
        zEntPlayer_SNDSetPitch(ePlayerSnd_HammerThrowLoop, 1.0f);
    sQelCarryCommentTimer.remaining = 0.0f;
    return 0;
}

uint32_t DorrelHammerSpinCB(xAnimTransition*, xAnimSingle*, void*) {
    sThrowChargeTime = 0.0f;
    return 0;
}

uint32_t DorrelHammerThrowCB(xAnimTransition*, xAnimSingle*, void* data) {
    // The target is chosen again at the moment of the throw, the same way as at the throw's start.
    P().throwTarget =
        throwTarget(static_cast<xEnt*>(data) != nullptr ? static_cast<xEnt*>(data) : P().ent);
    P().throwPlatformTarget = nullptr;
    zEntPlayer_SNDStop(ePlayerSnd_HammerThrowLoop);
    sndPlay(ePlayerSnd_HammerThrow);
    zEntPlayer_SNDPlayStream(LINE_HAMMER);
    return 0;
}

// ---- The attack steps of the player update ------------------------------------------------

namespace {

// Height offsets from the target for the gauntlet: on buttons with asset flag 0x4, and on
// platforms with a bash link.
constexpr float GAUNTLET_TWEAK_BUTTON_Y = -1.55f;
constexpr float GAUNTLET_TWEAK_PLAT_BASH_Y = -0.8f;
// The bubble blast spawned when the charge attaches.
constexpr uint32_t GAUNTLET_BUBBLES = 100;
constexpr float GAUNTLET_BUBBLE_RADIUS = 0.3f;
constexpr float GAUNTLET_BUBBLE_VEL = 2.0f;
constexpr float GAUNTLET_BUBBLE_RAND_VEL = 1.0f;
// extraFlags bit of entities that react to bash, slam and cartwheel contacts.
constexpr uint16_t BASH_REACTIVE = 0x10;
// Bit of a state's UserFlags marking a sliding state.
constexpr uint32_t STATE_SLIDING = 0x1000;
constexpr float STUN_RING_DELAY = 2.0f;
constexpr float GAUNTLET_EARLY = 0.5f; // a second Y this soon after the gauntlet is ignored
// Bone numbers for contrails, ended by 0; at most four are used.
const uint8_t sContrailBones[] = {22, 30, 38, 42, 0};

xAnimSingle* primarySingle(xEnt* ent) {
    // The first animation single, or null when the model has none.
    xModelInstance* m = ent != nullptr ? ent->model : nullptr;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}

bool hit(const xCollis* c) {
    return c != nullptr && (c->flags & XCOLLIS_HIT) != 0;
}

bool bashReactive(const xEnt* e) {
    return e != nullptr && (e->extraFlags & BASH_REACTIVE) != 0;
}

bool isPaddle(const xEnt* e) {
    return e->base.baseType == BT_PLATFORM && e->subtype == 12;
}

uint32_t assetFlags(const xEnt* e) {
    return e->asset != nullptr ? e->asset->flags : 0;
}

// The world position of a hand tag; the model position when the model has no geometry.
xVec3 handPos(xEnt* ent, const xModelTag& tag) {
    xModelInstance* m = ent->model;
    xVec3 out = modelPos(ent);
    if (m != nullptr && m->Atomic != nullptr && m->Mat != nullptr)
        iModelTagEval(m->Atomic, &tag, reinterpret_cast<RwMatrix*>(m->Mat), &out);
    return out;
}

void makeSphere(xBound& b, const xVec3& centre, float r) {
    // The bound is zeroed before the sphere is made, so no field keeps an old value.
    b = {};
    xBoundMakeSphere(b, centre, r);
}

// One attack sphere of radius r at centre, for the given kind.
void attack(xEnt* ent, xScene* scene, const xVec3& centre, float r, en_plyratak kind) {
    xBound b;
    makeSphere(b, centre, r);
    AttackBoundCollide(ent, static_cast<zScene*>(scene), &b, kind);
}

void gauntletTest(xEnt* ent, xScene* scene, const xVec3& centre, float r) {
    // The same three grids as an attack, tested with CheckObjectAgainstGauntlet and no attack
    // kind.
    xBound b;
    makeSphere(b, centre, r);
    AttackCheckData d = {ent, static_cast<zScene*>(scene), &b, 0, PLYRATAK_NONE};
    xVec3 c = centre;
    xGridCheckPosition(&colls_grid, &c, &b.qcd, CheckObjectAgainstGauntlet, &d);
    xGridCheckPosition(&colls_oso_grid, &c, &b.qcd, CheckObjectAgainstGauntlet, &d);
    xGridCheckPosition(&npcs_grid, &c, &b.qcd, CheckObjectAgainstGauntlet, &d);
}

void setVerticalVelocity(xEnt* ent, float vy) {
    if (ent->frame != nullptr)
        ent->frame->velocity.y = vy;
}

float verticalVelocity(const xEnt* ent) {
    return ent->frame != nullptr ? ent->frame->velocity.y : 0.0f;
}

bool hasBashLink(const xEnt* e) {
    // True when any of the entity's links fires on the bubble bash hit event.
    for (uint32_t i = 0; e->base.link != nullptr && i < e->base.linkCount; i++)
        if (e->base.link[i].srcEvent == EV_HIT_BUBBLE_BASH)
            return true;
    return false;
}

// Places the gauntlet on what it is attached to and lets it go.
void startGauntlet(xEnt* ent) {
    // Requires sGauntletHaz to be set.
    zNMEHazard* h = sGauntletHaz;
    const xVec3 hand = handPos(ent, sTamblorRHand);
    // The charge takes the player's rotation but keeps its own position.
    if (h->model != nullptr && h->model->Mat != nullptr && ent->model->Mat != nullptr) {
        xMat4x3& hm = *h->model->Mat;
        const xVec3 keep = hm.pos;
        static_cast<xMat3x3&>(hm) = *ent->model->Mat;
        hm.pos = keep;
    }
    if (xEnt* t = h->typdata.gauntlet.attached) {
        const xVec3 tp = modelPos(t);
        float dy = 0.0f, blend = 0.0f;
        bool height = false;
        // Enemies place the charge 0.8 below them and halfway toward them. Buttons pull it 30%
        // toward them, and 1.55 below only with asset flag 0x4. Platforms with a bash link place
        // it 0.8 below with no pull. For example, a hand at x = 0 and an enemy at x = 2 give x =
        // 1.
        if (isEnemy(t)) {
            dy = -0.8f;
            blend = 0.5f;
            height = true;
        } else if (t->base.baseType == BT_BUTTON) {
            blend = 0.3f;
            if (assetFlags(t) & 0x4) {
                dy = GAUNTLET_TWEAK_BUTTON_Y;
                height = true;
            }
        } else if (t->base.baseType == BT_PLATFORM) {
            if (hasBashLink(t)) {
                dy = GAUNTLET_TWEAK_PLAT_BASH_Y;
                height = true;
            }
        }
        xVec3 q = hand;
        if (height)
            q.y = tp.y + dy;
        q.x += (tp.x - q.x) * blend;
        q.z += (tp.z - q.z) * blend;
        if (t->model != nullptr && t->model->Mat != nullptr) {
            // The point is stored in the target's local frame, together with Euler angles of the
            // target and the player.
            xMat4x3Tolocal(&h->typdata.gauntlet.offset, t->model->Mat, &q);
            h->typdata.gauntlet.angEnt = PlyrBang::EulerOfRows(*t->model->Mat);
        }
        if (ent->frame != nullptr)
            h->typdata.gauntlet.angPlayer = PlyrBang::EulerOfRows(ent->frame->transform);
        zFX_SpawnBubbleBlast(&hand, GAUNTLET_BUBBLES, GAUNTLET_BUBBLE_RADIUS, GAUNTLET_BUBBLE_VEL,
                             GAUNTLET_BUBBLE_RAND_VEL);
    }
    // Starts after BBashGauntletDelay; both flags are cleared, so the start happens once per
    // charge.
    h->Start(&hand, P().g.BBashGauntletDelay);
    xVec3 sparks = h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->pos : h->pos;
    zEntPlayerFX::GauntletExplosion::Sparks(sparks);
    sGauntletStartHaz = 0;
    sGauntletBoundHit = 0;
    sndPlay(ePlayerSnd_BashHit2);
}

void bubbleBash(xEnt* ent, xScene* scene, xAnimSingle* single) {
    zPlayerGlobals& p = P();
    const int32_t l = level(PLYRATAK_BASH);
    // Level 1 tests after 0.35 s with the body radius; higher levels test after 0.45 s with a
    // radius of 0.3, and only while rising or still.
    const float t0 = l < 2 ? 0.35f : 0.45f;
    const float r = l < 2 ? ent->bound.sph.r : 0.3f;
    if (single->Time > t0 && verticalVelocity(ent) >= 0.0f) {
        xVec3 hand = handPos(ent, sTamblorRHand);
        hand.y += 0.2f;
        // Level 1 strikes directly; higher levels search for a gauntlet target until one is found.
        if (l < 2)
            attack(ent, scene, hand, r, PLYRATAK_BASH);
        else if (sGauntletBoundHit == 0)
            gauntletTest(ent, scene, hand, r);
    }
    xCollis* h = contact(ent, COLLIS_HEAD);
    if (h == nullptr)
        return;
    xEnt* o = h->optr;
    bool pass = false;
    // Only level 1 reacts to what the head touches: reacting entities get the bash event, and
    // plain contacts spawn a small slam.
    if (l == 1) {
        if (!hit(h) || o == nullptr || !bashReactive(o)) {
            if (hit(h)) {
                const xVec3 hand = handPos(ent, sTamblorRHand);
                zFX_SpawnBubbleSlam(&hand, 24, 0.15f, 10.0f, 2.0f);
            }
        } else {
            // Paddles with asset flag 0x100 are turned upward.
            if (isPaddle(o) && (assetFlags(o) & 0x100)) {
                const xVec3 up = {0.0f, 1.0f, 0.0f};
                zPlatform_PaddleCollide(h, &xBoundCenter(ent->bound), &up, 1);
            }
            send(o, EV_HIT_BUBBLE_BASH, true);
        }
        if (hit(h) && o != nullptr) {
            const uint8_t type = o->base.baseType;
            if (xEntBoulder* b = asBoulder(o)) {
                if (boulderFlags(b) & XBOULDER_HIT_BY_PLAYER) {
                    // Boulders that accept player hits get two hit events and an upward push of
                    // 25.
                    send(o, XEVENT_HIT, false);
                    send(o, XEVENT_HIT, false);
                    const xVec3 push = {0.0f, 25.0f, 0.0f};
                    xEntBoulder_AddForce(b, &push);
                }
            } else if (_zEntButton* button = asButton(o)) {
                zEntButton_Press(button, 0x4);
            } else if (isEnemy(o)) {
                damage(o, 2, &h->tohit);
                // A killed enemy, or a simple object whose collCheckMask lacks 0x10, lets the
                // player pass through.
                pass = !healthy(o);
            } else if (type == BT_SIMPLE_OBJECT) {
                pass = (o->collCheckMask & 0x10) == 0;
            }
        }
    }
    // At levels 2 and up, the bowl ball under the head is ignored.
    const xEntBoulder* ball = zEntPlayerGetBBowl();
    if (o != nullptr && (l == 1 || ball == nullptr || o != &ball->ent)) {
        // Passing clears the contact's hit flag and restores the previous vertical velocity;
        // otherwise the bash is marked struck and the rise stops.
        if (pass) {
            h->flags &= ~XCOLLIS_HIT;
            if (ent->frame != nullptr)
                ent->frame->velocity.y = ent->frame->prevVelocity.y;
        } else {
            bbash_hit = 1;
            setVerticalVelocity(ent, 0.0f);
        }
    }
    (void)p;
}

void gauntlet(xEnt* ent, xScene* scene, xAnimSingle* single) {
    zPlayerGlobals& p = P();
    // During the bash start states, a struck head contact gets the charge attached, and either
    // that or a found bound asks for the start.
    if (stateIs(single, "BbashStart01") || stateIs(single, "BbashStart02")) {
        const xCollis* h = contact(ent, COLLIS_HEAD);
        if (bbash_hit != 0 && hit(h) && h->optr != nullptr) {
            zEntPlayerGauntletSetup(h->optr);
            sGauntletStartHaz = 1;
        }
        if (sGauntletBoundHit != 0)
            sGauntletStartHaz = 1;
    }
    // The start waits for 0.1 s into the strike state, unless the bound test found a target.
    if (sGauntletStartHaz != 0 && sGauntletHaz != nullptr &&
        ((stateIs(single, "BbashStrike01") && single->Time > 0.1f) || sGauntletBoundHit != 0))
        startGauntlet(ent);
    // A second bash press explodes the charge, but not in its first 0.5 s: remaining must fall
    // below the start delay less GAUNTLET_EARLY.
    if (sGauntletHaz != nullptr &&
        sGauntletHaz->remaining < p.g.BBashGauntletDelay - GAUNTLET_EARLY && noControlOwner() &&
        pressed(PAD_BASH)) {
        gBashButton = 1;
        zEntPlayerExplodeGauntlet();
    }
    // While the blast radius is non-zero, the blast strikes as a bash each frame, at the charge's
    // model position or its own.
    if (sGauntletBlastRadius != 0.0f && sGauntletHaz != nullptr) {
        const xVec3 c = sGauntletHaz->model != nullptr && sGauntletHaz->model->Mat != nullptr
                            ? sGauntletHaz->model->Mat->pos
                            : sGauntletHaz->pos;
        attack(ent, scene, c, sGauntletBlastRadius, PLYRATAK_BASH);
        zEntPlayerFX::GauntletExplosion::Explode(sGauntletHaz->pos);
    }
}

bool slamState(const xAnimSingle* s) {
    // The bounce and stun states in which slam() runs.
    static const char* const names[] = {"BbounceAttack01", "BbounceStart01", "StunJump",
                                        "StunJump02",      "StunFall",       "StunFall02",
                                        "StunLand",        "StunLand02"};
    for (const char* n : names)
        if (stateIs(s, n))
            return true;
    return false;
}

void slam(xEnt* ent, xScene* scene, xAnimSingle* single) {
    zPlayerGlobals& p = P();
    // While falling, a sphere of half the body radius leads the body by up to half a radius. s =
    // min(1, predictSpeed / 5), so at speed 2.5 the centre moves 0.25 radii along predictDir.
    if (verticalVelocity(ent) < 0.0f) {
        const float r0 = ent->bound.sph.r;
        const float s = std::fmin(1.0f, p.predictSpeed / 5.0f);
        xVec3 c = modelPos(ent);
        c.x += s * 0.5f * r0 * p.predictDir.x;
        c.z += s * 0.5f * r0 * p.predictDir.z;
        attack(ent, scene, c, 0.5f * r0, PLYRATAK_BELLYFLOP);
    }
    xCollis* f = contact(ent, COLLIS_FLOOR);
    if (f == nullptr)
        return;
    xEnt* o = f->optr;
    bool pass = o == nullptr;
    // Without floor contact the slam warp is switched off. With it, reacting entities get the slam
    // event in stun states and the bounce event otherwise, paddles with asset flag 0x200 turn
    // downward, and the warp updates.
    if (!hit(f)) {
        zEntPlayerFX::SlamWarp::SetWarp(false);
    } else {
        if (bashReactive(o)) {
            if (isPaddle(o) && (assetFlags(o) & 0x200)) {
                const xVec3 down = {0.0f, -1.0f, 0.0f};
                zPlatform_PaddleCollide(f, &xBoundCenter(ent->bound), &down, 1);
            }
            const bool stun = stateStartsWith(single, "Stun");
            send(o, stun ? EV_HIT_DORREL_SLAM : EV_HIT_BUBBLE_BOUNCE, false, &ent->base);
        }
        zEntPlayerFX::SlamWarp::Update(update_dt);
    }
    if (hit(f) && o != nullptr) {
        if (_zEntButton* button = asButton(o)) {
            // Button mask 0x100 for player 1, 0x2 otherwise.
            zEntButton_Press(button, gCurrentPlayer == 1 ? 0x100 : 0x2);
        } else if (isEnemy(o)) {
            damage(o, 1, &f->tohit);
            pass = !healthy(o);
        } else if (o->base.baseType == BT_SIMPLE_OBJECT) {
            send(o, XEVENT_HIT, true);
            pass = (o->collCheckMask & 0x10) == 0;
        }
    }
    if (o != nullptr) {
        // Passing through clears the hit flag; otherwise the bounce is marked struck and the fall
        // stops.
        if (pass) {
            f->flags &= ~XCOLLIS_HIT;
        } else {
            bbounce_hit = 1;
            setVerticalVelocity(ent, 0.0f);
        }
    }
}

void cartwheel(xEnt* ent, xScene* scene, xAnimSingle* single) {
    zPlayerGlobals& p = P();
    // Releasing X re-arms the cartwheel check.
    if (gCartwheelButton != 0 && noControlOwner() && released(XPAD_X))
        gCartwheelButton = 0;
    // Outside Cartwheel01 the shield is hidden and nothing else runs.
    if (!stateIs(single, "Cartwheel01")) {
        zEntPlayerFX::CartShield::SetVisible(0);
        return;
    }
    if (cartwheel_first != 0 && single->Time > 0.47f)
        cartwheel_first = 0;
    if (level(PLYRATAK_CARTWHEEL) > 1) {
        // The upgraded cartwheel's sphere has radius 2 × (1 + 0.1 × CartwheelDamageSize) × body
        // radius; a size of 5 and a radius of 0.5 give 1.5.
        const float r = 2.0f * (0.1f * p.g.CartwheelDamageSize + 1.0f) * ent->bound.sph.r;
        attack(ent, scene, xBoundCenter(ent->bound), r, PLYRATAK_CARTWHEEL);
        zEntPlayerFX::CartShield::SetVisible(1);
    }
    zEntPlayerFX::Ribbon::EnableRibbonCartWheel();
    xCollis* c = contact(ent, COLLIS_FRONT);
    if (c == nullptr)
        return;
    xEnt* o = c->optr;
    bool pass = false;
    // Only a reacting entity in front contact is struck; a dead enemy or a passable simple object
    // lets the cartwheel through.
    if (hit(c) && bashReactive(o)) {
        if (_zEntButton* button = asButton(o)) {
            zEntButton_Press(button, 0x20000);
        } else if (isEnemy(o)) {
            damage(o, 20, &c->tohit);
            pass = !healthy(o);
        } else if (o->base.baseType == BT_SIMPLE_OBJECT) {
            send(o, XEVENT_HIT, true);
            pass = (o->collCheckMask & 0x10) == 0;
        }
    }
    if (o != nullptr && pass)
        c->flags &= ~XCOLLIS_HIT;
}

} // namespace

void zEntPlayerStunLandingUpdate(xEnt* ent, xScene*, float dt) {
    xAnimSingle* single = primarySingle(ent);
    xVec3 p = modelPos(ent);
    if (single != nullptr && StunBubbleTrail(single) != 0)
        zFX_SpawnBubbleTrail(&p, 1, nullptr, nullptr);
    // Counted down to exactly 0 and never below, so the test for 0 below can match.
    if (sRingDelay > 0.0f)
        sRingDelay -= std::fmin(dt, sRingDelay);
    // The landing effects run only in the first 0.25 s of StunLand or StunLand02.
    if (single == nullptr || !(stateIs(single, "StunLand") || stateIs(single, "StunLand02")) ||
        single->Time >= 0.25f)
        return;
    if (level(PLYRATAK_BELLYFLOP) == 1) {
        zFX_SpawnBubbleSlam(&p, 8, 0.15f, 6.0f, 1.0f);
        return;
    }
    if (level(PLYRATAK_BELLYFLOP) < 2)
        return;
    // A ring forms only when the delay is spent and the floor contact is within 2 units.
    if (sRingDelay == 0.0f) {
        const xCollis* f = contact(ent, COLLIS_FLOOR);
        const float dist = f != nullptr ? f->dist : 0.0f;
        if (dist > 2.0f)
            return;
        // Moves the point along tohit by dist, then 0.2 up.
        if (f != nullptr)
            p = p + f->tohit * f->dist;
        p.y += 0.2f;
        zFXDorrelStun(&p);
        sRingDelay = STUN_RING_DELAY;
    }
    zFX_SpawnBubbleSlam(&p, 24, 0.15f, 12.0f, 2.0f);
}

void zEntPlayerSlideAttackUpdate(xEnt* ent, xScene* scene, float dt) {
    zPlayerGlobals& p = P();
    xAnimSingle* single = primarySingle(ent);
    const uint32_t flags =
        single != nullptr && single->State != nullptr ? single->State->UserFlags : 0;
    // In sliding states or on the slide ground, a sphere 0.3 larger than the body leads it by 1.25
    // frames of motion; a slide speed of 8 at dt 1/60 moves it about 0.17.
    if ((flags & STATE_SLIDING) != 0 || tslide_ground != 0) {
        xVec3 c = xBoundCenter(ent->bound);
        c.x += 1.25f * dt * p.slideVel.x;
        c.y += 1.25f * dt * verticalVelocity(ent);
        c.z += 1.25f * dt * p.slideVel.z;
        attack(ent, scene, c, ent->bound.sph.r + 0.3f, PLYRATAK_SLIDE);
    }
    // Contrails are only for the first character's model.
    if (ent->model != p.modelTamblor || single == nullptr || ent->model == nullptr ||
        ent->model->Mat == nullptr)
        return;
    if (BubbleBashContrails(single) == 0 && BubbleBounceContrails(single) == 0)
        return;
    xVec3 pos[4], vel[4];
    uint32_t n = 0;
    const xModelInstance* m = ent->model;
    for (const uint8_t* b = sContrailBones; *b != 0 && n < 4; b++) {
        // Skips bone numbers not below BoneCount; a bone's matrix is read at index bone + 1, after
        // the model's own matrix.
        if (*b + 1u >= static_cast<uint32_t>(m->BoneCount) + 1u)
            continue;
        xVec3 bone;
        xMat4x3Toworld(&bone, m->Mat, &m->Mat[*b + 1].pos);
        // Each bubble is jittered by up to ±0.05 in position and ±0.1 in velocity.
        pos[n] = {bone.x + 0.1f * (xrand_GenRandFloat() - 0.5f),
                  bone.y + 0.1f * (xrand_GenRandFloat() - 0.5f),
                  bone.z + 0.1f * (xrand_GenRandFloat() - 0.5f)};
        vel[n] = {0.2f * (xrand_GenRandFloat() - 0.5f), 0.2f * (xrand_GenRandFloat() - 0.5f),
                  0.2f * (xrand_GenRandFloat() - 0.5f)};
        n++;
    }
    if (n != 0)
        zParPTankSpawnBubbles(pos, vel, n, 1.0f);
}

void zEntPlayerBashEndUpdate(xEnt* ent, xScene*, float dt) {
    // Waits while a bash state still plays; the countdown starts only after.
    if (bbash_end_tmr == 0.0f || stateStartsWith(primarySingle(ent), "Bbash"))
        return;
    bbash_end_tmr -= dt;
    if (bbash_end_tmr < 0.0f) {
        bbash_end_tmr = 0.0f;
        zCameraMinTargetHeightClear();
    }
}

void zEntPlayerMoveAttackUpdate(xEnt* ent, xScene* scene, float) {
    // Runs the attack steps in order: bash contact in the first character's bash start states, the
    // bash button re-arm, the gauntlet (first character, bash level 2 and up), the slam states,
    // and the cartwheel.
    zPlayerGlobals& p = P();
    xAnimSingle* single = primarySingle(ent);
    if (single == nullptr)
        return;
    const bool first = ent->model == p.modelTamblor;
    if (first && (stateIs(single, "BbashStart01") || stateIs(single, "BbashStart02")))
        bubbleBash(ent, scene, single);
    if (gBashButton != 0 && noControlOwner() && released(PAD_BASH))
        gBashButton = 0;
    if (first && level(PLYRATAK_BASH) >= 2)
        gauntlet(ent, scene, single);
    if (slamState(single))
        slam(ent, scene, single);
    cartwheel(ent, scene, single);
}

void zEntPlayerStunRingMessage(xEnt*, xScene*) {
    // Sends the area stun only while sRingDelay is 1.1 or more, the first 0.9 s after a ring. s
    // rises from 0 at 2.0 to 1 at 1.2, so the second value, 1 + 4s, grows from 1 to 5.
    if (sRingDelay < 1.1f)
        return;
    const float s = std::fmin(1.0f, 1.25f * (2.0f - sRingDelay));
    zNMEMsg_AreaPlayerStun(5.0f, 5.0f * s + (1.0f - s), nullptr);
}

void zEntPlayerSpinAttackUpdate(xEnt* ent, xScene* scene, float) {
    zPlayerGlobals& p = P();
    xAnimSingle* single = primarySingle(ent);
    if (!stateStartsWith(single, "Bspin") && !stateStartsWith(single, "Melee"))
        return;
    // The second character's model uses the belly bump and its hand tags; any other model uses the
    // spin.
    const bool second = ent->model == p.modelDorrel && p.modelDorrel != nullptr;
    const en_plyratak kind = second ? PLYRATAK_BELLYBUMP : PLYRATAK_SPIN;
    const int32_t l = level(kind);
    // A move without its power-up has no volume.
    if (l < 1)
        return;
    // Level 1 uses BSpinReach and BSpinRadius; upgraded, BSpinReachUpgrade and a radius 0.3
    // larger. Each centre sits reach − radius out, so the far edge lies at reach: a reach of 1.5
    // and a radius of 0.5 put centres 1.0 out.
    const float reach = l == 1 ? p.g.BSpinReach : p.g.BSpinReachUpgrade;
    const float radius = l == 1 ? p.g.BSpinRadius : 0.3f + p.g.BSpinRadius;
    const float len = reach - radius;
    const xVec3 R = handPos(ent, second ? sDorrelRHand : sTamblorRHand);
    const xVec3 L = handPos(ent, second ? sDorrelLHand : sTamblorLHand);
    const xVec3 c = xBoundCenter(ent->bound);
    const xVec3 mp = modelPos(ent);
    // At the hands' mean height, raised so the sphere's bottom stays 0.01 above the model
    // position.
    float y = 0.5f * (R.y + L.y);
    if (y - radius < mp.y + 0.01f)
        y = radius + mp.y + 0.01f;
    xVec3 centre[2], ribbon[2];
    const xVec3 hands[2] = {R, L};
    for (int32_t i = 0; i < 2; i++) {
        // Each centre lies along the ground-plane direction from the model to one hand; the ribbon
        // point lies 0.3 further out.
        xVec3 d = {hands[i].x - mp.x, 0.0f, hands[i].z - mp.z};
        xVec3Normalize(&d, &d);
        centre[i] = c + d * len;
        ribbon[i] = c + d * (0.3f + len);
        centre[i].y = y;
        ribbon[i].y = y;
    }
    // Spheres are tested only while bspinActive is set; the ribbon shows in the first 0.48 s
    // unless the state is blending.
    if (p.bspinActive != 0)
        for (const xVec3& v : centre)
            attack(ent, scene, v, radius, kind);
    const bool blending = single->BlendSingle != nullptr && single->BlendSingle->State != nullptr;
    if (!blending && single->Time < 0.48f) {
        if (second)
            zEntPlayerFX::Ribbon::EnableRibbonMelee(ribbon[1], ribbon[0]);
        else
            zEntPlayerFX::Ribbon::EnableRibbonKarateSpin(ribbon[0]);
    }
}

void zEntPlayerWallJumpSpawnBubbleRing() {
    // The ring spawns 0.18 out from the wall contact along its normal.
    const xVec3 pos = sWallContactPos + sWallNormal * 0.18f;
    zFX_SpawnBubbleRing(&pos, 50, 3.5f, 3.4f, 2.2f, &sWallNormal);
}
