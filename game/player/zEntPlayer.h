// The player entity and the player block of the game globals.
#pragma once

#include "core/entity/xEnt.h"
#include "core/entity/xEntDrive.h"
#include "core/fx/xShadowSimple.h"
#include "core/math/xMath3.h"
#include "platform/model/iModel.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xAssetView.h"
#include "game/player/zTimerBase.h"
#include "game/sound/zStreamedSound.h"

#include <cstdint>

struct xEnt;
struct xIniFile;
struct xSurface;

// The current player kind: 0 first character, 1 second, 2 the car, 3 both.
extern int32_t gCurrentPlayer;
// The character drawn last; 4 after a creation (none yet).
extern int32_t lastgCurrentPlayer;
// Index 0 to 10 of the first character's costume model info that was found; 10 when none.
extern int32_t gCurrentCostume;
// Launch speed of the bubble bash, worked out at the first character's set-up.
extern float bbash_vel;
// The matrix the player's body is drawn with this frame; the per-frame update writes it.
extern xMat4x3 rendermat;
// Slot numbers of the first character's model instances, one row per costume.
extern const uint8_t tamblorCostumeAtomicOrder[11][11];
// True after the first costume update since the first character's set-up; the parts'
// pop effects wait for it.
extern bool sModelUpdatedOnce;

// Found by name at the characters' set-up; null where the scene has none.
struct xParEmitter;
extern xParEmitter* sEmitSpinBubbles; // "PAREMIT_GRAB_BUBBLES"
extern xParEmitter* sEmitSundae;      // "PAREMIT_CLOUD"
extern xParEmitter* sEmitStankBreath; // "PAREMIT_STANK"
extern xParEmitter* gEmitBFX;         // "PAREMIT_BFX"
extern xParEmitter* sSlideDustEmit;   // "TUB_DUST_EMIT"
// Sliding sounds by surface kind (the slide-track surfaces 14 to 21; null elsewhere), and
// each single character's slide loop. `sCurrentSurface` is -1 until a slide sound plays.
constexpr int32_t SURFACE_SOUND_GROUPS = 22;
extern iSndGroupHandle surfaceSoundGroupID[SURFACE_SOUND_GROUPS];
extern iSndGroupHandle surfaceSoundGroupTamblor;
extern iSndGroupHandle surfaceSoundGroupDorrel;
extern int32_t sCurrentSurface;
// The scene's trailer hitches (entities whose asset names the "trailer_hitch" model info),
// at most 32.
constexpr int32_t MAX_HITCHES = 32;
extern xEnt* sHitch[MAX_HITCHES];
extern int32_t sNumHitches;
extern float sHitchAngle;
// The second character's stun rumbles, small to ludicrous, then their super forms.
constexpr int32_t STUN_RUMBLES = 8;
struct xBase;
extern xBase* stun_rumble[STUN_RUMBLES];

// Reads the player's tuning keys from the parsed main INI file; once, at start-up.
void zEntPlayer_InitPlayerDefaultValues(xIniFile* ini);

class zRewardsMgr;
struct xEnt;
struct xEntBoulder;
struct xLightKit;
struct xSurface;
struct xModelInstance;
struct xAnimState;

// The four values of one jump kind: the apex height, the seconds the jump gravity holds, the
// window in which letting go of the button cuts the jump, and the take-off speed, which is
// worked out from the other values at start-up.
struct zJumpParams {
    float height;
    float holdTime;
    float buttonTime;
    float impulse;
};

// A character's ledge grab: its tuning, the grab animation's root motion, and the climb in
// progress.
constexpr int32_t ZLEDGE_TRAN_MAX = 60;
struct zLedgeGrabParams {
    float animGrab; // seconds (frames at 30 per second in the key): when the hands reach the edge
    float zdist;    // forward reach of the climb; 0.1 without a usable grab animation
    xVec3 tranTable[ZLEDGE_TRAN_MAX]; // root-motion samples, relative to the first frame
    int32_t tranCount;                // 0: no root motion
    xEnt* ledgeEnt;                   // entity of the grabbed edge; null for the level
    xMat4x3 ledgeMat;                 // its model matrix at the previous update
    float turnTime;                   // seconds to face the climb
    float animTime;                   // length of the climb
    float timer;                      // 0 idle, -1 grab asked for, above 0 climbing
    xVec3 startPos;
    xVec3 ledgePos;
    xVec3 endPos;
    float startYaw;
    float endYaw;
};

// Per-character values: health, and the tuning read from the keys with the character's
// prefix ("vq.", "dorrel.", "tambqel.").
struct zPlayerCharData {
    int32_t Health;
    int32_t MaxHealth;

    float MoveSpeed[6];
    float AnimSneak[3];
    float AnimWalk[3];
    float AnimRun[3];
    float JumpGravity;
    float GravSmooth; // seconds over which the jump gravity blends into the world's
    float FloatSpeed;
    float ButtsmashSpeed;
    zJumpParams Jump;
    zJumpParams Bounce;
    zJumpParams Spring;
    zJumpParams Wall;
    zJumpParams Double;
    float WallJumpVelocity;
    zLedgeGrabParams ledge;
    float spin_damp_xz;
    float spin_damp_y;
    // Talk animations "Talk01".. of the character's model (0 to 4), and those of them (by
    // zero-based index) that may be picked at random; at least one entry.
    uint8_t talkAnimCount;
    uint8_t randomTalkCount;
    uint8_t randomTalkAnims[4];
};

// The take-off speed that puts the apex of a jump at height h: gravity g2 holds for T
// seconds, blends linearly into g1 over S seconds, then g1 holds. 1.0 when no apex time
// fits the blend.
float CalcJumpImpulse_Smooth(float g1, float g2, float h, float T, float S);
// Counts the talk animations of the two single characters' models and picks those that may
// play at random (the player model info's "NonRandomTalkAnims" names the others, from 1).
void load_player_ini();
// The same for one character's model, with the model info that holds the parameter (an
// empty view: none). A model without an animation player keeps the old values.
void zEntPlayerTalkSetup(const xModelInstance* model, zPlayerCharData& d, xAssetView info);

// Power-up levels, one byte each, kept together and used as one array: the eight attack
// kinds, then the health upgrade levels of the two characters.
enum : int32_t {
    ZPLAYER_POWERUP_KARATESPIN = 0,
    ZPLAYER_POWERUP_BASH = 1,
    ZPLAYER_POWERUP_MACHOBOWL = 2,
    ZPLAYER_POWERUP_WAVEGUITAR = 3,
    ZPLAYER_POWERUP_BELLYBUMP = 4,
    ZPLAYER_POWERUP_CARTWHEEL = 5,
    ZPLAYER_POWERUP_BELLYFLOP = 6,
    ZPLAYER_POWERUP_THROW = 7,
    ZPLAYER_POWERUP_HEALTH_VQ = 8,
    ZPLAYER_POWERUP_HEALTH_QEL = 9,
    ZPLAYER_POWERUP_COUNT = 10,
};

// Player tuning from the "g." keys (the field is the key without its prefix). Times in
// seconds, distances in world units, angles in radians.
struct zGlobalSettings {
    // Stick magnitudes: dead zone and full deflection.
    int16_t AnalogMin;
    int16_t AnalogMax;

    // Pickups: what a new game starts with, and the points of one shiny of each colour.
    int32_t InitialShinyCount;
    int32_t InitialVirarovCount;
    int32_t ShinyValuePurple;
    int32_t ShinyValueBlue;
    int32_t ShinyValueGreen;
    int32_t ShinyValueYellow;
    int32_t ShinyValueRed;

    // Rewards: combo window and the sundae bonus.
    float ComboTimer;
    float SundaeTime;
    float SundaeMult;

    // Moves.
    float BBashTime;
    float BBashDelay;
    float BBashCVTime;
    float BBashHeight;
    float BBounceSpeed;
    float BBashGauntletDelay;
    float BBashGauntletBlastRadius;
    float BSpinMinFrame; // the keys count frames at 30 per second; stored in seconds
    float BSpinMaxFrame;
    float BSpinRadius;
    float BSpinReach;
    float BSpinReachUpgrade;
    float DamageTimeHit;
    float DamageTimeSurface;
    float DamageTimeEGen;
    float DamageSurfKnock;
    float DamageGiveHealthKnock;
    // The player takes damage (1 from start-up), and five flags of the damage handling,
    // clear at start-up.
    uint32_t DamageEnabled;
    uint32_t DamageFlags[5];
    float BubbleBowlTimeDelay;
    float BubbleBowlLaunchPosLeft;
    float BubbleBowlLaunchPosUp;
    float BubbleBowlLaunchPosAt;
    float BubbleBowlLaunchVelLeft;
    float BubbleBowlLaunchVelUp;
    float BubbleBowlLaunchVelAt;
    float BubbleBowlPercentIncrease;
    float BubbleBowlMinSpeed;
    float BubbleBowlMinRecoverTime;
    float CartwheelDamageSize;
    float SlideAccelVelMin;
    float SlideAccelVelMax;
    float SlideAccelStart;
    float SlideAccelEnd;
    float SlideAccelPlayerFwd;
    float SlideAccelPlayerBack;
    float SlideAccelPlayerSide;
    float SlideVelMaxStart;
    float SlideVelMaxEnd;
    float SlideVelMaxIncTime;
    float SlideVelMaxIncAccel;
    float SlideAirHoldTime;
    float SlideAirSlowTime;
    float SlideAirDblHoldTime;
    float SlideAirDblSlowTime;
    float SlideVelDblBoost;

    // Rotation matching.
    float RotMatchMaxAngle; // degrees in the key
    float RotMatchMatchTime;
    float RotMatchRelaxTime;

    float Gravity;
};

// Carrying and throwing, from the "carry." keys.
struct zPlayerCarryInfo {
    float minDist;
    float maxDist;
    float minHeight;
    float maxHeight;
    float maxCosAngle; // degrees in the key, its cosine here
    float throwMinDist;
    float throwMaxDist;
    float throwHammerMinDist;
    float throwHammerMaxDist;
    float throwMinHeight;
    float throwMaxHeight;
    float throwMaxStack;
    float throwMaxCosAngle; // degrees in the key, its cosine here
    float grabLerpMin;
    float grabLerpMax;
    float throwGravity;
    float throwHeight;
    float throwDistance;
    float throwPowerAddDistance;
    float fruitFloorDecayMin;
    float fruitFloorDecayMax;
    float fruitFloorBounce;
    float fruitFloorFriction;
    float fruitCeilingBounce;
    float fruitWallBounce;
    float fruitLifetime;
};

constexpr int32_t ZPLAYER_LEVEL_COUNT = 20;
constexpr int32_t ZPLAYER_COSTUME_SLOTS = 11;
constexpr uint32_t ZPLAYER_SLIDE_TRACKS = 161;
// The costume index that stands for "no costume found" (and draws no shadow model).
constexpr int32_t ZPLAYER_NO_COSTUME = 10;

// The player block of the game globals: tuning from the main INI file, progress kept in the
// save data and the check point; the rest comes with the player module.
struct zPlayerGlobals {
    zGlobalSettings g;
    zPlayerCarryInfo carry;

    // The player entity; null until the scene load has made one.
    xEnt* ent;
    // One bit per owner holding pad control away from the player (a cutscene is 0x8000);
    // 0: the player has control.
    uint32_t controlOwner;
    // Non-zero forbids pausing.
    uint32_t pauseLock;
    // The four-character tag of the character being played.
    uint32_t currentTag;

    // The record of the character now played.
    zPlayerCharData* currentCharData;
    zPlayerCharData tamblorData;
    zPlayerCharData dorrelData;
    zPlayerCharData tambqelData; // the duo

    // Set to 1.0 whenever a control owner takes control; no damage is taken while above 0.
    float controlGraceTime;
    // The entity the player carries; null when none.
    xEnt* carryEnt;

    // The light kit the player asset names, used when the player is drawn.
    xLightKit* lightKit;
    // The model chain of each character; null until its model info is found.
    xModelInstance* modelTamblor;
    xModelInstance* modelDorrel;
    xModelInstance* modelTambQel;
    xModelInstance* modelCar;
    // 1: the player is drawn and casts its shadow.
    uint32_t playerVisible;
    // Shadow record of the player entity, set up by the first creation after each reset.
    xEntShadow playerShadow;
    // Blob-shadow cache of the player entity, set up with the shadow record.
    xShadowSimpleCache playerShadowCache;
    // The first character's chain sorted into costume slots: 0 the body, 3 to 8 parts shown
    // by animation, 9 a part animated with the body, 10 the shadow model sharing the body's
    // bones. `costumeAtomicOrder` is the costume's row of slot numbers, one per instance.
    const uint8_t* costumeAtomicOrder;
    xModelInstance* costumeAtomics[ZPLAYER_COSTUME_SLOTS];
    // The first character's wand, shown while he blows the cruise bubble; null when the
    // player pack has none.
    xModelInstance* wandModel;
    // Two points on the costume part that carries the lasso, and that part.
    xModelTag lassoTags[2];
    xModelInstance* lassoTagModel;
    // 1 between the freeze and unfreeze events: the player update returns at once.
    uint32_t frozen;
    // Scripted movement while the pad is off: 0 none.
    uint32_t absControlMode;
    // 1 after the "ControlOn" event: the next update gives the event's owner back.
    uint32_t controlOnPending;

    // Transient state the reset restores.
    float damageTimer;
    float fallDeathTimer;
    float gooFrictionTime; // -1: no friction override
    // Seconds left of slipping on an enemy's slippery puddle, and the friction meanwhile.
    float slipTime;
    float slipFriction;
    uint32_t bouncePending;
    int32_t slideState;
    float slideTime;
    int32_t jumpState;
    int32_t lastJumpState;
    float airGravity;
    uint32_t canDoubleJump;
    uint32_t springLaunch;
    uint32_t canJump;
    uint32_t groundJumpMade;
    uint32_t highFall;
    uint32_t highLanding;
    int32_t wallJumpState;
    uint32_t bspinActive;
    // Set while the first character shows its bubble-bash part.
    uint32_t bashBubbleShown;
    uint32_t bubbleBowlRoll;
    xEnt* throwTarget;
    uint32_t grabActive;
    xEnt* launchEnt;
    float knockBackTime;
    float knockLockTime;

    // Movement, riding, floor and the drawn orientation.
    int32_t speedClass;   // 0 standing, 1 walking, 2 running
    float walkSpeedScale; // multiplier of the walk speed
    float moveAnimSpeed;
    xEntDrive drive;        // what the player rides on
    xSurface* floorSurface; // surface of the current floor; null when none
    xVec3 floorNormal;
    // The up direction the model is drawn with follows `modelUp`; y exactly 1 is upright.
    xVec3 drawnUp;
    xVec3 modelUp;
    float modelUpTime; // seconds since `modelUp` last changed
    xEnt* springboard; // what launched the player; cleared on landing
    // Motion prediction: unit horizontal direction and smoothed speed.
    xVec3 predictDir;
    float predictSpeed;
    // Slide-track velocity, and the airborne steering it leaves.
    xVec3 slideVel;
    float slideAirMomentum;
    // The lasso's target (null: none; the lasso camera may run while it is set). The rope's
    // flag word is the rope record's (globals.lasso).
    xEnt* lassoTarget;

    // The scene's slide tracks, collected by the reset.
    uint32_t slideTrackFlags;
    uint32_t slideTrackCount;
    xEnt* slideTracks[ZPLAYER_SLIDE_TRACKS];
    uint32_t slideTrackHit;
    // The two bubble-bowl balls ("BUBBLEBOWL", and "BUBBLEBOWL2" from MachoBowl level 2).
    xEntBoulder* bubbleBowlBall[2];

    // Progress.
    zRewardsMgr* rewardsMgr;
    // The rewards manager pays out when this word is 2 (the money cheat sets it).
    uint32_t rewardsGrant;
    // Reward level 0 to 14; indexes the rewards manager's thresholds.
    uint32_t upgradeLevel;
    // Reward points, 0 to 99999.
    uint32_t shinyPoints;
    // Factor applied to every change of the points; a scene load keeps it.
    uint32_t shinyMultiplier;
    // Collectible tokens.
    int32_t virarovCount;
    // Treasure chests found per level, and the second per-level collectable count.
    int32_t levelSocks[ZPLAYER_LEVEL_COUNT];
    int32_t levelCollectables[ZPLAYER_LEVEL_COUNT];
    // Socks placed in each level.
    int32_t levelSocksTotal[ZPLAYER_LEVEL_COUNT];
    // Treasure chests in total, and the total as last shown by the extras menu.
    int32_t totalSocks;
    int32_t extrasSeenSocks;
    // Upgrade points still to spend, and spent.
    // "g.UnusedSkillPoints": what a new game counts as spent below zero.
    uint32_t UnusedSkillPoints;
    int16_t skillPointsLeft;
    int16_t skillPointsUsed;
    uint8_t powerUp[ZPLAYER_POWERUP_COUNT];
    // The levels as the INI file gave them: what a new game starts with.
    uint8_t powerUpInitial[ZPLAYER_POWERUP_COUNT];
    // Attract mode after a while without input during play.
    uint8_t AttractModeDuringGameplay;

    // Where the player restarts after a scene reset.
    xVec3 checkpointPos;
    float checkpointYaw;
    uint32_t checkpointId;
    xSndEffect checkpointSndEffect;
    // One byte per node of the world geometry, made at the first check point of a scene;
    // null until then.
    uint8_t* checkpointNodes;

    // Seconds left of the push along the last slip-deck floor after it stops being slick.
    float slipPushTime;
    // The sock count of the current level.
    int32_t currentLevelSocks;
    // Scripted walk or turn while the pad is off: the target and the object it came from.
    xVec3 absControlTarget;
    xBase* absControlTargetObj;
    // The pick-up in progress: the item's yaw, the turn rate toward a throw target, the step
    // the grab takes the item through, and the animation time the step last reached.
    float grabYaw;
    float grabYawRate;
    xVec3 grabOffset;
    float grabTime;
    // Slide tracks: the track's direction.
    float slideDirX;
    float slideDirZ;

    // Collision, floor and jumps.
    float fallTime;             // seconds since walking off an edge
    float jumpHoldTime;         // what is left of the window in which letting go cuts the jump
    float gravBlendTime;        // from the jump's hold time down to -GravSmooth; 0 when no blend
    uint32_t egenContact;       // bit 0: a generator beam touches the player
    float gooFriction;          // friction of the goo under the player; 0 none
    float bubbleBowlStartSpeed; // speed of the bubble-bowl roll at its start
    // Non-zero when the landing under way is onto a slide track.
    uint32_t trackLanding;
    // Events, sounds and damage.
    // The scripted movement's parameter (a speed or a distance, by mode).
    float absControlParam;
    // The last thing that hurt the player; null before any hit.
    xBase* lastDamageSource;

    // Carrying, throwing, the prediction and the lasso swing.
    xMat4x3 carryMat;          // the carried item's turn, taken out for enemies
    uint32_t grabAboveItem;    // 1 once the carry pose rose above the item's pick-up height
    xEnt* throwPlatformTarget; // the launcher platform the item was thrown at; null when none
    float predictTurnRate;     // radians a second, smoothed
    xVec3 predictRadius;       // from the turning circle's centre to the player
    xVec3 predictCenter;
    xVec3 swingVel;       // velocity of the lasso swing
    float lassoStartDist; // a quarter of the distance to the hitch when the lasso started
};

// The state the entity's model plays on its first animation layer; null when it has none.
const xAnimState* zEntPlayerCurrentState(const xEnt* ent);

// Pad control owners: each part of the game that takes the pad from the player holds a bit
// of the control-owner mask; the player has control while the mask is 0.
enum zControlOwner : uint32_t {
    ZCONTROL_OWNER_DEATH = 0x1,
    ZCONTROL_OWNER_EVENT = 0x2, // the "ControlOff" event and the player reset
    ZCONTROL_OWNER_OOB = 0x4,
    ZCONTROL_OWNER_BOSS = 0x8,
    ZCONTROL_OWNER_TALKBOX = 0x10,
    ZCONTROL_OWNER_TAXI = 0x20,
    ZCONTROL_OWNER_BUS_STOP = 0x40,
    ZCONTROL_OWNER_TELEPORT_BOX = 0x80,
    ZCONTROL_OWNER_FLYTHROUGH = 0x200,
    ZCONTROL_OWNER_PICKUP = 0x1000,
    ZCONTROL_OWNER_DRIVE = 0x4000,
    ZCONTROL_OWNER_CUTSCENE = 0x8000,
};
// The owner takes control: the grace time restarts, the sound listener follows the mask and
// a carried object is dropped (a fruit expires, a destructible is destroyed, a tiki is
// damaged, another enemy is thrown along the throw angle).
void zEntPlayerControlOff(uint32_t owner);
// The owner gives control back. When the last owner leaves, the bowl, bash and cartwheel
// latches take the held X and Y buttons, so a button still held does not start its move
// (owners 0x4000, 0x1000, 0x400 and 0x80 leave the latches alone).
void zEntPlayerControlOn(uint32_t owner);

// The bubble-bowl ball in use: the second from MachoBowl level 2 on, else the first.
xEntBoulder* zEntPlayerGetBBowl();
// 1 while the player slides: on a slide track this frame (bit 0 of the track flags) or riding
// one, jumps off it included; else 0.
int32_t zEntPlayerIsInSlidingMode();

// Refills health: both characters to their maximum, the duo to 3.
void zEntPlayerHealthResetAll();
// Refills the current character's health.
void HealthReset();
// The defeat one-liner of the current character (the duo's sliding line); the time is not
// used.
void SetPlayerKillsVillainTimer(float);
class zNMECommon;
// The one-liner of the first or second character on noticing an enemy of type 53..94 in
// front of the camera.
void VillainNoticesPlayer(zNMECommon* enemy);

// The current health of the character being played (the second character's while it is
// played, else the first's).
int32_t zEntPlayerHealth();

// Forgets the character models, costume slots and hitches at scene exit (their memory goes
// with the scene's), kills both bubble-bowl balls and ends the player's effects.
void zEntPlayer_SceneExit();

// Puts the player back into its start state at a scene set-up, a respawn and a scene switch:
// progress by game mode and state (a new game refills health, power-ups and sock totals, a
// respawn heals the current character), transient state, the entity at its asset's place
// with the follow camera behind it, the models' first animation states with the costume
// parts from the fourth on hidden, the slide-track list, the second character's hit
// animations and the reticle models; in the start menu the pad stays with the menu. The
// screen fades in from black.
void zEntPlayerReset(xEnt* ent);

// The second character's hit animations ("Hit0..." states of its table), at most 8.
struct zPlayerHitTran {
    xAnimState* state;
    uint32_t word0;
    float value[3];
    uint32_t word1;
};
extern zPlayerHitTran dorrelHitTran[8];
extern int32_t dorrelHitMax;
// True when the id is one of the slide-track names ("Track", "Track0".."Track99",
// "Track100".."Track159").
bool zEntPlayerIsSlideTrackId(uint32_t id);

// The player's effects that outlive a scene unless the scene exit clears them.
namespace zEntPlayerFX {
// Switches the cart-shield effect off and forgets its models.
void CartShieldReset();
// Stops the hammer throw's dust ring and blur, forgets the thrown object.
void HammerThrowReset();
// Kills every live bolt of the bowling lightning.
void SuperMachoBowlLightningRemoveAll();
} // namespace zEntPlayerFX

// False while a cutscene runs, an enemy conversation goes on or player sounds are off.
bool zEntPlayer_SoundsCurrentlyAllowed();
// Around the shadow pass the first character's shadow model (costume slot 10) is drawn in
// place of its body; nothing changes for another model or without a costume.
void zEntPlayer_ShadowModelEnable();
void zEntPlayer_ShadowModelDisable();
// The first character's costume parts for this frame: the body always, the spin and bash
// parts by animation state and power-up level, the rest hidden. A part asked to appear is
// drawn from the second frame it is asked for.
void zEntPlayerUpdateModelVQ();
// Model tags: fixed points on the characters' atomics for attacks and effects, set up by
// the characters' creation.
extern xModelTag sTamblorLHand, sTamblorRHand, sTamblorRElbow, sTamblorLElbow, sStankTag;
extern xModelTag sDorrelBelly, sDorrelLFoot, sDorrelRFoot, sDorrelLKnee, sDorrelRKnee,
    sDorrelRHand, sDorrelLHand, sDorrelRElbow, sDorrelLElbow, sDorrelHead;
// The two targeting reticles: their targets (null: none) and opacities; their models (the
// hand twice, then the joke marker twice; null where the scene has none) and matrices,
// found again at each reset.
extern xEnt* gReticleTarget[2];
extern float sReticleAlpha[2];
struct RpAtomic;
extern RpAtomic* sReticleModel[4];
extern xMat4x3 sReticleMat[2];
// The floor decals' textures, found again at each reset: the bowl lane ("bowling_lane") and
// the throw arrow ("directional"); null where the scene has none.
struct RwRaster;
extern RwRaster* sBowlingLaneRast;
extern RwRaster* sThrowArrowRast;
// Draws reticle `which` above and, upside down, below its target, larger and more faded the
// newer the target and the farther from the camera (zEntPlayerLasso.cpp).
void zEntPlayer_ReticleRender(xEnt* ent, int32_t which);
// Draws the drivable car's effects (its brake lights).
void zEntPlayerCarRenderFX(xEnt* ent);
// Asks the drivable car for its success (true) or failure pose.
void zEntPlayerCarAnimRequest(bool success);

// ---- Control, carrying and one-liners ----------------------------------------------------

// The carried object leaves the player's hands the way its kind goes: a fruit expires, a
// destroy-on-drop object is destroyed, a tiki is damaged, another enemy is thrown.
void zEntPlayerDropCarried(xEnt* ent);
// The yaw (radians) along which the player throws.
extern float sThrowAngle;
// The second character's carry comment; stopped whenever an owner takes control.
extern zTimerBase sQelCarryCommentTimer;

// One-liner rows, addressed by fixed row numbers: one table per character slot (0 the first
// character, 1 the second, 2 the car, 3 the duo), and the sliding duo's. Empty until the
// player's sounds are bound.
extern zStreamedSoundList sPlayerOneLiners[4];
extern zStreamedSoundList sPlayerSlideOneLiners;
enum : uint32_t {
    ONELINER_DEFEAT_ENEMY = 81, // "onel_vq_defeatnme_sg", "onel_ps_defeatnme_sg"
};

// ---- The player entity's functions, reached through the player object ------------------

struct xBase;
struct xEntAsset;
struct xScene;
// The player's per-frame update (zEntPlayerUpdate.h).
void zEntPlayer_Update(xEnt* ent, xScene* scene, float dt);
// Draws the player: nothing while the character changes or while it is invisible (then it
// casts no shadow either); the first character with its costume parts, the reticles behind
// it first and those in front after it; instances without bones are not drawn.
void zEntPlayer_Render(xEnt* ent);
// The effect pass: the bubble-bowl lane while the bowl winds up, and the throw-direction
// arrow while it shows (its dust ring stops once the arrow is gone).
void zEntPlayer_RenderEffects(xEnt* ent);
// The bowl lane ahead of the player, grown with the wind-up (1.75 x its seconds, at most 1):
// a decal where the floor 5 ahead (tested every sixth draw) is level or takes shadows and is
// no goo, else a flat quad 4 to 6 + f ahead in the model's space.
void zEntPlayer_BubbleBowlLaneRender(xEnt* ent);
// Forgets the lane's floor test: the next draw tests at once (the player's reset calls it).
void zEntPlayer_BubbleBowlLaneReset();
// Projects `raster` down onto the floor and the receiving entities (fruit excepted) as a
// decal centred 2 up and length + factor ahead along m, at opacity `factor`; nothing without
// a raster.
void zEntPlayerDirectionDecalRender(const xMat4x3& m, RwRaster* raster, float factor, float length);
// The player's events (zEntPlayerEvent.cpp).
int32_t zEntPlayerEventCB(xBase* from, xBase* to, uint32_t event, const float* param, xBase* widget,
                          uint32_t widgetId);
void zEntPlayer_TamblorInit(xEnt* ent, xEntAsset* asset, int32_t costume);
void zEntPlayer_DorrelInit(xEnt* ent, xEntAsset* asset, int32_t costume);
void zEntPlayer_TambQelInit(xEnt* ent, xEntAsset* asset);
void zEntPlayer_CarInit(xEnt* ent, xEntAsset* asset);
void zEntPlayer_TambBallInit(xEnt* ent, xEntAsset* asset);
// The set-up every character shares: shadow, light kit, talk animations, visibility, links,
// and control handed to the player.
void zEntPlayerCommonInit(xEnt* ent, xEntAsset* asset);
// The player asset's bytes for the set-up (the asset record alone does not say how many bytes
// follow its links); the player object gives them before it calls a character set-up.
void zEntPlayerSetAssetView(xAssetView view);
// Asks for the first character's rolling-ball mode to start (non-zero) or end (0)
// (zEntPlayerDamage.cpp).
void zEntPlayer_setBoulderMode(int32_t on);
// Leaves the drivable car at scene exit.
void zEntPlayerCarExit();

class xCam;
// The drivable car's camera; null until the car's set-up makes it.
extern xCam* carCam;
