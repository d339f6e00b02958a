#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEZapper.h"

#include "core/base/xBase.h"
#include "core/behave/xFactory.h"
#include "core/entity/xEnt.h"
#include "core/fx/xScreenFade.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMETiki.h"
#include "game/entity/zEntTeleportBox.h"
#include "game/env/zEnv.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"

namespace NME::GlobalData {
uint32_t flg_wonder = 0;
int32_t flg_doBeDifferent = 0;
int32_t isConversation = 0;
} // namespace NME::GlobalData
float g_tmr_talkytiki = -1.0f;
float timeSinceLastExplode = 100.0f;

namespace {

constexpr float kFrameClamp = 0.035714287f; // 1/28 s
constexpr float kFrameClamped = 0.033333335f;
constexpr float kFixedStepNTSC = 0.016666668f;
constexpr float kFixedStepPAL = 0.02f;
constexpr uint32_t kLightKitType = xFourCC('L', 'K', 'I', 'T');

zNMECommon* at(const st_XORDEREDARRAY& list, int i) {
    return static_cast<zNMECommon*>(static_cast<zNPC::base*>(list.list[i]));
}

float clampFrame(float dt) {
    return dt <= kFrameClamp ? dt : kFrameClamped;
}

bool isTiki(const zNMECommon* nme) {
    return nme->typeId >= NPC_TYPE_FIRST_TIKI && nme->typeId <= NPC_TYPE_LAST_TIKI;
}

bool isBoss(const zNMECommon* nme) {
    return nme->typeId >= 95 && nme->typeId <= 98;
}

// The scene's light kit for entity models: the environment's object kit.
xLightKit* sceneLightKit() {
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->envObject == nullptr || sc->envObject->easset == nullptr)
        return nullptr;
    return static_cast<xLightKit*>(
        xSTFindAssetOfType(sc->envObject->easset->objectLightKitID, kLightKitType, nullptr));
}

void giveLightKits(const st_XORDEREDARRAY& list) {
    xLightKit* kit = sceneLightKit();
    for (int i = 0; i < list.cnt; i++) {
        zNMECommon* nme = at(list, i);
        if (nme->ent.model != nullptr)
            xModelSetLightKit(nme->ent.model, kit);
    }
}

bool cutsceneCurrent() {
    return globals.cmgr != nullptr && globals.cmgr->csn != nullptr;
}

// What the enemies share lives in statics: a run switched off mid-scene would hand its last
// frame's values to the next run, whose first set-up reads the wonder flags before its first
// timestep builds them (a robot then takes no notice of a player within its reach), and
// whose first timestep would draw a pulse the run of its own does not.
void forgetShared() {
    NME::GlobalData::flg_wonder = 0;
    NME::GlobalData::flg_doBeDifferent = 0;
    NME::GlobalData::isConversation = 0;
    g_tmr_talkytiki = -1.0f;
    timeSinceLastExplode = 100.0f;
}

const bool sPowerOnHooked = hostAddPowerOnHook(forgetShared);

uint32_t wonderFlags() {
    uint32_t f = 0;
    if (cutsceneCurrent())
        f |= 0x1;
    if (globals.player.ent != nullptr && zEntPlayerHealth() <= 0)
        f |= 0x2;
    if ((globals.player.controlOwner & ~uint32_t(0x4100)) != 0)
        f |= 0x4;
    if (NME::GlobalData::isConversation != 0)
        f |= 0x8;
    if (zEntTeleportBox_playerIn() != 0)
        f |= 0x80;
    if (xScreenFade_FadeInProgress())
        f |= 0x100;
    return f;
}

} // namespace

zMODEnemy* g_mod_enemy = nullptr;

bool zMODEnemy_TakesPart(zNMECommon* nme) {
    const uint16_t bf = nme->ent.base.baseFlags;
    if ((bf & 0x01) == 0 || (bf & 0x40) != 0)
        return false;
    if (nme->ent.model != nullptr && (nme->ent.model->Flags & XMODEL_HIDDEN) != 0)
        return false;
    return (nme->status & NME_STAT_ACTIVE) != 0;
}

int NME_OrdComp_byType(void* a, void* b) {
    return static_cast<zNPC::base*>(a)->typeId - static_cast<zNPC::base*>(b)->typeId;
}

void zMODEnemy::ModulePrepUse() {
    enemies = {};
}

void zMODEnemy::ScenePrepare() {
    enemies = {};
    flg_frame |= NMEC_POSE_ALL | NMEC_LIGHT_KITS;
}

void zMODEnemy::ScenePostInit() {
    st_XORDEREDARRAY* npcs = zNPCMgr_GetNPCList();
    if (npcs != nullptr && npcs->cnt > 0) {
        XOrdInit(&enemies, npcs->cnt, 0);
        XOrdCopy(&enemies, npcs);
        XOrdSort(&enemies, NME_OrdComp_byType);
    } else {
        enemies = {};
    }

    flg_mod &= static_cast<uint8_t>(~ZMOD_WANT_HUD);
    for (int i = 0; i < enemies.cnt; i++)
        if (isBoss(at(enemies, i)))
            flg_mod |= ZMOD_WANT_HUD;

    zNMECommon_FindShadowTexture(Common::Config::cfg_shadparm_common);

    giveLightKits(enemies);

    for (int i = 0; i < enemies.cnt; i++) {
        zNMECommon* nme = at(enemies, i);
        nme->CreateConfig(nullptr);
        nme->SelfSetup();
        nme->PostInit();
    }
}

void zMODEnemy::SceneSetup() {
    for (int i = 0; i < enemies.cnt; i++)
        at(enemies, i)->Setup();
    for (int i = 0; i < enemies.cnt; i++)
        at(enemies, i)->Reset();
    zNMETiki_SetupStacks(g_xSceneCur, enemies);
    zNMETiki_InitFX(enemies);
}

void zMODEnemy::ScenePostSetup() {
    for (int i = 0; i < enemies.cnt; i++)
        at(enemies, i)->PostSetup();
}

void zMODEnemy::SceneReset() {
    // The support module's reset, before this one, has freed every pooled shadow: an enemy
    // that kept its records would draw with one the next taker is handed, and give back one
    // that is no longer its.
    for (int i = 0; i < enemies.cnt; i++)
        at(enemies, i)->ShadDropPooled();
    for (int i = 0; i < enemies.cnt; i++)
        at(enemies, i)->Reset();
    NME::GlobalData::isConversation = 0;
    NME::GlobalData::flg_wonder = 0;
    zNMETiki_SetupStacks(g_xSceneCur, enemies);
    flg_frame |= NMEC_POSE_ALL | NMEC_LIGHT_KITS;
}

void zMODEnemy::SceneFinish() {
    if (g_mod_config != nullptr && g_mod_config->factory != nullptr)
        g_mod_config->factory->DestroyAll();
    enemies = {};
    zNMETiki_SceneExit();
    // The pulse's clock starts again with the next scene, as with the run's first: a pulse
    // due or raised here would make the next scene's enemies draw at other frames.
    tmr_pulse = 0.0f;
    NME::GlobalData::flg_doBeDifferent = 0;
}

void zMODEnemy::Timestep(float dt) {
    xScene* sc = g_xSceneCur;
    if (flg_frame & NMEC_POSE_ALL) {
        const float fixed = gVidMode == 1 ? kFixedStepPAL : kFixedStepNTSC;
        for (int i = 0; i < enemies.cnt; i++) {
            zNMECommon* nme = at(enemies, i);
            if (nme->typeId == NPC_TYPE_ESSALY)
                continue;
            if (isTiki(nme))
                nme->Process(fixed);
            else
                NME_entwrap_update(&nme->ent, sc, fixed);
        }
        flg_frame &= static_cast<uint8_t>(~NMEC_POSE_ALL);
    }
    if (flg_frame & NMEC_LIGHT_KITS) {
        giveLightKits(enemies);
        flg_frame &= static_cast<uint8_t>(~NMEC_LIGHT_KITS);
    }

    const float t = clampFrame(dt);
    NME::GlobalData::flg_wonder = wonderFlags();

    // The pulse draws from the shared generator: a scene without enemies, where nothing reads
    // it, keeps the generator's sequence its own.
    if (enemies.cnt > 0 && NME::GlobalData::flg_doBeDifferent != 0) {
        NME::GlobalData::flg_doBeDifferent = 0;
        const float r = static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f;
        tmr_pulse = 5.0f + 5.0f * 0.25f * (r - 0.5f);
    }
    if (enemies.cnt > 0 && tmr_pulse < 0.0f)
        NME::GlobalData::flg_doBeDifferent = 1;
    tmr_pulse = tmr_pulse - t < -1.0f ? -1.0f : tmr_pulse - t;

    for (int i = 0; i < enemies.cnt; i++) {
        zNMECommon* nme = at(enemies, i);
        if (!zMODEnemy_TakesPart(nme))
            continue;
        if (isTiki(nme))
            nme->Process(t);
        else
            NME_entwrap_update(&nme->ent, sc, t);
        if (nme->flg_request & NME_REQ_NEWTIME)
            nme->NewTime(t);
    }

    zNMETiki_AfterFrame(sc, enemies);
    g_tmr_talkytiki = g_tmr_talkytiki - t < -1.0f ? -1.0f : g_tmr_talkytiki - t;
    timeSinceLastExplode += t;
}

void zMODEnemy::PostTimestep(float dt) {
    const float t = clampFrame(dt);
    for (int i = 0; i < enemies.cnt; i++) {
        zNMECommon* nme = at(enemies, i);
        if ((nme->flg_request & NME_REQ_POSTPROCESS) && zMODEnemy_TakesPart(nme))
            nme->PostProcess(t);
    }
    // The zap guns' laser materials' texture offsets.
    ZapGun::LaserAdvance(t);
}

void zMODEnemy::RenderToBuckets() {
    for (int i = 0; i < enemies.cnt; i++) {
        zNMECommon* nme = at(enemies, i);
        if (xEntIsVisible(&nme->ent) && zMODEnemy_TakesPart(nme))
            nme->Render();
    }
}

void zMODEnemy::PostRender() {
    for (int i = 0; i < enemies.cnt; i++) {
        zNMECommon* nme = at(enemies, i);
        if ((nme->flg_request & NME_REQ_RENDER_EXTRA) == 0)
            continue;
        nme->flg_request &= static_cast<uint8_t>(~NME_REQ_RENDER_EXTRA);
        if (xEntIsVisible(&nme->ent) && zMODEnemy_TakesPart(nme))
            nme->RenderExtra();
    }
}

void zMODEnemy::HudRender() {
    for (int i = 0; i < enemies.cnt; i++) {
        zNMECommon* nme = at(enemies, i);
        if ((nme->flg_request & NME_REQ_RENDER_HUD) == 0)
            continue;
        nme->flg_request &= static_cast<uint8_t>(~NME_REQ_RENDER_HUD);
        if (xEntIsVisible(&nme->ent) && zMODEnemy_TakesPart(nme))
            nme->RenderHud();
    }
}
