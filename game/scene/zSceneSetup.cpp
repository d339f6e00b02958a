// Scene set-up, reset and the scene's saved state.
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/cutscene/xCutscene.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/pad/xRumble.h"
#include "platform/env/iEnv.h"
#include "core/entity/xEntBoulder.h"
#include "core/entity/xEntMotion.h"
#include "core/entity/xMovePoint.h"
#include "core/env/xEnv.h"
#include "core/event/xEvent.h"
#include "core/fx/xClimate.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xFog.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "game/fx/zShrapnel.h"
#include "core/group/xGroup.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/model/xAntenna.h"
#include "core/model/xLightVolume.h"
#include "core/model/xLightKit.h"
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
#include "game/entity/zGrid.h"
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
#include "game/fx/zCineFX.h"
#include "game/fx/zDust.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zLightweight.h"
#include "game/fx/zParticle.h"
#include "game/fx/zReactive.h"
#include "game/lod/zLOD.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/sound/zMusic.h"
#include "game/sound/zStreamedSound.h"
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

// Base flags used here.
constexpr uint16_t kFlagSaved = 0x02;
// Set by DeactivateCB and cleared by ActivateCB, the two callbacks that setupUpdateCulling gives
// the update-culling manager for putting an entity to sleep and waking it.
constexpr uint16_t kFlagCullSkip = 0x40;

// Client ids for the serialized blocks: one for the player's progress and one for the menu
// counters and extras. The scene's own block uses the scene id (see zSceneSave).
const uint32_t kClientPlayer = xFourCC('P', 'L', 'Y', 'R');
const uint32_t kClientCounters = xFourCC('C', 'N', 'T', 'R');
// Asset type handed to xSTFindAssetOfType, so that an id read from environment data can only
// resolve to a light kit.
const uint32_t kLightKitType = xFourCC('L', 'K', 'I', 'T');

// Reward points: the reward level stops here and the points never pass the cap.
constexpr uint32_t kMaxUpgradeLevel = 14;
// Applied in loadPlayer only after the upgrade level has been derived, so the level is computed
// from the points as read.
constexpr uint32_t kMaxShinyPoints = 99999;

// Data can make carriers ride each other in a circle; the walks that follow carriers stop
// after this many passes.
constexpr int kCarrierPasses = 256;

// ---- Helpers ----

bool isEntity(const xBase* b) {
    // Tolerates null, since object and group slots may be empty.
    return b != nullptr && xBaseIsEntity(b);
}

// The visited marker of a scene: its id with the second character blanked, then " VISITED".
void visitedMarkerName(uint32_t sceneID, char* out, size_t size) {
    // Uses the id's top byte, then a space, then its two low bytes, so the second-highest byte is
    // dropped. Example: an id packed from 'A','B','C','D' (top to low) gives "A CD VISITED".
    std::snprintf(out, size, "%c %c%c VISITED", static_cast<char>(sceneID >> 24),
                  static_cast<char>(sceneID >> 8), static_cast<char>(sceneID));
}

// Enables this scene's own marker, then enables the marker of every other scene whose stored block
// reads as visited.
void enableVisitedMarkers(zScene* sc) {
    char name[32];
    visitedMarkerName(sc->sceneID, name, sizeof(name));
    const uint32_t id = xStrHash(name);
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->baseType == BT_VISITED_MARKER && b->id == id)
            xBaseEnable(b);
    }
    // Hands each stored client to zSceneSetup_serialTraverseCB, which reads that client's first
    // stored bit as its visited flag.
    xSerialTraverse(zSceneSetup_serialTraverseCB);
}

// The reward pickups "ENEMY_MANLINESS_POINT01" to "...100" go into the rewards manager's
// table, five groups of 20, and are put into the reward pool (hidden).
void findRewardPickups() {
    // A null manager only skips the table. Matching pickups are still set aside and hidden.
    zRewardsMgr* mgr = globals.player.rewardsMgr;
    for (int n = 1; n <= 100; n++) {
        char name[32];
        std::snprintf(name, sizeof(name), "ENEMY_MANLINESS_POINT%02d", n);
        // %02d gives "01" to "99" and then "100". Table slot example: n = 1 goes to [0][0], n = 20
        // to [0][19], n = 21 to [1][0], and n = 100 to [4][19]. A missing or non-pickup name
        // leaves null in its slot.
        xBase* b = zSceneFindObject(xStrHash(name));
        // Only a pickup can stand in the manager's pickup table: the name comes from data.
        if (b != nullptr && b->kind != &zEntPickupKind)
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

// Yields 0 to 3. Only the three MARK_ values are used.
uint8_t groupMark(const xEnt* e) {
    return static_cast<uint8_t>(e->eventCullState >> 6);
}

void setGroupMark(xEnt* e, uint8_t mark) {
    // Keeps the low six bits. Example: a state of 0x15 marked MARK_RIDER becomes 0x15 | 0x80 =
    // 0x95. The mark must fit in two bits.
    e->eventCullState = static_cast<uint8_t>((e->eventCullState & 0x3F) | (mark << 6));
}

// The last carrier of a chain. A circle of carriers has no last one; the walk then stops
// where its bound runs out.
xEnt* rootCarrier(xEnt* e, int32_t bound) {
    // Follows driver pointers for at most bound steps. A chain ends on the entity with no driver.
    for (int32_t steps = 0; e->driver != nullptr && steps < bound; steps++)
        e = e->driver;
    return e;
}

// Riders must be updated after what carries them: carriers move ahead of their riders.
void orderCarriers(zScene* sc) {
    // Each pass swaps any entity with its carrier when the carrier sits later in the update list.
    // Example: list [A, B, C] where A rides B and B rides C. Pass 1 gives [B, A, C]. Pass 2 gives
    // [C, A, B] and then [C, B, A]. Pass 3 moves nothing and ends the loop. A circle of carriers
    // never settles, so only the pass limit ends it.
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
    // Any one matching link out of all of the group's links is enough.
    if (b == nullptr || b->kind != &xGroupKind)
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
    // One block laid out as [xGroup][members × xParamWidget][xGroupAsset]. The caller frees it all
    // with a single RwFree.
    size_t size = sizeof(xGroup) + sizeof(xGroupAsset) + sizeof(xParamWidget) * members;
    uint8_t* block = static_cast<uint8_t*>(RwMalloc(size, 0));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    // The member pointers follow the group, where they are aligned; the asset record, a
    // byte record, comes last.
    xGroup* g = reinterpret_cast<xGroup*>(block);
    g->item = reinterpret_cast<xParamWidget*>(block + sizeof(xGroup));
    xGroupAsset* asset =
        reinterpret_cast<xGroupAsset*>(block + sizeof(xGroup) + sizeof(xParamWidget) * members);
    g->base.baseType = BT_GROUP;
    g->base.kind = &xGroupKind;
    g->base.baseFlags = XBASE_ENABLED;
    g->asset = asset;
    // Its members are objects from the start: nothing to resolve.
    g->flg_group = XGROUP_RESOLVED | XGROUP_HAS_OBJECT;
    asset->base.baseType = BT_GROUP;
    // addCarrierGroupMember appends from here. No more than members items may be added.
    asset->itemCount = 0;
    return g;
}

void addCarrierGroupMember(xGroup* g, xBase* b) {
    // Writes with no bounds check. setupUpdateCulling counts members with the very test it then
    // uses to add them, so the count and the writes agree.
    xGroupAsset* asset = const_cast<xGroupAsset*>(g->asset);
    uint16_t n = asset->itemCount;
    g->item[n] = xParamWidget::fromObject(b);
    asset->itemCount = static_cast<uint16_t>(n + 1);
}

// Squared distance beyond which update culling puts an entity to sleep.
float cullDistanceSquared(xEnt* e) {
    // noRenderDist is treated as a squared distance: its root plus 10 is squared again. Example:
    // 2500 gives (50 + 10)² = 3600. Without an LOD entry, or with a zero distance, the result is
    // 4900, which is 70².
    const zLODTable* lod = zLOD_Get(e);
    if (lod != nullptr && lod->noRenderDist != 0.0f) {
        float d = std::sqrt(lod->noRenderDist) + 10.0f;
        return d * d;
    }
    return 4900.0f;
}

// Marks roots and riders of carrier chains, drops those held by update-together groups, and builds
// one group per remaining root. It passes those groups and the tagged groups to xUpdateCull_Init,
// then frees its own blocks and clears every mark.
void setupUpdateCulling(zScene* sc) {
    xEnt** ents = sc->ents;
    const int32_t numEnts = sc->numEnts;
    // Without a circle, a chain has at most numEnts - 1 links, so the walk always reaches its end.
    // Inside a circle it stops after numEnts + 1 steps on some member of the circle.
    const int32_t bound = numEnts + 1;

    for (int32_t i = 0; i < numEnts; i++)
        setGroupMark(ents[i], MARK_NONE);

    int32_t roots = 0;
    for (int32_t i = 0; i < numEnts; i++) {
        xEnt* e = ents[i];
        if (e->driver == nullptr)
            continue;
        // An entity already marked as a root keeps that mark. This only happens in a circle, where
        // the walk can end on a carried entity.
        if (groupMark(e) == MARK_NONE)
            setGroupMark(e, MARK_RIDER);
        xEnt* root = rootCarrier(e, bound);
        // Each root is counted once, however many riders reach it.
        if (groupMark(root) == MARK_NONE) {
            setGroupMark(root, MARK_ROOT);
            roots++;
        }
    }

    // Members of a group that is kept together need no carrier group of their own.
    int32_t tagged = 0;
    // Clearing the mark also stops double counting. An entity listed in two tagged groups lowers
    // roots only the first time. Its riders stay MARK_RIDER but are never gathered, because the
    // gathering loop starts only from MARK_ROOT entities.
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
    // Sized for the worst case: every tagged group plus one carrier group per root.
    if (tagged + roots > 0)
        groups = static_cast<xGroup**>(RwMalloc(sizeof(xGroup*) * (tagged + roots), 0));
    // Carrier groups are only built when the combined array exists. If that allocation fails, no
    // groups at all reach update culling.
    if (groups != nullptr && roots > 0)
        carrierGroups = static_cast<xGroup**>(RwMalloc(sizeof(xGroup*) * roots, 0));
    if (groups != nullptr) {
        for (int32_t i = 0; i < sc->numObjects; i++) {
            if (isUpdateTogetherGroup(sc->objects[i]))
                groups[groupCount++] = reinterpret_cast<xGroup*>(sc->objects[i]);
        }
        // Each root found in object order gets its members counted in one scan and added in a
        // second scan, with the root always first.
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
            // A failed allocation leaves that carrier and its riders ungrouped. The other roots
            // are still tried.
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
        // A group holding only its root is dropped. This happens when every rider was unmarked by
        // a tagged group.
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
        // Capture-free lambdas convert to plain function pointers. They turn the manager's void*
        // back into an xBase*.
        globals.updateMgr->activateCB = [](void* o) { ActivateCB(static_cast<xBase*>(o)); };
        globals.updateMgr->deactivateCB = [](void* o) { DeactivateCB(static_cast<xBase*>(o)); };
        for (uint32_t i = 0; i < culled; i++) {
            xEnt* e = ents[first + i];
            // The squared cull distance travels in the callback's pointer-sized data word as the
            // raw bits of the float.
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
    // Leaves every mark at MARK_NONE, as it was before the pass.
    for (int32_t i = 0; i < numEnts; i++)
        setGroupMark(ents[i], MARK_NONE);
}

// ---- Per-object set-up, reset and saved state, through each object's kind ----

void setupObject(zScene* sc, xBase* b) {
    // A kind without a set-up step is skipped with no trace.
    if (b->kind != nullptr && b->kind->setup != nullptr) {
        zSceneTraceKind("setup", b->kind);
        b->kind->setup(b, sc);
    }
}

// A kind without a reset of its own is sent the reset event.
void resetObject(zScene* sc, xBase* b) {
    if (b->kind != nullptr && b->kind->reset != nullptr) {
        zSceneTraceKind("reset", b->kind);
        b->kind->reset(b, sc);
    } else {
        // The event has no source, no parameters and is always forced.
        zEntEvent(nullptr, 0, b, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_ALWAYS);
    }
}

// Objects whose flags ask for saving and whose kind keeps a saved state.
bool isSavedObject(const xBase* b) {
    // Requiring both save and load means zSceneSave and zSceneLoad visit the same objects in the
    // same order, which keeps the stream aligned.
    return b != nullptr && (b->baseFlags & kFlagSaved) != 0 && b->kind != nullptr &&
           b->kind->save != nullptr && b->kind->load != nullptr;
}

// ---- The player's progress ----

void savePlayer(xSerial* s) {
    // The field order and widths here must match loadPlayer exactly: four 32-bit values, one
    // short, a socks and collectables pair per level, then one byte per power-up.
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

// The value goes through a local of the serializer's own type and is stored back. It is seeded
// with the current value.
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

    // Each character's maximum health is 3 plus the count of its health power-up.
    p.tamblorData.MaxHealth = 3 + p.powerUp[ZPLAYER_POWERUP_HEALTH_VQ];
    p.dorrelData.MaxHealth = 3 + p.powerUp[ZPLAYER_POWERUP_HEALTH_QEL];
    zEntPlayerHealthResetAll();

    // The reward level follows from the points; the points multiplier is the running game's.
    const uint32_t multiplier = p.shinyMultiplier;
    p.shinyMultiplier = 1;
    p.upgradeLevel = 0;
    int32_t left = 0;
    // Counts how many thresholds the points reach, in table order, up to kMaxUpgradeLevel. left
    // always ends equal to upgradeLevel. Example: reaching two thresholds with 3 skill points used
    // gives level 2, and left = 2 - 3 = -1, which is clamped to 0.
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

void zSceneTraceKind(const char* pass, const xBaseKind* kind) {
    // kind must not be null. Both callers check this first.
    xTrace(pass, kind->name);
}

namespace {

// The matrix that places the player: its frame's, else its model's; null when it has neither.
const xMat4x3* playerMatrix(const xEnt* ent) {
    // The frame's transform wins when both are present.
    if (ent->frame != nullptr)
        return &ent->frame->transform;
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return ent->model->Mat;
    return nullptr;
}

// Puts the player at the stored check point: position, a yaw about the y axis, and the same
// matrix for its model and its frame's previous transform, so nothing reads as motion.
void placePlayerAtCheckPoint() {
    // With no player entity nothing is placed.
    xEnt* ent = globals.player.ent;
    if (ent == nullptr)
        return;
    const zPlayerGlobals& p = globals.player;
    xMat4x3 m;
    xMat3x3Euler(&m, p.checkpointYaw, 0.0f, 0.0f);
    m.pos = p.checkpointPos;
    if (ent->frame != nullptr) {
        ent->frame->transform = m;
        ent->frame->prevTransform = m;
    }
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        *ent->model->Mat = m;
}

} // namespace

void ActivateCB(xBase* b) {
    // Cleared when update culling wakes the object.
    b->baseFlags &= static_cast<uint16_t>(~kFlagCullSkip);
}

void DeactivateCB(xBase* b) {
    b->baseFlags |= kFlagCullSkip;
}

// The node buffer is allocated only while it is null, at one byte per node box of the current
// environment's geometry, and is never resized afterwards. With no scene or geometry it is sized
// 0. The current sound effect is kept so that zSceneReset can restore it.
void zSceneStoreCheckPoint(const xVec3& position, float facing, uint32_t tag) {
    zPlayerGlobals& p = globals.player;
    p.checkpointPos = position;
    p.checkpointYaw = facing;
    p.checkpointId = tag;
    if (p.checkpointNodes == nullptr) {
        const zScene* sc = globals.sceneCur;
        int32_t nodes = 0;
        if (sc != nullptr && sc->env != nullptr && sc->env->geom != nullptr)
            nodes = iEnvGetNumNodeBoxes(sc->env->geom);
        p.checkpointNodes = static_cast<uint8_t*>(
            xMemAlloc(gActiveHeap, static_cast<uint32_t>(nodes > 0 ? nodes : 0), 0));
    }
    p.checkpointSndEffect = xSndMgrGetEffect();
    if (zPlayerVQ* player = zPlayerGet())
        player->StoreCheckPoint();
}

void zSceneSetupLightKits(zScene* sc) {
    // With no environment object or asset, neither light kit is touched.
    const xEnvAsset* ea = sc->envObject != nullptr ? sc->envObject->easset : nullptr;
    if (ea == nullptr)
        return;
    // The environment's ids come from the data: only a light-kit asset is a light kit.
    if (sc->env != nullptr && ea->lightKitID != 0u)
        sc->env->lightKit =
            static_cast<xLightKit*>(xSTFindAssetOfType(ea->lightKitID, kLightKitType, nullptr));
    xLightKit* objects =
        static_cast<xLightKit*>(xSTFindAssetOfType(ea->objectLightKitID, kLightKitType, nullptr));
    // The object kit goes on every entity with a model except enemies. When that kit is not found,
    // models keep whatever kit they had.
    if (objects == nullptr || sc->ents == nullptr)
        return;
    for (uint32_t i = 0; i < sc->numEnts; i++) {
        xEnt* ent = sc->ents[i];
        if (ent != nullptr && ent->model != nullptr && ent->base.baseType != BT_ENEMY)
            xModelSetLightKit(ent->model, objects);
    }
}

void zSceneStoreCheckPoint(uint32_t tag) {
    const xEnt* ent = globals.player.ent;
    if (ent == nullptr)
        return;
    const xMat4x3* m = playerMatrix(ent);
    if (m == nullptr)
        return;
    // The facing is the yaw of the matrix's at vector, atan2(at.x, at.z), then clamped. Example:
    // at = (0, 0, 1) gives 0, and at = (1, 0, 0) gives π/2.
    zSceneStoreCheckPoint(m->pos, xAngleClampFast(std::atan2(m->at.x, m->at.z)), tag);
}

// Initializes subsystems and then every object through its kind. Steps that read what objects
// built run afterwards: splines, reward pickups, carrier order, light kits, the simple-object
// range and update culling. xModelInstStaticAlloc is 1 for the whole set-up.
void zSceneSetup() {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    xTrace("scene setup");

    globals.cmgr = nullptr;
    xSceneSetup(sc);
    xModelInstStaticAlloc = 1;
    zUIMgrInit(sc);
    sc->gravity = -50.0f;
    sc->drag = 0.08f;
    sc->flags = 5;
    zNMECentral_ScenePostInit();
    zNMEShrapnelScenePostInit();
    zNMERumbleScenePostInit();
    xAntennaScenePostInit();
    zNPCMgr_scenePostInit();
    xCutscene_Init(xSTFindAssetByType(xFourCC('C', 'T', 'O', 'C'), 0, nullptr));
    gCurEnv = nullptr;

    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr)
            setupObject(sc, b);
    }

    zFire::setup();
    zFlameEmitter::setup_all();
    zSpotlight::setup_all();
    zEntPickup_Setup();
    zThrown_Setup(sc);
    zNMECentral_SceneSetup();
    xFX_SceneSetup();
    findRewardPickups();
    zEntHangable_SetupFX();
    if (zPlayerVQ* player = zPlayerGet())
        player->SceneSetup();
    if (zGameModeGet() == eGameMode_Game)
        zMenuVQ_InitPowerUpMenu();

    // Spline set-up runs only after every object's own set-up.
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->kind == &zMovePointKind)
            xMovePointSplineSetup(reinterpret_cast<xMovePoint*>(b));
    }

    z::lightweight_manager::scene_setup();
    zNMECentral_ScenePostSetup();
    zCineFXSceneSetup();
    zParticleSetup();
    enableVisitedMarkers(sc);
    zSceneEnableScreenAdj(0);
    zLOD_Setup(4.0f);
    xAntennaSceneInit();
    // Carriers are put ahead of their riders before update culling is built from the scene.
    orderCarriers(sc);
    zSceneSetupLightKits(sc);
    zReactiveSceneEnter();

    // Uses the same range as setupUpdateCulling. Simple objects start after the triggers and
    // pickups, and their count is clamped to the entities that remain.
    int32_t firstSimple = sc->baseCount[BT_TRIGGER] + sc->baseCount[BT_PICKUP];
    if (firstSimple < 0 || firstSimple > sc->numEnts)
        firstSimple = sc->numEnts;
    int32_t simpleCount = sc->baseCount[BT_SIMPLE_OBJECT];
    if (simpleCount < 0 || simpleCount > sc->numEnts - firstSimple)
        simpleCount = sc->numEnts - firstSimple;
    zEntSimpleObj** simples = reinterpret_cast<zEntSimpleObj**>(sc->ents + firstSimple);
    zEntSimpleObj_MgrInit(simples, static_cast<uint32_t>(simpleCount));

    setupUpdateCulling(sc);
    // The pickups are used as one contiguous array from the base list. A null list gives a count
    // of 0.
    zEntPickup* pickups = reinterpret_cast<zEntPickup*>(sc->baseList[BT_PICKUP]);
    uint32_t pickupCount = pickups ? static_cast<uint32_t>(sc->baseCount[BT_PICKUP]) : 0;
    zEntPickup_UpdateInit(pickups, pickupCount);
    xScrFxFade(&g_BLACK, &g_CLEAR, 1.0f, 0);
    xModelInstStaticAlloc = 0;
    zUIMgrEnableHDR(false);
}

// Stops effects and sound and sends the finish events. It then saves the scene, resets every
// object, loads the save back, sends the prepare and death-reset events, and finally returns the
// player to the check point.
void zSceneReset() {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    xTrace("scene reset");

    // Whatever held the pad (the death above all) lets go: the player plays on from the check
    // point.
    globals.player.controlOwner = 0;
    xFXHighDynamicRangeReset();
    xScrFX_PulseGlaresReset();
    xScreenWarp::reset();
    xDecal::reset();
    xScrFxLetterboxReset();
    zParticleReset();
    xParticleBatchReset();
    zFXRibbonPool_SceneReset();
    zFX_SceneReset();
    zMusicKill();
    // Waiting fragments go too: they would start from models the reset frees.
    zShrapnel_SceneReset();
    xModelBlur::reset_all();
    ztalkbox::reset_all();
    z::lightweight_manager::reset();
    zCameraTweakGlobal_Reset();
    zCamMarkerReset();
    // Explosions give their tree entries back before the tree is emptied: a presence left
    // over would later free an entry that a new flame took.
    zExplosion::reset();
    xTransient::reset();
    zFire::reset();
    zFlameEmitter::fire_reset();
    globals.cmgr = nullptr;
    zEntEventAll(nullptr, 0, XEVENT_ROOM_FINISH, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_SCENE_FINISH, nullptr);
    // Saved before the per-object resets. The load at the end brings saved objects back to their
    // state from just before the reset, while every other object keeps its fresh reset.
    zSceneSave(sc);
    xSndMgrStopSounds(-3, false);
    xSndMgrUpdate();
    xRumble::Manager::Get().Reset();

    // Every non-null object is reset, through its kind or through the reset event.
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr)
            resetObject(sc, b);
    }

    zSceneSetupLightKits(sc);
    zReactiveReset();
    zSpotlight::reset_all();
    zDustReset();
    xLightVolume::reset_all();
    zLightningReset();
    zThrown_Reset();
    zNMECentral_SceneReset();
    xAntennaSceneReset();
    zStreamedSound::sDelayedSound = nullptr;
    zStreamedSound::sLastPlayedSoundHdl = -1;
    xEnvSceneReset(sc->env);
    zMenuVQ_UpdatePowerUpMenu();
    zNPCMgr_sceneReset();
    // Restores the player, the counters and the saved objects that zSceneSave wrote above.
    zSceneLoad(sc);
    enableVisitedMarkers(sc);
    // Culling is reset and then updated both before and after the prepare and death-reset events.
    xUpdateCull_Reset(globals.updateMgr);
    xUpdateCull_Update(globals.updateMgr, 100);
    zGridReset(sc);
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_ROOM_PREPARE, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_SCENE_RESET_DEATH, nullptr);
    xUpdateCull_Update(globals.updateMgr, 100);
    zLOD_Update(100);
    zGameExtras_SceneReset();
    // Runs after the object resets: it hides the reward pickups again and refills the manager's
    // table.
    findRewardPickups();
    if (globals.player.rewardsMgr != nullptr)
        globals.player.rewardsMgr->player_dead = 0;

    // While the out-of-bounds state is enabled, the player is neither moved nor given the check
    // point state.
    if (!oob_state::enabled()) {
        placePlayerAtCheckPoint();
        // The stored effect is applied only when it differs from the current one.
        const xSndEffect effect = globals.player.checkpointSndEffect;
        if (effect != xSndMgrGetEffect())
            xSndMgrSetEffect(effect);
        if (zPlayerVQ* player = zPlayerGet()) {
            player->LoadCheckPoint();
            player->SetCamera();
        }
    }
    zEntPickup_UpdateReset();
}

// Writes three blocks, each opening with a 1 bit that zSceneLoad reads as present. Inside each
// block the order must match zSceneLoad.
void zSceneSave(zScene* sc) {
    xTrace("scene save");
    xSerial s;

    s.setClient(kClientPlayer);
    s.Write_b1(1);
    savePlayer(&s);
    zCutsceneMgrSave(globals.cmgr, &s);

    s.setClient(kClientCounters);
    s.Write_b1(1);
    zMenuVQ_SaveMenuCounters(&s);
    zGameExtras_Save(&s);

    // This opening bit is also the one zSceneSetup_serialTraverseCB reads as visited, so a scene
    // that has been saved once counts as visited.
    s.setClient(sc->sceneID);
    s.Write_b1(1);
    xSceneSave(sc, &s);
    s.Write(offsetx);
    s.Write(offsety);
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (isSavedObject(b)) {
            zSceneTraceKind("save", b->kind);
            b->kind->save(b, &s);
        }
    }
}

void zSceneLoad(zScene* sc) {
    xTrace("scene load");
    xSerial s;
    // present is zeroed before each Read_b1, so a block counts as absent unless the read sets it.
    int present = 0;

    s.setClient(kClientPlayer);
    s.Read_b1(&present);
    if (present) {
        loadPlayer(&s);
        zCutsceneMgrLoad(globals.cmgr, &s);
    }

    present = 0;
    s.setClient(kClientCounters);
    s.Read_b1(&present);
    if (present) {
        zMenuVQ_LoadMenuCounters(&s);
        zGameExtras_Load(&s);
    } else {
        // With no counters block, the task defaults are loaded instead.
        zMenuVQ_LoadTaskDefaults();
    }

    present = 0;
    s.setClient(sc->sceneID);
    s.Read_b1(&present);
    // With no scene block, objects keep the state their reset gave them.
    if (!present)
        return;
    xSceneLoad(sc, &s);
    s.Read(&offsetx);
    s.Read(&offsety);
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (isSavedObject(b)) {
            zSceneTraceKind("load", b->kind);
            b->kind->load(b, &s);
        }
    }
}

// Builds the marker name from the client id and enables the marker if this scene has an object
// with that name. Returns 1 for every client.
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
