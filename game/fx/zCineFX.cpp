/*
 * Runs per-cutscene effect tables. Each row of NCINEntry has a time window, an update callback,
 * and optional per-atomic (anim) and render (rend) callbacks. Tables are registered by cutscene
 * name and found by the running cutscene's asset id. Prep resets each row, Cutscene advances the
 * rows every frame and hooks the single shared NCINBeNosey into the cutscene only when some active
 * row needs it, and Done closes rows still running. The nosey object calls the anim callbacks with
 * each model's bone matrices while sMatrixCount holds that model's count, and the bone helpers
 * turn those matrices into world points and directions.
 */
#include "game/fx/zCineFX.h"

#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/pack/xST.h"
#include "core/particle/xPar.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParSys.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/fx/zFX.h"
#include "game/fx/zShrapnel.h"
#include "game/fx/zWadCine.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iCutscene.h"
#include "platform/model/iModel.h"

#include <cmath>

// Registered tables, filled from the front; empty slots are null and lookups skip them.
NCINCutMap* g_cutmap[NCIN_REGISTRY_SLOTS] = {};
// The one nosey object, set by Startup; while it is null, cutscenes run their tables without
// per-atomic or render hooks.
NCINBeNosey* g_noz_ncin = nullptr;

namespace {

// The matrix count of the model being walked; tests that call a per-atomic callback on its
// own get the player's largest.
uint32_t sMatrixCount = XCSN_MAX_MATRICES;

xCutscene* runningCutscene(const zCutsceneMgr* mgr) {
    return mgr != nullptr ? mgr->csn : nullptr;
}

NCINEntry* tableOf(const zCutsceneMgr* mgr) {
    const xCutscene* cs = runningCutscene(mgr);
    // No table without a running cutscene and its info record.
    if (cs == nullptr || cs->toc.info == nullptr)
        return nullptr;
    return zCineFXFindTable(cs->toc.info->assetID);
}

const xVec3& row(const RwMatrixTag& m, int i) {
    // Rows 0, 1 and 2 are the matrix's right, up and at axes, read as xVec3.
    const RwV3d& v = i == 0 ? m.right : i == 1 ? m.up : m.at;
    return *reinterpret_cast<const xVec3*>(&v);
}

xVec3 vec(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

float length(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

uint32_t zCineFXMatrixCount() {
    return sMatrixCount;
}

bool zCineFXBonePoint(const RwMatrixTag* m, int32_t bone, xVec3* out) {
    // The bone must lie inside the current model's matrix count.
    if (m == nullptr || bone < 0 || uint32_t(bone) >= sMatrixCount)
        return false;
    xVec3 p = vec(m[bone].pos);
    // For any bone but 0 the point is its position plus bone 0's position: with bone 0 at (10,0,0)
    // and bone 2 at (0,1,0), bone 2's point is (10,1,0).
    if (bone != 0)
        p = p + vec(m[0].pos);
    *out = p;
    return true;
}

bool zCineFXBoneDir(const RwMatrixTag* m, int32_t bone, const xVec3& v, xVec3* out) {
    if (m == nullptr || bone < 0 || uint32_t(bone) >= sMatrixCount)
        return false;
    *out = row(m[bone], 0) * v.x + row(m[bone], 1) * v.y + row(m[bone], 2) * v.z;
    return true;
}

bool zCineFXBoneOffset(const RwMatrixTag* m, int32_t bone, const xVec3& v, xVec3* out) {
    xVec3 p, d;
    // The offset v is taken in the bone's axes and added to the bone point.
    if (!zCineFXBonePoint(m, bone, &p) || !zCineFXBoneDir(m, bone, v, &d))
        return false;
    *out = p + d;
    return true;
}

// ---- Registry and driver --------------------------------------------------------------------

void zCineFXRegister(NCINCutMap* list) {
    // The list ends at a row with a null name; rows are kept by address, so they must outlive the
    // registry.
    for (NCINCutMap* r = list; r != nullptr && r->name != nullptr; r++) {
        // A start-up run again in the same process (tests) finds its rows in place.
        bool known = false;
        for (NCINCutMap* k : g_cutmap)
            known |= k == r;
        // A new row takes the first free slot and gets its name's hash; when every slot is taken,
        // the row is left out without notice.
        for (int32_t s = 0; s < NCIN_REGISTRY_SLOTS && !known; s++) {
            if (g_cutmap[s] == nullptr) {
                g_cutmap[s] = r;
                r->hash = xStrHash(r->name);
                break;
            }
        }
    }
}

NCINEntry* zCineFXFindTable(uint32_t assetID) {
    // The first row whose name hash equals the asset id wins.
    for (NCINCutMap* r : g_cutmap)
        if (r != nullptr && r->hash == assetID)
            return r->table;
    return nullptr;
}

void zCineFXStartup() {
    static NCINBeNosey nosey; // built on the first call only
    // Repointed on each start-up, after which the tables are added through zCineFXAddTables.
    g_noz_ncin = &nosey;
    zCineFXAddTables();
}

void zCineFXShutdown() {}

void zCineFXSceneSetup() {
    zCineFX_ZapperIntro_PostInit();
}

int32_t zCineFXCutscenePrep(const xScene*, float, const zCutsceneMgr* mgr) {
    NCINEntry* table = tableOf(mgr);
    // Returns 0 when the cutscene has no table, and 1 once the table is ready.
    if (table == nullptr)
        return 0;
    // The nosey hook stays off until an update finds an active row that needs it.
    if (xCutscene* cs = runningCutscene(mgr))
        cs->nosey = nullptr;
    if (g_noz_ncin != nullptr) {
        g_noz_ncin->mgr = mgr;
        g_noz_ncin->table = table;
        g_noz_ncin->flags = XCSN_NOSEY_RENDER | XCSN_NOSEY_ANIMATED;
    }
    for (NCINEntry* e = table; e->tag != 0; e++) {
        // Every row starts with both first flags and without its done or active bit, with its work
        // words and held handles cleared, so a cutscene played again runs its rows anew.
        e->flags = NCIN_FLAG_FIRSTUPD | NCIN_FLAG_FIRSTFRAME;
        for (uint32_t& w : e->work)
            w = 0;
        e->held = {nullptr, nullptr, nullptr, nullptr, XFXSTREAK_NONE};
    }
    return 1;
}

void zCineFXCutscene(const xScene*, float, const zCutsceneMgr* mgr) {
    NCINEntry* table = tableOf(mgr);
    if (table == nullptr)
        return;
    xCutscene* cs = runningCutscene(mgr);
    // tableOf found a table, so a cutscene is running here.
    const float t = cs->time;
    int32_t perAtomic = 0, render = 0;
    for (NCINEntry* e = table; e->tag != 0; e++) {
        // Rows before their start time, or already done, are skipped.
        if (t < e->tbeg || (e->flags & NCIN_FLAG_DONE))
            continue;
        // A row still active past its end gets one ending update and loses its active bit; a row
        // past its end and not active is marked done, so a row its ending update did not finish is
        // marked done one frame later.
        if (t > e->tend) {
            if (e->flags & NCIN_FLAG_ACTIVE) {
                e->upd(mgr, e, 1);
                e->flags &= ~NCIN_FLAG_ACTIVE;
            } else {
                e->flags |= NCIN_FLAG_DONE;
            }
            continue;
        }
        // Inside the window the row is active and gets a normal update.
        e->flags |= NCIN_FLAG_ACTIVE;
        e->upd(mgr, e, 0);
        // FIRSTFRAME outlives FIRSTUPD by one update: after the first update only FIRSTUPD is
        // cleared, and after the second FIRSTFRAME goes too, so per-atomic callbacks between the
        // first and second updates see FIRSTFRAME.
        if (!(e->flags & NCIN_FLAG_FIRSTUPD))
            e->flags &= ~NCIN_FLAG_FIRSTFRAME;
        e->flags &= ~NCIN_FLAG_FIRSTUPD;
        // An update that finished the row leaves it inactive at once, so no per-atomic or render
        // callback runs for it.
        if (e->flags & NCIN_FLAG_DONE)
            e->flags &= ~NCIN_FLAG_ACTIVE;
        if (e->flags & NCIN_FLAG_ACTIVE) {
            if (e->anim != nullptr)
                perAtomic++;
            if (e->rend != nullptr)
                render++;
        }
    }
    // The hook is installed with just the modes some active row needs, and removed when no row
    // needs it.
    const uint32_t mode =
        (perAtomic > 0 ? XCSN_NOSEY_ANIMATED : 0u) | (render > 0 ? XCSN_NOSEY_RENDER : 0u);
    if (mode == 0 || g_noz_ncin == nullptr) {
        cs->nosey = nullptr;
    } else {
        g_noz_ncin->flags = mode;
        cs->nosey = g_noz_ncin;
    }
}

void zCineFXCutsceneDone(const xScene*, float, const zCutsceneMgr* mgr) {
    NCINEntry* table = tableOf(mgr);
    if (table == nullptr)
        return;
    // Rows still active and not done get their ending update.
    if (xCutscene* cs = runningCutscene(mgr))
        cs->nosey = nullptr;
    if (g_noz_ncin != nullptr) {
        g_noz_ncin->mgr = nullptr;
        g_noz_ncin->table = nullptr;
        g_noz_ncin->flags = 0;
    }
    for (NCINEntry* e = table; e->tag != 0; e++) {
        if ((e->flags & NCIN_FLAG_ACTIVE) && !(e->flags & NCIN_FLAG_DONE)) {
            e->upd(mgr, e, 1);
            e->flags &= ~NCIN_FLAG_ACTIVE;
        }
    }
}

void NCINBeNosey::UpdatedAnimated(RpAtomic* atomic, RwMatrixTag* matrices, uint32_t model,
                                  uint32_t data, uint32_t&) {
    // The model's matrix count is its bone count plus one; with no atomic, one matrix is assumed.
    Animate(atomic, matrices, atomic != nullptr ? iModelNumBones(atomic) + 1 : 1, model, data);
}

void NCINBeNosey::Animate(RpAtomic* atomic, RwMatrixTag* matrices, uint32_t count, uint32_t model,
                          uint32_t data) {
    if (mgr == nullptr || table == nullptr)
        return;
    // Capped at XCSN_MAX_MATRICES and put back afterwards, so the bone helpers reject bones past
    // this model's matrices only during these calls.
    sMatrixCount = count < XCSN_MAX_MATRICES ? count : XCSN_MAX_MATRICES;
    for (NCINEntry* e = table; e->tag != 0; e++)
        if (e->anim != nullptr && (e->flags & NCIN_FLAG_ACTIVE))
            e->anim(mgr, e, atomic, matrices, model, data);
    sMatrixCount = XCSN_MAX_MATRICES;
}

void NCINBeNosey::CanRenderNow() {
    if (mgr == nullptr || table == nullptr)
        return;
    for (NCINEntry* e = table; e->tag != 0; e++)
        if (e->rend != nullptr && (e->flags & NCIN_FLAG_ACTIVE))
            e->rend(mgr, e);
}

// ---- Update callbacks -------------------------------------------------------------------------

void zCinFX_Generic_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    // Lasts until its window ends.
    if (ending)
        e->flags |= NCIN_FLAG_DONE;
}

void zCinFX_CycleOnce_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    // Marked done on its second update, so its callbacks run for the one frame after its first
    // update.
    if (ending || !(e->flags & NCIN_FLAG_FIRSTUPD))
        e->flags |= NCIN_FLAG_DONE;
}

void zCinFX_GenNCINInput_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    // A row without data ends at once.
    if (ending || e->data == nullptr)
        e->flags |= NCIN_FLAG_DONE;
}

void zCinFX_BubbleTrail_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    if (ending) {
        e->flags |= NCIN_FLAG_DONE;
        return;
    }
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        // Work word 0 holds the fraction of a bubble still owed; word 1 set to 1e38 marks that no
        // previous point is stored yet.
        ncinWorkSet(e, 0, 0.0f);
        ncinWorkSet(e, 1, 1e38f);
    }
}

void zCinFX_StreakBone_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    const auto* s = static_cast<const NCINStreakDef*>(e->data);
    if (s == nullptr) {
        e->flags |= NCIN_FLAG_DONE;
        return;
    }
    // The streak starts on the first update and stops on the ending one; its handle lives in
    // held.streak in between.
    if (!ending && (e->flags & NCIN_FLAG_FIRSTUPD))
        e->held.streak = xFXStreakStart(s->period, s->fadeRate, s->life, s->textureID, &s->colourA,
                                        &s->colourB, s->collapse);
    if (ending) {
        e->flags |= NCIN_FLAG_DONE;
        xFXStreakStop(e->held.streak);
        e->held.streak = XFXSTREAK_NONE;
    }
}

namespace {

RwRaster* rasterOf(const RwTexture* t) {
    return t != nullptr ? RwTextureGetRaster(t) : nullptr;
}

const RwTexture* findTexture(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    return static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash(name), xFourCC('R', 'W', 'T', 'X'), nullptr));
}

const RwTexture* findTexture(uint32_t id) {
    return static_cast<const RwTexture*>(
        xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
}

} // namespace

void zCineFXRibbonConfigure(NCINRibbonDef* r, const void* texture) {
    auto* cfg = static_cast<xFXRibbon::config_type*>(r->config);
    if (cfg == nullptr)
        return;
    cfg->life_time = r->life;
    cfg->blend_src = 5;
    cfg->blend_dst = r->blend == 0 ? 6u : 2u;
    cfg->pivot = r->pivot;
    cfg->flags = r->blend == 2 ? 1u | 4u : 1u;
    cfg->curve = static_cast<const xFXRibbon::curve_node*>(r->curve);
    cfg->curve_size = r->count;
    // A texture id in the definition overrides the texture passed in; a texture that cannot be
    // found gives a null raster.
    cfg->raster = r->textureID != 0 ? rasterOf(findTexture(r->textureID))
                                    : rasterOf(static_cast<const RwTexture*>(texture));
    // The raster is also kept on the definition.
    r->raster = cfg->raster;
}

void NCIN_NMERibHelp_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    auto* r = static_cast<NCINRibbonDef*>(e->data);
    if (r == nullptr) {
        e->flags |= NCIN_FLAG_DONE;
        return;
    }
    if (ending) {
        e->flags |= NCIN_FLAG_DONE;
        zFXRibbonPoolDelete(e->held.ribbon);
        e->held.ribbon = nullptr;
        return;
    }
    // The ribbon is taken from the pool and configured on the first update; when the pool has
    // none, the row is done in the same frame.
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        const RwTexture* tex = findTexture(r->texture);
        e->held.ribbon = zFXRibbonPoolNew();
        if (e->held.ribbon != nullptr) {
            zCineFXRibbonConfigure(r, tex);
            e->held.ribbon->set_config(static_cast<const xFXRibbon::config_type*>(r->config));
        }
    }
    if (e->held.ribbon == nullptr)
        e->flags |= NCIN_FLAG_DONE;
}

// ---- Per-atomic callbacks -------------------------------------------------------------------

namespace {

// Bubbles owed this frame at vecB.z a second; 0 when none are due yet.
uint32_t rateEmission(NCINEntry* e) {
    // The fraction carries between frames: at 30 bubbles a second and 0.05 s frames, 1.5 are owed,
    // so 1 is emitted and 0.5 kept; the next frame owes 2.0 and emits 2.
    float owed = ncinWorkF(e, 0) + e->vecB.z * globals.frameTime;
    const int32_t n = int32_t(owed);
    if (n > 0)
        owed -= float(n);
    ncinWorkSet(e, 0, owed);
    return n > 0 ? uint32_t(n) : 0u;
}

xVec3 workVec(const NCINEntry* e, int i) {
    return {ncinWorkF(e, i), ncinWorkF(e, i + 1), ncinWorkF(e, i + 2)};
}

void workVecSet(NCINEntry* e, int i, const xVec3& v) {
    ncinWorkSet(e, i, v.x);
    ncinWorkSet(e, i + 1, v.y);
    ncinWorkSet(e, i + 2, v.z);
}

} // namespace

void zCinFX_BubbleTrail_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t) {
    // Each row names the model it follows; the matrices of other models are ignored.
    if (model != e->model)
        return;
    xVec3 p, v;
    if (!zCineFXBoneOffset(m, e->bone, e->vecA, &p) || !zCineFXBoneDir(m, e->bone, e->vecC, &v))
        return;
    const uint32_t n = rateEmission(e);
    if (n == 0)
        return;
    // On the first emission the trail starts at the current point and direction, rather than at
    // unset values.
    if (ncinWorkF(e, 1) >= 1e38f) {
        workVecSet(e, 1, p);
        workVecSet(e, 4, v);
    }
    const xVec3 p0 = workVec(e, 1), v0 = workVec(e, 4);
    // One spread value fills all three axes, for position here and for velocity below.
    const xVec3 ps = {e->vecD.x, e->vecD.x, e->vecD.x};
    const xVec3 vs = {e->vecD.y, e->vecD.y, e->vecD.y};
    zFX_SpawnBubbleTrail(&p0, &p, &v0, &v, n, &ps, &vs, e->vecD.z);
    // The current point and direction become the start of the next frame's trail.
    workVecSet(e, 1, p);
    workVecSet(e, 4, v);
}

void zCinFX_BubBurst_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t) {
    if (model != e->model)
        return;
    xVec3 p;
    if (!zCineFXBoneOffset(m, e->bone, e->vecA, &p))
        return;
    const uint32_t n = rateEmission(e);
    if (n == 0)
        return;
    const xVec3 ps = {e->vecD.x, e->vecD.x, e->vecD.x};
    const xVec3 vs = {e->vecD.y, e->vecD.y, e->vecD.y};
    zFX_SpawnBubbleHit(&p, n, &ps, &vs, e->vecD.z);
}

void zCinFX_BubTrailBoneSimp_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                                uint32_t model, uint32_t) {
    if (model != e->model || m == nullptr)
        return;
    xVec3 p;
    // A negative bone means the model's root position, with no offset.
    if (e->bone >= 0) {
        if (!zCineFXBoneOffset(m, e->bone, e->vecB, &p))
            return;
    } else {
        p = vec(m[0].pos);
    }
    int32_t n = int32_t(e->vecC.x);
    // At least one bubble is spawned.
    if (n < 1)
        n = 1;
    // A direction shorter than about 0.32 (squared length under 0.1) counts as none, and the plain
    // form is used.
    if (e->vecD.x * e->vecD.x + e->vecD.y * e->vecD.y + e->vecD.z * e->vecD.z >= 0.1f) {
        zFX_SpawnBubbleTrail(&p, uint32_t(n), &e->vecD, nullptr);
    } else {
        zFX_SpawnBubbleTrail(&p, uint32_t(n));
    }
}

void zCinFX_BubSlamBone_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t) {
    // Fires only on the row's first frame.
    if (model != e->model || !(e->flags & NCIN_FLAG_FIRSTFRAME))
        return;
    xVec3 p = e->vecA;
    // With no bone, vecA is used as the point as given.
    if (e->bone >= 0 && !zCineFXBonePoint(m, e->bone, &p))
        return;
    zFX_SpawnBubbleSlam(&p, uint32_t(e->vecC.x), 3.1415927f, e->vecC.y, e->vecC.z);
}

void NCIN_NMEPuffPropWash_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    if (model != e->model || e->data == nullptr)
        return;
    xVec3 p, d;
    if (!zCineFXBoneOffset(m, e->bone, e->vecA, &p) || !zCineFXBoneDir(m, e->bone, e->vecB, &d))
        return;
    static_cast<const PuffEmitter*>(e->data)->PropWash(&p, &d);
}

void NCIN_NMEBreathSpew_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t) {
    if (model != e->model || e->data == nullptr)
        return;
    xVec3 p;
    if (!zCineFXBonePoint(m, e->bone, &p))
        return;
    // The bone's matrix is read as the breath's orientation.
    const xMat3x3* orient = reinterpret_cast<const xMat3x3*>(&m[e->bone]);
    static_cast<const FogBreathEmitter*>(e->data)->SpewVolume(&p, orient);
}

namespace {

void ejectShrapnel(NCINEntry* e, const zShrapnelSide* asset, RpAtomic* atomic, RwMatrixTag* m) {
    // Nothing happens without a shrapnel asset or with a bone outside the current matrix count.
    if (asset == nullptr || e->bone < 0 || uint32_t(e->bone) >= sMatrixCount)
        return;
    xVec3 d;
    zCineFXBoneDir(m, e->bone, e->vecC, &d);
    // The launch velocity is vecD plus vecC turned into the bone's axes.
    const xVec3 vel = e->vecD + d;
    zShrapnel_CinematicInit(asset, atomic, m, &vel, nullptr);
}

} // namespace

void NCIN_EjectShrapnel_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic* atomic, RwMatrixTag* m,
                           uint32_t model, uint32_t) {
    if (model != e->model || !(e->flags & NCIN_FLAG_FIRSTFRAME) || e->data == nullptr)
        return;
    // The row's data is a name, hashed to find the shrapnel asset.
    ejectShrapnel(e, zShrapnel_Find(xStrHash(static_cast<const char*>(e->data))), atomic, m);
}

void NCIN_NMEEjectShrapnel_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic* atomic, RwMatrixTag* m,
                              uint32_t model, uint32_t) {
    if (model != e->model || !(e->flags & NCIN_FLAG_FIRSTFRAME))
        return;
    // The shrapnel comes from the enemy type's row instead of from a name.
    const zNMEShrapnelRow* r = zNMEShrapnelRetrieveShrapnel(e->enemyType);
    if (r == nullptr)
        return;
    ejectShrapnel(e, zShrapnel_Find(r->id), atomic, m);
}

void NCIN_NMERibHelp_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t) {
    const auto* r = static_cast<const NCINRibbonDef*>(e->data);
    if (model != e->model || r == nullptr || e->held.ribbon == nullptr)
        return;
    xVec3 p, d;
    if (!zCineFXBoneOffset(m, e->bone, e->vecA, &p))
        return;
    // The default direction is the bone's at axis; a vecB of length 0.1 or more replaces it with
    // vecB's direction turned by the bone and normalised again.
    d = row(m[e->bone], 2);
    const float len = length(e->vecB);
    if (len >= 0.1f) {
        zCineFXBoneDir(m, e->bone, e->vecB * (1.0f / len), &d);
        const float dl = length(d);
        if (dl > 0.0f)
            d = d * (1.0f / dl);
    }
    e->held.ribbon->insert(p, d, r->jointSize, r->jointLife, 0);
}

void zCinFX_StreakBone_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                          uint32_t model, uint32_t) {
    const auto* s = static_cast<const NCINStreakDef*>(e->data);
    if (model != e->model || s == nullptr)
        return;
    xVec3 base;
    if (!zCineFXBonePoint(m, e->bone, &base))
        return;
    // The streak runs from the bone point along the bone's at axis for the definition's length.
    const xVec3 tip = base + row(m[e->bone], 2) * s->length;
    xFXStreakUpdate(e->held.streak, &base, &tip);
}

void zCinFX_EntityBonePar_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    if (model != e->model)
        return;
    xParEmitter* em = e->held.emitter;
    // Only an emitter with its asset, properties, particle system and group in place, and with
    // emit type 15, is driven here.
    if (em == nullptr || em->tasset == nullptr || em->prop == nullptr || em->parSys == nullptr ||
        em->parSys->group == nullptr || em->tasset->emit_type != 15)
        return;
    xVec3 at;
    if (!zCineFXBonePoint(m, e->bone, &at))
        return;
    const float dt = globals.frameTime;
    const xParEmitterAsset& asset = *em->tasset;
    const xParEmitterPropsAsset& prop = *em->prop;

    // How many particles this frame's time gives; none means nothing is emitted.
    int32_t n = xParEmitterRateStep(em, dt);
    if (n <= 0)
        return;

    xParGroup* g = em->parSys->group;
    const uint32_t limit = em->parSys->tasset != nullptr ? em->parSys->tasset->maxPar.get() : 0u;
    // A cap of 0 means no limit; otherwise the count is trimmed to fill the group exactly: with a
    // cap of 100, 97 live and 5 due, 3 are added.
    if (limit != 0) {
        if (g->count >= static_cast<int32_t>(limit))
            return;
        if (g->count + n >= static_cast<int32_t>(limit))
            n = static_cast<int32_t>(limit) - g->count;
    }

    // The bone's frame with the bone point as its place.
    const RwMatrixTag& b = m[e->bone];
    xMat4x3 bone = {};
    bone.right = row(b, 0);
    bone.up = row(b, 1);
    bone.at = row(b, 2);
    bone.pos = at;
    xVec3 source, vel;
    xParEmitterTransformEntBone(source, vel, asset, bone);
    // vecC keeps the previous source point from one frame to the next.
    const xVec3 previous = e->vecC;
    e->vecC = source;
    // The velocity is scaled to this frame's time.
    vel = vel * dt;
    xVec3 drift = {0.0f, 0.0f, 0.0f};
    // With inheritance, the emitter's own move since the previous frame is added to each particle,
    // unless it moved more than 5 units (squared length over 25).
    if (em->emitFlags & XPAREMITTER_INHERIT) {
        const xVec3 d = source - previous;
        if (d.x * d.x + d.y * d.y + d.z * d.z <= 25.0f)
            drift = d;
    }

    // Every property is evaluated at the emitter's rate clock.
    const float clock = em->rate_time;
    const auto value = [clock](const xParInterpAsset& r) {
        const xParInterp v = r.get();
        return xParInterpCompute(static_cast<int>(v.interp), &v, clock, 1, 0.0f);
    };
    for (int32_t k = 0; k < n; k++) {
        xPar* p = xParGroupAddPar(g);
        // A full group ends the burst early.
        if (p == nullptr)
            return;
        const float life = value(prop.life), birth = value(prop.size_birth),
                    death = value(prop.size_death);
        // A life of 0 carries no rates.
        const float inv = life != 0.0f ? 1.0f / life : 0.0f;
        p->life = p->totalLife = life;
        p->size = birth;
        // Rates take each value from birth to death over the life: a size going from 2 to 6 over 2
        // s grows by 2 a second.
        p->sizeRate = (death - birth) * inv;
        for (int c = 0; c < 4; c++) {
            const float from = value(prop.color_birth[c]), to = value(prop.color_death[c]);
            p->colorValue[c] = from;
            p->color[c] = xParEmitterColorByte(from);
            p->colorRate[c] = (to - from) * inv;
        }
        p->rot[0] = em->rot[0];
        p->rot[1] = em->rot[1];
        p->rot[2] = em->rot[2];
        xParEmitterEmitSetTexIdxs(p, em->parSys);
        p->pos = source;
        p->vel = vel;
        // The bone emit call runs after position and velocity are set, and the drift is added
        // after it.
        xParEmitterEmitBone(p, &asset, bone);
        p->vel += drift;
    }
}

// The tweak callbacks do nothing.
void zCinFX_BubbleTrail_Twk(const char*, NCINEntry*) {}
void zCinFX_BubBurst_Twk(const char*, NCINEntry*) {}
void zCinFX_BubTrailBoneSimp_Twk(const char*, NCINEntry*) {}
void zCinFX_StreakBone_Twk(const char*, NCINEntry*) {}
void NCIN_NMEPuffPropWash_Twk(const char*, NCINEntry*) {}
void NCIN_NMEBreathSpew_Twk(const char*, NCINEntry*) {}
void NCIN_NMERibHelp_Twk(const char*, NCINEntry*) {}
