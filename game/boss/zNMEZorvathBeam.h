// Zorvath's reach into the world: the four collision objects that follow him, the point-of-
// view beam (its ray test, its tubes and the chain it runs along the deflectors), the tail
// swipe, the knock-backs and pokes of the player, the intercept time of a fixed-speed shot,
// and the minions of the third stage.
//
// The routines here are plain functions of what they are given, so the fight, the
// benchmark and the tests call the same code; the boss's own operations hand them its
// fields.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct RwIm3DVertex;
struct RwTexture;
struct xEnt;
struct xEnv;
class xFXRibbon;
struct xRay3;
struct ZorvathLoopingSound;
class zNMECommon;

// The boss's data of this module: the collision objects (found by zNMEZorvath::Setup), the
// beam's chain end and texture, the tail's ribbons and bubbles.
struct ZorvathBeamData {
    xEnt* bucket_collider = nullptr;
    xEnt* defend_collider = nullptr;
    xEnt* body_collider = nullptr;
    xEnt* pov_collider = nullptr;
    uint8_t bucket_placed = 0;
    // The bucket's bone: its slot in the boss model's matrices (bone number + 1), and the
    // bucket's skin-to-bone matrix.
    int32_t bucket_bone = 0;
    xMat4x3 bucket_offset = {};
    int32_t defend_tracking = 0;
    xVec3 defend_prev_vec = {};
    xVec3 bucket_point = {};
    uint8_t bucket_point_valid = 0;
    RwTexture* beam_texture = nullptr;
    xFXRibbon* tail_ribbons[2] = {};
    float tail_bubble_accum = 0.0f;
};

namespace Zorvath {

// ---- objects found by id ----------------------------------------------------------------------

// The object as an entity with a posed model, or null: the kind row must say entity (and not
// enemy), and the model must have its matrices. Deflectors, the figure and the collision
// objects are used only through this.
xEnt* ModelEnt(xBase* object);
// The same for a pointer the fight already holds as an entity.
xEnt* ModelEnt(xEnt* ent);

// ---- the intercept time of a fixed-speed shot -------------------------------------------------

// The time at which a shot leaving `from` at `speed` meets a target starting at `target` and
// moving at `velocity`: with d = target - from, a = speed^2 - |velocity|^2, b = 2 d.velocity,
// c = -|d|^2, the larger root of a t^2 + b t + c; 0 when there is none. With a = 0 the
// equation is linear: -c / b (0 when b is 0 too).
float ComputeTargetFixedVel(const xVec3& from, float speed, const xVec3& target,
                            const xVec3& velocity);

// ---- knock-back and pokes ---------------------------------------------------------------------

// The player's horizontal knock-back velocity: `speed` along the horizontal direction from
// the boss to the player, or along the boss's at-axis (horizontal part) when the player
// stands within 0.001 of the boss. y is 0.
xVec3 KnockBackVelocity(const xVec3& boss, const xVec3& bossAt, const xVec3& player, float speed);
// Knocks the player back from the boss at `bossPos` facing `bossAt`: the player's horizontal
// velocity becomes KnockBackVelocity and his knock-back time `lift`; his vertical velocity is
// his own. Nothing while the car is driven (its free-move mode) or without a player frame.
void KnockPlayerFrom(const xVec3& bossPos, const xVec3& bossAt, float speed, float lift);
// The same from the boss of the scene (`me`); nothing without him.
void PlayerKnockBack(float speed, float lift);

// True when p lies closer than `radius` to the triangle (its nearest point).
bool PointNearTriangle(const xVec3 tri[3], const xVec3& p, float radius);

// The beam hit's knock-back by the horizontal distance d from the boss to the player:
// f = clamp01((far - d) / (far - near)), speed = far_speed (1 - f) + near_speed f. `knock`
// says whether to knock at all (always, or f above 0.05).
struct BeamKnock {
    float speed;
    bool knock;
};
BeamKnock BeamKnockBack(float d, float nearDistance, float farDistance, float nearSpeed,
                        float farSpeed, bool always);

// ---- the tail swipe ---------------------------------------------------------------------------

// The player is in tail reach: within `reach` of the boss horizontally and less than
// `height` above him.
bool TailInReach(const xVec3& boss, const xVec3& player, float reach, float height);
// Which side the next swipe goes to, from e, the player's offset along the boss's right
// axis: the right swipe when e < 0, the left when e > 0; near the axis (|e| < 0.5) the
// side after the last one (`tailSide`).
bool TailSwipeRight(float e, bool tailSide);
// The sweep's angle in degrees at the swipe's elapsed time e: the eight-entry table read at
// k = 30 e (0 to 6.999), linear between entries.
float TailSweepAngle(const float table[8], float e);
// Whether the sweep at angle A (degrees) meets the player. The tail starts straight behind
// the boss and sweeps toward his right (`leftSwipe`) or his left; past 180 degrees it runs
// on along the front on the far side. A player on the boss is always hit.
bool TailSweepHits(float A, bool leftSwipe, const xVec3& boss, const xVec3& bossRight,
                   const xVec3& bossAt, const xVec3& player);

// The tail's bubbles for one frame: `accum` grows by rate x the mean travel of tail tags 6,
// 4 and 5 between `prev` and `now` (13 tags each); while it exceeds 1, batches of up to 20
// bubbles go to `spawn`, each bubble lowering it by 1. A bubble lies between the current and
// the previous frame's point on the edge tag 4 - tag 6 or tag 5 - tag 6, and flies outward
// from the arena's centre at `speed` (its rise kept at or above 0 and scaled by 0.1).
typedef void (*BubbleSpawnFn)(xVec3* positions, xVec3* velocities, unsigned count, float size);
void TailBubbles(float& accum, const xVec3* prev, const xVec3* now, float rate, float speed,
                 float size, BubbleSpawnFn spawn);

// The tail ribbons' configuration: texture raster set by the fight at set-up.
const void* TailRibbonConfig();
void TailRibbonSetRaster(void* raster);
// The two ribbons over the swipe's elapsed time e (negative: no swipe running): both are
// given back outside (start, end], missing ones taken and configured inside it; then each
// held one gets a joint at tag 4 (the first) or tag 5, pointing from the middle of tags 7
// and 8 to tag 6.
void TailRibbons(xFXRibbon* ribbons[2], float e, float start, float end, const xVec3* tags);

// ---- the bucket, the defend shield, body and view ---------------------------------------------

// Where parked objects go: high above the arena.
inline constexpr xVec3 kParkPos = {0.0f, 100.0f, 0.0f};

// The bucket's world matrix: its skin-to-bone offset carried by the bone (model space) and
// the model's world matrix, rows doubled; a scale other than 1 is applied about the centre
// of `box` (the bucket's bound box in its own frame, or null for its origin).
void BucketMatrix(xMat4x3* out, const xMat4x3& offset, const xMat4x3& bone, const xMat4x3& world,
                  float scale, const xBox* box);

// What a missile hit on the stunned boss's bucket does to the fight.
struct BucketHit {
    int32_t voiceBefore; // voice row before the damage, -1 none
    int32_t voiceAfter;  // voice row after it, -1 none
    bool stageEnded;     // the hit emptied a stage (0 or 1) and the stage moved on
    bool thirdStageBegins;
    bool death; // the hit emptied the third stage: send "Death" (only on that one hit)
    bool minions;
};
// Takes 2 hit points (3 with the upgraded missile) from the current stage, never below 0,
// and moves the stage on when they are gone. `full` are the configured hit points. A stage
// outside 0 to 2 is left alone.
BucketHit BucketDamage(uint32_t& stage, int32_t hp[3], const int32_t full[3], bool upgraded);
inline constexpr int32_t kVoiceFirstHit = 24;   // "PSBOSSZOR_009_SFX_GROUP"
inline constexpr int32_t kVoiceThirdStage = 25; // "PLBOSSZOR_008B_SFX_GROUP"

// The defend shield's matrix from the weapon's rear point A and nozzle B this frame and the
// weapon vector of the frame before: at `blend` along the weapon, up along the normal of the
// plane the weapon sweeps (turned to face the boss's at-axis), rows scaled by `scale`.
void DefendMatrix(xMat4x3* out, const xVec3& A, const xVec3& B, const xVec3& prevVec,
                  const xMat3x3& boss, float blend, float scale);

// The bucket stun loop's volume; false ends the sound. During a fly camera short of
// `flyFull` it rises from 0 at `flyStart` to `volume` at `flyFull`; otherwise
// reflectLevel x volume, ending once the level is no longer above 0.
bool BucketStunVolume(float* out, bool flyRunning, float flyTime, float reflectLevel,
                      float flyStart, float flyFull, float volume);
// The beam stun loop's: beamLevel x volume, ending once the level is no longer above 0.
bool BeamStunVolume(float* out, float beamLevel, float volume);

// ---- the point-of-view beam ------------------------------------------------------------------

// The beam's ray test. The ray is shortened to each obstacle in turn: the level (flags
// 0x200), then the figure's bound and mesh (ends it, *onTarget = 1, false); when *onTarget
// came in set and the mesh missed, a sphere of 1.001 x figureRadius about figurePoint in the
// figure's frame ends it (false); otherwise the first deflector (in order) whose bound and
// mesh it meets ends it: true, with the hit's normal in the world. A wall ahead hides all
// behind it. Missing objects, and objects of the wrong kind, are passed over.
bool BeamCollide(xRay3* ray, int32_t* onTarget, xVec3* normal, const xEnv* env, xEnt* figure,
                 xEnt* const deflectors[5], float figureRadius, const xVec3& figurePoint);

// One textured tube of the beam.
struct BeamTube {
    xVec3 a, b, axis;
    float radiusA, radiusB;
    xColor_tag colour;
    float uA, uB;
    int32_t segments;
};
inline constexpr int32_t kBeamTubesMax = 10; // 4 for the beam, up to 6 for the chain
inline constexpr int32_t kBeamSides = 12;

// What the beam's drawing reads of the fight.
struct BeamView {
    const xMat4x3* fireMat;    // the beam's frame frozen when it fired
    const xVec3* beamPoints;   // the three prongs in that frame
    const xVec3* tags;         // the boss's 13 tags this frame
    xVec3 beamEnd;
    xVec3 reflectDir;
    float beamLevel;
    float beamAge;
    uint32_t firstUpright; // chain segments to draw from the beam's end (0 to 6)
    bool beamHit;
    bool scopeOn;     // the scope view is on
    bool scopePass;   // drawing the scope view's own picture
    xVec3 deflectorPoint;
    const xMat4x3* deflectors[5]; // their model matrices, in chain order; null when missing
    xVec3* bucketPoint;           // the chain's held end in the bucket
    uint8_t* bucketPointValid;
};
// The tubes to draw, in order: core, muzzle, two prongs, then the reflection or the chain.
// Returns how many (0 while beamLevel is 0).
int32_t BeamTubes(const BeamView& v, BeamTube out[kBeamTubesMax]);

// A tube from a to b about `axis` (unit) as one triangle strip into `out` (room for `max`
// vertices): `sides` ring points at each end (radii radiusA and radiusB), each end slid
// along the axis onto its clip plane (null: square to the axis), u running along the axis
// from uA to uB, v round the ring from vA to vB; 2 sides + 2 vertices a segment. A vertical
// axis takes x as its side. Returns the vertex count, 0 when they do not fit or sides is
// outside 3 to 32.
int32_t TubeVertices(RwIm3DVertex* out, int32_t max, const xVec3& a, const xVec3& b,
                     const xVec3& axis, const xVec3* clipA, const xVec3* clipB, float radiusA,
                     float radiusB, xColor_tag colour, float uA, float uB, float vA, float vB,
                     int32_t segments, int32_t sides);
// TubeVertices into the shared immediate-mode array, drawn as one strip with the render
// states as they are.
void DrawTube(const xVec3& a, const xVec3& b, const xVec3& axis, const xVec3* clipA,
              const xVec3* clipB, float radiusA, float radiusB, xColor_tag colour, float uA,
              float uB, float vA, float vB, int32_t segments, int32_t sides);

// ---- minions ----------------------------------------------------------------------------------

// A minion is alive when its current goal is neither Afterlife nor ScareWait; a missing one,
// or one without a goal, is not.
bool MinionAlive(zNMECommon* minion);
// "NPC Kill Quietly" to a live minion.
void MinionKill(zNMECommon* minion);
// A minion that is not alive comes back: "NPC Scare Skip" from ScareWait, else "Respawn".
void MinionSpawn(zNMECommon* minion);

// ---- the boss's callbacks ---------------------------------------------------------------------

// The bucket's event callback: the missile's hit (455) while the boss is stunned costs the
// stage its hit points, moves the fight on and turns the deflectors back.
int32_t BucketCollideEventFunc(xBase* from, xBase* to, uint32_t event, const float* param,
                               xParamWidget widget, uint32_t widgetID);
// Bound updates of the body (a sphere of 6, 2 above its position) and view (a sphere of 10)
// objects: the bound, then the grid.
void BodyCollideBoundUpdateCB(xEnt* ent, xVec3* pos);
void PovCollideBoundUpdateCB(xEnt* ent, xVec3* pos);
// The stun loops: the bucket's after the fly camera and the reflection, the beam's with the
// beam's level.
bool SndBucketStun(ZorvathLoopingSound* slot);
bool SndBeamStun(ZorvathLoopingSound* slot);

} // namespace Zorvath
