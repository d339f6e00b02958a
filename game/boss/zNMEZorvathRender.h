// The final boss's drawing: the model set-up routines (scaling a model in place, the bones
// that move a model part, the porthole's mirrored texture), the ghost trail and its bone
// history, the scope view's rules, and the spectator crowd drawn as copies of one animated
// model.
#pragma once

#include "core/fx/xFXCameraTexture.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRwTypes.h"

#include <cstdint>

struct RpAtomic;
struct RpLight;
struct RwTexture;
struct xAnimPlay;
struct xEnt;
struct xScene;
struct xModelBucket;

// Data of the boss's drawing (scope view, ghost trail, bone history, crowd).
struct ZorvathRenderData {
    xFXCameraTexture view_texture = {};
    RpLight* view_light = nullptr;
    RpAtomic* view_atomics[3] = {};
    xModelBucket** view_buckets[3] = {};
    RwTexture* porthole_texture = nullptr;
    // The porthole's material shows the scope picture (from the scope view's drawing until
    // the boss is next drawn without it).
    bool porthole_shows_picture = false;
    xMat4x3 view_cam_mat = {}; // written each frame by the fight's second pass
    float view_size = 0.0f;    // likewise
    xModelInstance scope_instances[3] = {};
    // Matrix slots the ghosts replay: 0 the model's own, then bone + 1; -1 none.
    int32_t ghost_bones[4] = {0, -1, -1, -1};
    xModelInstance* ghosts[8] = {};
    // Per history frame and tracked slot; the newest frame's ring index and the frames held.
    xQuat bone_history_rot[6][4] = {};
    xVec3 bone_history_pos[6][4] = {};
    int32_t bone_history_index = 0;
    int32_t bone_history_count = 0;
    // Sorted by bearing, null-terminated, entry 0 the master; frames in which slaves are
    // still updated.
    xEnt* crowd[21] = {};
    int32_t crowd_frames = 0;
};

namespace Zorvath {

// Set only while the pre-render hook renders the scope picture.
extern uint32_t inPreRender;
// The scene's boss pre-render hook while the boss lives: the fight's second pass, the fire
// effects, the scorch smoke and the particles, then, while the scope view is on, the
// porthole's picture of the arena from the boss's eye (without the boss's body).
void BossPreRender();
// The reflected attack's pose hook: the first tracked bone turns about y by the weight times
// the reflected turn, the second is pulled to its idle position; the weight is 1 in the
// attack loop and falls over the blend out of it; with no blend the hook removes itself.
void ReflectBeforeAnimMatrices(xAnimPlay* play, xQuat* rotations, xVec3* translations, int count);

// ---- model set-up ------------------------------------------------------------------------------

// Scales every atomic of the model, from `atomic` along its model file's chain: the vertex
// positions of the first morph target, the four values of each bone-sphere record (the
// "VJAB" array, also found under its reversed name), the translation of each skin-to-bone
// matrix, and the atomic's bounding sphere. A bone-sphere array whose count or offset does
// not fit its words is left alone. A null atomic does nothing.
void HackScaleModel(RpAtomic* atomic, float scale);

// Scales the offset tables of the boss's tag-offset asset in place: a header (the asset's id,
// the record count), records of {columns u8, rows u8, unused u16, table offset u32} and tables
// of columns x rows entries {flag word, three f32 offsets}. Each entry is scaled once, though
// records may share a table: the flag's top bit marks it while scaling and is cleared after.
// A record whose table does not lie in the bytes is passed over; records past the bytes end
// the walk. Returns the number of entries scaled.
uint32_t HackScaleOffsets(void* data, uint32_t size, float scale);

// Lists in `bones` (count entries, unused ones -1) the matrix slots (bone + 1) of the bones
// that move the atomic's vertices, in the order the vertices meet them (influences up to the
// first zero weight); with `skinToBone`, each listed bone's skin-to-bone matrix at the same
// position. Returns the number listed, or count + 1 as soon as a further bone finds no room.
// An influence naming a bone the skin does not have is passed over.
int ExtractBoneInfluence(RpAtomic* atomic, int* bones, RwMatrix* skinToBone, int count);

// Mirrors the first texture coordinate (u to 1 - u) of every vertex used by a triangle of
// the material whose texture has this name (any case), each vertex once. Returns the number
// of vertices changed; triangle corners past the vertices are passed over.
int32_t PortholeFlipU(RpAtomic* atomic, const char* textureName);

// ---- scope view and ghosts ---------------------------------------------------------------------

// The scope view is on in the point-of-view states, except in the reflection once its state
// time is past the limit.
bool ScopeViewOn(uint32_t state, float stateTime, float limit);
// The glow instance is drawn from this charge glow on.
bool ScopeGlowOn(float chargeGlow, float glowMin);
// The ghost trail is drawn in Defend, and in the "Taunt" animation within its window.
bool GhostTrailOn(uint32_t state, bool tauntAnim, float animTime, float tauntStart, float tauntEnd);

constexpr int32_t GHOST_COUNT = 8;
constexpr int32_t HISTORY_FRAMES = 6;
constexpr int32_t HISTORY_BONES = 4;

// The history restarts.
void BoneHistoryReset(ZorvathRenderData& r);
// One frame's record: the index advances (wrapping after the sixth), the count grows to six,
// and each tracked slot (not -1, below `matCount`) keeps the rotation and position of that
// matrix of the boss's model.
void BoneHistoryPush(ZorvathRenderData& r, const xMat4x3* mats, uint32_t matCount);

// The settings of the trail: history frames between ghosts, alpha and shade of the first
// and last ghost.
struct GhostSettings {
    float step;
    float alpha_near, alpha_far;
    float shade_near, shade_far;
};
// One ghost: it lies between history frames `older` and `newer` (ring entries) at `f` from
// the newer one, with its alpha and colour multiplier.
struct GhostPose {
    int32_t newer;
    int32_t older;
    float f;
    float alpha;
    float shade;
};
// The ghosts a history gives, newest first; returns how many (0 to 8).
int32_t GhostPlan(const ZorvathRenderData& r, const GhostSettings& s, GhostPose out[GHOST_COUNT]);
// The matrix of a tracked slot for a ghost: rotation slerped, position blended.
void GhostSlotMatrix(const ZorvathRenderData& r, const GhostPose& g, int32_t slot, xMat4x3& out);

// ---- the spectator crowd -----------------------------------------------------------------------

constexpr uint32_t CROWD_MODEL_ID = 0x0E9FFA48;
constexpr int32_t CROWD_MAX = 20;
// Frames after a reset in which the slaves are still updated.
constexpr int32_t CROWD_SLAVE_FRAMES = 3;

struct CrowdRecord {
    xEnt* ent;
    float bearing;
};
// Ascending bearing: 1 when a's is greater, -1 when smaller, 0 when equal.
int CmpCrowd(const void* a, const void* b);
// Sorts by CmpCrowd keeping equal bearings in the order given (scene order).
void CrowdSort(CrowdRecord* records, int32_t count);

// Builds the crowd from the scene's simple objects whose model is the crowd model (the
// first 20 in scene order), sorted by the bearing of their asset positions about the
// arena's centre; the master draws them all, the slaves are updated for three frames and
// draw nothing. The crowd becomes the one the callbacks serve.
void CrowdBuild(ZorvathRenderData& r, xScene* scene);
// The callbacks forget the crowd when it is this one (the boss goes).
void CrowdForget(const ZorvathRenderData& r);

void Crowd_RenderMaster(xEnt* ent);
void Crowd_RenderSlave(xEnt* ent);
void Crowd_UpdateSlave(xEnt* ent, xScene* scene, float dt);

} // namespace Zorvath
