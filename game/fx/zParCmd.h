// The game's own particle commands: jets away from the player, the player's pull, damage to
// the player, clip volumes, a kill distance from the camera, camera-relative pushes and a few
// small custom behaviours.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

class xVolume;
struct xParCmd;
struct xParGroup;
struct xBase;

// Fills the engine's particle-command table, then adds the game's eight rows in the order
// 4, 14, 16, 26, 27, 28, 22, 17.
void zParCmdInit();

// The particle clip volumes of the scene: particles inside any of them die. Collected by the
// scene load.
constexpr int32_t ZPARCMD_CLIP_VOLUME_MAX = 32;
extern xVolume* sClipVolume[ZPARCMD_CLIP_VOLUME_MAX];
extern int32_t sClipVolumeTotal;

// The command records, big-endian, read in place from the particle-system asset.
struct xParCmdJetAsset {
    be<uint32_t> type;
    uint8_t unused4;
    uint8_t centreSource; // 0: the player's position, followed every frame
    uint8_t pad[2];
    be<float> centre[3];
    be<float> push[3];
    be<float> strength;
    be<float> soften; // added to the squared distance
    be<float> radiusSqr;
};
static_assert(sizeof(xParCmdJetAsset) == 44);

struct xParCmdCustomAsset {
    be<uint32_t> type;
    uint8_t header[4];
    be<uint32_t> mode; // 0, 2, 10 or 11; any other does nothing
    uint8_t unused[16];
};
static_assert(sizeof(xParCmdCustomAsset) == 28);

struct xParCmdKillDistanceAsset {
    be<uint32_t> type;
    uint8_t header[4];
    be<float> distSqr;
    be<uint32_t> killFarther; // 0: kills the particles nearer than the distance
};
static_assert(sizeof(xParCmdKillDistanceAsset) == 16);

struct xParCmdApplyCamMatAsset {
    be<uint32_t> type;
    uint8_t header[4];
    be<float> accel[3]; // along the camera's right, up and at; 0 skips an axis
};
static_assert(sizeof(xParCmdApplyCamMatAsset) == 20);

struct xParCmdAnimalMagnetismAsset {
    be<uint32_t> type;
    uint8_t header[4];
    be<float> strength;
};
static_assert(sizeof(xParCmdAnimalMagnetismAsset) == 12);

struct xParCmdDamagePlayerAsset {
    be<uint32_t> type;
    uint8_t header[4];
    be<uint32_t> unused8;
    be<int32_t> stride; // every stride-th particle is tested; below 1 is refused at load
};
static_assert(sizeof(xParCmdDamagePlayerAsset) == 16);

void xParCmdJet_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdPlayerCollision_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdCustom_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdKillDistance_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdApplyCamMat_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdClipVolumes_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdAnimalMagentism_Update(xParCmd* cmd, xParGroup* group, float dt);
void xParCmdDamagePlayer_Update(xParCmd* cmd, xParGroup* group, float dt);
// The damage record's load check: a stride below 1 is refused.
bool zParCmdDamagePlayerCheck(const uint8_t* record);

// The player's harm from the damage command: (no source, amount 1); tests replace it.
extern int32_t (*zParCmdDamageHook)(xBase* source, uint32_t amount);
