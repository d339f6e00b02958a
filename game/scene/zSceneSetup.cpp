// Scene set-up, reset and the scene's saved state.
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/cutscene/xCutscene.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/entity/xEntMotion.h"
#include "core/entity/xMovePoint.h"
#include "core/event/xEvent.h"
#include "core/env/xEnv.h"
#include "core/fx/xClimate.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xFog.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/group/xGroup.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/model/xAntenna.h"
#include "core/model/xLightVolume.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParSys.h"
#include "core/particle/xParticleBatch.h"
#include "core/save/xSerial.h"
#include "core/scene/xUpdateCull.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"
#include "core/volume/xVolume.h"
#include "game/camera/zCamMarker.h"
#include "game/camera/zCameraFly.h"
#include "game/camera/zCameraTweak.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMERumble.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/entity/zBusStop.h"
#include "game/entity/zDiscoFloor.h"
#include "game/entity/zEGenerator.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntHangable.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zEntTeleportBox.h"
#include "game/entity/zEntTrigger.h"
#include "game/entity/zLight.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zPendulum.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zRaceTimer.h"
#include "game/entity/zSpotlight.h"
#include "game/entity/zThrown.h"
#include "game/env/zEnv.h"
#include "game/event/zEvent.h"
#include "core/fx/xModelBlur.h"
#include "game/fx/zCineFX.h"
#include "game/fx/zDust.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zLightweight.h"
#include "game/fx/zParticle.h"
#include "game/fx/zReactive.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/entity/zGrid.h"
#include "game/lod/zLOD.h"
#include "game/sound/zStreamedSound.h"
#include "game/sound/zMusic.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTaskBox.h"
#include "game/ui/zUIMgr.h"
#include "game/zConditional.h"
#include "game/zCutsceneMgr.h"
#include "game/zDispatcher.h"
#include "game/zGameExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

zSceneSetupTraceFunc sTrace = nullptr;

void trace(const char* step) {
    if (sTrace)
        sTrace(step);
}

// Set-up knows the base types up to this one; save and load up to the race timer.
constexpr uint8_t kLastSetupType = 117;
constexpr uint8_t kLastSavedType = BT_RACE_TIMER;

// Base flags used here.
constexpr uint16_t kFlagSaved = 0x02;
constexpr uint16_t kFlagCullSkip = 0x40;

const uint32_t kClientPlayer = xFourCC('P', 'L', 'Y', 'R');
const uint32_t kClientCounters = xFourCC('C', 'N', 'T', 'R');

// Reward points: the reward level stops here and the points never pass the cap.
constexpr uint32_t kMaxUpgradeLevel = 14;
constexpr uint32_t kMaxShinyPoints = 99999;

// Data can make carriers ride each other in a circle; the walks that follow carriers stop
// after this many passes.
constexpr int kCarrierPasses = 256;

// ---- Helpers ----

bool isEntity(const xBase* b) {
    return b != nullptr && xBaseIsEntity(b);
}

// The visited marker of a scene: its id with the second character blanked, then " VISITED".
void visitedMarkerName(uint32_t sceneID, char* out, size_t size) {
    std::snprintf(out, size, "%c %c%c VISITED", static_cast<char>(sceneID >> 24),
                  static_cast<char>(sceneID >> 8), static_cast<char>(sceneID));
}

void enableVisitedMarkers(zScene* sc) {
    char name[32];
    visitedMarkerName(sc->sceneID, name, sizeof(name));
    const uint32_t id = xStrHash(name);
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->baseType == BT_VISITED_MARKER && b->id == id)
            xBaseEnable(b);
    }
    ZSCENE_STEP(xSerialTraverse(zSceneSetup_serialTraverseCB));
}

float swingWrap(float v) {
    if (v <= 0.0f)
        v += 1.0f;
    if (v > 1.0f)
        v -= 1.0f;
    return v;
}

// The two times in a period at which the pendulum passes the middle of its swing.
void pendulumTimes(zPendulum* pend) {
    pend->lastMoverTime = 0.0f;
    const xEntMotionAsset* asset = pend->mover.asset;
    if (asset == nullptr)
        return;
    const float period = asset->pen.period;
    const float turn = asset->pen.phase / 6.2831855f;
    pend->swingThrough1 = period * swingWrap(1.0f - turn);
    pend->swingThrough2 = period * swingWrap(0.5f - turn);
}

// The reward pickups "ENEMY_MANLINESS_POINT01" to "...100" go into the rewards manager's
// table, five groups of 20, and are put into the reward pool (hidden).
void findRewardPickups() {
    zRewardsMgr* mgr = globals.player.rewardsMgr;
    for (int n = 1; n <= 100; n++) {
        char name[32];
        std::snprintf(name, sizeof(name), "ENEMY_MANLINESS_POINT%02d", n);
        xBase* b = zSceneFindObject(xStrHash(name));
        // Only a pickup can stand in the manager's pickup table: the name comes from data.
        if (b != nullptr && b->baseType != BT_PICKUP)
            b = nullptr;
        if (mgr != nullptr)
            mgr->pickups[(n - 1) / 20][(n - 1) % 20] = b;
        if (b != nullptr) {
            zEntPickup* pickup = reinterpret_cast<zEntPickup*>(b);
            pickup->state = 0x88;
            xEntHide(&pickup->ent.ent);
        }
    }
}

// ---- Carriers and update groups ----

// The update-group mark lives in the top two bits of an entity's event-and-cull state.
enum : uint8_t { MARK_NONE = 0, MARK_ROOT = 1, MARK_RIDER = 2 };

uint8_t groupMark(const xEnt* e) {
    return static_cast<uint8_t>(e->eventCullState >> 6);
}

void setGroupMark(xEnt* e, uint8_t mark) {
    e->eventCullState = static_cast<uint8_t>((e->eventCullState & 0x3F) | (mark << 6));
}

// The last carrier of a chain. A circle of carriers has no last one; the walk then stops
// where its bound runs out.
xEnt* rootCarrier(xEnt* e, int32_t bound) {
    for (int32_t steps = 0; e->driver != nullptr && steps < bound; steps++)
        e = e->driver;
    return e;
}

// Riders must be updated after what carries them: carriers move ahead of their riders.
void orderCarriers(zScene* sc) {
    for (int pass = 0; pass < kCarrierPasses; pass++) {
        bool moved = false;
        for (uint32_t i = 0; i < sc->numUpdate; i++) {
            xBase* b = sc->updateList[i];
            if (!isEntity(b))
                continue;
            xEnt* carrier = xEntFromBase(b)->driver;
            if (carrier == nullptr)
                continue;
            for (uint32_t j = i + 1; j < sc->numUpdate; j++) {
                if (sc->updateList[j] == &carrier->base) {
                    sc->updateList[j] = sc->updateList[i];
                    sc->updateList[i] = &carrier->base;
                    moved = true;
                }
            }
        }
        if (!moved)
            break;
    }
}

// A scene group is kept together by update culling when the data links its "Scene Prepare"
// to "Group Update Together".
bool isUpdateTogetherGroup(const xBase* b) {
    if (b == nullptr || b->baseType != BT_GROUP)
        return false;
    for (uint32_t i = 0; i < b->linkCount; i++) {
        if (b->link[i].srcEvent == XEVENT_SCENE_PREPARE &&
            b->link[i].dstEvent == XEVENT_GROUP_UPDATE_TOGETHER)
            return true;
    }
    return false;
}

// A group made at set-up for one carrier and its riders: the group, its member pointers and
// its asset record in one block from the rendering kit's memory, given back once the
// update culling has been built.
xGroup* newCarrierGroup(uint32_t members) {
    size_t size = sizeof(xGroup) + sizeof(xGroupAsset) + sizeof(xBase*) * members;
    uint8_t* block = static_cast<uint8_t*>(RwMalloc(size, 0));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    // The member pointers follow the group, where they are aligned; the asset record, a
    // byte record, comes last.
    xGroup* g = reinterpret_cast<xGroup*>(block);
    g->item = reinterpret_cast<xBase**>(block + sizeof(xGroup));
    xGroupAsset* asset =
        reinterpret_cast<xGroupAsset*>(block + sizeof(xGroup) + sizeof(xBase*) * members);
    g->base.baseType = BT_GROUP;
    g->base.baseFlags = XBASE_ENABLED;
    g->asset = asset;
    asset->base.baseType = BT_GROUP;
    asset->itemCount = 0;
    return g;
}

void addCarrierGroupMember(xGroup* g, xBase* b) {
    xGroupAsset* asset = const_cast<xGroupAsset*>(g->asset);
    uint16_t n = asset->itemCount;
    g->item[n] = b;
    asset->itemCount = static_cast<uint16_t>(n + 1);
}

// Squared distance beyond which update culling puts an entity to sleep.
float cullDistanceSquared(xEnt* e) {
    const zLODTable* lod = zLOD_Get(e);
    if (lod != nullptr && lod->noRenderDist != 0.0f) {
        float d = std::sqrt(lod->noRenderDist) + 10.0f;
        return d * d;
    }
    return 4900.0f;
}

void setupUpdateCulling(zScene* sc) {
    xEnt** ents = sc->ents;
    const int32_t numEnts = sc->numEnts;
    const int32_t bound = numEnts + 1;

    for (int32_t i = 0; i < numEnts; i++)
        setGroupMark(ents[i], MARK_NONE);

    int32_t roots = 0;
    for (int32_t i = 0; i < numEnts; i++) {
        xEnt* e = ents[i];
        if (e->driver == nullptr)
            continue;
        if (groupMark(e) == MARK_NONE)
            setGroupMark(e, MARK_RIDER);
        xEnt* root = rootCarrier(e, bound);
        if (groupMark(root) == MARK_NONE) {
            setGroupMark(root, MARK_ROOT);
            roots++;
        }
    }

    // Members of a group that is kept together need no carrier group of their own.
    int32_t tagged = 0;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        if (!isUpdateTogetherGroup(sc->objects[i]))
            continue;
        tagged++;
        xGroup* g = reinterpret_cast<xGroup*>(sc->objects[i]);
        const uint32_t n = xGroupGetCount(g);
        for (uint32_t k = 0; k < n; k++) {
            xBase* member = xGroupGetItemPtr(g, k);
            if (!isEntity(member))
                continue;
            xEnt* e = xEntFromBase(member);
            if (groupMark(e) == MARK_ROOT)
                roots--;
            setGroupMark(e, MARK_NONE);
        }
    }

    // Tagged groups first, in object order, then the carrier groups that have a rider.
    xGroup** groups = nullptr;
    xGroup** carrierGroups = nullptr;
    int32_t groupCount = 0;
    int32_t carrierCount = 0;
    if (tagged + roots > 0)
        groups = static_cast<xGroup**>(RwMalloc(sizeof(xGroup*) * (tagged + roots), 0));
    if (groups != nullptr && roots > 0)
        carrierGroups = static_cast<xGroup**>(RwMalloc(sizeof(xGroup*) * roots, 0));
    if (groups != nullptr) {
        for (int32_t i = 0; i < sc->numObjects; i++) {
            if (isUpdateTogetherGroup(sc->objects[i]))
                groups[groupCount++] = reinterpret_cast<xGroup*>(sc->objects[i]);
        }
        for (int32_t i = 0; carrierGroups != nullptr && i < sc->numObjects && carrierCount < roots;
             i++) {
            xBase* b = sc->objects[i];
            if (!isEntity(b) || groupMark(xEntFromBase(b)) != MARK_ROOT)
                continue;
            xEnt* root = xEntFromBase(b);
            uint32_t members = 1;
            for (int32_t j = 0; j < sc->numObjects; j++) {
                xBase* r = sc->objects[j];
                if (isEntity(r) && groupMark(xEntFromBase(r)) == MARK_RIDER &&
                    rootCarrier(xEntFromBase(r), bound) == root)
                    members++;
            }
            xGroup* g = newCarrierGroup(members);
            if (g == nullptr)
                continue;
            carrierGroups[carrierCount++] = g;
            addCarrierGroupMember(g, &root->base);
            for (int32_t j = 0; j < sc->numObjects; j++) {
                xBase* r = sc->objects[j];
                if (isEntity(r) && groupMark(xEntFromBase(r)) == MARK_RIDER &&
                    rootCarrier(xEntFromBase(r), bound) == root)
                    addCarrierGroupMember(g, r);
            }
        }
        for (int32_t i = 0; i < carrierCount; i++) {
            if (xGroupGetCount(carrierGroups[i]) > 1)
                groups[groupCount++] = carrierGroups[i];
        }
    }

    // Everything from the first simple object on is culled: triggers and pickups come first
    // in the entity list.
    int32_t first = sc->baseCount[BT_TRIGGER] + sc->baseCount[BT_PICKUP];
    if (first < 0 || first > numEnts)
        first = numEnts;
    const uint32_t culled = static_cast<uint32_t>(numEnts - first);
    globals.updateMgr = xUpdateCull_Init(reinterpret_cast<void**>(ents + first), culled, groups,
                                         static_cast<uint32_t>(groupCount));
    if (globals.updateMgr != nullptr) {
        for (uint32_t i = 0; i < culled; i++) {
            xEnt* e = ents[first + i];
            uintptr_t bits = std::bit_cast<uint32_t>(cullDistanceSquared(e));
            xUpdateCull_SetCB(globals.updateMgr, e, xUpdateCull_DistanceSquaredCB,
                              reinterpret_cast<void*>(bits));
        }
    }

    for (int32_t i = 0; i < carrierCount; i++)
        RwFree(carrierGroups[i]);
    if (carrierGroups != nullptr)
        RwFree(carrierGroups);
    if (groups != nullptr)
        RwFree(groups);
    for (int32_t i = 0; i < numEnts; i++)
        setGroupMark(ents[i], MARK_NONE);
}

// ---- Per-object set-up and reset ----

void setupObject(zScene* sc, xBase* b) {
    switch (b->baseType) {
    case BT_PICKUP: {
        zEntPickup* pickup = reinterpret_cast<zEntPickup*>(b);
        ZSCENE_STEP(zEntPickup_Setup(pickup));
        ZSCENE_STEP(zEntPickup_Reset(pickup));
        break;
    }
    case BT_ENV: {
        _zEnv* env = reinterpret_cast<_zEnv*>(b);
        ZSCENE_STEP(gCurEnv = env);
        ZSCENE_STEP(zEnvSetup(env));
        ZSCENE_STEP(xClimateInitAsset(&gClimate, env->easset));
        break;
    }
    case BT_PLATFORM: {
        zPlatform* plat = reinterpret_cast<zPlatform*>(b);
        ZSCENE_STEP(zPlatform_Reset(plat, sc));
        ZSCENE_STEP(zEntSetup(reinterpret_cast<zEnt*>(b)));
        ZSCENE_STEP(zPlatform_Setup(plat, sc));
        break;
    }
    case BT_SIMPLE_OBJECT:
    case BT_TRACK:
        ZSCENE_STEP(zEntSimpleObj_Setup(reinterpret_cast<zEntSimpleObj*>(b)));
        break;
    case BT_MOVE_POINT:
        ZSCENE_STEP(zMovePointSetup(reinterpret_cast<zMovePoint*>(b), sc));
        break;
    case BT_GROUP:
        ZSCENE_STEP(xGroupSetup(reinterpret_cast<xGroup*>(b)));
        break;
    case BT_PENDULUM: {
        zPendulum* pend = reinterpret_cast<zPendulum*>(b);
        ZSCENE_STEP(zEntReset(&pend->ent));
        ZSCENE_STEP(xEntMotionReset(&pend->mover, sc));
        ZSCENE_STEP(pendulumTimes(pend));
        ZSCENE_STEP(zEntSetup(&pend->ent));
        ZSCENE_STEP(xEntMotionSetup(&pend->mover, sc));
        break;
    }
    case BT_BUTTON: {
        _zEntButton* button = reinterpret_cast<_zEntButton*>(b);
        ZSCENE_STEP(zEntButton_Reset(button, sc));
        ZSCENE_STEP(zEntButton_Setup(button, sc));
        break;
    }
    case BT_DISPATCHER:
        ZSCENE_STEP(zDispatcher_InitDep(reinterpret_cast<st_ZDISPATCH_DATA*>(b), sc));
        break;
    case BT_PARTICLE_EMITTER:
        ZSCENE_STEP(xParEmitterSetup(reinterpret_cast<xParEmitter*>(b)));
        break;
    case BT_PARTICLE_SYSTEM:
        ZSCENE_STEP(xParSysSetup(reinterpret_cast<xParSys*>(b)));
        break;
    case BT_GENERATOR: {
        zEGenerator* gen = reinterpret_cast<zEGenerator*>(b);
        ZSCENE_STEP(zEGenerator_Setup(gen, sc));
        ZSCENE_STEP(zEGenerator_Reset(gen, sc));
        break;
    }
    case BT_BOULDER:
        ZSCENE_STEP(xEntBoulder_Setup(reinterpret_cast<xEntBoulder*>(b)));
        break;
    case BT_TELEPORT_BOX:
        ZSCENE_STEP(zEntTeleportBox_Setup(reinterpret_cast<_zEntTeleportBox*>(b)));
        break;
    case BT_BUS_STOP:
        ZSCENE_STEP(zBusStop_Setup(reinterpret_cast<zBusStop*>(b)));
        break;
    case BT_DISCO_FLOOR:
        ZSCENE_STEP(z_disco_floor::setup());
        break;
    case BT_FLY_THROUGH:
        ZSCENE_STEP(zCameraFly_Setup(reinterpret_cast<zCameraFly*>(b)));
        break;
    default:
        break;
    }
}

void resetObject(zScene* sc, xBase* b) {
    switch (b->baseType) {
    case BT_PLAYER:
        ZSCENE_STEP(reinterpret_cast<zPlayerVQ*>(b)->Reset());
        break;
    case BT_ENV:
        ZSCENE_STEP(xClimateInitAsset(&gClimate, reinterpret_cast<_zEnv*>(b)->easset));
        break;
    case BT_PLATFORM:
        ZSCENE_STEP(zPlatform_Reset(reinterpret_cast<zPlatform*>(b), sc));
        break;
    case BT_GROUP:
        break;
    case BT_PENDULUM: {
        zPendulum* pend = reinterpret_cast<zPendulum*>(b);
        ZSCENE_STEP(zEntReset(&pend->ent));
        ZSCENE_STEP(xEntMotionReset(&pend->mover, sc));
        ZSCENE_STEP(pendulumTimes(pend));
        break;
    }
    case BT_COUNTER:
        ZSCENE_STEP(xCounterReset(b));
        break;
    case BT_HANGER:
        ZSCENE_STEP(zEntHangable_Reset(reinterpret_cast<zEntHangable*>(b)));
        break;
    case BT_LOB_MASTER:
        ZSCENE_STEP(zEntEvent(b, XEVENT_RESET));
        break;
    case BT_GENERATOR:
        ZSCENE_STEP(zEGenerator_Reset(reinterpret_cast<zEGenerator*>(b), sc));
        break;
    default:
        ZSCENE_STEP(zEntEvent(nullptr, 0, b, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
                              FORCE_EVENT_ALWAYS));
        break;
    }
}

// ---- Saved state of the objects ----

void saveObject(xBase* b, xSerial* s) {
    switch (b->baseType) {
    case BT_TRIGGER:
        ZSCENE_STEP(zEntTriggerSave(reinterpret_cast<zEntTrigger*>(b), s));
        break;
    case BT_PICKUP:
        ZSCENE_STEP(zEntPickup_Save(reinterpret_cast<zEntPickup*>(b), s));
        break;
    case BT_ENV:
        ZSCENE_STEP(zEnvSave(reinterpret_cast<_zEnv*>(b), s));
        break;
    case BT_PLATFORM:
    case BT_PENDULUM:
        ZSCENE_STEP(zEntSave(reinterpret_cast<zEnt*>(b), s));
        break;
    case BT_CAMERA_MARKER:
        ZSCENE_STEP(zCamMarkerSave(reinterpret_cast<zCamMarker*>(b), s));
        break;
    case BT_SIMPLE_OBJECT:
        ZSCENE_STEP(zEntSimpleObj_Save(reinterpret_cast<zEntSimpleObj*>(b), s));
        break;
    case BT_MOVE_POINT:
        ZSCENE_STEP(zMovePointSave(reinterpret_cast<zMovePoint*>(b), s));
        break;
    case BT_TIMER:
        ZSCENE_STEP(xTimerSave(reinterpret_cast<xTimer*>(b), s));
        break;
    case BT_PORTAL:
    case BT_SCRIPT:
    case BT_TAXI:
        ZSCENE_STEP(xBaseSave(b, s));
        break;
    case BT_GROUP:
        ZSCENE_STEP(xGroupSave(reinterpret_cast<xGroup*>(b), s));
        break;
    case BT_COUNTER:
        ZSCENE_STEP(xCounterSave(reinterpret_cast<_xCounter*>(b), s));
        break;
    case BT_HANGER:
        ZSCENE_STEP(zEntHangable_Save(reinterpret_cast<zEntHangable*>(b), s));
        break;
    case BT_BUTTON:
        ZSCENE_STEP(zEntButton_Save(reinterpret_cast<_zEntButton*>(b), s));
        break;
    case BT_SURFACE:
        ZSCENE_STEP(xSurfaceSave(reinterpret_cast<xSurface*>(b), s));
        break;
    case BT_VOLUME:
        ZSCENE_STEP(reinterpret_cast<xVolume*>(b)->Save(s));
        break;
    case BT_DISPATCHER:
        ZSCENE_STEP(zDispatcher_Save(reinterpret_cast<st_ZDISPATCH_DATA*>(b), s));
        break;
    case BT_CONDITIONAL:
        ZSCENE_STEP(zConditionalSave(reinterpret_cast<_zConditional*>(b), s));
        break;
    case BT_FOG:
        ZSCENE_STEP(xFogSave(reinterpret_cast<_xFog*>(b), s));
        break;
    case BT_LIGHT:
        ZSCENE_STEP(zLightSave(reinterpret_cast<_zLight*>(b), s));
        break;
    case BT_GENERATOR:
        ZSCENE_STEP(zEGenerator_Save(reinterpret_cast<zEGenerator*>(b), s));
        break;
    case BT_TELEPORT_BOX:
        ZSCENE_STEP(zEntTeleportBox_Save(reinterpret_cast<_zEntTeleportBox*>(b), s));
        break;
    case BT_TASK_BOX:
        ZSCENE_STEP(reinterpret_cast<ztaskbox*>(b)->write(*s));
        break;
    case BT_FLY_THROUGH:
        ZSCENE_STEP(zCameraFly_Save(reinterpret_cast<zCameraFly*>(b), s));
        break;
    case BT_CAMERA_TWEAK:
        ZSCENE_STEP(zCameraTweak_Save(reinterpret_cast<zCameraTweak*>(b), s));
        break;
    case BT_RACE_TIMER:
        // The time kept is the best time: the load puts it where the asset asks for it.
        ZSCENE_STEP(s->Write(reinterpret_cast<zRaceTimer*>(b)->bestTime));
        break;
    default:
        break;
    }
}

// A race timer's start and end come from its asset; a negative value there means the time
// kept in the save.
void loadRaceTimer(zRaceTimer* rt, xSerial* s) {
    float kept = rt->bestTime;
    s->Read(&kept);
    rt->bestTime = kept;
    if (rt->asset == nullptr)
        return;
    const int32_t start = rt->asset->startTime;
    const int32_t end = rt->asset->endTime;
    rt->startTime = start < 0 ? kept : static_cast<float>(start);
    rt->endTime = end < 0 ? kept : static_cast<float>(end);
    const float sign = (rt->asset->flags & 1u) ? 1.0f : -1.0f;
    rt->victoryTime = (rt->startTime - rt->endTime) * sign;
}

void loadObject(xBase* b, xSerial* s) {
    switch (b->baseType) {
    case BT_TRIGGER:
        ZSCENE_STEP(zEntTriggerLoad(reinterpret_cast<zEntTrigger*>(b), s));
        break;
    case BT_PICKUP:
        ZSCENE_STEP(zEntPickup_Load(reinterpret_cast<zEntPickup*>(b), s));
        break;
    case BT_ENV:
        ZSCENE_STEP(zEnvLoad(reinterpret_cast<_zEnv*>(b), s));
        break;
    case BT_PLATFORM:
    case BT_PENDULUM:
        ZSCENE_STEP(zEntLoad(reinterpret_cast<zEnt*>(b), s));
        break;
    case BT_CAMERA_MARKER:
        ZSCENE_STEP(zCamMarkerLoad(reinterpret_cast<zCamMarker*>(b), s));
        break;
    case BT_SIMPLE_OBJECT:
        ZSCENE_STEP(zEntSimpleObj_Load(reinterpret_cast<zEntSimpleObj*>(b), s));
        break;
    case BT_MOVE_POINT:
        ZSCENE_STEP(zMovePointLoad(reinterpret_cast<zMovePoint*>(b), s));
        break;
    case BT_TIMER:
        ZSCENE_STEP(xTimerLoad(reinterpret_cast<xTimer*>(b), s));
        break;
    case BT_PORTAL:
    case BT_SCRIPT:
    case BT_TAXI:
        ZSCENE_STEP(xBaseLoad(b, s));
        break;
    case BT_GROUP:
        ZSCENE_STEP(xGroupLoad(reinterpret_cast<xGroup*>(b), s));
        break;
    case BT_COUNTER:
        ZSCENE_STEP(xCounterLoad(reinterpret_cast<_xCounter*>(b), s));
        break;
    case BT_HANGER:
        ZSCENE_STEP(zEntHangable_Load(reinterpret_cast<zEntHangable*>(b), s));
        break;
    case BT_BUTTON:
        ZSCENE_STEP(zEntButton_Load(reinterpret_cast<_zEntButton*>(b), s));
        break;
    case BT_SURFACE:
        ZSCENE_STEP(xSurfaceLoad(reinterpret_cast<xSurface*>(b), s));
        break;
    case BT_VOLUME:
        ZSCENE_STEP(reinterpret_cast<xVolume*>(b)->Load(s));
        break;
    case BT_DISPATCHER:
        ZSCENE_STEP(zDispatcher_Load(reinterpret_cast<st_ZDISPATCH_DATA*>(b), s));
        break;
    case BT_CONDITIONAL:
        ZSCENE_STEP(zConditionalLoad(reinterpret_cast<_zConditional*>(b), s));
        break;
    case BT_FOG:
        ZSCENE_STEP(xFogLoad(reinterpret_cast<_xFog*>(b), s));
        break;
    case BT_LIGHT:
        ZSCENE_STEP(zLightLoad(reinterpret_cast<_zLight*>(b), s));
        break;
    case BT_GENERATOR:
        ZSCENE_STEP(zEGenerator_Load(reinterpret_cast<zEGenerator*>(b), s));
        break;
    case BT_TELEPORT_BOX:
        ZSCENE_STEP(zEntTeleportBox_Load(reinterpret_cast<_zEntTeleportBox*>(b), s));
        break;
    case BT_TASK_BOX:
        ZSCENE_STEP(reinterpret_cast<ztaskbox*>(b)->read(*s));
        break;
    case BT_FLY_THROUGH:
        ZSCENE_STEP(zCameraFly_Load(reinterpret_cast<zCameraFly*>(b), s));
        break;
    case BT_CAMERA_TWEAK:
        ZSCENE_STEP(zCameraTweak_Load(reinterpret_cast<zCameraTweak*>(b), s));
        break;
    case BT_RACE_TIMER:
        ZSCENE_STEP(loadRaceTimer(reinterpret_cast<zRaceTimer*>(b), s));
        break;
    default:
        break;
    }
}

bool isSavedObject(const xBase* b) {
    return b != nullptr && (b->baseFlags & kFlagSaved) != 0 && b->baseType <= kLastSavedType;
}

// ---- The player's progress ----

void savePlayer(xSerial* s) {
    const zPlayerGlobals& p = globals.player;
    s->Write(static_cast<unsigned int>(p.shinyPoints));
    s->Write(static_cast<unsigned int>(p.virarovCount));
    s->Write(static_cast<unsigned int>(p.totalSocks));
    s->Write(static_cast<unsigned int>(p.extrasSeenSocks));
    s->Write(static_cast<short>(p.skillPointsUsed));
    for (int i = 0; i < ZPLAYER_LEVEL_COUNT; i++) {
        s->Write(static_cast<unsigned int>(p.levelSocks[i]));
        s->Write(static_cast<unsigned int>(p.levelCollectables[i]));
    }
    for (int i = 0; i < ZPLAYER_POWERUP_COUNT; i++)
        s->Write(static_cast<unsigned char>(p.powerUp[i]));
}

void readU32(xSerial* s, uint32_t* v) {
    unsigned int u = *v;
    s->Read(&u);
    *v = u;
}

void readS32(xSerial* s, int32_t* v) {
    int i = *v;
    s->Read(&i);
    *v = i;
}

void loadPlayer(xSerial* s) {
    zPlayerGlobals& p = globals.player;
    readU32(s, &p.shinyPoints);
    readS32(s, &p.virarovCount);
    readS32(s, &p.totalSocks);
    readS32(s, &p.extrasSeenSocks);
    short used = p.skillPointsUsed;
    s->Read(&used);
    p.skillPointsUsed = used;
    for (int i = 0; i < ZPLAYER_LEVEL_COUNT; i++) {
        readS32(s, &p.levelSocks[i]);
        readS32(s, &p.levelCollectables[i]);
    }
    for (int i = 0; i < ZPLAYER_POWERUP_COUNT; i++) {
        unsigned char c = p.powerUp[i];
        s->Read(&c);
        p.powerUp[i] = c;
    }

    p.tamblorData.MaxHealth = 3 + p.powerUp[ZPLAYER_POWERUP_HEALTH_VQ];
    p.dorrelData.MaxHealth = 3 + p.powerUp[ZPLAYER_POWERUP_HEALTH_QEL];
    ZSCENE_STEP(zEntPlayerHealthResetAll());

    // The reward level follows from the points; the points multiplier is the running game's.
    const uint32_t multiplier = p.shinyMultiplier;
    p.shinyMultiplier = 1;
    p.upgradeLevel = 0;
    int32_t left = 0;
    while (p.upgradeLevel < kMaxUpgradeLevel &&
           p.shinyPoints >= zRewardsMgr::upgradeSlotsPoints[p.upgradeLevel]) {
        p.upgradeLevel++;
        left++;
    }
    left -= p.skillPointsUsed;
    p.skillPointsLeft = static_cast<int16_t>(left < 0 ? 0 : left);
    if (p.shinyPoints > kMaxShinyPoints)
        p.shinyPoints = kMaxShinyPoints;
    p.shinyMultiplier = multiplier;
}

} // namespace

// ---- Interface ----

void zSceneSetupSetTrace(zSceneSetupTraceFunc fn) {
    sTrace = fn;
}

void zSceneTrace(const char* step) {
    trace(step);
}

void ActivateCB(xBase* b) {
    b->baseFlags &= static_cast<uint16_t>(~kFlagCullSkip);
}

void DeactivateCB(xBase* b) {
    b->baseFlags |= kFlagCullSkip;
}

void zSceneStoreCheckPoint(const xVec3& position, float facing, uint32_t tag) {
    zPlayerGlobals& p = globals.player;
    p.checkpointPos = position;
    p.checkpointYaw = facing;
    p.checkpointId = tag;
    p.checkpointSndEffect = xSndMgrGetEffect();
    zPlayerVQ::StoreCheckPoint();
}

void zSceneSetup() {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;

    ZSCENE_STEP(globals.cmgr = nullptr);
    ZSCENE_STEP(xSceneSetup(sc));
    ZSCENE_STEP(xModelInstStaticAlloc = 1);
    ZSCENE_STEP(zUIMgrInit(sc));
    ZSCENE_STEP(sc->gravity = -50.0f);
    ZSCENE_STEP(sc->drag = 0.08f);
    ZSCENE_STEP(sc->flags = 5);
    ZSCENE_STEP(zNMECentral_ScenePostInit());
    ZSCENE_STEP(zNMEShrapnelScenePostInit());
    ZSCENE_STEP(zNMERumbleScenePostInit());
    ZSCENE_STEP(xAntennaScenePostInit());
    ZSCENE_STEP(zNPCMgr_scenePostInit());
    ZSCENE_STEP(xCutscene_Init(xSTFindAssetByType(xFourCC('C', 'T', 'O', 'C'), 0, nullptr)));
    ZSCENE_STEP(gCurEnv = nullptr);

    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->baseType <= kLastSetupType)
            setupObject(sc, b);
    }

    ZSCENE_STEP(zFire::setup());
    ZSCENE_STEP(zFlameEmitter::setup_all());
    ZSCENE_STEP(zSpotlight::setup_all());
    ZSCENE_STEP(zEntPickup_Setup());
    ZSCENE_STEP(zThrown_Setup(sc));
    ZSCENE_STEP(zNMECentral_SceneSetup());
    ZSCENE_STEP(xFX_SceneSetup());
    ZSCENE_STEP(findRewardPickups());
    ZSCENE_STEP(zEntHangable_SetupFX());
    ZSCENE_STEP(zPlayerVQ::SceneSetup());
    if (zGameModeGet() == eGameMode_Game)
        ZSCENE_STEP(zMenuVQ_InitPowerUpMenu());

    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->baseType == BT_MOVE_POINT)
            ZSCENE_STEP(xMovePointSplineSetup(reinterpret_cast<xMovePoint*>(b)));
    }

    ZSCENE_STEP(z::lightweight_manager::scene_setup());
    ZSCENE_STEP(zNMECentral_ScenePostSetup());
    ZSCENE_STEP(zCineFXSceneSetup());
    ZSCENE_STEP(zParticleSetup());
    ZSCENE_STEP(enableVisitedMarkers(sc));
    ZSCENE_STEP(zSceneEnableScreenAdj(0));
    ZSCENE_STEP(zLOD_Setup(4.0f));
    ZSCENE_STEP(xAntennaSceneInit());
    ZSCENE_STEP(orderCarriers(sc));
    ZSCENE_STEP(zReactiveSceneEnter());

    int32_t firstSimple = sc->baseCount[BT_TRIGGER] + sc->baseCount[BT_PICKUP];
    if (firstSimple < 0 || firstSimple > sc->numEnts)
        firstSimple = sc->numEnts;
    int32_t simpleCount = sc->baseCount[BT_SIMPLE_OBJECT];
    if (simpleCount < 0 || simpleCount > sc->numEnts - firstSimple)
        simpleCount = sc->numEnts - firstSimple;
    zEntSimpleObj** simples = reinterpret_cast<zEntSimpleObj**>(sc->ents + firstSimple);
    ZSCENE_STEP(zEntSimpleObj_MgrInit(simples, static_cast<uint32_t>(simpleCount)));

    ZSCENE_STEP(setupUpdateCulling(sc));
    zEntPickup* pickups = reinterpret_cast<zEntPickup*>(sc->baseList[BT_PICKUP]);
    uint32_t pickupCount = pickups ? static_cast<uint32_t>(sc->baseCount[BT_PICKUP]) : 0;
    ZSCENE_STEP(zEntPickup_UpdateInit(pickups, pickupCount));
    ZSCENE_STEP(xScrFxFade(&g_BLACK, &g_CLEAR, 1.0f, 0));
    ZSCENE_STEP(xModelInstStaticAlloc = 0);
    ZSCENE_STEP(zUIMgrEnableHDR(false));
}

void zSceneReset() {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;

    ZSCENE_STEP(xFXHighDynamicRangeReset());
    ZSCENE_STEP(xScrFX_PulseGlaresReset());
    ZSCENE_STEP(xScreenWarp::reset());
    ZSCENE_STEP(xDecal::reset());
    ZSCENE_STEP(xScrFxLetterboxReset());
    ZSCENE_STEP(zParticleReset());
    ZSCENE_STEP(xParticleBatchReset());
    ZSCENE_STEP(zFXRibbonPool_SceneReset());
    ZSCENE_STEP(zFX_SceneReset());
    ZSCENE_STEP(zMusicKill());
    ZSCENE_STEP(xModelBlur::reset_all());
    ZSCENE_STEP(ztalkbox::reset_all());
    ZSCENE_STEP(z::lightweight_manager::reset());
    ZSCENE_STEP(zCameraTweakGlobal_Reset());
    ZSCENE_STEP(zCamMarkerReset());
    ZSCENE_STEP(xTransient::reset());
    ZSCENE_STEP(zFire::reset());
    ZSCENE_STEP(zFlameEmitter::fire_reset());
    ZSCENE_STEP(globals.cmgr = nullptr);
    ZSCENE_STEP(zEntEventAll(nullptr, 0, XEVENT_ROOM_FINISH, nullptr));
    ZSCENE_STEP(zEntEventAll(nullptr, 0, XEVENT_SCENE_FINISH, nullptr));
    ZSCENE_STEP(zSceneSave(sc));
    ZSCENE_STEP(xSndMgrStopSounds(-3, false));
    ZSCENE_STEP(xSndMgrUpdate());

    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr)
            resetObject(sc, b);
    }

    ZSCENE_STEP(zReactiveReset());
    ZSCENE_STEP(zSpotlight::reset_all());
    ZSCENE_STEP(zDustReset());
    ZSCENE_STEP(xLightVolume::reset_all());
    ZSCENE_STEP(zLightningReset());
    ZSCENE_STEP(zNMECentral_SceneReset());
    ZSCENE_STEP(xAntennaSceneReset());
    zStreamedSound::sDelayedSound = nullptr;
    zStreamedSound::sLastPlayedSoundHdl = -1;
    ZSCENE_STEP(xEnvSceneReset(sc->env));
    ZSCENE_STEP(zMenuVQ_UpdatePowerUpMenu());
    ZSCENE_STEP(zNPCMgr_sceneReset());
    ZSCENE_STEP(zSceneLoad(sc));
    ZSCENE_STEP(enableVisitedMarkers(sc));
    ZSCENE_STEP(xUpdateCull_Reset(globals.updateMgr));
    ZSCENE_STEP(xUpdateCull_Update(globals.updateMgr, 100));
    ZSCENE_STEP(zGridReset(sc));
    ZSCENE_STEP(zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr));
    ZSCENE_STEP(zEntEventAll(nullptr, 0, XEVENT_ROOM_PREPARE, nullptr));
    ZSCENE_STEP(zEntEventAll(nullptr, 0, XEVENT_SCENE_RESET_DEATH, nullptr));
    ZSCENE_STEP(xUpdateCull_Update(globals.updateMgr, 100));
    ZSCENE_STEP(zLOD_Update(100));
    ZSCENE_STEP(zGameExtras_SceneReset());
    ZSCENE_STEP(findRewardPickups());
    if (globals.player.rewardsMgr != nullptr)
        ZSCENE_STEP(globals.player.rewardsMgr->player_dead = 0);

    if (!oob_state::enabled()) {
        const xSndEffect effect = globals.player.checkpointSndEffect;
        if (effect != xSndMgrGetEffect())
            ZSCENE_STEP(xSndMgrSetEffect(effect));
        ZSCENE_STEP(zPlayerVQ::LoadCheckPoint());
        ZSCENE_STEP(zPlayerVQ::SetCamera());
    }
    ZSCENE_STEP(zEntPickup_UpdateReset());
}

void zSceneSave(zScene* sc) {
    xSerial s;

    s.setClient(kClientPlayer);
    s.Write_b1(1);
    savePlayer(&s);
    ZSCENE_STEP(zCutsceneMgrSave(globals.cmgr, &s));

    s.setClient(kClientCounters);
    s.Write_b1(1);
    ZSCENE_STEP(zMenuVQ_SaveMenuCounters(&s));
    ZSCENE_STEP(zGameExtras_Save(&s));

    s.setClient(sc->sceneID);
    s.Write_b1(1);
    ZSCENE_STEP(xSceneSave(sc, &s));
    s.Write(offsetx);
    s.Write(offsety);
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (isSavedObject(b))
            saveObject(b, &s);
    }
}

void zSceneLoad(zScene* sc) {
    xSerial s;
    int present = 0;

    s.setClient(kClientPlayer);
    s.Read_b1(&present);
    if (present) {
        loadPlayer(&s);
        ZSCENE_STEP(zCutsceneMgrLoad(globals.cmgr, &s));
    }

    present = 0;
    s.setClient(kClientCounters);
    s.Read_b1(&present);
    if (present) {
        ZSCENE_STEP(zMenuVQ_LoadMenuCounters(&s));
        ZSCENE_STEP(zGameExtras_Load(&s));
    } else {
        ZSCENE_STEP(zMenuVQ_LoadTaskDefaults());
    }

    present = 0;
    s.setClient(sc->sceneID);
    s.Read_b1(&present);
    if (!present)
        return;
    ZSCENE_STEP(xSceneLoad(sc, &s));
    s.Read(&offsetx);
    s.Read(&offsety);
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (isSavedObject(b))
            loadObject(b, &s);
    }
}

int zSceneSetup_serialTraverseCB(uint32_t clientID, xSerial* s) {
    int visited = 0;
    s->Read_b1(&visited);
    if (visited) {
        char name[32];
        visitedMarkerName(clientID, name, sizeof(name));
        if (xBase* b = zSceneFindObject(xStrHash(name)))
            xBaseEnable(b);
    }
    return 1;
}
