/*
 * Flies thrown objects and keeps fruit alive after a throw, through one table of records,
 * zThrownList, whose first zThrownCount entries are live and kept without gaps. A launch
 * (zThrown_LaunchDir, LaunchPos or LaunchStack, all ending in zThrown_LaunchVel) matches the
 * entity's model to a row of zThrowableModels and takes a record that saves the entity's own
 * update callback and keep flag. It then installs zThrown_Update, which moves the object as a
 * sphere under the carry gravity, sweeps and collides it, and lets the row's collide handler
 * choose a bounce or a stop. Fruit at rest runs zFruit_Update, which counts down its lifetime,
 * flashes, bursts the fruit back home and regrows it; release gives the entity its saved state
 * back and moves the last record into the gap. zThrown_Setup must run first, deriving the default
 * launch speeds and the fruit lifetime from the carry tuning.
 */
#include "game/entity/zThrown.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntTeleportBox.h"
#include "game/entity/zGrid.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerRide.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

#include <cmath>

// Live records are the first zThrownCount entries. release keeps them contiguous by moving the
// last one into a freed slot, so a record's address changes whenever another record is released.
zThrownStruct zThrownList[ZTHROWN_MAX];

namespace {

// No lifetime, and the fruit's (from the carry tuning).
const float c_normal = 0.0f;
// Rows point at these two values. zThrown_Setup overwrites c_fruit with the carry tuning, and
// isFruitRow recognises a fruit row by its pointing at c_fruit, not by the value.
float c_fruit = 15.0f;
// Shared by every row: zThrown_Setup recomputes its two speeds, and each launch takes its grace
// from it.
zThrownLaunchParams l_normal = {10.0f, 15.0f, 0.2f};

// Object rows get a lifetime of 0, which the update paths read as none. Fruit rows add a shrapnel
// name and the height at which another fruit rests on top.
constexpr zThrowableModel object(const char* name, zThrownCollideCB collide) {
    return {name, collide, &c_normal, &l_normal, nullptr, 0.0f, 0, 0, 0, nullptr};
}
constexpr zThrowableModel fruit(const char* name, zThrownCollideCB collide, const char* shrapnel,
                                float stackHeight) {
    return {name, collide, &c_fruit, &l_normal, shrapnel, stackHeight, 0, 0, 0, nullptr};
}

// Row 0 is the launch's fallback for a model no other row names.
zThrowableModel zThrowableModels[] = {
    object("__default__", zThrownCollide_DestructObj),
    object("reallybigrock", zThrownCollide_DestructObj),
    object("b3_roof_chunk_sm_a", zThrownCollide_DestructObj),
    object("b3_roof_chunk_sm_b", zThrownCollide_DestructObj),
    object("b3_roof_chunk_sm_c", zThrownCollide_DestructObj),
    object("b3_roof_chunk_sm_d", zThrownCollide_DestructObj),
    object("b3_roof_chunk_sm_e", zThrownCollide_DestructObj),
    object("b3_roof_chunk_sm_f", zThrownCollide_DestructObj),
    object("crate_wood_bind", zThrownCollide_Tiki),
    object("crate_explode_bind", zThrownCollide_Tiki),
    object("crate_steel_bind", zThrownCollide_StoneTiki),
    fruit("fruit_freezy", zThrownCollide_ThrowFreeze, "fruit_freezy_shrapnel", 0.77f),
    fruit("fruit_freezy_bind", zThrownCollide_ThrowFreeze, "fruit_freezy_shrapnel", 0.77f),
    fruit("fruit_glow_blue", zThrownCollide_ThrowFruit, nullptr, 0.92f),
    fruit("fruit_glow_green", zThrownCollide_ThrowFruit, nullptr, 0.92f),
    fruit("fruit_glow_orange", zThrownCollide_ThrowFruit, nullptr, 0.92f),
    fruit("fruit_glow_red", zThrownCollide_ThrowFruit, nullptr, 0.92f),
    fruit("fruit_glow_yellow", zThrownCollide_ThrowFruit, nullptr, 0.92f),
    fruit("fruit_throw", zThrownCollide_ThrowFruit, "fruit_throw_shrapnel", 0.92f),
    fruit("fruit_throw_bind", zThrownCollide_ThrowFruit, "fruit_throw_shrapnel", 0.92f),
};
constexpr int32_t kModelCount =
    static_cast<int32_t>(sizeof(zThrowableModels) / sizeof(zThrowableModels[0]));
// The row hashes are computed once, on first need.
bool sHashed = false;

// A fruit killed by a touch expires on its next update.
constexpr float KILLED_LIFETIME = 1e-6f;
// The lifetime of a lower fruit that is not in the list.
constexpr float UNREGISTERED_LIFETIME = 1000.0f;
// An expired fruit waits at home this small, uncollidable, and grows back in half a second.
constexpr float GROWN_OUT = 1e-5f;
constexpr float REGROW_TIME = 0.5f;
// It waits while the player stands this close to its home.
constexpr float REGROW_CLEARANCE = 1.4f;
// What the player's collision tests an entity with, and the base flag that keeps an
// object updated however far from the camera.
constexpr uint8_t COLL_PLAYER = 0x10;
constexpr uint16_t BASE_ALWAYS_UPDATE = 0x80;
// Marks an entity (extraFlags) and its asset (moreFlags) as throwable at set-up.
constexpr uint8_t THROWABLE = 0x8;
// An entity with this extra flag gets hit events from a thrown object.
constexpr uint16_t HAS_DESTRUCTIBLE = 0x10;
// An entity with this flag makes a thrown object's hit on it count in CauseDamage.
constexpr uint8_t BOUNCE_BACK = 0x20;
// The base type that zThrown_Setup scans besides simple objects; objects of this type get the
// hit-by-throwable event.
constexpr uint8_t BT_THROWABLE_27 = 27;
// The limit on a flying object's falling speed.
constexpr float FALL_SPEED_MAX = 35.0f;
// Squared, so a powered throw can explode only within 4 units of its target.
constexpr float POWERED_RANGE2 = 16.0f;
// Steps no longer than this are not swept.
constexpr float SWEEP_MIN = 0.05f;
// Seconds between two fruit landing sounds.
constexpr float SND_LAND_GAP = 0.2f;
// How far above the lower object's top a stack throw aims.
constexpr float STACK_AIM_RISE = 0.2f;
// Squared, so a fruit passing within about 0.14 of its stack target is snapped onto it.
constexpr float STACK_STEER2 = 0.02f;
constexpr float STACK_REACH2 = 0.0225f; // 0.15 squared
// A fruit stacks after a wall hit only when its last position was more than this far above the
// lower fruit.
constexpr float STACK_ABOVE = 0.8f;
// A lower fruit with no more than this much lifetime left takes no stack.
constexpr float STACK_LIFE_MIN = 0.1f;
// Radius around a flying object's bound centre within which it holds buttons down.
constexpr float BUTTON_TOUCH = 0.5f;
// Hit normals with y below this count as walls, steeper than about 45 degrees.
constexpr float WALL_NORMAL_Y = 0.707f;
// A button hit whose normal y is below this in size is hit on its side, steeper than about 15
// degrees, and bounces the fruit off.
constexpr float BUTTON_SIDE_NORMAL_Y = 0.965926f;
// A wall normal with y below this faces down, so the hit is treated as a ceiling.
constexpr float CEILING_NORMAL_Y = -0.5f;

constexpr uint32_t EV_DESTROY = 22;
constexpr uint32_t EV_KILL = 37;
constexpr uint32_t EV_HIT = 58;
constexpr uint32_t EV_HIT_BY_THROWABLE = 360;
constexpr uint32_t EV_PLATFORM_PAUSE = 550;
constexpr int32_t DMG_THROWN = 8;
constexpr int32_t DMG_SURFACE = 17;
constexpr int32_t NME_TYPE_TIKI_STONE = 52;
constexpr int32_t NME_TYPE_ESSALY = 101;
constexpr int32_t NME_TYPE_NPC_QEL = 103;
constexpr int32_t CARRY_NONE = 0;
constexpr uint32_t BUTTON_PRESS_OBJECT = 0x40;
constexpr uint32_t BUTTON_PRESS_FRUIT = 0x80;
constexpr uint32_t BUTTON_HOLD_THROWN = 0x12000;
constexpr uint32_t BUTTON_HOLD_TOUCH = 0x10000;
// Slot 0 holds the floor hit and slots 6 to 17 the entity hits; the scans here read only those.
constexpr int FIRST_HIT = 6;
constexpr int COLL_SLOTS = 18;

// The fruit's flashing as its lifetime runs out: (seconds left, colour multiplier), linearly
// between the pairs.
struct FlashStep {
    float time;
    float colour;
};
constexpr FlashStep kFruitPattern[] = {{6.0f, 1.0f}, {3.2f, 0.3f},  {3.0f, 1.0f},
                                       {2.2f, 0.3f}, {2.0f, 1.0f},  {1.2f, 0.3f},
                                       {1.0f, 1.0f}, {0.0f, 0.15f}, {-1.0f, 0.0f}};

// Squared distance to the powered throw's target at the last update. A powered launch sets it to
// the range, so the first sample inside the range cannot count as moving away.
float sLastThrownDistance = 0.0f;
// Counts down between fruit landing sounds; 0 means a sound may play.
float sSNDLandTimer = 0.0f;
// One frame shared by every frameless enemy in flight; it is lent only for the length of one
// zThrown_Update.
xEntFrame tmpNPCframe;
// Set by each collide handler before zThrownCollide_CauseDamage, which presses buttons with it.
uint32_t sThrowButtonMask = BUTTON_PRESS_OBJECT;
// Nonzero only during zThrownCollide_ThrowFreeze's call, where it makes CauseDamage freeze goo.
uint32_t sFruitIsFreezy = 0;

void hashModels() {
    if (sHashed)
        return;
    for (zThrowableModel& m : zThrowableModels) {
        // A row matches a model info id equal to the hash of its name, or of its name with .MINF
        // appended.
        m.hash = xStrHash(m.name);
        m.minfHash = xStrHashCat(m.hash, ".MINF");
    }
    sHashed = true;
}

bool isFruitRow(const zThrowableModel* row) {
    return row != nullptr && row->lifetime == &c_fruit;
}

uint32_t modelID(const xEnt* ent) {
    return ent != nullptr && ent->asset != nullptr ? static_cast<uint32_t>(ent->asset->modelInfoID)
                                                   : 0;
}

// The row the entity's model matches, searching from `first` (row 0 is only the launch's
// fallback).
const zThrowableModel* findRow(const xEnt* ent, int32_t first = 1) {
    // An entity without an asset, or with model info id 0, matches no row.
    const uint32_t id = modelID(ent);
    if (id == 0)
        return nullptr;
    hashModels();
    // The scan starts at `first`; zThrown_Setup passes 0 so that row 0 can mark objects too.
    for (int32_t i = first; i < kModelCount; i++)
        if (zThrowableModels[i].hash == id || zThrowableModels[i].minfHash == id)
            return &zThrowableModels[i];
    return nullptr;
}

zThrownStruct* findRecord(const xEnt* ent) {
    if (ent == nullptr)
        return nullptr;
    // Linear search of the live records; the bound to ZTHROWN_MAX guards the array.
    for (uint32_t i = 0; i < zThrownCount && i < ZTHROWN_MAX; i++)
        if (zThrownList[i].ent == ent)
            return &zThrownList[i];
    return nullptr;
}

// The base-type byte is data: only an enemy kind's row makes the record an enemy's.
zNMECommon* asEnemy(xEnt* e) {
    return e != nullptr && e->base.baseType == BT_ENEMY && e->base.kind != nullptr &&
                   (e->base.kind->flags & XKIND_NPC) != 0
               ? zNMECommonFromEnt(e)
               : nullptr;
}
xEntBoulder* asBoulder(xEnt* e) {
    return e != nullptr && e->base.baseType == BT_BOULDER && e->base.kind == &xEntBoulderKind
               ? reinterpret_cast<xEntBoulder*>(e)
               : nullptr;
}
_zEntButton* asButton(xEnt* e) {
    return e != nullptr && e->base.baseType == BT_BUTTON && e->base.kind == &zEntButtonKind
               ? reinterpret_cast<_zEntButton*>(e)
               : nullptr;
}
bool isTeleportBox(const xEnt* e) {
    return e->base.baseType == BT_TELEPORT_BOX && e->base.kind == &zEntTeleportBoxKind;
}
bool isPortOHead(const xEnt* e) {
    // Hashed once, on the first call.
    static const uint32_t head = xStrHash("port_o_head_bind");
    return e->base.baseType == BT_SIMPLE_OBJECT && modelID(e) == head;
}
bool enemyOfType(xEnt* e, int32_t lo, int32_t hi) {
    const zNMECommon* n = asEnemy(e);
    return n != nullptr && n->typeId >= lo && n->typeId <= hi;
}

bool hasModel(const xEnt* e) {
    return e != nullptr && e->model != nullptr && e->model->Mat != nullptr;
}
xVec3 modelPos(const xEnt* e) {
    return e->model->Mat->pos;
}

// Flashing works through the model's colour multipliers; 1 is the normal colour.
void setColour(xEnt* ent, float c) {
    if (xModelInstance* m = ent->model) {
        m->RedMultiplier = c;
        m->GreenMultiplier = c;
        m->BlueMultiplier = c;
    }
}

void setScale(xEnt* ent, float s) {
    if (xModelInstance* m = ent->model)
        m->Scale = {s, s, s};
}

// Above 6 seconds left there is no flash. The loop finds the pair around `left`: for 3.1 it stops
// at i = 1, between (3.2, 0.3) and (3.0, 1.0), and interpolates to 0.3 + 0.5 x 0.7 = 0.65. The
// last entry only ends the search, so below 1 second the pair (1.0, 1.0) to (0.0, 0.15) applies,
// and 0.5 left gives 0.575.
float flashColour(float left) {
    if (left > kFruitPattern[0].time)
        return 1.0f;
    int32_t i = 0;
    while (kFruitPattern[i + 2].time >= 0.0f && left < kFruitPattern[i + 1].time)
        i++;
    const FlashStep& a = kFruitPattern[i];
    const FlashStep& b = kFruitPattern[i + 1];
    if (a.time == b.time)
        return b.colour;
    const float f = (a.time - left) / (a.time - b.time);
    return a.colour + f * (b.colour - a.colour);
}

float gravity() {
    return globals.player.carry.throwGravity;
}

void sendSelf(xEnt* ent, uint32_t event) {
    zEntEvent(&ent->base, 0, &ent->base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// The fruit bursts: it goes back home, tiny and uncollidable, to grow back later; whatever
// rested on it falls and whatever was aimed at it flies on.
void expire(zThrownStruct& r) {
    xEnt* ent = r.ent;
    // A lifetime of 0 keeps both update paths from counting it down again.
    r.lifetime = 0.0f;
    setColour(ent, 1.0f);
    zPlayerGlobals& p = globals.player;
    // A fruit that bursts while carried leaves the player's hands.
    if (p.carryEnt == ent) {
        p.carryEnt = nullptr;
        gReticleTarget[0] = nullptr;
    }
    for (xEnt*& t : gReticleTarget)
        if (t == ent)
            t = nullptr;
    // The shrapnel comes from the model before xEntReset puts the entity back.
    if (r.row != nullptr && r.row->shrapnelLaunch != nullptr && ent->model != nullptr)
        r.row->shrapnelLaunch(r.row->shrapnelID, ent->model, nullptr, nullptr);
    if (ent->asset != nullptr)
        xEntReset(ent);
    sendSelf(ent, XEVENT_COLLISION_VISIBLE_ON);
    // The GROWN_OUT scale is what zFruit_Update reads as waiting to regrow; player collision stays
    // off until then.
    setScale(ent, GROWN_OUT);
    ent->collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER);
    ent->base.baseFlags &= static_cast<uint16_t>(~XBASE_KEEP);
    // The record itself stays, and zFruit_Update releases it once the fruit has grown back. Fruit
    // resting on this one returns to the flying update so it falls, and throws aimed at it lose
    // their target.
    for (uint32_t i = 0; i < zThrownCount; i++) {
        zThrownStruct& o = zThrownList[i];
        if (o.below == ent) {
            o.below = nullptr;
            o.ent->update = zThrown_Update;
        }
        if (o.stackTarget == ent)
            o.stackTarget = nullptr;
    }
}

void flash(zThrownStruct& r) {
    setColour(r.ent, flashColour(r.lifetime));
}

// The list is full: the 32 records hold objects in flight already.
bool listFull() {
    return zThrownCount >= ZTHROWN_MAX;
}

// Lends the record's frame to an entity that has none: cleared, at the model's matrix.
void lendFrame(zThrownStruct& r) {
    // release takes the frame back, and moves the pointer along when the record itself is moved.
    xEnt* ent = r.ent;
    if (ent->frame != nullptr)
        return;
    r.frame = {};
    if (hasModel(ent))
        r.frame.transform = *ent->model->Mat;
    ent->frame = &r.frame;
}

// A fresh record at the end of the list for the entity; null when the list is full.
zThrownStruct* append(xEnt* ent, const zThrowableModel* row) {
    if (listFull())
        return nullptr;
    zThrownStruct& r = zThrownList[zThrownCount++];
    r = {};
    r.ent = ent;
    r.row = row;
    // Fruit rows start with the tuned lifetime, other rows with 0.
    r.lifetime = *row->lifetime;
    // The entity's own update callback and keep flag are saved here for release to restore.
    r.update = ent->update;
    r.resetFlag = ent->base.baseFlags & XBASE_KEEP;
    xEntDriveInit(&r.drive, ent);
    return &r;
}

bool stickyHandler(const zThrowableModel* row) {
    return row != nullptr && (row->collide == zThrownCollide_StoneTiki ||
                              row->collide == zThrownCollide_ThrowFreeze ||
                              row->collide == zThrownCollide_ThrowFruit);
}

void release(uint32_t index) {
    zThrownStruct& r = zThrownList[index];
    xEnt* ent = r.ent;
    // Velocity and row are read first, because the last record may overwrite this slot below.
    const xVec3 velocity = r.velocity;
    const zThrowableModel* row = r.row;
    ent->update = r.update;
    ent->base.baseFlags &= static_cast<uint16_t>(~BASE_ALWAYS_UPDATE);
    // A lent frame is taken back; a frame of the entity's own is left in place.
    if (ent->frame == &r.frame)
        ent->frame = nullptr;
    setColour(ent, 1.0f);
    // The keep flag goes back to what it was when the record was made.
    ent->base.baseFlags =
        static_cast<uint16_t>((ent->base.baseFlags & ~XBASE_KEEP) | (r.resetFlag & XBASE_KEEP));
    // The last record fills the gap; a frame it lends moves with it, and so does a ride that
    // points at its own record.
    zThrownStruct& last = zThrownList[zThrownCount - 1];
    // Without moving the lent-frame pointer, the moved entity would keep pointing into the last
    // slot, which stops being live.
    if (&last != &r) {
        const bool lent = last.ent->frame == &last.frame;
        r = last;
        if (lent)
            r.ent->frame = &r.frame;
    }
    zThrownCount--;
    // Once the record is gone, an enemy is no longer carried, and a boulder keeps rolling with the
    // flight's velocity.
    if (zNMECommon* nme = asEnemy(ent))
        nme->SetCarryState(CARRY_NONE);
    else if (xEntBoulder* b = asBoulder(ent))
        b->vel = velocity;
    // Player collision comes back for the stone, fruit and freezing-fruit handlers when the
    // entity's flags have 0x1 set and 0x4 and 0x80 clear.
    if ((ent->flags & 0x85) == 0x1 && stickyHandler(row))
        ent->collCheckMask |= COLL_PLAYER;
}

// The default arc's apex height for the current throw power.
float apexHeight() {
    const zPlayerCarryInfo& c = globals.player.carry;
    // Power 0 gives the carry's throwHeight and power 1 gives 1; a throwHeight of 3 at power 0.5
    // gives 2.
    return c.throwHeight - gThrowPower * (c.throwHeight - 1.0f);
}
float throwDistance() {
    const zPlayerCarryInfo& c = globals.player.carry;
    // Grows with power by throwPowerAddDistance.
    return c.throwDistance + gThrowPower * c.throwPowerAddDistance;
}

float horizontalDistance(const xVec3& a, const xVec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    // Distance in x and z only.
    return xsqrt(dx * dx + dz * dz);
}

// The top of an entity's bound, for landing on it.
float boundTop(xEnt* e) {
    // An OBB without a matrix, or any other bound type, falls back to the model's height.
    switch (e->bound.type) {
    case XBOUND_TYPE_SPHERE:
        return e->bound.sph.center.y + e->bound.sph.r;
    case XBOUND_TYPE_BOX:
        return e->bound.box.box.upper.y;
    case XBOUND_TYPE_OBB:
        if (e->bound.mat != nullptr) {
            xBox world;
            xBoxInitBoundOBB(&world, &e->bound.box.box, e->bound.mat);
            return world.upper.y;
        }
        break;
    default:
        break;
    }
    return modelPos(e).y;
}

void explode(xEnt* ent, zThrownStruct* r) {
    // The explosion goes off at the bound's centre. A fruit also dies on its next update, and a
    // stone tiki enemy is killed.
    xVec3 at = xBoundCenter(ent->bound);
    zEntPlayerExplodeHammerThrow(&at);
    if (isFruitRow(r->row))
        r->lifetime = KILLED_LIFETIME;
    if (enemyOfType(ent, NME_TYPE_TIKI_STONE, NME_TYPE_TIKI_STONE))
        zEntEvent(&ent->base, EV_KILL);
}

// The flight's bound: the sphere keeps its radius and its place relative to the frame.
void flightBoundUpdate(xEnt* ent, const xVec3& pos, const xVec3& offset) {
    // A boulder updates its own bound, with its velocity cleared because the flight moves it.
    // Other entities get their sphere at the same offset from the model position as at the start
    // of this update, and the grid is told.
    if (xEntBoulder* b = asBoulder(ent)) {
        b->vel = {};
        xVec3 p = pos;
        xEntBoulder_RealBUpdate(ent, &p);
        return;
    }
    ent->bound.sph.center = pos + offset;
    xBoundUpdate(&ent->bound);
    zGridUpdateEnt(ent);
}

void setStackMasks(xEnt* ent, uint8_t mask) {
    // Fruit resting on or aimed at the flying object is left out of collision while it moves (mask
    // 0) and gets 0x18 afterwards, so the object never hits its own stack.
    for (uint32_t i = 0; i < zThrownCount; i++) {
        zThrownStruct& o = zThrownList[i];
        if (o.below == ent || o.stackTarget == ent)
            o.ent->collCheckMask = mask;
    }
}

bool anyHit(const xEntCollis& c) {
    if (c.colls[0].flags & XCOLLIS_HIT)
        return true;
    for (int i = FIRST_HIT; i < COLL_SLOTS && i < c.next_slot; i++)
        if (c.colls[i].flags & XCOLLIS_HIT)
            return true;
    return false;
}

const xCollis* firstHitIn(const xEntCollis* c, uint8_t from, uint8_t to) {
    // The first hit in slots from..to-1, capped at the slot count.
    for (int i = from; i < to && i < COLL_SLOTS; i++)
        if (c->colls[i].flags & XCOLLIS_HIT)
            return &c->colls[i];
    return nullptr;
}

// The first hit on world geometry, else the first on an entity that is not an enemy.
const xCollis* wallHit(const xEntCollis* c) {
    if (const xCollis* h = firstHitIn(c, c->env_start, c->env_end))
        return h;
    if (const xCollis* h = firstHitIn(c, c->dyn_start, c->dyn_end))
        return h;
    return firstHitIn(c, c->stat_start, c->stat_end);
}

float fruitLifetimeOf(const xEnt* e) {
    // A fruit with no record counts as long-lived, so another fruit may always stack on it.
    const zThrownStruct* r = findRecord(e);
    return r != nullptr ? r->lifetime : UNREGISTERED_LIFETIME;
}

// Both values at zero is what zThrown_Update reads as a stop.
void stop(float* bounce, float* keep) {
    *bounce = 0.0f;
    *keep = 0.0f;
}

// Puts the thrown fruit at the height, on the fruit below, at rest.
void restOn(zThrownStruct* r, xEnt* lower, const xVec3& at) {
    // Both the frame and the model matrix are set, so neither lags; `below` then makes
    // Recurse_TranslateStack carry the fruit with the lower one.
    xEnt* ent = r->ent;
    if (ent->frame != nullptr)
        ent->frame->transform.pos = at;
    if (hasModel(ent))
        ent->model->Mat->pos = at;
    r->below = lower;
}

// The riding of a moving floor: mount after three frames on the same one, dismount after
// five off it.
void rideStep(zThrownStruct& r, const xEntCollis& coll) {
    // The floor is the object in the floor slot when that slot was hit, else none.
    xEnt* floor = (coll.colls[0].flags & XCOLLIS_HIT) ? coll.colls[0].optr : nullptr;
    if (r.drive.driver == nullptr) {
        // Mounting needs the same floor as on the last update, one with a frame, while the object
        // is not rising; the third such update in a row mounts it.
        if (floor != nullptr && floor == r.lastFloor && floor->frame != nullptr &&
            r.velocity.y <= 0.0f) {
            if (++r.floorCount >= 3) {
                xEntDriveMount(&r.drive, floor, 0.1f, nullptr);
                r.floorCount = 0;
            }
        } else {
            r.floorCount = 0;
        }
    } else if (floor != r.drive.driver) {
        if (++r.floorCount >= 5) {
            xEntDriveDismount(&r.drive, 0.3f);
            r.floorCount = 0;
        }
    } else {
        r.floorCount = 0;
    }
    r.lastFloor = floor;
}

} // namespace

void zThrown_Setup(zScene* sc) {
    zPlayerCarryInfo& c = globals.player.carry;
    const float g = c.throwGravity, h = c.throwHeight;
    // t is the time to climb throwHeight under throwGravity. Launching at g t reaches that height,
    // and the horizontal speed covers throwDistance in the 2 t of rise and fall: g 20 and height
    // 2.5 give t 0.5 and a vertical speed of 10, and a distance of 10 gives a horizontal speed of
    // 10.
    const float t = xsqrt(2.0f * h / g); // 2h/g of 0 or less comes back as it is
    l_normal.vSpeed = g * t;
    l_normal.hSpeed = t != 0.0f ? c.throwDistance / (2.0f * t) : 0.0f;
    c_fruit = c.fruitLifetime;
    hashModels();
    for (zThrowableModel& m : zThrowableModels) {
        // A row without a shrapnel name gets id 0 and no callback, so expire launches no shrapnel
        // for it.
        m.shrapnelID = m.shrapnel != nullptr ? xStrHash(m.shrapnel) : 0;
        m.shrapnelLaunch = m.shrapnelID != 0 ? zShrapnel_FindLaunchCB(m.shrapnelID) : nullptr;
    }
    if (sc == nullptr || sc->objects == nullptr)
        return;
    // Marks each simple object or type-27 entity whose model matches a row. The flag goes into the
    // asset as well.
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || !xBaseIsEntity(b) ||
            (b->baseType != BT_SIMPLE_OBJECT && b->baseType != BT_THROWABLE_27))
            continue;
        xEnt* e = xEntFromBase(b);
        if (findRow(e, 0) == nullptr)
            continue;
        e->extraFlags |= THROWABLE;
        e->asset->moreFlags |= THROWABLE;
    }
}

void zThrown_Reset() {
    // Releases from the end, so no record is ever moved, and each entity gets back its saved
    // update and flags.
    while (zThrownCount > 0) {
        xEnt* ent = zThrownList[zThrownCount - 1].ent;
        zThrownList[zThrownCount - 1].inFlight = 0;
        release(zThrownCount - 1);
        // A fruit caught growing back is full size again.
        setScale(ent, 1.0f);
        // Scale x then goes to 0, which zFruit_Update reads as not growing, and player collision
        // is restored even on a fruit caught waiting to regrow.
        if (ent->model != nullptr)
            ent->model->Scale.x = 0.0f;
        ent->collCheckMask |= COLL_PLAYER;
    }
}

void zThrown_LaunchDir(xEnt* ent, const xVec3* dir) {
    // Clearing the platform target keeps a powered throw from exploding near an earlier target.
    globals.player.throwPlatformTarget = nullptr;
    if (ent == nullptr || dir == nullptr)
        return;
    const float g = gravity();
    const float t = xsqrt(2.0f * apexHeight() / g);
    const float vh = t != 0.0f ? throwDistance() / (2.0f * t) : 0.0f;
    // Only dir's x and z are used. The vertical speed g t reaches the apex height, and the
    // horizontal speed covers throwDistance in the 2 t of the whole arc.
    const xVec3 vel = {vh * dir->x, g * t, vh * dir->z};
    zThrown_LaunchVel(ent, &vel);
}

int32_t zThrown_LaunchPos(xEnt* ent, const xVec3* target, const xVec3* dir) {
    if (ent == nullptr || target == nullptr || dir == nullptr || !hasModel(ent))
        return 0;
    const float g = gravity();
    const xVec3 from = modelPos(ent);
    // d is measured from the bound's centre, while the landing solution below measures from the
    // model position.
    const float d = horizontalDistance(xBoundCenter(ent->bound), *target);
    float a = apexHeight();
    float D = throwDistance();
    float clearance = 0.0f;
    // A target beyond the default reach stretches the distance to 1.4 d and asks the apex to clear
    // the target by 1 unit.
    if (D < 1.4f * d) {
        D = 1.4f * d;
        clearance = 1.0f;
    }
    // The apex is raised to at least the target's height above the model plus that clearance.
    if (a < (target->y - from.y) + clearance)
        a = (target->y - from.y) + clearance;
    const float t = xsqrt(2.0f * a / g);
    const float vy = g * t;
    float vh = t != 0.0f ? D / (2.0f * t) : 0.0f;

    // yTop is the height reached at the apex time t. A boulder counts from its sphere's bottom,
    // using the default vertical speed.
    float y0 = from.y;
    float vyTop = vy;
    if (asBoulder(ent) != nullptr) {
        y0 = ent->bound.sph.center.y - ent->bound.sph.r;
        vyTop = l_normal.vSpeed;
    }
    const float yTop = y0 + vyTop * t - 0.5f * g * t * t;
    // An arc that does not top the target by 0.5 is thrown as computed and reported as 0.
    if (yTop < target->y + 0.5f) {
        const xVec3 vel = {vh * dir->x, vy, vh * dir->z};
        zThrown_LaunchVel(ent, &vel);
        return 0;
    }
    // Otherwise t2 is the fall from the apex to the target's height, and the horizontal speed
    // spreads the horizontal distance over t + t2 so the object lands on the target. From 2 units
    // away at equal height, with an apex of 2 and g 20, t and t2 are each about 0.447 and the
    // speed is about 2.24.
    const float t2 = xsqrt(2.0f * (yTop - target->y) / g);
    const float d2 = horizontalDistance(from, *target);
    vh = t + t2 != 0.0f ? d2 / (t + t2) : 0.0f;
    const xVec3 vel = {vh * dir->x, vy, vh * dir->z};
    zThrown_LaunchVel(ent, &vel);
    return 1;
}

void zThrown_LaunchStack(xEnt* ent, xEnt* onto) {
    if (ent == nullptr || !hasModel(ent) || !hasModel(onto))
        return;
    // Aims 0.2 above the top of the lower object's bound, over its model position.
    const xVec3 top = {modelPos(onto).x, boundTop(onto) + STACK_AIM_RISE, modelPos(onto).z};
    xVec3 dir = {modelPos(onto).x - modelPos(ent).x, 0.0f, modelPos(onto).z - modelPos(ent).z};
    const float len = xsqrt(dir.x * dir.x + dir.z * dir.z);
    // When the lower object is straight above or below, the direction is +z.
    dir = len > 0.0f ? dir * (1.0f / len) : xVec3{0.0f, 0.0f, 1.0f};
    // Only a throw solved to land on the target gets a stack target, which the flight then steers
    // onto.
    if (zThrown_LaunchPos(ent, &top, &dir) == 1)
        if (zThrownStruct* r = findRecord(ent))
            r->stackTarget = onto;
}

void zThrown_DorrelLauncher(xEnt* ent, xEnt* launcher) {
    // A later hit on this launcher makes CauseDamage call zEntPlayer_DorrelLaunch on it.
    if (zThrownStruct* r = findRecord(ent))
        r->launcher = launcher;
}

void zThrown_LaunchVel(xEnt* ent, const xVec3* vel) {
    if (ent == nullptr || vel == nullptr)
        return;
    const zThrowableModel* row = findRow(ent);
    // A model that no row names flies with row 0's handler and launch values.
    if (row == nullptr)
        row = &zThrowableModels[0];
    // A resting fruit keeps its record and lifetime. Anything else loses any earlier record first,
    // so the update callback that append saves is the entity's own rather than zThrown_Update.
    zThrownStruct* r = ent->update == zFruit_Update ? findRecord(ent) : nullptr;
    if (r == nullptr) {
        zThrown_Remove(ent);
        r = append(ent, row);
        if (r == nullptr)
            return; // the list is full: the object stays where it is
    }
    r->velocity = *vel;
    r->grace = row->launch->grace;
    // A powered throw also restarts the distance tracking for its explosion.
    if (gThrowPower != 0.0f) {
        r->powered = 1;
        sLastThrownDistance = POWERED_RANGE2;
    } else {
        r->powered = 0;
    }
    ent->update = zThrown_Update;
    r->inFlight = 1;
    // Keeps the object updating however far from the camera it flies.
    ent->base.baseFlags |= BASE_ALWAYS_UPDATE;
    lendFrame(*r);
}

void Recurse_TranslateStack(xEnt* ent, const xVec3* delta) {
    // A stack is never deeper than the list is long; a cycle in it cannot run for ever.
    static int32_t depth = 0;
    // Moves by delta every object resting on ent, and the objects resting on those first; a record
    // whose `below` is its own entity is skipped.
    if (ent == nullptr || delta == nullptr || depth > static_cast<int32_t>(ZTHROWN_MAX))
        return;
    depth++;
    for (uint32_t i = 0; i < zThrownCount; i++) {
        zThrownStruct& o = zThrownList[i];
        if (o.below != ent || o.ent == ent)
            continue;
        Recurse_TranslateStack(o.ent, delta);
        if (hasModel(o.ent)) {
            o.ent->model->Mat->pos = o.ent->model->Mat->pos + *delta;
            if (o.ent->frame != nullptr)
                o.ent->frame->transform.pos = o.ent->model->Mat->pos;
        }
    }
    depth--;
}

void zThrown_Update(xEnt* ent, xScene* sc, float dt) {
    // Needs the entity's record and model; without them nothing moves.
    zThrownStruct* r = findRecord(ent);
    if (r == nullptr || !hasModel(ent))
        return;
    zPlayerGlobals& p = globals.player;
    const bool enemy = asEnemy(ent) != nullptr;
    bool lentNPC = false;
    // A frameless enemy borrows tmpNPCframe, a copy of its model matrix, for this step only; every
    // exit below hands it back.
    if (enemy && ent->frame == nullptr) {
        tmpNPCframe = {};
        tmpNPCframe.transform = *ent->model->Mat;
        ent->frame = &tmpNPCframe;
        lentNPC = true;
    }
    // Other frameless entities are not moved.
    if (ent->frame == nullptr)
        return;
    xEntFrame& frame = *ent->frame;

    // A powered throw blows up when, near its target, it starts to move away from it.
    if (r->powered && p.throwPlatformTarget != nullptr) {
        // Squared distance against a range of 16, so the check applies only within 4 units; a rise
        // over the last update's value means the object is moving away.
        const xVec3 d = xBoundCenter(ent->bound) - xBoundCenter(p.throwPlatformTarget->bound);
        const float q = xVec3Length2(&d);
        if (q < POWERED_RANGE2) {
            if (q > sLastThrownDistance)
                explode(ent, r);
            sLastThrownDistance = q;
        }
    }
    // When the launch grace runs out, the player-collision bit is set again.
    if (r->grace != 0.0f) {
        r->grace -= dt;
        if (r->grace <= 0.0f) {
            r->grace = 0.0f;
            ent->collCheckMask |= COLL_PLAYER;
        }
    }

    // The flight collides as a sphere with a collision record of its own.
    const xVec3 startPos = modelPos(ent);
    // The entity's own collision record, physics flags, collision type and bound update are
    // swapped out for this step and put back by restore.
    xEntCollis* savedCollis = ent->collis;
    const uint8_t savedPhys = ent->physFlags;
    const uint8_t savedType = ent->collisionType;
    void (*savedBoundUpdate)(xEnt*, xVec3*) = ent->boundUpdate;
    xEntCollis coll = {};
    coll.chk_flags = 0x2E;
    coll.pen_flags = 0x2E;
    ent->collis = &coll;
    ent->boundUpdate = nullptr;
    ent->physFlags |= XENT_PHYS_GRAVITY;
    ent->collisionType = XENT_COLLTYPE_PLAYER;
    frame.velocity = r->velocity;
    const xBound savedBound = ent->bound;
    xBound& b = ent->bound;
    // A box becomes a sphere of half its smaller horizontal width, resting on the box's bottom; an
    // OBB's centre is taken into the world by its matrix. A box 2 wide and 1 deep with its bottom
    // at 0 gives radius 0.5, centred 0.5 up.
    if (b.type == XBOUND_TYPE_BOX || (b.type == XBOUND_TYPE_OBB && b.mat != nullptr)) {
        const xBox& box = b.box.box;
        const float wx = box.upper.x - box.lower.x, wz = box.upper.z - box.lower.z;
        const float radius = 0.5f * (wx < wz ? wx : wz);
        xVec3 c = {0.5f * (box.upper.x + box.lower.x), box.lower.y + radius,
                   0.5f * (box.upper.z + box.lower.z)};
        if (b.type == XBOUND_TYPE_OBB) {
            const xMat4x3& m = *b.mat;
            c = m.right * c.x + m.up * c.y + m.at * c.z + m.pos;
        }
        b.type = XBOUND_TYPE_SPHERE;
        b.sph.center = c;
        b.sph.r = radius;
    }
    b.type = XBOUND_TYPE_SPHERE;
    // A stack throw flies a sphere 0.75 the size, lowered by a quarter radius so its bottom stays
    // where it was: c - 0.25r - 0.75r = c - r.
    if (r->stackTarget != nullptr) {
        b.sph.center.y -= 0.25f * b.sph.r;
        b.sph.r *= 0.75f;
    }
    // The sphere's offset from the model position, kept through the step.
    const xVec3 offset = b.sph.center - startPos;
    const xVec3 startCentre = b.sph.center;
    // After the flight step the entity gets back its own collision and bound: a box of its
    // own size around the sphere's place, its bottom at the sphere's bottom; a sphere raised
    // back by what the stack throw lowered it.
    const bool shrunk = r->stackTarget != nullptr;
    auto restore = [&]() {
        ent->collis = savedCollis;
        ent->physFlags = savedPhys;
        ent->collisionType = savedType;
        ent->boundUpdate = savedBoundUpdate;
        if (savedBound.type == XBOUND_TYPE_SPHERE) {
            const float radius = savedBound.sph.r;
            if (shrunk)
                b.sph.center.y += 0.25f * radius;
            b.sph.r = radius;
        } else if (savedBound.type == XBOUND_TYPE_BOX) {
            const xVec3 size = savedBound.box.box.upper - savedBound.box.box.lower;
            const xVec3 c = b.sph.center;
            b.type = XBOUND_TYPE_BOX;
            b.box.box.lower = {c.x - 0.5f * size.x, c.y - b.sph.r, c.z - 0.5f * size.z};
            b.box.box.upper = b.box.box.lower + size;
            b.mat = savedBound.mat;
        } else if (savedBound.type == XBOUND_TYPE_OBB) {
            b = savedBound;
        }
    };

    // Enemies begin their update with no time step.
    xEntBeginUpdate(ent, sc, enemy ? 0.0f : dt);
    frame.velocity.y -= gravity() * dt;
    if (frame.velocity.y < -FALL_SPEED_MAX)
        frame.velocity.y = -FALL_SPEED_MAX;
    // The object moves by the average of this velocity and the previous one over dt.
    frame.transform.pos = frame.transform.pos + (frame.velocity + frame.prevVelocity) * (0.5f * dt);

    // Steered onto the stack once it passes over it.
    if (r->stackTarget != nullptr && hasModel(r->stackTarget)) {
        const xVec3 t = modelPos(r->stackTarget);
        xVec3& pos = frame.transform.pos;
        const float vx = frame.velocity.x, vz = frame.velocity.z;
        const float tx = t.x - pos.x, tz = t.z - pos.z;
        // Once the horizontal velocity no longer points at the target, the object has passed over
        // it, and the target is projected onto the horizontal flight line. Within about 0.14 of
        // that line the fruit snaps there and drops straight down; otherwise a throw still moving
        // sideways gives up its stack target.
        if (vx * tx + vz * tz <= 0.0f) {
            const float v2 = vx * vx + vz * vz;
            const float k = v2 > 0.0f ? (vx * tx + vz * tz) / v2 : 0.0f;
            const float nx = pos.x + k * vx, nz = pos.z + k * vz;
            const float ex = t.x - nx, ez = t.z - nz;
            if (ex * ex + ez * ez < STACK_STEER2) {
                pos.x = nx;
                pos.z = nz;
                frame.velocity.x = 0.0f;
                frame.velocity.z = 0.0f;
            } else if (v2 != 0.0f) {
                r->stackTarget = nullptr;
            }
        }
    }
    if (r->drive.driver != nullptr)
        xEntDriveUpdate(&r->drive, sc, dt, nullptr);

    // The unswept position, which ThrowFruit uses to judge stacking after a wall hit.
    r->lastPos = frame.transform.pos;
    flightBoundUpdate(ent, frame.transform.pos, offset);
    setStackMasks(ent, 0);
    // Nothing tunnels: a long step is swept first and stops just past the first contact.
    if (sc != nullptr) {
        // Sweeps from this step's starting centre to its end. On a contact before the end, the
        // step is cut back to the contact plus at most a quarter radius: with L 2, contact at 1
        // and radius 0.4, the step keeps 1.1 / 2 = 0.55 of its length.
        xSweptSphere sws;
        xSweptSpherePrepare(&sws, &startCentre, &b.sph.center, b.sph.r);
        const float L = sws.length;
        if (L > SWEEP_MIN && xSweptSphereToScene(&sws, sc, ent, COLL_PLAYER, 0) != 0 &&
            sws.best_dist < L) {
            const float h = sws.best_dist;
            const float extra = L - h < 0.25f * b.sph.r ? L - h : 0.25f * b.sph.r;
            const float s = (h + extra) / L;
            frame.transform.pos = startPos + (frame.transform.pos - startPos) * s;
            flightBoundUpdate(ent, frame.transform.pos, offset);
        }
        // xEntCollide then fills the step's own collision record.
        xEntCollide(ent, sc, dt);
    }
    setStackMasks(ent, 0x18);
    // A floor hit ends the steering onto a stack.
    if (coll.colls[0].flags & XCOLLIS_HIT)
        r->stackTarget = nullptr;
    xEntEndUpdate(ent, sc, dt);

    bool stopped = false;
    // The row's handler runs only when a slot was hit; fruit landing sounds are spaced by
    // SND_LAND_GAP.
    if (r->row->collide != nullptr && anyHit(coll)) {
        const bool fruit = isFruitRow(r->row);
        if (sSNDLandTimer == 0.0f && fruit) {
            const xVec3 at = modelPos(ent);
            xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("TFRUIT_LAND_GRP")), 0, &at, nullptr, nullptr,
                        nullptr, nullptr);
            sSNDLandTimer = SND_LAND_GAP;
        }
        // A flying enemy takes surface damage from each enabled damaging surface it touches.
        if (zNMECommon* nme = asEnemy(ent)) {
            for (int i = FIRST_HIT; i < COLL_SLOTS && i < coll.next_slot; i++) {
                const xCollis& c = coll.colls[i];
                if (!(c.flags & XCOLLIS_HIT))
                    continue;
                const xSurface* surf = zSurfaceGetSurface(&c);
                if (surf != nullptr && surf->off == 0 && zSurfaceGetDamageType(surf) != 0)
                    nme->Damage(DMG_SURFACE, nullptr, nullptr, -1, 1);
            }
        }
        float bounce = 0.0f, keep = 0.0f;
        r->row->collide(r, &coll, &bounce, &keep);
        // What the hit set off may have released objects and moved the records.
        r = findRecord(ent);
        if (r == nullptr) {
            restore();
            if (lentNPC)
                ent->frame = nullptr;
            return;
        }
        // A powered throw explodes on any hit.
        if (r->powered)
            explode(ent, r);
        // Both values at zero stop the object: a boulder's own velocity is cleared, and for
        // anything else the frame velocity.
        if (bounce == 0.0f && keep == 0.0f) {
            stopped = true;
            if (xEntBoulder* bl = asBoulder(ent))
                bl->vel = {};
            else
                frame.velocity = {};
        } else if (const xCollis* h = firstHitIn(&coll, 0, COLL_SLOTS)) {
            // For a bounce, the first hit's tohit gives the axis, else its normal, else up. The
            // velocity's part along the axis is reversed and scaled by bounce, and the rest is
            // scaled by keep; the axis's sign does not matter. v (4, -6, 0) on axis (0, -1, 0),
            // with bounce 0.5 and keep 0.8, gives (3.2, 3, 0).
            xVec3 n = h->tohit;
            float len = xVec3Length(&n);
            if (len <= 0.0f) {
                n = h->norm;
                len = xVec3Length(&n);
            }
            n = len > 0.0f ? n * (1.0f / len) : xVec3{0.0f, 1.0f, 0.0f};
            const xVec3& v = r->velocity;
            const xVec3 vn = n * (n.x * v.x + n.y * v.y + n.z * v.z);
            const xVec3 vt = v - vn;
            frame.velocity = vn * -bounce + vt * keep;
        }
    }

    // The velocity carried into the next update.
    r->velocity = frame.velocity;
    restore();
    const xVec3 moved = modelPos(ent) - startPos;
    // Everything stacked on this object moves by what its model moved during this update.
    Recurse_TranslateStack(ent, &moved);

    // Fruit: its lifetime. A killed one bursts on the update after the hit.
    if (r->lifetime != 0.0f) {
        // A negative lifetime, which a killed fruit's becomes one update after the hit, bursts the
        // fruit here; otherwise the lifetime counts down and the fruit flashes.
        if (r->lifetime < 0.0f) {
            ent->update = zFruit_Update;
            r->inFlight = 0;
            expire(*r);
            if (lentNPC)
                ent->frame = nullptr;
            return;
        }
        r->lifetime -= dt;
        flash(*r);
    }

    // A thrown object that touches a button holds it down.
    const zScene* scene = globals.sceneCur;
    if (scene != nullptr && scene->objects != nullptr) {
        // Each update tests a 0.5 sphere at the bound's centre against every button's model.
        const xSphere touch = {xBoundCenter(b), BUTTON_TOUCH};
        for (int32_t i = 0; i < scene->numObjects; i++) {
            xBase* o = scene->objects[i];
            if (o == nullptr || !xBaseIsEntity(o))
                continue;
            _zEntButton* button = asButton(xEntFromBase(o));
            xEnt* be = xEntFromBase(o);
            if (button == nullptr || be->model == nullptr)
                continue;
            xCollis c = {};
            c.dist = 1e38f; // nothing found yet
            if (xSphereHitsModel(&touch, be->model, &c) != 0)
                zEntButton_Hold(button, BUTTON_HOLD_TOUCH);
        }
    }
    const xVec3 here = modelPos(ent);
    const xVec3 none = {};
    zFX_SpawnBubbleTrail(&here, 1, &none, nullptr);
    zEntBoundUpdate(ent);
    // Ride counting uses this step's floor slot.
    rideStep(*r, coll);
    sSNDLandTimer -= dt;
    if (sSNDLandTimer < 0.0f)
        sSNDLandTimer = 0.0f;

    // A stopped fruit resting on another switches to the resting update, while a stopped fruit
    // anywhere else stays in this update. Any other stopped object is released.
    if (stopped) {
        if (isFruitRow(r->row)) {
            if (r->below != nullptr)
                ent->update = zFruit_Update;
        } else {
            zThrown_Remove(ent);
        }
    }
    if (lentNPC)
        ent->frame = nullptr;
}

void zThrown_NMEUpdate(xEnt* ent, xScene* sc, float dt) {
    // Enemies fly only while their record is marked in flight.
    const zThrownStruct* r = findRecord(ent);
    if (r != nullptr && r->inFlight != 0)
        zThrown_Update(ent, sc, dt);
}

int32_t zThrown_IsFruit(xEnt* ent, float* height) {
    const zThrowableModel* row = findRow(ent);
    if (!isFruitRow(row))
        return 0;
    if (height != nullptr)
        *height = row->stackHeight;
    return 1;
}

void zThrown_AddFruit(xEnt* ent) {
    // A fruit that already has a record goes back to rest, with no stack links, no ride, and
    // neither powered nor in flight; its lifetime is kept.
    if (zThrownStruct* r = findRecord(ent)) {
        r->below = nullptr;
        r->stackTarget = nullptr;
        ent->update = zFruit_Update;
        ent->base.baseFlags |= BASE_ALWAYS_UPDATE;
        if (r->drive.driver != nullptr)
            xEntDriveDismount(&r->drive, 1e-5f);
        r->floorCount = 0;
        r->lastFloor = nullptr;
        r->powered = 0;
        r->inFlight = 0;
        return;
    }
    const zThrowableModel* row = findRow(ent);
    // Objects without a fruit row are not taken on.
    if (!isFruitRow(row))
        return;
    // A full list takes no more: the fruit stays where it is, outside the controller.
    zThrownStruct* r = append(ent, row);
    if (r == nullptr)
        return;
    ent->update = zFruit_Update;
    ent->base.baseFlags |= BASE_ALWAYS_UPDATE;
    lendFrame(*r);
}

int32_t zThrown_KillFruit(xEnt* ent) {
    zThrownStruct* r = findRecord(ent);
    if (r == nullptr || !isFruitRow(r->row))
        return 0;
    // The kill takes effect on the fruit's next update.
    r->lifetime = KILLED_LIFETIME;
    return 1;
}

int32_t zThrown_IsStacked(xEnt* ent) {
    // True when something rests on ent, or ent rests on something.
    for (uint32_t i = 0; i < zThrownCount; i++)
        if (zThrownList[i].below == ent ||
            (zThrownList[i].ent == ent && zThrownList[i].below != nullptr))
            return 1;
    return 0;
}

void zThrown_Remove(xEnt* ent) {
    // Only the first record for ent is released, and the last record moves into its slot.
    for (uint32_t i = 0; i < zThrownCount; i++) {
        if (zThrownList[i].ent == ent) {
            release(i);
            return;
        }
    }
}

void zFruit_Update(xEnt* ent, xScene* sc, float dt) {
    zThrownStruct* r = findRecord(ent);
    xModelInstance* model = ent->model;
    // Entities with no record or no model get a plain update.
    if (r == nullptr || model == nullptr) {
        xEntBeginUpdate(ent, sc, dt);
        xEntEndUpdate(ent, sc, dt);
        return;
    }
    // A scale x other than 0 means the fruit is regrowing.
    if (model->Scale.x != 0.0f) {
        // Growing back: not while the player stands at its home.
        if (model->Scale.x == GROWN_OUT) {
            const xEnt* player = globals.player.ent;
            if (player != nullptr && player->model != nullptr && model->Mat != nullptr) {
                xVec3 d = player->model->Mat->pos - model->Mat->pos;
                if (xVec3Length2(&d) < REGROW_CLEARANCE * REGROW_CLEARANCE) {
                    xEntBeginUpdate(ent, sc, dt);
                    xEntEndUpdate(ent, sc, dt);
                    return;
                }
            }
            ent->collCheckMask |= COLL_PLAYER;
        }
        // Grows by dt / 0.5 each update, reaching full size in half a second; at dt 1/60 that
        // takes about 30 updates.
        const float s = model->Scale.x + dt / REGROW_TIME;
        const bool grown = s >= 1.0f;
        setScale(ent, grown ? 1.0f : s);
        if (grown)
            model->Scale.x = 0.0f; // scaling off
        xEntBeginUpdate(ent, sc, dt);
        xEntEndUpdate(ent, sc, dt);
        // Once grown, the record is released and the entity gets its saved update back.
        if (grown)
            zThrown_Remove(ent);
        return;
    }
    xEntBeginUpdate(ent, sc, dt);
    xEntEndUpdate(ent, sc, dt);
    // A lifetime of 0 means there is nothing to count down.
    if (r->lifetime == 0.0f)
        return;
    r->lifetime -= dt;
    // At 0 or below the fruit bursts; otherwise it flashes by the time left.
    if (r->lifetime <= 0.0f) {
        expire(*r);
        return;
    }
    flash(*r);
}

// ---- Collision handlers ---------------------------------------------------------------------

int32_t zThrownCollide_CauseDamage(zThrownStruct* rec, xEntCollis* coll) {
    // Returns 1 when the throw hit something that counts: a type-27 object, an enemy, the
    // launcher, an isPortOHead entity, goo or a bounce-back entity. Buttons and destructibles get
    // their events but do not count by themselves.
    if (rec == nullptr || coll == nullptr)
        return 0;
    int32_t result = 0;
    // Entity slots are scanned from 6, and the scan ends at the first slot without a hit.
    for (int i = FIRST_HIT; i < COLL_SLOTS; i++) {
        const xCollis& c = coll->colls[i];
        if (!(c.flags & XCOLLIS_HIT))
            break;
        xEnt* e = c.optr;
        if (e == nullptr)
            continue;
        // Hitting the launcher launches it and ends the scan with 1.
        if (rec->launcher != nullptr && e == rec->launcher) {
            zEntPlayer_DorrelLaunch(e);
            return 1;
        }
        const uint8_t type = e->base.baseType;
        if (type == BT_THROWABLE_27) {
            zEntEvent(&e->base, EV_HIT_BY_THROWABLE);
            result = 1;
        } else if (zNMECommon* nme = asEnemy(e)) {
            // Enemy damage is the player-attack amount for a throw, with a factor of 2 for a
            // powered throw instead of 1.
            nme->Damage(DMG_THROWN, nullptr, nullptr,
                        DmgAmtForPlayerAttack(DMG_THROWN, rec->powered != 0 ? 2 : 1), 1);
            result = 1;
        } else if (_zEntButton* button = asButton(e)) {
            zEntEvent(&e->base, EV_HIT_BY_THROWABLE);
            zEntButton_Press(button, sThrowButtonMask);
            zEntButton_Hold(button, BUTTON_HOLD_THROWN);
        } else if ((e->extraFlags & HAS_DESTRUCTIBLE) != 0) {
            zEntEvent(&e->base, EV_HIT_BY_THROWABLE);
            zEntEvent(&e->base, EV_HIT);
        } else if (isPortOHead(e)) {
            result = 1;
        }
        float depth = 0.0f;
        const bool goo = zGooIs(e, depth, 0) != 0;
        // A freezing fruit that hits goo freezes it at the contact point and sends the goo a 0.25
        // platform pause.
        if (sFruitIsFreezy != 0 && e->model != nullptr && goo && hasModel(rec->ent)) {
            xVec3 from = modelPos(rec->ent);
            const xVec3 at = from + c.tohit * c.dist;
            zFXGooFreeze(e->model->Atomic, &at, &from);
            const float pause[4] = {0.25f, 0.0f, 0.0f, 0.0f};
            zEntEvent(&e->base, EV_PLATFORM_PAUSE, pause);
        }
        if (goo || (e->flags & BOUNCE_BACK) != 0)
            result = 1;
    }
    return result;
}

void zThrownCollide_DestructObj(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep) {
    sThrowButtonMask = BUTTON_PRESS_OBJECT;
    // Always stops the object, and destroys it unless it is an enemy that hit something that
    // counts.
    const int32_t hit = zThrownCollide_CauseDamage(rec, coll);
    stop(bounce, keep);
    if (asEnemy(rec->ent) != nullptr && hit != 0)
        return;
    sendSelf(rec->ent, EV_DESTROY);
}

void zThrownCollide_Tiki(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep) {
    sThrowButtonMask = BUTTON_PRESS_OBJECT;
    // Stops, and destroys itself only when nothing it hit counts.
    const int32_t hit = zThrownCollide_CauseDamage(rec, coll);
    stop(bounce, keep);
    if (hit == 0)
        sendSelf(rec->ent, EV_DESTROY);
}

void zThrownCollide_StoneTiki(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep) {
    // Stops, unless the first wall hit is steeper than WALL_NORMAL_Y, in which case it bounces
    // with its sliding speed kept whole.
    stop(bounce, keep);
    sThrowButtonMask = BUTTON_PRESS_OBJECT;
    zThrownCollide_CauseDamage(rec, coll);
    xEnt* self = rec->ent;
    for (int i = FIRST_HIT; i < COLL_SLOTS; i++) {
        const xCollis& c = coll->colls[i];
        if (!(c.flags & XCOLLIS_HIT))
            break;
        xEnt* e = c.optr;
        if (e == nullptr)
            continue;
        // Touching an enemy of types 101 to 103, a teleport box or an isPortOHead entity makes it
        // send itself a kill.
        if (enemyOfType(e, NME_TYPE_ESSALY, NME_TYPE_NPC_QEL) || isTeleportBox(e) || isPortOHead(e))
            sendSelf(self, EV_KILL);
    }
    const xCollis* h = wallHit(coll);
    if (h != nullptr && h->norm.y < WALL_NORMAL_Y) {
        *keep = 1.0f;
        *bounce = globals.player.carry.fruitWallBounce;
    }
}

void zThrownCollide_ThrowFruit(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep) {
    sThrowButtonMask = BUTTON_PRESS_FRUIT;
    const zPlayerCarryInfo& c = globals.player.carry;
    // A hit that counts kills the fruit on its next update.
    if (zThrownCollide_CauseDamage(rec, coll) != 0) {
        stop(bounce, keep);
        rec->lifetime = KILLED_LIFETIME;
        return;
    }
    xEnt* self = rec->ent;
    const xCollis& floor = coll->colls[0];
    if (floor.flags & XCOLLIS_HIT) {
        xEnt* f = floor.optr;
        float height = 0.0f;
        // On a floor hit, landing on another fruit within 0.15 horizontally that has more than 0.1
        // of its lifetime left sets this one on top, at the lower fruit's height plus its stack
        // height.
        if (f != nullptr && f->base.baseType == BT_SIMPLE_OBJECT && zThrown_IsFruit(f, &height) &&
            hasModel(f) && hasModel(self)) {
            const xVec3 lower = modelPos(f);
            const xVec3 at = modelPos(self);
            const float dx = at.x - lower.x, dz = at.z - lower.z;
            if (dx * dx + dz * dz < STACK_REACH2 && fruitLifetimeOf(f) > STACK_LIFE_MIN) {
                restOn(rec, f, {at.x, lower.y + height, at.z});
                stop(bounce, keep);
                return;
            }
        }
        // The side of a button bounces the fruit as a wall would.
        if (asButton(f) != nullptr && std::fabs(floor.norm.y) < BUTTON_SIDE_NORMAL_Y) {
            *keep = 1.0f;
            *bounce = c.fruitWallBounce;
            return;
        }
        // Otherwise speed picks the floor response: above decayMax the full bounce and friction,
        // below decayMin a stop, and between the two both scaled linearly. With bounds 2 and 6, a
        // speed of 4 gives half of each.
        const float s = xVec3Length(&rec->velocity);
        if (s > c.fruitFloorDecayMax) {
            *bounce = c.fruitFloorBounce;
            *keep = c.fruitFloorFriction;
        } else if (s < c.fruitFloorDecayMin || c.fruitFloorDecayMax <= c.fruitFloorDecayMin) {
            // A tuning without a range between its bounds stops the fruit there.
            stop(bounce, keep);
        } else {
            const float f2 =
                (s - c.fruitFloorDecayMin) / (c.fruitFloorDecayMax - c.fruitFloorDecayMin);
            *bounce = f2 * c.fruitFloorBounce;
            *keep = f2 * c.fruitFloorFriction;
        }
        return;
    }
    const xCollis* h = wallHit(coll);
    // Without a floor hit, the fruit stops when nothing else was hit either.
    if (h == nullptr) {
        stop(bounce, keep);
        return;
    }
    xEnt* e = h->optr;
    float height = 0.0f;
    // After a wall hit on a fruit, this fruit stacks on it when its last unswept position was
    // within 0.15 horizontally and more than 0.8 above it. Otherwise it bounces, with the ceiling
    // bounce when the surface faces down.
    if (e != nullptr && e->base.baseType == BT_SIMPLE_OBJECT && zThrown_IsFruit(e, &height) &&
        hasModel(e)) {
        const xVec3 lower = modelPos(e);
        const xVec3& last = rec->lastPos;
        const float dx = last.x - lower.x, dz = last.z - lower.z;
        if (dx * dx + dz * dz < STACK_REACH2 && last.y - lower.y > STACK_ABOVE &&
            fruitLifetimeOf(e) > STACK_LIFE_MIN) {
            restOn(rec, e, {last.x, lower.y + height, last.z});
            stop(bounce, keep);
            return;
        }
    }
    *keep = 1.0f;
    *bounce = h->norm.y < CEILING_NORMAL_Y ? c.fruitCeilingBounce : c.fruitWallBounce;
}

void zThrownCollide_ThrowFreeze(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep) {
    // The freezy flag holds only for this call, so CauseDamage freezes goo for freezing fruit
    // alone.
    sFruitIsFreezy = 1;
    zThrownCollide_ThrowFruit(rec, coll, bounce, keep);
    sFruitIsFreezy = 0;
}
