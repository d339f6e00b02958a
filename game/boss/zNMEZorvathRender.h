// The final boss's drawing: his body with the ghost trail, the scope view with its porthole
// picture, the pre-render hook that runs the fight's second pass and effects, the model set-up
// routines, and the spectator crowd.
#pragma once

#include "core/fx/xFXCameraTexture.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/model/xModel.h"

#include <cstdint>

struct RpAtomic;
struct RpLight;
struct RwTexture;
struct RwMatrixTag;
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
    xMat4x3 view_cam_mat = {}; // written each frame by the fight's second pass
    float view_size = 0.0f;    // likewise
    xModelInstance scope_instances[3] = {};
    int32_t ghost_bones[4] = {0, -1, -1, -1};
    xModelInstance* ghosts[8] = {};
    xQuat bone_history_rot[6][4] = {};
    xVec3 bone_history_pos[6][4] = {};
    int32_t bone_history_index = 0;
    int32_t bone_history_count = 0;
    xEnt* crowd[21] = {};
    int32_t crowd_frames = 0;
};

namespace Zorvath {
// Set only while the pre-render hook renders the scope picture.
extern uint32_t inPreRender;
// The scene's boss pre-render hook while the boss lives. Today: runs the fight's second pass.
void BossPreRender();
// Scales a model in place. Today: nothing.
void HackScaleModel(RpAtomic* atomic, float scale);
// Scales the offsets of the tag-offset asset (its bytes) by `scale`, each shared entry once.
// Today: nothing.
void HackScaleOffsets(void* data, uint32_t size, float scale);
// Lists the bones that move the atomic's vertices. Today: 0.
int ExtractBoneInfluence(RpAtomic* atomic, int* bones, RwMatrixTag* skinToBone, int count);
// The reflected attack's pose hook. Today: nothing.
void ReflectBeforeAnimMatrices(xAnimPlay* play, xQuat* rotations, xVec3* translations, int count);
// The crowd's callbacks. Today: nothing.
void Crowd_RenderMaster(xEnt* ent);
void Crowd_RenderSlave(xEnt* ent);
void Crowd_UpdateSlave(xEnt* ent, xScene* scene, float dt);
// Orders two crowd sort records by bearing. Today: 0.
int CmpCrowd(const void* a, const void* b);
} // namespace Zorvath
