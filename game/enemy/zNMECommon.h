// The common enemy: what every enemy, boss, turret, tiki, critter and friendly character
// shares (configuration, status bits, timers, sound table, shadows), with the defaults of the
// operations the enemy classes override. Type 46 ("NME_TYPE_COMMON") is a plain zNMECommon.
#pragma once

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "game/enemy/goals/zNMEGoalCommon.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMENPCWrapper.h"

#include <cstdint>
#include <initializer_list>

struct xVec3;
struct xBaseKind;
struct xAnimSingle;
struct xAnimState;
struct zMovePoint;
struct xScene;
struct xCollis;
struct RwRaster;

// Enemy kinds (en_npctyp) named outside the enemy code.
enum : int32_t {
    NPC_TYPE_UNKNOWN = 2,
    NPC_TYPE_COMMON = 46,
    NPC_TYPE_FIRST_TIKI = 47,
    NPC_TYPE_LAST_TIKI = 52,
    NPC_TYPE_FIRST_NOTICE = 53, // the first kind with a see-enemy one-liner row
    NPC_TYPE_LAST_NOTICE = 94,
    NPC_TYPE_ESSALY = 101,
    NPC_TYPE_LAST = 103,
};

// Status bits (the top five of the status word).
enum : uint32_t {
    NME_STAT_WANDER = 0x80000000u,
    NME_STAT_PATROL = 0x40000000u,
    NME_STAT_DETECT = 0x20000000u,
    NME_STAT_ACTIVE = 0x10000000u,
    NME_STAT_NODAMAGE = 0x08000000u,
    NME_STAT_BITS = 0xF8000000u,
};

// Vulnerability bits (the word the classes fill in).
enum : uint32_t {
    NME_VULN_ANY = 0x1,   // vulnerable at all
    NME_VULN_BLAST = 0x2, // to blasts
    NME_VULN_STUN = 0x10000000u,      // the stun ring stuns it
    NME_VULN_CARRIABLE = 0x20000000u, // the second character may pick it up
};

// Request flags: what the enemy module is asked to call.
enum : uint8_t {
    NME_REQ_RENDER_EXTRA = 0x80,
    NME_REQ_IN_PROCESS = 0x40,
    NME_REQ_NEWTIME = 0x20,
    NME_REQ_POSTPROCESS = 0x10,
    NME_REQ_PROFILE = 0x08,
    NME_REQ_RENDER_HUD = 0x04,
};

// A class's static configuration: the common layer reads the first value, the damage
// cool-down in seconds.
struct NMECfgCommon {
    float tym_dmgCoolDown;
    float values[6];
};
// A class's shadow parameters.
struct NMEShadParms {
    float siz_shadow;
    const char* nam_texture;
    RwRaster* texture; // the texture's image, found at scene post-init; null: none
    uint32_t unused;
    float dst_far;
    float dst_near;
};

namespace Common::Config {
extern const NMECfgCommon cfg_common;
extern NMEShadParms cfg_shadparm_common;
} // namespace Common::Config

class zNMECommon : public zNMENPCWrapper {
  public:
    ~zNMECommon() override = default;

    // ---- the wrapper's operations ----
    // The common animation table: a new table "zNMECommon" when `table` is null, with the state
    // "Idle01" (flags 0x110, looping, speed 1).
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    void Init(xEntAsset* asset) override;
    // Reads the "Shrapnel" parameter: the asset named by it, else none.
    void Setup() override;
    // The common reset, then the brain back on its safe goal (the common brain's idle).
    void Reset() override;
    // The common reset: the entity, its turn, the collision flags, the first animation state,
    // the drive data off its carrier, the timers, the saved status, the afterlife goal in
    // mode 4 and the path back at the owner's first point to follow.
    void Common_Reset();
    void BUpdate(xVec3* pos) override;
    // The event as mail, offered to the brain's current goal, then the class, then the
    // default (DfltSysEventMail); writes the handled word and answers the result word.
    int32_t SysEvent(xBase* from, xBase* to, uint32_t event, const float* params,
                     xParamWidget widget, uint32_t widgetId, int32_t* handled) override;
    // Each timer = max(timer - dt, -1), then one step of the brain.
    void Process(float dt) override;
    // xEntRender.
    void Render() override;
    void Destroy() override { SelfDestroy(); }
    // The common brain: one goal, idle (NGN0), its safe goal, which starts the picked
    // animation on entering and resuming. Classes with goals of their own replace it.
    void SelfSetup() override;
    // The brain goes back to the behaviour manager.
    void SelfDestroy() override;

    // ---- the common enemy's own operations ----
    // The common configuration and shadow parameters; the name is not used.
    virtual void CreateConfig(const char* name);
    virtual void ProcessInvis(float) {}
    virtual void PostProcess(float) {}
    // The class's mail; non-zero when it took the mail. The common class takes none.
    virtual int32_t TypeHandleMail(NMEMsg*) { return 0; }
    // The animation a goal asks for at a spot. The common class answers its "Idle01" to the
    // idle goal's entering and resuming, else 0.
    virtual uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal);
    // Maps a role id to the class's own goal (and may change the kind); non-zero when it did.
    // The common class maps nothing.
    virtual int32_t GoalPick(xGoal*, int32_t&, en_trantype&) { return 0; }
    virtual int32_t IsAlive() { return 1; }
    // Answers 1 (healthy) while alive. The player's attacks ask it.
    virtual uint32_t IsHealthy() { return IsAlive() != 0 ? 1u : 0u; }
    // Active, visible (visibility bits exactly 1) and alive.
    virtual bool IsPresent();
    // Common_SimpStat.
    virtual int32_t SimpleStatus();
    // 0.0 when dead (SimpleStatus 1), else 1.0.
    virtual float HealthRatio() { return SimpleStatus() == 1 ? 0.0f : 1.0f; }
    // A robot's yell reached the enemy; the common enemy does not mind.
    virtual void Boo(const zNMECommon*) {}
    virtual uint32_t VisionTarget(xEnt*, int32_t, int32_t) const { return 8; }
    virtual void DuploOwner(zNMECommon* owner) { spawner = owner; }
    // A note (en_smnote) from a spawned enemy to its spawner; nothing here.
    virtual void DuploNotice(int32_t, void*) {}
    virtual void SpeakBegin() {}
    virtual void SpeakEnd() {}
    virtual void SpeakStart(uint32_t, uint32_t, int32_t) {}
    virtual void SpeakStop() {}
    // Whether a lasso may take hold of the enemy: class flag 0x1000000.
    virtual uint32_t CanRope() { return (flg_class & 0x1000000u) != 0 ? 1u : 0u; }
    virtual void* Gimme_xEntFrame() { return nullptr; }
    virtual void* Gimme_DriveData() { return nullptr; }
    virtual xEntShadow* Gimme_ShadowData() { return nullptr; }
    virtual void* Gimme_NavNet() { return nullptr; }
    // The first move point of the enemy's path; the common enemy has none.
    virtual zMovePoint* MvptFirstFollow() { return nullptr; }
    virtual xShadowSimpleCache* Gimme_SimpShadowCache() { return nullptr; }
    virtual uint32_t WannaPoolShadow() { return 0; }

    // A hit of the kind (en_npcdmg) as damage mail, delivered at once. Kinds 4, 5, 6 and 13
    // always go through; any other is refused (nothing at all happens) while damage is off,
    // during the cool-down (timer 0) or while the enemy is not present. A negative amount
    // takes the damage table's, with the player's power-up level. Some kinds play the hurt
    // sound (slot 5).
    virtual void Damage(int32_t kind, const xBase* source, const xVec3* dir, int32_t amount,
                        int32_t power);
    // Answers 0 yet. Once built: sets how the player carries the enemy (en_carystat); for
    // state 4 answers nonzero when the enemy agrees to be lifted.
    virtual int32_t SetCarryState(int32_t state);
    // The reward of the enemy's type at its bound's centre, from the player's rewards manager.
    void GiveReward() const;
    // The id of the brain's active goal; 0 without a brain or with an empty stack.
    virtual uint32_t GIDOfActive();
    // The brain's timer of the level `which` above the active one, in seconds; -1.0 without
    // a brain or with an empty stack.
    virtual float TimerGet(int32_t which);

    // ---- motion, facing and animation (on the model's matrix) ----
    // Turning is rate-limited (rad/s; 0 or less turns at pi rad/s) and snaps to the target
    // within rate * dt. The turn operations answer the distance to the point (horizontal when
    // planar); a point closer than 0.001 turns nothing.
    float MatFacePlayer(float dt, float rate, int32_t planar);
    float MatFaceAntiPlayer(float dt, float rate, int32_t planar);
    float MatTurnTowardPos(const xVec3* pos, float dt, float rate, int32_t planar);
    float MatTurnAntiPos(const xVec3* pos, float dt, float rate, int32_t planar);
    // Turns to face along dir; answers |dot| of the target and current orientations before.
    float MatQRotTowards(float dt, const xVec3* dir, float rate);
    // A step of speed * dt (at least 0.00001) toward pos, along the line to it whatever the
    // facing; 1 when it arrived. Motion flag 0x2 keeps the height.
    int32_t MatMoveToPos(const xVec3* pos, float dt, float speed, int32_t turn, float rate);
    // Copies the rotation (three rows of four words).
    void MatSet(const xMat3x3* m);
    void MatPosSet(const xVec3* pos);
    // out = pos - the model's position with y 0; dy (when given) the vertical difference.
    void XZVecToPos(xVec3* out, const xVec3* pos, float* dy) const;
    // The same toward the player; answers the squared horizontal distance.
    float XZDstSqToPlayer(xVec3* out, float* dy) const;
    // Switches the animation to the state of that id: a running one without force is left
    // alone; else the table's first transition to it, or a temporary one blending over 0.2 s
    // (none with state flag 0x04000000). A state with flag 0x02000000 plays at its speed
    // spread by +-12.5 %. The id of the state started, or 0.
    uint32_t AnimStart(uint32_t state, int32_t force);
    // The model's current single; null without an animation player.
    xAnimSingle* AnimCurSingle() const;
    // The duration of the state's animation (null: the current state's); 0.0 without one.
    float AnimDuration(xAnimState* state) const;

    // ---- damage, events and mail ----
    // Kind 1 (an engine event) goes to DfltSysEventMail; every other kind answers 0.
    int32_t DfltHandleMail(NMEMsg* mail);
    // The common reaction to an engine event: 1 for an event it knows, else 0.
    int32_t DfltSysEventMail(NMESysEvent* event);
    // "Hit" as damage: the kind and direction from the sender.
    void ConvertHitEvent(NMESysEvent* event);
    // Respawn mail to the enemy itself, at once; the asset's position and the first move
    // point to follow stand in for what is not given.
    int32_t Respawn(const xVec3* pos, zMovePoint* follow, zMovePoint* target);
    // 0 without a brain, else a number for its active goal: 1 dead or absent, 2 idle or on
    // its round, 3 noticing, 4 aware, 6 held by the second player character, 7 fighting, 0
    // anything else.
    int32_t Common_SimpStat();
    // The entity's visibility callback: a visible enemy can be run into, an invisible one is
    // passed through.
    static void TellMeVisOnOff(xEnt* ent);
    // A zeroed mail of the kind from the enemy to itself.
    NMEMsg selfMail(int32_t kind, uint32_t dataKind) const;

    // ---- death, projectiles, collision and shadows ----
    // The death effects: the enemy's own shrapnel (else its type's), the death sound (slot
    // 4) while no cutscene runs, about 32 bubble trails over the body, and the rumble object
    // of its type (else "RUMBLE_NME_DEATH") moved to the model and started for the active
    // pad.
    void DeathFXKick();
    // A lobbed hazard of the type at the player, led by up to maxLead seconds; it lands
    // minRange ahead when the player is nearer than that or more than about 66 degrees off
    // the facing. 1 when launched; 0 with the pool full or the type failing to configure
    // (then no hazard is left behind). A speed of 0 or less flies as 0.25.
    int32_t LaunchProjectile(int32_t type, float speed, float minRange, const xVec3* start,
                             float maxLead, float aimHeight, float lobA, float lobB);
    // Whether a ray from the bound's centre toward pos meets nothing nearer than dist (or
    // meets the target itself). The enemy's own sphere or box is moved out of the way.
    int32_t HaveLOSToPos(const xVec3* pos, float dist, xScene* scene, const xBase* target,
                         xCollis* coll);
    // One collision pass of the entity, then the review: with entity contacts, the active
    // goal's CollReview when it asks for it (flag 0x1), else (or when it declines) the
    // class's CollideReview.
    void RunCollision(float dt);
    // The common review: no floor on a planar mover marks it; riding a platform keeps the
    // carrier 0.4 s; goo or a damaging surface among the entity contacts kills (kind 17).
    int32_t Common_Collide();
    // Pooled shadows by distance first; then the shadow strength 0.35 at the camera falling
    // to 0 at 35 units, the simple shadow added while visible, the entity shadow moved.
    void ShadStufUpdate();
    // Pooled shadows only: beyond far none; between near and far a simple one; strictly
    // within near an entity shadow too. Only the first free entry is taken.
    void ShadChkStatus();
    // Gives pooled shadows back; strength 0.
    void ShadStufIAmDead();
    // Pooled shadows only: forgets its records without giving them back, for the scene reset,
    // where the support module has emptied the pools whole and the records are no longer its.
    void ShadDropPooled();

    // The common part of initialisation after the entity's (links, shadows, collision
    // settings, status, sound table).
    void Common_Init(xEntAsset* asset);
    // The three timers as Process counts them.
    void Common_TimerUpd(float dt);
    // A brain of this enemy's from the behaviour manager, holding `goals` in order with
    // `safeGoal` its safe goal; null without the manager.
    xPsyche* SubscribeBrain(std::initializer_list<int32_t> goals, int32_t safeGoal);
    // Gives a brain back to the behaviour manager and forgets it.
    static void UnsubscribeBrain(xPsyche*& brain);

    int32_t collisionMark = -1;
    uint8_t colChk = 0;
    uint8_t colPen = 0;
    uint8_t flg_modelEval = 0; // 0x01: the class manages the model's evaluation bit
    uint8_t flg_request = 0;   // NME_REQ_*
    uint8_t nmeFlags = 0;      // bit 0x10: the player may throw at it
    xPsyche* psyche = nullptr;
    const NMECfgCommon* cfg = nullptr;
    NMEShadParms* shadParms = nullptr;
    uint32_t flg_class = 0;
    uint32_t flg_move = 0;
    uint32_t flg_shadow = 0;
    uint32_t status = 0;
    uint32_t flg_vuln = 0; // NME_VULN_*
    int32_t detectMode = 0;
    int32_t fightMode = 0;
    uint8_t savedStatus = 0; // the five status bits, as the top bits of a byte
    int32_t savedDetectMode = 0;
    int32_t savedFightMode = 0;
    uint8_t savedChkBy = 0;
    uint8_t savedPenBy = 0;
    uint32_t activationGoal = 0;
    void* driveData = nullptr;
    void* navData = nullptr;
    float timers[3] = {-1.0f, -1.0f, -1.0f};
    zNMECommon* spawner = nullptr;
    int32_t soundTable = -1; // the type's row of the sound tables
    int32_t soundHandles[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const void* shrapnel = nullptr;
    uint32_t shrapnelId = 0; // the id the "Shrapnel" parameter names; 0 for none
};

// How a class places its bound (a static description per kind).
namespace NMEHelpBound {
struct BndData {
    int32_t type;       // 1 sphere, 2 box, 4 oriented box
    uint8_t useDefault; // the entity's default bound update instead
    uint8_t draw;       // draw the bound after the update
    float radius;
    xVec3 sphereOffset; // along the model's right, up and at
    xVec3 boxSize;      // full extents
    xVec3 boxOffset;    // box: from pos; oriented box: the centre in the model's frame
    // Places the enemy's bound at pos by the description, refreshes it and files the
    // enemy in the grid again.
    void UpdateBound(xBound* bound, zNMECommon* enemy, xVec3* pos) const;
};
} // namespace NMEHelpBound

// Does nothing: some enemy classes call it while building their tables.
void NMEC_BuildStandardAnimTran(xAnimTable* table, char** names, int32_t* ids, int32_t count,
                                float blend);

// The kind row of every enemy (base type 43): the enemy module sets enemies up and resets
// them, so the row does neither.
extern const xBaseKind zNMECommonKind;

// The enemy whose entity is the given one.
inline zNMECommon* zNMECommonFromEnt(xEnt* ent) {
    return static_cast<zNMECommon*>(zNPC::baseFromEnt(ent));
}

// Whether the entity is an enemy's: its kind row says so, not only its base-type byte, which
// is data and may say anything.
inline bool zNMECommonIsEnemy(const xEnt* ent) {
    return ent != nullptr && ent->base.baseType == BT_ENEMY && ent->base.kind != nullptr &&
           (ent->base.kind->flags & XKIND_NPC) != 0;
}

// The number of enemy shadows the scene will need: twice the enemies with pooled shadows (20
// at most) plus the others that have entity-shadow data.
int32_t zNMECommon_MaxShadowNeededLater();
// The fragment callback of an enemy's death shrapnel under the fogger cheat: fragments of
// kind 4 take the cheat's scale (0.55).
struct zFrag;
struct zFragAsset;
void zNMEFragCB(zFrag* frag, const zFragAsset* asset);
namespace Fogger::Cheat {
extern const float scl_cheat;
}

// The damage a player attack deals an enemy at a power-up level (0 to 3) from the damage
// table; an attack outside 0..9 or a level outside 0..3 deals 0. The thrown objects' attack
// (8) deals 4 at level 1 and 8 at level 2.
int32_t DmgAmtForPlayerAttack(int32_t attack, int32_t level);

// What the antennas ask of an enemy: its health ratio, simple status and presence. An entity
// without an enemy's record (its kind row says so) answers as a present enemy at full
// health: 1.0, 0 and true.
float zNMECommon_HealthRatio(xEnt* enemy);
int32_t zNMECommon_SimpleStatus(xEnt* enemy);
bool zNMECommon_IsPresent(xEnt* enemy);

// What an enemy's shadow uses in place of the common values: the enemy's shadow strength
// (0.35 near the camera down to 0 at 35 units for a robot), and its factor of the radius
// for the vertical shadow cache (1.5). An entity that is no enemy answers 0.3 and 1.5.
float zNMECommon_ShadowOpacity(xEnt* enemy);
float zNMECommon_ShadowCacheFactor(xEnt* enemy);

// Looks up the texture of a set of shadow parameters by its name: `texture` becomes the first
// word of the asset of that name, 0 when the name is null or empty or no asset has it.
void zNMECommon_FindShadowTexture(NMEShadParms& sp);

// Whether an enemy conversation runs (the conversation code sets the flag; a scene reset
// clears it).
bool zNMECommon_IsConversation();

// The damage of a kind (en_npcdmg) from the damage table; the player's power-up level of the
// row used (clamped to 0..3) also goes to `level` (may be null). Fixed amounts leave it.
int32_t NMEC_DmgAmtForAttack(int32_t kind, int32_t* level);
// The variant of an enemy type: 1 to 3 the robot variants, 4 to 7 the bucket robots, else 0.
int32_t NMEVariantIdx(int32_t type);
