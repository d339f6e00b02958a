/*
 * A fixed pool of hazard records, driven by per-type handlers. Callers acquire a slot, configure
 * its type through a registered override or the type's handler, and start it. Each timestep builds
 * a list of live records sorted by type and walks a copy of it. The walk removes discarded
 * records, gives started ones their spin and handler update, ages them, and handles running out of
 * life in two steps. Last comes one UV scroll per queued type. The render passes rebuild the list
 * per pass and set the blend, alpha and cull states around each handler's draw. Staggered and
 * capsule sweeps report contacts to the handler with a time of contact.
 */
#include "game/enemy/zNMEHazard.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/fx/xFX.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/enemy/zNMEHazScript.h"
#include "game/fx/zShrapnel.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <cmath>

namespace GlobalData {
// The pool itself. A record is live while HAZ_FLAG_INUSE is set.
zNMEHazard hazards[HAZ_POOL_SIZE];
// The count of live records. Timestep and the render passes do nothing while it is below 1.
int32_t cnt_activehaz = 0;
st_XORDEREDARRAY workinglistofhazards{};
zNMEHazardType* haztypeHandlers[HAZ_TYPE_COUNT] = {};
// Per type, the last record this frame that asked for a UV scroll. The pointer only marks the
// type; scrollTypes clears it.
zNMEHazard* haz_uvAnimQue[HAZ_TYPE_COUNT] = {};
} // namespace GlobalData

using namespace GlobalData;

// Defined with the handlers: the sound tables every type may point at.
extern HAZSoundTable* const g_hazardSoundTables[];
extern const int32_t g_hazardSoundTableCount;

namespace HAZAlphaDiscard {
uint8_t g_startAlphaDiscard = 0;
} // namespace HAZAlphaDiscard

namespace {

// Configure overrides set by HAZ_RegisterConfigure. When one is present, it is used instead of the
// handler's Configure.
int32_t (*sConfigure[HAZ_TYPE_COUNT])(zNMEHazard&) = {};
// The alpha-discard threshold the render passes last set (the glow path's 1 among them); it
// stands at the kit's own setting, no discard, until a pass changes it.
int32_t discard = 0;
// Raised at every acquire of a slot: an update that frees its own record and takes it again
// leaves the new hazard's first frame alone.
uint32_t sSerial[HAZ_POOL_SIZE] = {};
// The working list's storage: its capacity is the pool's and it never grows.
void* sWorking[HAZ_POOL_SIZE];

// Index 0 is empty and so never resolves; that is why index 0 means "no shrapnel".
const char* const g_strz_hazshrap[HAZ_SHRAPNEL_COUNT] = {
    "",
    "shrap_turret_projboom",
    "frag_fx_phlegm",
    "frag_fx_fling_desert",
    "frag_fx_fling_trench",
    "frag_fx_fling_junk",
    "shrap_vissplash_splash",
    "shrap_vischoc_splash",
    "shrap_vislava_splash",
    "shrap_visbile_splash",
    "shrap_visoil_splash",
    "shrap_vissauce_splash",
    "shrap_visnuclear_splash",
    "fx_korjunk_blob",
};
// Hashed asset ids, filled in at ScenePostInit. 0 means the asset is missing.
uint32_t g_data_hazshrap[HAZ_SHRAPNEL_COUNT] = {};

int32_t slotOf(const zNMEHazard* h) {
    // A slot index taken from the pointer distance, so it holds only for records inside the pool.
    return static_cast<int32_t>(h - hazards);
}

void countDown() {
    // The count is held at 0, so extra removals never drive it negative.
    cnt_activehaz = cnt_activehaz > 0 ? cnt_activehaz - 1 : 0;
}

// Runs the type's configure (a stand-in registered for the type first).
int32_t configure(zNMEHazard& h, int32_t t) {
    if (t < 0 || t >= HAZ_TYPE_COUNT)
        return 0;
    if (sConfigure[t] != nullptr)
        return sConfigure[t](h);
    zNMEHazardType* handler = haztypeHandlers[t];
    return handler != nullptr ? handler->Configure(&h) : 0;
}

void markFailed(zNMEHazard& h, int32_t t) {
    // The type's handler gets flag 0x80, and the record is marked for discard, to be removed on
    // the next timestep.
    if (zNMEHazardType* handler = HAZ_TypeHandler(t))
        handler->flags |= 0x80;
    h.flags |= HAZ_FLAG_DISCARD;
}

// The handler's clean-up; a record whose type has none is simply cleared.
void cleanup(zNMEHazard& h) {
    if (zNMEHazardType* handler = HAZ_TypeHandler(h.type))
        handler->Cleanup(&h);
    else
        h = zNMEHazard{};
}

// Note 0, clean-up and the count: what every removal does.
void removeLive(zNMEHazard& h) {
    // A record that is not in use is skipped, so removing it twice neither notifies twice nor
    // lowers the count twice.
    if ((h.flags & HAZ_FLAG_INUSE) == 0)
        return;
    if (h.notify != nullptr)
        h.notify->Notify(HAZ_NOTE_DISCARD, &h);
    cleanup(h);
    countDown();
}

xVec3 parabPoint(const xParabola& p, float t) {
    // Start position plus velocity times t, with gravity pulling down on y only. For initPos.y 0,
    // initVel.y 10, gravity 20 and t = 1: 0 + 10 − 10 = 0.
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}

xVec3 parabVel(const xParabola& p, float t) {
    xVec3 v = p.initVel;
    // Gravity takes away speed on y over time: initVel.y 10, gravity 20, t = 0.5 gives v.y = 0.
    v.y -= p.gravity * t;
    return v;
}

// A length as one over the reciprocal square root, held at 100000 for huge vectors.
float speedOf(const xVec3& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(l2 > 0.0f))
        return 0.0f;
    const float r = 1.0f / std::sqrt(l2);
    // A reciprocal at or below 0.00001 means a squared length of at least 1e10, so the length is
    // held at 100000.
    return r <= 0.00001f ? 100000.0f : 1.0f / r;
}

void setModelPos(zNMEHazard& h) {
    if (h.model != nullptr && h.model->Mat != nullptr)
        h.model->Mat->pos = h.pos;
}

void buildWorkingList(uint32_t need, uint32_t refuse, int32_t pass) {
    XOrdReset(&workinglistofhazards);
    for (zNMEHazard& h : hazards) {
        // A record needs every bit in `need` and none in `refuse`.
        if ((h.flags & need) != need || (h.flags & refuse) != 0)
            continue;
        // With pass −1 the first-pass flag is ignored. Pass 1 takes only records that carry it,
        // and pass 0 takes only records without it.
        if (pass >= 0 && ((h.flags & HAZ_FLAG_FIRST_PASS) != 0) != (pass == 1))
            continue;
        XOrdAppend(&workinglistofhazards, &h);
    }
    // The list is ordered by type, then by address.
    XOrdSort(&workinglistofhazards, HAZ_ord_sorttest);
}

zNMEHazard& listed(int32_t i) {
    return *static_cast<zNMEHazard*>(workinglistofhazards.list[i]);
}

// One scroll a type a frame, however many of its hazards asked for it.
void scrollTypes(float dt) {
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
        if (haz_uvAnimQue[t] == nullptr)
            continue;
        // The queue entry is cleared before any check, so a type without usable UV data is not
        // retried each frame.
        haz_uvAnimQue[t] = nullptr;
        const zNMEHazardType* handler = haztypeHandlers[t];
        HAZUVAnimInfo* uv = handler != nullptr ? handler->uvinfo : nullptr;
        if (uv == nullptr || !(uv->speedU * uv->speedU + uv->speedV * uv->speedV > 0.0f))
            continue;
        // The offset wraps through fmod, which keeps the sign: a negative speed gives offsets in
        // (−1, 0].
        uv->offU = std::fmod(uv->offU + uv->speedU * dt, 1.0f);
        uv->offV = std::fmod(uv->offV + uv->speedV * dt, 1.0f);
        RpAtomic* atomic = static_cast<RpAtomic*>(uv->atomic);
        RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
        if (g == nullptr || uv->uvCopy == nullptr || g->texCoords == nullptr)
            continue;
        // uvCopy holds (u, v) pairs. At most as many as the geometry has vertices are written.
        const int32_t n = uv->count < g->numVertices ? uv->count : g->numVertices;
        RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS);
        for (int32_t i = 0; i < n; i++) {
            // Each frame rewrites from the untouched copy plus the offset, so no error piles up
            // over time.
            g->texCoords[i].u = uv->uvCopy[2 * i] + uv->offU;
            g->texCoords[i].v = uv->uvCopy[2 * i + 1] + uv->offV;
        }
        RpGeometryUnlock(g);
    }
}

} // namespace

// ---- The pool ----------------------------------------------------------------------------

zNMEHazardType* HAZ_TypeHandler(int32_t type) {
    if (type < 0 || type >= HAZ_TYPE_COUNT)
        return nullptr;
    return haztypeHandlers[type];
}

void HAZ_RegisterConfigure(int32_t t, int32_t (*cfg)(zNMEHazard&)) {
    // Types out of range are ignored.
    if (t >= 0 && t < HAZ_TYPE_COUNT)
        sConfigure[t] = cfg;
}

zNMEHazard* HAZ_Acquire() {
    // A linear search for the first free slot; null when the pool is full. The slot is cleared to
    // a fresh record, and its serial goes up so an update in progress can see that the slot was
    // reused.
    for (zNMEHazard& h : hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0) {
            h = zNMEHazard{};
            h.flags = HAZ_FLAG_INUSE;
            sSerial[slotOf(&h)]++;
            cnt_activehaz++;
            return &h;
        }
    }
    return nullptr;
}

void HAZ_Iterate(bool (*cb)(zNMEHazard&, void*), void* data, uint32_t mask) {
    if (cb == nullptr)
        return;
    constexpr uint32_t need = HAZ_FLAG_INUSE | HAZ_FLAG_STARTED;
    for (zNMEHazard& h : hazards) {
        // Only started records are passed, never ones marked for discard or still waiting for
        // their first update; the mask adds bits they must also have. A callback that returns
        // false stops the walk.
        if ((h.flags & need) != need || (h.flags & (HAZ_FLAG_DISCARD | HAZ_FLAG_FIRSTFRAME)))
            continue;
        if ((h.flags & mask) != mask)
            continue;
        if (!cb(h, data))
            return;
    }
}

void HAZ_Reset() {
    // Records are cleared without notes or handler clean-up, and the serials are left as they are.
    for (zNMEHazard& h : hazards)
        h = zNMEHazard{};
    cnt_activehaz = 0;
    for (zNMEHazard*& q : haz_uvAnimQue)
        q = nullptr;
}

int32_t HAZ_ord_sorttest(void* a, void* b) {
    const zNMEHazard* x = static_cast<const zNMEHazard*>(a);
    const zNMEHazard* y = static_cast<const zNMEHazard*>(b);
    if (x->type != y->type)
        return x->type < y->type ? -1 : 1;
    // Equal types fall back to address order. The test never returns 0, even for the same record.
    return x >= y ? 1 : -1;
}

float HAZ_FrameTime() {
    // The 50 Hz video mode gets a 0.02 s frame; any other mode gets 1/60 s.
    return gVidMode == 1 ? 0.02f : 1.0f / 60.0f;
}

uint32_t HAZ_ShrapnelId(int32_t index) {
    return index >= 0 && index < HAZ_SHRAPNEL_COUNT ? g_data_hazshrap[index] : 0;
}

void HAZ_ShrapnelLaunch(int32_t index, xModelInstance* model, const xVec3* vel) {
    const uint32_t id = HAZ_ShrapnelId(index);
    if (id == 0 || model == nullptr)
        return;
    if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(id))
        launch(id, model, vel, nullptr);
}

// ---- The record's operations ----------------------------------------------------------------

int32_t zNMEHazard::ConfigHelper(int32_t t) {
    // The type is stored first, so the configure routine sees it.
    type = t;
    const int32_t ok = configure(*this, t);
    if (ok == 0)
        markFailed(*this, t);
    return ok;
}

void zNMEHazard::TypData_RotMatSet(const xMat3x3* m) {
    if (m == nullptr || model == nullptr || model->Mat == nullptr)
        return;
    xMat4x3& mm = *model->Mat;
    mm.right = m->right;
    mm.up = m->up;
    mm.at = m->at;
}

void zNMEHazard::OrientToDir(const xVec3* dir, int32_t spinOn) {
    if (dir == nullptr || model == nullptr || model->Mat == nullptr)
        return;
    // A direction shorter than 0.00001, or a NaN one, leaves the rotation unchanged.
    const float len = std::sqrt(dir->x * dir->x + dir->y * dir->y + dir->z * dir->z);
    if (!(len >= 0.00001f))
        return;
    const xVec3 back = {-dir->x / len, -dir->y / len, -dir->z / len};
    xMat3x3 look;
    xMat3x3LookVec(&look, &back);
    if (spinOn != 0) {
        xMat3x3 turn;
        // One full turn per second of age about the look matrix's at row: an age of 0.25 s gives a
        // quarter turn.
        xMat3x3Rot(&turn, &look.at, 2.0f * 3.1415927f * (life - remaining));
        xMat3x3 both;
        xMat3x3Mul(&both, &look, &turn);
        look = both;
    }
    TypData_RotMatSet(&look);
}

void zNMEHazard::PosSet(const xVec3* p) {
    if (p != nullptr)
        pos = *p;
    setModelPos(*this);
}

void zNMEHazard::Start(const xVec3* p, float l) {
    // A lifespan of 0 or less keeps the remaining time set by configure. Life copies remaining, so
    // the age starts at 0.
    if (l > 0.0f)
        remaining = l;
    life = remaining;
    if (p != nullptr) {
        pos = *p;
        setModelPos(*this);
    }
    // FIRSTFRAME lasts until the module's timestep has given the record its first update.
    flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME;
}

void zNMEHazard::Discard() {
    removeLive(*this);
}

// Keeps the listener, owner and position, cleans up the old type and configures the new one into
// the same slot. The serial is not raised, so a timestep in progress goes on with this record.
// RECONFIGURED stops that timestep from clearing FIRSTFRAME this frame.
int32_t zNMEHazard::Reconfigure(int32_t t) {
    if ((flags & HAZ_FLAG_INUSE) == 0)
        return 0;
    HAZNotify* const keptNotify = notify;
    xBase* const keptOwner = owner;
    const xVec3 keptPos = pos;
    cleanup(*this);
    *this = zNMEHazard{};
    flags = HAZ_FLAG_INUSE | HAZ_FLAG_RECONFIGURED;
    type = t;
    if (configure(*this, t) == 0) {
        markFailed(*this, t);
        // The listener stays, so the discard that follows still tells it.
        notify = keptNotify;
        return 0;
    }
    pos = keptPos;
    setModelPos(*this);
    notify = keptNotify;
    owner = keptOwner;
    if (notify != nullptr)
        notify->Notify(HAZ_NOTE_RECONFIGURE, this);
    return 1;
}

// ---- Collision ----------------------------------------------------------------------------

int32_t zNMEHazard::StaggeredCollide() {
    zNMEHazardTypData& d = typdata;
    // A sweep runs only every 5 or 6 calls, chosen by one random bit.
    if (--d.stagCount > 0)
        return 0;
    d.stagCount = 5 + static_cast<int32_t>((xrand_GenRandInt32() >> 23) & 1);
    switch (d.stagPhase) {
    case 0:
        if (d.stagClasses & 0x1)
            StagColGeneral(1);
        break;
    case 1:
        if (d.stagClasses & 0x2)
            StagColGeneral(2);
        break;
    case 2:
        if (d.stagClasses & 0x4)
            StagColGeneral(4);
        break;
    default:
        break;
    }
    // The phase cycles 0, 1, 2, so each class gets a sweep once every three sweeps if its bit is
    // set in stagClasses.
    d.stagPhase = d.stagPhase + 1 >= 3 ? 0 : d.stagPhase + 1;
    return 0;
}

void zNMEHazard::StagColGeneral(int32_t cls) {
    const xParabola* parab = typdata.parabola;
    if (parab == nullptr)
        return;
    const float frame = HAZ_FrameTime();
    const float age = life - remaining;
    // The sweep runs from the current age, held at life, to 30 frames ahead, held at life, plus
    // one frame. With life 0.25, age 0.1 and 1/60 s frames, that is 0.1 to about 0.267.
    const float t0 = age < life ? age : life;
    const float ahead = t0 + 30.0f * frame;
    const float t1 = (ahead < life ? ahead : life) + frame;
    const xVec3 p0 = parabPoint(*parab, t0);
    const xVec3 p1 = parabPoint(*parab, t1);
    xSweptSphere sws = {};
    xSweptSpherePrepare(&sws, &p0, &p1, 0.1f);
    xScene* scene = globals.sceneCur;
    if (scene == nullptr)
        return;
    // Class 4 sweeps against NPCs only.
    if (cls == 4) {
        xSweptSphereToNPC(&sws, scene, nullptr, 8, 0);
    } else {
        // The level's own geometry first, then the static and dynamic entities: the nearer
        // contact of the two is the one the results give (an entity hit only when nearer).
        xSweptSphereToEnv(&sws, scene->env);
        xSweptSphereToStatDyn(&sws, scene, nullptr, 8, 0);
    }
    xSweptSphereGetResults(&sws);
    if (sws.hit == 0)
        return;
    // The speed is the mean of the path's speeds at the two ends, so the time of contact is
    // distance over speed: 3 units at 12 per second gives 0.25 s.
    const float v = 0.5f * (speedOf(parabVel(*parab, t0)) + speedOf(parabVel(*parab, t1)));
    zNMEHazardType* handler = HAZ_TypeHandler(type);
    if (handler == nullptr)
        return;
    if (v >= 0.00001f)
        handler->CollideResponse(this, cls, &sws, sws.best_dist / v);
    else if (!(v * (t1 - t0) < sws.length))
        handler->CollideResponse(this, cls, &sws, 0.0f);
}

int32_t zNMEHazard::ColTestCapsule(const xBound* bound, const xVec3* start, float radius,
                                   const xVec3* vel, float span, int32_t player) {
    if (bound == nullptr)
        return 0;
    // The radius is held between 0.1 and 25.
    const float r = radius < 0.1f ? 0.1f : (radius > 25.0f ? 25.0f : radius);
    const xVec3 from = start != nullptr ? *start : pos;
    const xVec3 v = vel != nullptr ? *vel : xVec3{0.0f, 0.0f, 0.0f};
    const xVec3 to = from + v * span;
    xSweptSphere sws = {};
    xSweptSpherePrepare(&sws, &from, &to, r);
    if (xSweptSphereToBound(&sws, bound) == 0)
        return 0;
    xSweptSphereGetResults(&sws);
    // Class 16 reports a player contact, class 8 any other.
    const int32_t cls = player != 0 ? 16 : 8;
    zNMEHazardType* handler = HAZ_TypeHandler(type);
    const float s = speedOf(v);
    if (s < 0.00001f) {
        if (s * span < sws.length)
            return 0;
        if (handler != nullptr)
            handler->CollideResponse(this, cls, &sws, 0.0f);
        return 1;
    }
    float dist = sws.best_dist;
    // Against a player's sphere, the sphere's radius is added to the distance: 2 + 0.5 units at 10
    // per second gives 0.25 s.
    if (player != 0 && bound->type == XBOUND_TYPE_SPHERE)
        dist += bound->sph.r;
    if (handler != nullptr)
        handler->CollideResponse(this, cls, &sws, dist / s);
    return 1;
}

// ---- The module ----------------------------------------------------------------------------

void zMODHazard::ModulePrepUse() {
    flg_mod |= ZMOD_RUN_CUTSCENE;
    // The working list borrows the static storage and never grows past the pool.
    workinglistofhazards = {sWorking, 0, HAZ_POOL_SIZE};
    HAZScript_LoadFromOptions();
}

void zMODHazard::ScenePrepare() {
    if (workinglistofhazards.list == nullptr)
        workinglistofhazards = {sWorking, 0, HAZ_POOL_SIZE};
    HAZ_Reset();
    XOrdReset(&workinglistofhazards);
    for (zNMEHazardType* handler : haztypeHandlers)
        if (handler != nullptr)
            handler->ScenePrepare();
}

void zMODHazard::SceneFinish() {
    // Live records first get their reset and discard notes, then the handlers finish, then the
    // pool is cleared.
    SceneReset();
    for (zNMEHazardType* handler : haztypeHandlers)
        if (handler != nullptr)
            handler->SceneFinish();
    HAZ_Reset();
}

void zMODHazard::ScenePostInit() {
    for (int32_t i = 0; i < HAZ_SHRAPNEL_COUNT; i++) {
        g_data_hazshrap[i] = 0;
        // Empty names are skipped and keep the id 0.
        if (g_strz_hazshrap[i][0] == '\0')
            continue;
        const uint32_t id = xStrHash(g_strz_hazshrap[i]);
        uint32_t size = 0;
        // An asset of no bytes counts as missing.
        if (xSTFindAsset(id, &size) != nullptr && size != 0)
            g_data_hazshrap[i] = id;
    }
    for (int32_t i = 0; i < g_hazardSoundTableCount; i++) {
        HAZSoundTable* s = g_hazardSoundTables[i];
        // Tables whose group name is empty keep the handle they already have.
        if (s->group != nullptr && s->group[0] != '\0')
            s->handle = xSndMgrGetSoundGroup(xStrHash(s->group));
    }
    for (zNMEHazardType* handler : haztypeHandlers)
        if (handler != nullptr)
            handler->ScenePostInit();
}

void zMODHazard::SceneReset() {
    for (zNMEHazard& h : hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0)
            continue;
        // The reset note comes before removeLive's discard note.
        if (h.notify != nullptr)
            h.notify->Notify(HAZ_NOTE_RESET, &h);
        removeLive(h);
    }
    cnt_activehaz = 0;
}

void zMODHazard::Timestep(float dt) {
    // The hazard script's launches come first, so they get their first update this frame.
    HAZScript_Run(hostFrameCount());
    zMODHazard_Timestep(dt);
}

void zMODHazard_Timestep(float dt) {
    if (cnt_activehaz < 1)
        return;
    if (workinglistofhazards.list == nullptr)
        workinglistofhazards = {sWorking, 0, HAZ_POOL_SIZE};
    // Every in-use record is listed, started or not, sorted by type.
    buildWorkingList(HAZ_FLAG_INUSE, 0, -1);
    // Hazards acquired during the pass wait for the next frame: the list is fixed here.
    const int32_t n = workinglistofhazards.cnt;
    // The pass walks its own copy, so the shared list can be reset and reused while the handlers
    // run.
    zNMEHazard* list[HAZ_POOL_SIZE];
    for (int32_t i = 0; i < n; i++)
        list[i] = &listed(i);
    XOrdReset(&workinglistofhazards);
    for (int32_t i = 0; i < n; i++) {
        zNMEHazard& h = *list[i];
        // Records marked for discard since the last walk are removed before any update.
        if ((h.flags & HAZ_FLAG_DISCARD) != 0) {
            removeLive(h);
            continue;
        }
        // A record that has not been started is neither updated nor aged.
        if ((h.flags & HAZ_FLAG_STARTED) == 0)
            continue;
        if ((h.flags & HAZ_FLAG_UPDATE) != 0) {
            // The flight fraction is 1 − remaining / life, held to [0, 1]: life 2 and remaining
            // 0.5 give 0.75. A life of 0 gives 1.
            float f = h.life != 0.0f ? 1.0f - h.remaining / h.life : 1.0f;
            h.fraction = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            if (h.model != nullptr && h.model->Mat != nullptr &&
                (h.flags & (HAZ_FLAG_SPIN_A | HAZ_FLAG_SPIN_B)) ==
                    (HAZ_FLAG_SPIN_A | HAZ_FLAG_SPIN_B)) {
                // The spin matrix multiplies the rotation once per update, so a record spins a
                // fixed angle per frame whatever dt is.
                xMat3x3 rot = *h.model->Mat;
                xMat3x3 turned;
                xMat3x3Mul(&turned, &h.spin, &rot);
                h.model->Mat->right = turned.right;
                h.model->Mat->up = turned.up;
                h.model->Mat->at = turned.at;
            }
            const uint32_t serial = sSerial[slotOf(&h)];
            if (zNMEHazardType* handler = HAZ_TypeHandler(h.type))
                handler->Update(&h, dt);
            // Freed by its own update (and perhaps taken again): nothing more of it here.
            if ((h.flags & HAZ_FLAG_INUSE) == 0 || sSerial[slotOf(&h)] != serial)
                continue;
            setModelPos(h);
        }
        if ((h.flags & HAZ_FLAG_RECONFIGURED) == 0)
            h.flags &= ~HAZ_FLAG_FIRSTFRAME;
        h.flags &= ~(HAZ_FLAG_RECONFIGURED | HAZ_FLAG_ONESHOT);
        // Remaining time is floored at −1.
        h.remaining = h.remaining - dt < -1.0f ? -1.0f : h.remaining - dt;
        // Running out of life takes two steps. The first negative value sets LIFE_OUT and snaps
        // remaining to 0, so the handler gets one update with LIFE_OUT. The next frame marks the
        // record for discard. For example, 0.01 − 1/60 sets LIFE_OUT, and a frame later the record
        // goes.
        if ((h.flags & HAZ_FLAG_TIMED) != 0 && h.remaining < 0.0f) {
            if ((h.flags & HAZ_FLAG_LIFE_OUT) != 0) {
                h.flags |= HAZ_FLAG_DISCARD;
            } else {
                h.flags |= HAZ_FLAG_LIFE_OUT;
                h.remaining = 0.0f;
            }
        }
        if ((h.flags & HAZ_FLAG_DISCARD) != 0)
            removeLive(h);
        else if ((h.flags & HAZ_FLAG_UVSCROLL) != 0 && h.type >= 0 && h.type < HAZ_TYPE_COUNT)
            haz_uvAnimQue[h.type] = &h;
    }
    // Scrolling runs after every update, so this frame's queue is complete.
    scrollTypes(dt);
}

void zMODHazard::Render() {
    // Pass 1 takes records with HAZ_FLAG_FIRST_PASS; PostRender's pass 0 takes the rest.
    RenderGenerally(1);
}

void zMODHazard::PostRender() {
    RenderGenerally(0);
}

void zMODHazard::RenderGenerally(int32_t pass) {
    if (cnt_activehaz < 1)
        return;
    if (workinglistofhazards.list == nullptr)
        workinglistofhazards = {sWorking, 0, HAZ_POOL_SIZE};
    // Records still waiting for their first update are not drawn.
    buildWorkingList(HAZ_FLAG_INUSE | HAZ_FLAG_STARTED | HAZ_FLAG_VISIBLE,
                     HAZ_FLAG_DISCARD | HAZ_FLAG_FIRSTFRAME, pass);
    const int32_t before = zRenderStateCurrent();
    zRenderState(pass == 1 ? 48 : 49);
    for (int32_t i = 0; i < workinglistofhazards.cnt; i++) {
        zNMEHazard& h = listed(i);
        zNMEHazardType* handler = HAZ_TypeHandler(h.type);
        if (handler == nullptr)
            continue;
        const bool additive = (h.flags & HAZ_FLAG_ADDITIVE) != 0;
        const bool glow = (h.flags & (HAZ_FLAG_GLOW_OPAQUE | HAZ_FLAG_GLOW_BLEND)) != 0;
        if (additive)
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(rwBLENDONE));
        if (glow) {
            // The brightening state and the framebuffer mask change only on a switch, not for
            // every glowing record.
            if (HDR_brightening != 1) {
                HDR_brightening = 1;
                iDrawSetFBMSK(0, 0xFFFFFFFFu, true);
            }
            if (discard != 1) {
                // Glow draws use alpha compare threshold 1 and record it in `discard`, so the next
                // plain draw restores the starting threshold.
                GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_GEQUAL, 1);
                GXSetZCompLoc(false);
                discard = 1;
            }
            xFXHighDynamicRangeSetGlowClamp(xFXHighDynamicRangeGetBackgroundGlow(), false);
            if (h.flags & HAZ_FLAG_GLOW_OPAQUE) {
                RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(rwBLENDONE));
                RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(rwBLENDZERO));
            } else {
                RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(rwBLENDSRCALPHA));
                RwRenderStateSet(rwRENDERSTATEDESTBLEND,
                                 reinterpret_cast<void*>(rwBLENDINVSRCALPHA));
            }
        } else if (HAZAlphaDiscard::g_startAlphaDiscard != discard) {
            const uint8_t t = HAZAlphaDiscard::g_startAlphaDiscard;
            if (t != 0) {
                GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_GEQUAL, t);
                GXSetZCompLoc(false);
            } else {
                // A threshold of 0 turns the alpha compare off and moves the depth test back
                // before texturing.
                GXSetAlphaCompare(GX_GEQUAL, 0, GX_AOP_AND, GX_ALWAYS, 0);
                GXSetZCompLoc(true);
            }
            discard = t;
        }
        if (h.flags & HAZ_FLAG_FIRST_PASS) {
            handler->Render(&h);
        } else {
            // A record without the first-pass flag is drawn twice: back faces with front culling
            // first, then front faces.
            RwRenderStateSet(rwRENDERSTATECULLMODE, reinterpret_cast<void*>(rwCULLMODECULLFRONT));
            handler->Render(&h);
            RwRenderStateSet(rwRENDERSTATECULLMODE, reinterpret_cast<void*>(rwCULLMODECULLBACK));
            handler->Render(&h);
        }
        if (glow) {
            if (HDR_brightening != 0) {
                HDR_brightening = 0;
                iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
            }
            xFXHighDynamicRangeResetGlowClamp();
        }
        if (additive || glow) {
            // Blend goes back to source alpha after an additive or glow record, and culling is
            // turned off after every record.
            RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(rwBLENDSRCALPHA));
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(rwBLENDINVSRCALPHA));
        }
        RwRenderStateSet(rwRENDERSTATECULLMODE, reinterpret_cast<void*>(rwCULLMODECULLNONE));
    }
    // The list is emptied and the render state that was in place before the pass is restored.
    XOrdReset(&workinglistofhazards);
    zRenderState(before);
}
