// The enemy module "NMEC": the one place where the enemies of a scene are driven. It copies
// the NPC manager's list at scene post-init (sorted by type), calls the enemies' scene
// operations, updates every enemy each frame (entity begin update, Process, end update),
// calls the post-process and render passes, and keeps the frame-wide flags enemies consult.
#pragma once

#include "game/enemy/zNMECentral.h"

#include <cstdint>

class zNMECommon;

// Frame flags of the module.
enum : uint8_t {
    NMEC_POSE_ALL = 0x80,   // one fixed-step update of every enemy at the next timestep
    NMEC_LIGHT_KITS = 0x40, // every enemy's model gets the scene's light kit then
};

class zMODEnemy : public zModule {
  public:
    st_XORDEREDARRAY enemies{}; // the NPC manager's list, by type
    uint8_t flg_frame = 0;
    float tmr_pulse = 0.0f;

    void ModulePrepUse() override;
    void ScenePrepare() override;
    void SceneFinish() override;
    void ScenePostInit() override;
    void SceneSetup() override;
    void ScenePostSetup() override;
    void SceneReset() override;
    void Timestep(float dt) override;
    void PostTimestep(float dt) override;
    void RenderToBuckets() override;
    void PostRender() override;
    void HudRender() override;
};

extern zMODEnemy* g_mod_enemy;

// Whether the enemy takes part in the frame calls: enabled, not skipping updates, its model
// (if any) not hidden, and active.
bool zMODEnemy_TakesPart(zNMECommon* nme);
// Order of two enemies by type.
int NME_OrdComp_byType(void* a, void* b);

// Frame-wide values the enemies read.
namespace NME::GlobalData {
// Rebuilt every timestep: 0x1 a cutscene is current, 0x2 the player has no health left, 0x4
// the player's controls are owned by something other than 0x100 and 0x4000, 0x8 a
// conversation runs, 0x80 the player is in a teleport box, 0x100 a screen fade runs.
extern uint32_t flg_wonder;
// A one-timestep pulse, raised about every 5 seconds.
extern int32_t flg_doBeDifferent;
extern int32_t isConversation;
} // namespace NME::GlobalData
extern float g_tmr_talkytiki;
extern float timeSinceLastExplode;
