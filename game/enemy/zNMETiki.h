// Tikis: breakable blocks that stand on the ground, on moving things or on each other. Six
// kinds share one class (types 47 to 52): plain, wood, lovey (hovers and glides along its
// move points), quiet (shrinks away from the player), thunder (lights a fuse near the player
// and explodes) and stone (only some attacks break it). Their goals are the family NGT (0 to
// 5). A tiki rests on up to four tikis (its parents) and carries up to four (its children);
// a stack is updated from the top down, and tikis that lost their support wait in one list
// until the enemy module, after all enemies have run, searches support for them.
#pragma once

#include "core/math/xMath3.h"
#include "game/enemy/zNMECommon.h"

#include <cstdint>

struct xAnimFile;
struct xRay3;
struct xCollis;
struct xScene;
struct st_XORDEREDARRAY;
struct zNMENavNet;

// The tiki goals.
constexpr int32_t NME_GOAL_TIKI_IDLE = NMEGoalID('T', 0);
constexpr int32_t NME_GOAL_TIKI_PATROL = NMEGoalID('T', 1);
constexpr int32_t NME_GOAL_TIKI_HIDE = NMEGoalID('T', 2);
constexpr int32_t NME_GOAL_TIKI_COUNT = NMEGoalID('T', 3);
constexpr int32_t NME_GOAL_TIKI_DYING = NMEGoalID('T', 4);
constexpr int32_t NME_GOAL_TIKI_DEAD = NMEGoalID('T', 5);

// The six kinds.
enum : int32_t {
    NPC_TYPE_TIKI = 47,
    NPC_TYPE_TIKI_WOOD = 48,
    NPC_TYPE_TIKI_LOVEY = 49,
    NPC_TYPE_TIKI_QUIET = 50,
    NPC_TYPE_TIKI_THUNDER = 51,
    NPC_TYPE_TIKI_STONE = 52,
};

// tikiFlags.
enum : uint32_t {
    TIKI_UNSUPPORTED = 0x1,    // falls under gravity until it lands
    TIKI_DEADLY_FLOOR = 0x2,   // the floor below kills it on landing
    TIKI_SUPPORT_LOST = 0x4,   // queue for a new support search
    TIKI_CHILD_UPDATED = 0x8,  // a child handed it this frame's update
    TIKI_CARRIED = 0x10,       // the second character holds it
    TIKI_RAISED_SEARCH = 0x20, // the next search raises the box by half its height
    TIKI_QUIET = 0x40,         // shrinking or shrunk
    TIKI_ANIM_PAUSED = 0x80,   // the idle animation waits to be woken
    TIKI_DEATH_PENDING = 0x200,
    TIKI_DEAD = 0x400,
    TIKI_DEATH_FIELD = 0x600,
};

constexpr int32_t TIKI_MAX_LINKS = 4;
constexpr float TIKI_NO_FLOOR = -1e38f;

// Hashes the names of the tikis' animations ("Unknown", "Idle01") into g_hash_tikianim;
// called once by the scene start-up.
void ZNME_Tiki_Startup();
extern uint32_t g_hash_tikianim[2];

class zNMETiki : public zNMECommon {
  public:
    ~zNMETiki() override = default;

    // "zNMETiki" (a new table when given none) with the one state "Idle01".
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common Init, then the bound box (fixed for thunder and stone, else the model's
    // instances' boxes), the idle animation taken over from the animation player (which is
    // detached), every instance unscaled.
    void Init(xEntAsset* asset) override;
    // The "Shrapnel" parameter; the own idle matrices for a model without bones.
    void Setup() override;
    // The common reset, then the box at the model, no links, the kind's glow, bob and bubble
    // timers, the idle goal.
    void Reset() override;
    // The bound and the grid cell.
    void BUpdate(xVec3* pos) override;
    // Visibility (with pop on and off for parameter 77), "Respawn", "Hit" and the collision
    // events are the tiki's own; every other event goes the common way.
    int32_t SysEvent(xBase* from, xBase* to, uint32_t event, const float* params,
                     xParamWidget widget, uint32_t widgetId, int32_t* handled) override;
    // The bound, the whole per-frame update (ProcSubContract), the bound again.
    void Process(float dt) override;
    void Render() override;
    // Puts the model's world matrix back after a draw with the idle pose applied.
    void RenderExtra() override;
    void Move(float) override {}
    // The kind's goals; NGT0 the default.
    void SelfSetup() override;
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }
    // Damage mail (kind 3): Damage's rule; answers 1. Every other kind 0.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    // "Idle" whatever is asked.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // False only once dead (0x400).
    int32_t IsAlive() override { return (tikiFlags & TIKI_DEAD) == 0 ? 1 : 0; }
    // The vulnerability word is nonzero.
    uint32_t IsHealthy() override { return flg_vuln != 0 ? 1u : 0u; }
    // Stone counts only kinds 16, 11, 23, 9, 17, 6, 5, 4, 21 and 15 (15 with the bowl at
    // level 2 or more). While vulnerable any counted hit asks for Dying and clears the word;
    // the amount is ignored.
    void Damage(int32_t kind, const xBase* from, const xVec3* dir, int32_t amount,
                int32_t power) override;
    uint32_t CanRope() override { return 1; }
    // 4: may it be lifted (no child resting within 0.2 of its top); 1: lifted (unlinked,
    // no floor); 0: let go (stone falls and searches with a raised box, others break).
    // Lovey refuses all. 1 when accepted.
    int32_t SetCarryState(int32_t state) override;
    // The move point the record's first-move-point word names; null for 0 or a short record.
    zMovePoint* MvptFirstFollow() override;
    // Lovey only: its path, made on first request.
    void* Gimme_NavNet() override;
    // 3 for stone, 0xFFFF0003 for the others.
    uint32_t DfltVulnFlags() const;

    // ---- stacking and support ----
    // Finds the floor and the tikis below among the enemy module's enemies.
    void FindParents(xScene* scene);
    // The same among the given enemy list.
    void FindParents(xScene* scene, const st_XORDEREDARRAY& enemies);
    // Leaves every parent and child; a child that rested mainly on it falls, every former
    // child searches again.
    void Unlink();
    // The whole per-frame update of a tiki (thrown flight, stack order, death, goals, fall,
    // landing, riding).
    void ProcSubContract(float dt);
    // Moves model, box and bound centre together.
    void MoveBy(const xVec3& d);
    // The box and centre from the model's position and the stored offsets.
    void BoxFromModel(bool scaled);
    bool IsLovey() const { return typeId == NPC_TYPE_TIKI_LOVEY; }

    // ---- effects ----
    // Plays one slot of the tiki's sound table by the tiki sound rule.
    void PlaySlot(int32_t slot);
    void StopSlot(int32_t slot);
    // The death sound, and the thunder tiki's blast.
    void ExplodeFX();
    // The kind's shrapnel and death rumble.
    void DeathShrapRumble();
    // One step of the idle animation's clock (loops on by chance one half, else pauses).
    void IdleAnimStep(float dt);
    // The lovey's bubble timing near the player.
    void BubbleStep(float dt);
    // One frame of the lovey's trail: a cone of bubbles falling along its own down axis.
    void HoverBubStream(float dt);
    // `count` bubbles from a disc of `radius` round the origin, across the direction (one in
    // each of `count` equal sectors), flying along the direction spread sideways by up to
    // `spread`, at speed + speedRand x r; into the bubble tank at `size`.
    void HoverBubCone(xVec3* origin, xVec3* dir, int count, float spread, float radius, float speed,
                      float speedRand, float size);
    // The strength of the lovey's projected shadow: 1 - d2 / 25 from the horizontal distance to
    // the player's model (so nothing beyond 5), -1 while the first character is not played.
    float LoveyShadowStrength() const;

    uint32_t tikiFlags = 0;
    uint8_t boundType = 2;
    xVec3 boundCentreOfs = {0, 0, 0};
    xVec3 boundUpperOfs = {0, 0, 0};
    xVec3 boundLowerOfs = {0, 0, 0};
    xVec3 frameDelta = {0, 0, 0};
    float dyingTime = 0.0f;
    float phase = 0.0f;
    xVec3 loveyHome = {0, 0, 0};
    xMat4x3* animMats = nullptr;
    float bubbleTimer = 0.0f;
    float bubbleBurst = 0.0f;
    float fallSpeed = 0.0f;
    float floorHeight = TIKI_NO_FLOOR;
    xEnt* floorEnt = nullptr;
    xVec3 floorLocal = {0, 0, 0};
    uint8_t numParents = 0;
    zNMETiki* parents[TIKI_MAX_LINKS] = {};
    uint8_t numChildren = 0;
    zNMETiki* children[TIKI_MAX_LINKS] = {};
    zNMETiki* orphanNext = nullptr;
    uint32_t parentsDoneMask = 0;
    int32_t mainParent = -1;
    xAnimFile* idleAnim = nullptr;
    float idleAnimTime = 0.0f;
    uint8_t cullBits = 0;
    zNMENavNet* navnet = nullptr;
    // Counts of effects started, for the demo's log and the tests.
    int32_t cnt_bubbleBursts = 0;
    int32_t cnt_fuseSparks = 0;
    int32_t fuseBone = -1;  // the fuse bone the sparks came from last
    int32_t smokeBone = -1; // the fuse bone the smoke came from last
};

// ---- goals ----------------------------------------------------------------------------------

// Every tiki goal keeps a timer; Count a picked-up flag; Patrol a target and a velocity.
class zNMEGoalTiki : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTiki(int32_t id) : zNMEGoalCommon(id) {}
    zNMETiki* Tiki() const;
    float timer = 0.0f;
};
// NGT0: waits the next move point's delay (2.0 without one).
class zNMEGoalTikiIdle : public zNMEGoalTiki {
  public:
    explicit zNMEGoalTikiIdle(int32_t id) : zNMEGoalTiki(id) {}
    int32_t Enter(float dt, void* data) override;
};
// NGT1: the lovey glides at 1.0 to its next move point.
class zNMEGoalTikiPatrol : public zNMEGoalTiki {
  public:
    explicit zNMEGoalTikiPatrol(int32_t id) : zNMEGoalTiki(id) {}
    int32_t Enter(float dt, void* data) override;
    xVec3 target = {0, 0, 0};
    xVec3 velocity = {0, 0, 0};
};
// NGT2: the quiet tiki shrinks away; it cannot be hurt meanwhile.
class zNMEGoalTikiHide : public zNMEGoalTiki {
  public:
    explicit zNMEGoalTikiHide(int32_t id) : zNMEGoalTiki(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};
// NGT3: the thunder tiki's fuse, 3 s (a grab adds 3 s once, at most 6).
class zNMEGoalTikiCount : public zNMEGoalTiki {
  public:
    explicit zNMEGoalTikiCount(int32_t id) : zNMEGoalTiki(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t pickedUp = 0;
};
// NGT4: one update; leaving it blows, scatters shrapnel and rumbles.
class zNMEGoalTikiDying : public zNMEGoalTiki {
  public:
    explicit zNMEGoalTikiDying(int32_t id) : zNMEGoalTiki(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};
// NGT5: hidden, rewarded, "Death" to itself; the next update unlinks.
class zNMEGoalTikiDead : public zNMEGoalTiki {
  public:
    explicit zNMEGoalTikiDead(int32_t id) : zNMEGoalTiki(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};

// ---- what the enemy module calls -------------------------------------------------------------

// The tiki of an enemy: null for any other kind (the type and the class are both checked).
zNMETiki* zNMETiki_From(zNMECommon* nme);
// The head of the tikis waiting for a support search.
extern zNMETiki* orphanList;
// Scene set-up and reset: every tiki but lovey finds its support; one without a parent is
// put down on the floor found (a tiki with no floor within 300 keeps its height); none is
// left falling and the orphan list is emptied.
void zNMETiki_SetupStacks(xScene* scene, const st_XORDEREDARRAY& enemies);
// After all enemies ran: wakes the idle animations of the tikis touched, orphaned or held;
// then the orphans search support (in scene "BB04" they fall and break on landing instead).
void zNMETiki_AfterFrame(xScene* scene, const st_XORDEREDARRAY& enemies);
// Wakes the idle animations of the tikis the player ran into, the orphans in view and the
// tiki held.
void zNMETiki_PickTikisToAnimate(const st_XORDEREDARRAY& enemies);
// The end of scene set-up: with a lovey among the enemies, the texture "target" (or none) for
// the loveys' projected shadow; with a thunder tiki, the fuse's particle kinds.
void zNMETiki_InitFX(const st_XORDEREDARRAY& enemies);
// Gives the enemy particle kinds of the lit fuse (sparks 37, smoke 16) their batch systems,
// slot flags 0x25 and 0x10; a kind already set up this scene is left as it is.
void TikiFX_Setup_Thunder();

struct SparkyEmitter;
struct ExhaustEmitter;
// The lit fuse's emitters: a spark ring at the burning bone, a smoke ring rising from it.
namespace TikiFX::LitFuse {
extern const SparkyEmitter sparks;
extern const ExhaustEmitter smoke;
} // namespace TikiFX::LitFuse
// The blast's cut of a tiki's dying delay.
void zNMETiki_SetDyingDelay(zNMECommon* nme, float delay);
// Forgets the orphans (scene exit).
void zNMETiki_SceneExit();
// The floor query of the support search; tests put their own floor here.
extern void (*zNMETiki_FloorRay)(xScene* scene, xRay3* ray, xCollis* coll);
// Where the lovey's bubbles go (the bubble tank); tests put their own here.
extern void (*zNMETiki_SpawnBubbles)(xVec3* positions, xVec3* velocities, unsigned int count,
                                     float size);
