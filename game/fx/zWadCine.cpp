/*
 * Holds the cutscene effect tables and the callbacks their rows name. Each cutscene name maps to a
 * table of NCINEntry rows, each with a begin and end time and per-row vectors, bone, model and
 * data pointer; the tables are collected in lists that zCineFXAddTables registers. Update
 * callbacks run with an `ending` flag: on the first update (NCIN_FLAG_FIRSTUPD) they acquire a
 * hazard, bolt, ribbon or emitter into the entry's `held` slot, and on ending they release it and
 * set NCIN_FLAG_DONE. Anim callbacks get each animated model's bone matrices and place, aim or
 * emit the held effect for the row's own model only. A shared hazard listener clears `held.hazard`
 * in every registered table when the pool discards or resets that hazard.
 */
#include "game/fx/zWadCine.h"

#include "core/env/xEnv.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zLightning.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/fx/zParEmitter.h"
#include "game/scene/zScene.h"
#include "core/particle/xParEmitter.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwTypes.h"
#include "platform/env/iEnv.h"

#include <cmath>
#include <cstring>

// Defined elsewhere; the ribbon helper below calls it before each set_config, on the first update
// and again on every update while the definition's refresh field is non-zero, so that the
// definition's config matches its texture.
void zCineFXRibbonConfigure(NCINRibbonDef* r, const void* texture);

namespace {

// ---- Helpers shared by the callbacks --------------------------------------------------------

float len(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A zero vector comes back unchanged rather than being divided by zero, so callers test the length
// first when they need a real direction. Example: (3, 0, 4) has length 5 and becomes (0.6, 0,
// 0.8).
xVec3 unit(const xVec3& v) {
    const float l = len(v);
    return l > 0.0f ? v * (1.0f / l) : v;
}

// Index 0 gives the right row, 1 the up row, and any other value the at row. The cast reads the
// three floats of the RwV3d in place as an xVec3.
const xVec3& axisRow(const RwMatrixTag& m, int i) {
    const RwV3d& v = i == 0 ? m.right : i == 1 ? m.up : m.at;
    return *reinterpret_cast<const xVec3*>(&v);
}

// Negative bones are rejected before the unsigned compare, so -1 cannot wrap to a large index;
// every m[bone] lookup below is guarded by this or by a bone helper that returns false.
bool boneOk(int32_t bone) {
    return bone >= 0 && uint32_t(bone) < zCineFXMatrixCount();
}

// Only ORs the flag in, so calling it again on an entry that is already done leaves the same
// state.
void done(NCINEntry* e) {
    e->flags |= NCIN_FLAG_DONE;
}

// Random in [0, 1) from the game's generator.
float urand() {
    // Scales the 32-bit draw by roughly 2^-32, so the result spans the unit interval.
    return float(xrand_GenRandInt32()) * 2.3283064e-10f;
}

// Hazards the entries launched learn when their hazard goes away, so that no entry later
// touches a record the pool has given to someone else.
class EntryHazardListener : public HAZNotify {
  public:
    // Only discard and reset notes act; any other note returns 0 without touching the tables. The
    // scan walks every entry of every table in g_cutmap up to its tag-0 terminator, so its cost
    // grows with the total number of registered rows.
    int32_t Notify(int32_t note, zNMEHazard* h) override {
        if (note != HAZ_NOTE_DISCARD && note != HAZ_NOTE_RESET)
            return 0;
        // Null maps and maps without a table are skipped, so a partly filled g_cutmap is walked
        // without dereferencing null.
        for (NCINCutMap* r : g_cutmap)
            if (r != nullptr && r->table != nullptr)
                for (NCINEntry* e = r->table; e->tag != 0; e++)
                    if (e->held.hazard == h)
                        e->held.hazard = nullptr;
        // Unhooks the listener, so the record, once the pool hands it out again, sends no further
        // notes that would scan the tables for a new owner.
        h->notify = nullptr;
        return 0;
    }
};
// One stateless listener is shared by every hazard acquireHazard hands out.
EntryHazardListener sHazardListener;

// A hazard of the type, configured and ours; null when none is free or it cannot be set up.
zNMEHazard* acquireHazard(int32_t type, bool clearByte) {
    // A null result means the pool had nothing free; the callers then leave `held.hazard` null and
    // end their entry.
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return nullptr;
    // A zero from ConfigHelper is a failure; the record goes straight back through Discard, so a
    // failed setup holds no pool slot.
    if (h->ConfigHelper(type) == 0) {
        h->Discard();
        return nullptr;
    }
    // No enemy owns the hazard; the cutscene entry is its only holder.
    h->owner = nullptr;
    // Every launcher passes true here; the bow wave passes false and keeps the configured
    // stagClasses value.
    if (clearByte)
        h->typdata.stagClasses = 0;
    // Hooking the listener last means only fully configured hazards are ever reported back to the
    // tables.
    h->notify = &sHazardListener;
    return h;
}

// What a launcher does to its held hazard's flags on each update after acquisition: OR in its
// bits, clear them, or leave the flags alone.
enum LaunchFlags { LAUNCH_SET, LAUNCH_CLEAR, LAUNCH_NONE };
// One launcher's fixed settings: the hazard type for acquireHazard, whether vecB becomes the
// lobber target, the zCineFXLaunchLife rule applied to vecC.x, the per-update flag change, and
// whether the hazard is discarded at the end even when vecC.x is not positive.
struct Launcher {
    int32_t type;
    bool target;
    int32_t rule;
    LaunchFlags op;
    uint32_t bits;
    bool discardAlways;
};

// Shared body of the hazard launchers. The first update acquires, optionally targets, and starts
// the hazard at vecA; every later update re-applies the flag change while the hazard is still
// held; the ending update marks the entry done and drops the pointer.
void launcherUpd(const Launcher& l, NCINEntry* e, int32_t ending) {
    if (ending) {
        done(e);
        // Discarding depends on the row: the turret launch rows set vecC.x to -1 and leave
        // discardAlways false, so their missiles are merely forgotten at the end, while the
        // pop-shot launch row has vecC.x 10 and is discarded.
        if (e->held.hazard != nullptr && (l.discardAlways || e->vecC.x > 0.0f))
            e->held.hazard->flags |= HAZ_FLAG_DISCARD;
        // The pointer is dropped whether or not the hazard was discarded; the hazard keeps its
        // listener, so a later discard still scans the tables and simply finds no match.
        e->held.hazard = nullptr;
        return;
    }
    // The flag is set only on the entry's first update, so each entry acquires at most one hazard
    // for its window.
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        if (zNMEHazard* h = acquireHazard(l.type, true)) {
            if (l.target)
                HAZLobber::TargetSet(h, e->vecB);
            // The life comes from the row's vecC.x and its window in seconds. Example: launch(357,
            // 420, ...) has vecC.x -1 and rule 1, so the life is the window, (420 - 357) / 30 =
            // 2.1 s.
            h->Start(&e->vecA, zCineFXLaunchLife(l.rule, e->vecC.x, e->tend - e->tbeg));
            e->held.hazard = h;
        }
    }
    // Catches both a failed acquisition and a hazard the listener cleared mid-window; either way
    // the entry ends early instead of touching a record it no longer holds.
    if (e->held.hazard == nullptr) {
        done(e);
        return;
    }
    // The change is re-applied on every update, so bits the hazard changes itself are forced back
    // each frame while the window is open.
    if (l.op == LAUNCH_SET)
        e->held.hazard->flags |= l.bits;
    else if (l.op == LAUNCH_CLEAR)
        e->held.hazard->flags &= ~l.bits;
}

// The shared body of the bone emitters: the point at vecA and the axis vecB in the bone's
// frame (the at row when vecB is about zero).
bool boneEmitFrame(NCINEntry* e, RwMatrixTag* m, uint32_t model, xVec3* p, xVec3* axis) {
    // Returns false for other models, rows without an emitter record, and bones outside the matrix
    // count, so nothing is emitted for them.
    if (model != e->model || e->data == nullptr || !boneOk(e->bone))
        return false;
    // vecA is an offset in the bone's frame, turned into the world point p.
    zCineFXBoneOffset(m, e->bone, e->vecA, p);
    // A vecB of length 0.00001 or more is normalised and turned by the bone; a zero vecB falls
    // back to the bone's at row.
    if (len(e->vecB) >= 0.00001f)
        zCineFXBoneDir(m, e->bone, unit(e->vecB), axis);
    else
        *axis = axisRow(m[e->bone], 2);
    return true;
}

// Shared by the three bone-exhaust anim callbacks: one EmitOnAxis call with scale 1 per anim call
// for the row's model, using vecA as the bone-frame point and vecB as the bone-frame direction.
void boneExhaust(NCINEntry* e, RwMatrixTag* m, uint32_t model) {
    xVec3 p, axis;
    if (boneEmitFrame(e, m, model, &p, &axis))
        static_cast<const ExhaustEmitter*>(e->data)->EmitOnAxis(&p, &axis, 1.0f);
}

// Emits from the update callback rather than an anim callback, so it needs no model or bone: vecA
// is the world point and vecB the world direction. A missing record or the ending update marks the
// entry done.
void worldExhaustUpd(NCINEntry* e, int32_t ending) {
    if (e->data == nullptr || ending)
        done(e);
    // Tests the flag rather than this call's condition, so once done by any path the entry stays
    // silent on later updates.
    if (e->flags & NCIN_FLAG_DONE)
        return;
    // A zero vecB defaults to world +z; otherwise it is normalised. Example: the tumble-splash
    // row's vecB (0, 1, 0) stays (0, 1, 0).
    const xVec3 axis = len(e->vecB) < 0.00001f ? xVec3{0.0f, 0.0f, 1.0f} : unit(e->vecB);
    static_cast<const ExhaustEmitter*>(e->data)->EmitOnAxis(&e->vecA, &axis, 1.0f);
}

// The lightning updates: a bolt from the preset for the window plus a quarter second.
void lightningUpd(int32_t preset, NCINEntry* e, int32_t ending) {
    // On ending the bolt is killed if one was made, the pointer cleared and the entry marked done,
    // so no anim callback reaches a killed bolt through this entry.
    if (ending) {
        if (e->held.bolt != nullptr)
            zLightningKill(e->held.bolt);
        e->held.bolt = nullptr;
        done(e);
        return;
    }
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        // Static, so the addresses put into the request stay valid after this function returns.
        static const xVec3 zero = {0.0f, 0.0f, 0.0f};
        _tagLightningAdd req;
        // Zeroing first leaves every request field the preset does not fill at 0.
        std::memset(&req, 0, sizeof req);
        NMEC_MakeLightningInfo(preset, &req);
        // Both ends start at the origin; the anim callbacks move them onto bones with
        // zLightningModifyEndpoints every frame.
        req.start = &zero;
        req.end = &zero;
        const float window = e->tend - e->tbeg;
        // The window gets a 0.1 s floor before the quarter second is added. Example: a 32-to-64
        // frame row has a 1.067 s window, giving 1.317 s; a window of 0 gives 0.35 s.
        req.time = (window > 0.1f ? window : 0.1f) + 0.25f;
        e->held.bolt = zLightningAdd(&req);
    }
    // Checked on every update, so a failed zLightningAdd ends the entry at once and the anim
    // callbacks, which test held.bolt, do nothing.
    if (e->held.bolt == nullptr)
        done(e);
}

// A model and bone kept as floats in a vector: its x and y.
bool modelBone(const xVec3& mb, uint32_t model) {
    // The model is x truncated to an integer; callers read the bone from y. Example: A(8, 54, 0)
    // names bone 54 of model 8.
    return int32_t(mb.x) == int32_t(model);
}

// Each end moves only in the anim call of the model it names: the start from vecA's model and bone
// offset by vecB, the end from vecC's model and bone offset by vecD, the other end re-passed from
// the bolt's current value. A bolt between two models thus updates its ends in two different calls
// of the same frame.
void jellyDanger(NCINEntry* e, RwMatrixTag* m, uint32_t model) {
    zLightning* bolt = e->held.bolt;
    if (bolt == nullptr)
        return;
    if (modelBone(e->vecA, model)) {
        xVec3 start;
        if (zCineFXBoneOffset(m, int32_t(e->vecA.y), e->vecB, &start))
            zLightningModifyEndpoints(bolt, &start, &bolt->end);
    }
    if (modelBone(e->vecC, model)) {
        xVec3 end;
        if (zCineFXBoneOffset(m, int32_t(e->vecC.y), e->vecD, &end))
            zLightningModifyEndpoints(bolt, &bolt->start, &end);
    }
}

} // namespace

// Rule 1 uses c when it is not negative, otherwise the window, with 0.25 s when the window is
// under 0.00001. Rules 2 and 3 use c only above 0.25 (rule 2 also at exactly 0.25), otherwise the
// window with a 0.25 s floor. Examples: the missile boom, rule 2 with c -1 over frames 420 to 434,
// gets 0.467 s; the bucket explosion, rule 3 with c 1.75, gets 1.75 s.
float zCineFXLaunchLife(int32_t rule, float c, float window) {
    if (rule == 1)
        return c >= 0.0f ? c : (window < 0.00001f ? 0.25f : window);
    const bool own = rule == 2 ? c >= 0.25f : c > 0.25f;
    if (own)
        return c;
    return window > 0.25f ? window : 0.25f;
}

// ---- Hazard launchers ---------------------------------------------------------------------------

namespace IntroTurret {
void NCIN_TurMissileLaunch_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    launcherUpd({39, true, 1, LAUNCH_SET, HAZ_FLAG_LOBBED, false}, e, ending);
}
// Hazard type 42 with no target, rule 2. The boom rows share frames 420 to 434 and vecC.x -1, so
// each gets 14 / 30 = 0.467 s and is not discarded at the end.
void NCIN_MissileBoom_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    launcherUpd({42, false, 2, LAUNCH_SET, HAZ_FLAG_LOBBED, false}, e, ending);
}
} // namespace IntroTurret

namespace IntroPopper {
// Type 26 aimed at vecB, clearing the lobbed and hit-solid bits each update. The launch row's
// vecC.x of 10 gives a 10 s life and a discard at the end; the impact row's -1 gives its 110-frame
// window (3.67 s) and no discard.
void NCIN_PopRockLaunch_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    launcherUpd({26, true, 1, LAUNCH_CLEAR, HAZ_FLAG_LOBBED | HAZ_FLAG_HIT_SOLID, false}, e,
                ending);
}
} // namespace IntroPopper

namespace IntroFlinger {
// Type 16 aimed at vecB; discardAlways means the spitball is discarded when its window ends
// whatever vecC.x holds.
void NCIN_FlingSpit_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    launcherUpd({16, true, 1, LAUNCH_SET, HAZ_FLAG_LOBBED | HAZ_FLAG_HIT_SOLID, true}, e, ending);
}
void NCIN_BoneEmitExhaust_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    boneExhaust(e, m, model);
}
} // namespace IntroFlinger

namespace IntroBuckOTron {
// Type 7 aimed at vecB, clearing both bits each update and always discarded at the end; the left
// and right rows share vecA and differ only in their targets.
void NCIN_SpawnballLaunch_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    launcherUpd({7, true, 1, LAUNCH_CLEAR, HAZ_FLAG_LOBBED | HAZ_FLAG_HIT_SOLID, true}, e, ending);
}
// Launches once: only in the row model's anim call on the entry's first frame, and only while
// nothing is held yet. With a negative bone vecA is the world start; otherwise vecB is offset from
// the bone and vecA is not used.
void NCIN_BuckExplode_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                         uint32_t model, uint32_t) {
    if (model != e->model || !(e->flags & NCIN_FLAG_FIRSTFRAME) || e->held.hazard != nullptr)
        return;
    xVec3 start = e->vecA;
    // A bone that cannot be resolved skips the launch for this frame; since the first-frame flag
    // is then gone, no later frame launches either.
    if (e->bone >= 0 && !zCineFXBoneOffset(m, e->bone, e->vecB, &start))
        return;
    zNMEHazard* h = acquireHazard(11, true);
    if (h == nullptr)
        return;
    // Rule 3 on the row's vecC.x of 1.75 gives a 1.75 s life.
    h->Start(&start, zCineFXLaunchLife(3, e->vecC.x, e->tend - e->tbeg));
    // Cleared after Start, so whatever Start left in these two bits is overridden.
    h->flags &= ~(HAZ_FLAG_LOBBED | HAZ_FLAG_HIT_SOLID);
    e->held.hazard = h;
}
void NCIN_BuckExplode_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    if (ending) {
        done(e);
        if (e->held.hazard != nullptr && e->vecC.x > 0.0f)
            e->held.hazard->flags |= HAZ_FLAG_DISCARD;
        e->held.hazard = nullptr;
        return;
    }
    // The first update is exempt so the anim callback has a frame to launch; after that, no hazard
    // means the launch failed or the listener cleared it.
    if (!(e->flags & NCIN_FLAG_FIRSTUPD) && e->held.hazard == nullptr)
        done(e);
}
} // namespace IntroBuckOTron

namespace CinFXKorTwo {
// Always discards its hazard at the end. The first update acquires type 57 without clearing
// stagClasses and starts it at the origin with a life of -1; the anim callback below places it
// every frame.
void NCIN_HazBowWave_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    if (ending) {
        done(e);
        if (e->held.hazard != nullptr)
            e->held.hazard->flags |= HAZ_FLAG_DISCARD;
        e->held.hazard = nullptr;
        return;
    }
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        if (zNMEHazard* h = acquireHazard(57, false)) {
            const xVec3 origin = {0.0f, 0.0f, 0.0f};
            h->Start(&origin, -1.0f);
            e->held.hazard = h;
        }
    }
    if (e->held.hazard == nullptr)
        done(e);
}
// Places and orients the held bow-wave hazard for the row's model. A negative bone uses vecA as
// the world point and turns about world y by vecB.x; otherwise vecA is offset from the bone and
// the turn about the bone's up row is combined with the bone's own rotation.
void NCIN_HazBowWave_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t) {
    zNMEHazard* h = e->held.hazard;
    if (model != e->model || h == nullptr)
        return;
    xVec3 pos;
    xMat3x3 orient;
    // vecB.x is the angle, passed through xDangleClamp before either branch uses it.
    const float angle = xDangleClamp(e->vecB.x);
    if (e->bone < 0) {
        pos = e->vecA;
        xMat3x3RotC(&orient, 0.0f, 1.0f, 0.0f, angle);
    } else {
        // An unresolvable bone leaves the hazard where the last frame put it.
        if (!zCineFXBoneOffset(m, e->bone, e->vecA, &pos))
            return;
        const xVec3& up = axisRow(m[e->bone], 1);
        xMat3x3 rot;
        xMat3x3RotC(&rot, up.x, up.y, up.z, angle);
        xMat3x3Mul(&orient, &rot, reinterpret_cast<const xMat3x3*>(&m[e->bone]));
    }
    // Frozen at mid-life.
    h->life = 1.0f;
    // Rewritten on every anim call: life 1 and remaining 0.5 give fraction 1 - 0.5 / 1 = 0.5, so
    // the hazard is held at the middle of its life however it ages between frames.
    h->remaining = 0.5f;
    float f = 1.0f - h->remaining / h->life;
    h->fraction = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    // Only a non-negative vecB.y overwrites both kind values; the boot-spray row's vecB.y of 2
    // sets both to 2, while a negative value keeps what the hazard had.
    if (e->vecB.y >= 0.0f) {
        h->typdata.kindF[0] = e->vecB.y;
        h->typdata.kindF[1] = e->vecB.y;
    }
    // The radius always follows kindF[0], whether or not the line above changed it.
    h->typdata.radius = h->typdata.kindF[0];
    h->PosSet(&pos);
    h->TypData_RotMatSet(&orient);
}
void NCIN_BoneEmitExhaust_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    boneExhaust(e, m, model);
}
// The tumble-splash row has no anim callback; it emits at world vecA along world vecB on every
// update of its window.
void NCIN_SplashExhaust_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    worldExhaustUpd(e, ending);
}
} // namespace CinFXKorTwo

// ---- Emitters ---------------------------------------------------------------------------------

namespace IntroZapper {
// The exhaust rows use bone 25 of model 0 with vecB (0, -1, 0), so the flame and smoke leave along
// the bone's negative up axis.
void NCIN_EngineExhaust_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t) {
    boneExhaust(e, m, model);
}
// Uses the bone frame like the exhaust emitters; the spark rows put the point 0.8 along the bone's
// z and aim along it.
void NCIN_ZapGunSparks_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                          uint32_t model, uint32_t) {
    xVec3 p, axis;
    if (boneEmitFrame(e, m, model, &p, &axis))
        static_cast<const PlasmaEmitter*>(e->data)->ArcWelder(&p, &axis, 1.0f, -1);
}
// Ends A (this entry's model and bone) and B (model intA, bone intB) as last seen; the
// laser draws once both have been seen.
void NCIN_ZapGunLaser_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                         uint32_t model, uint32_t) {
    // Work slots 1 to 3 hold end A and 4 to 6 end B; work bits 0x2 and 0x4 record that each end
    // has been seen. The bits are never cleared here, so once both are set the laser is drawn in
    // every anim call, one end possibly a frame old.
    xVec3 p;
    if (model == e->model && zCineFXBoneOffset(m, e->bone, e->vecA, &p)) {
        ncinWorkSet(e, 1, p.x);
        ncinWorkSet(e, 2, p.y);
        ncinWorkSet(e, 3, p.z);
        e->work[7] |= 0x2;
    }
    // intA is a model index and intB a bone; a negative intA never matches, so end B is never seen
    // and the laser is never drawn.
    if (e->intA >= 0 && model == uint32_t(e->intA) && zCineFXBoneOffset(m, e->intB, e->vecB, &p)) {
        ncinWorkSet(e, 4, p.x);
        ncinWorkSet(e, 5, p.y);
        ncinWorkSet(e, 6, p.z);
        e->work[7] |= 0x4;
    }
    if ((e->work[7] & 0x6) == 0x6 && e->data != nullptr) {
        auto* laser = static_cast<NMELaser*>(e->data);
        const xVec3 a = {ncinWorkF(e, 1), ncinWorkF(e, 2), ncinWorkF(e, 3)};
        const xVec3 b = {ncinWorkF(e, 4), ncinWorkF(e, 5), ncinWorkF(e, 6)};
        // The low three laser bits are ORed in before every draw; the record is shared by all rows
        // that point at it.
        laser->flg_laser |= 0x7;
        laser->Render(&a, &b);
    }
}
// Left empty: the laser is drawn from the anim callback instead.
void NCIN_ZapGunLaser_Rnd(const zCutsceneMgr*, NCINEntry*) {}
} // namespace IntroZapper

namespace CineFXSceneJK01 {
void NCIN_ImpactExhaust_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    worldExhaustUpd(e, ending);
}
} // namespace CineFXSceneJK01

namespace CinFXFrogFish {
// Uses no bone: the ring is emitted at world vecA with vecC.x and vecB passed straight through.
// The frogfish emergence rows change only vecC.x, from 2 to 5, over four back-to-back windows.
void NCIN_FrogPuffPropWash_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag*,
                              uint32_t model, uint32_t) {
    if (model != e->model || e->data == nullptr)
        return;
    static_cast<const PuffEmitter*>(e->data)->RoundRing(&e->vecA, e->vecC.x, &e->vecB);
}
} // namespace CinFXFrogFish

namespace IntroPopper {
void NCIN_HuffNPuff_Upd(const zCutsceneMgr* mgr, NCINEntry* e, int32_t ending) {
    zCinFX_GenNCINInput_Upd(mgr, e, ending);
}
// Emits from the bone's point along the bone's at row; vecA and vecB are not used, and a bone the
// helper rejects skips the frame.
void NCIN_HuffNPuff_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m, uint32_t model,
                       uint32_t) {
    xVec3 p;
    if (model != e->model || e->data == nullptr || !zCineFXBonePoint(m, e->bone, &p))
        return;
    static_cast<const PuffEmitter*>(e->data)->Footstroke(&p, &axisRow(m[e->bone], 2));
}
void NCIN_PopGround_Upd(const zCutsceneMgr* mgr, NCINEntry* e, int32_t ending) {
    zCinFX_GenNCINInput_Upd(mgr, e, ending);
}
// A negative bone uses vecA as a world point, as in the first appearance row; any other bone uses
// the bone's point and ignores vecA.
void NCIN_PopGround_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m, uint32_t model,
                       uint32_t) {
    if (model != e->model || e->data == nullptr)
        return;
    xVec3 p = e->vecA;
    if (e->bone >= 0 && !zCineFXBonePoint(m, e->bone, &p))
        return;
    static_cast<const PopGasEmitter*>(e->data)->Fountain(&p, nullptr);
}

// The ribbon stretched from bone `bone` toward bone intA of the same model.
void NCIN_NMERibHelp_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    // A row without a definition ends at once. The ribbon comes from the pool on the first update
    // and returns to it on ending.
    auto* r = static_cast<NCINRibbonDef*>(e->data);
    if (r == nullptr) {
        done(e);
        return;
    }
    if (ending) {
        done(e);
        zFXRibbonPoolDelete(e->held.ribbon);
        e->held.ribbon = nullptr;
        return;
    }
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        // A null or empty texture name is not looked up; it, or a name with no loaded texture,
        // ends the entry before a ribbon is taken from the pool.
        const RwTexture* tex =
            r->texture != nullptr && r->texture[0] != '\0'
                ? static_cast<const RwTexture*>(xSTFindAssetOfType(
                      xStrHash(r->texture), xFourCC('R', 'W', 'T', 'X'), nullptr))
                : nullptr;
        if (tex == nullptr) {
            done(e);
            return;
        }
        e->held.ribbon = zFXRibbonPoolNew();
        if (e->held.ribbon == nullptr) {
            done(e);
            return;
        }
        zCineFXRibbonConfigure(r, tex);
        e->held.ribbon->set_config(static_cast<const xFXRibbon::config_type*>(r->config));
    }
    // Reached on later updates; a ribbon that was never made keeps the entry ending.
    if (e->held.ribbon == nullptr) {
        done(e);
        return;
    }
    // With refresh set, the texture is looked up and the config rebuilt on every update, so edits
    // to the definition show while the ribbon runs.
    if (r->refresh != 0) {
        const RwTexture* tex = static_cast<const RwTexture*>(
            xSTFindAssetOfType(xStrHash(r->texture), xFourCC('R', 'W', 'T', 'X'), nullptr));
        zCineFXRibbonConfigure(r, tex);
        e->held.ribbon->set_config(static_cast<const xFXRibbon::config_type*>(r->config));
    }
}
// Adds one ribbon joint per anim call at the row's bone, pointing toward bone intA of the same
// model. The chase rows use bone 10 and intA 53.
void NCIN_NMERibHelp_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t) {
    const auto* r = static_cast<const NCINRibbonDef*>(e->data);
    if (model != e->model || r == nullptr || e->held.ribbon == nullptr)
        return;
    xVec3 p;
    if (!zCineFXBonePoint(m, e->bone, &p) || !boneOk(e->intA))
        return;
    // The direction uses the two bones' matrix translations, so its length is the distance between
    // the bones.
    const xVec3 d = xVec3{m[e->intA].pos.x, m[e->intA].pos.y, m[e->intA].pos.z} -
                    xVec3{m[e->bone].pos.x, m[e->bone].pos.y, m[e->bone].pos.z};
    const float l = len(d);
    // Joints are added only when the bones are at least 0.1 apart; the width is that distance
    // times jointSize. Example: bones 2 apart with jointSize 0.35 give a width of 0.7.
    if (l >= 0.1f)
        e->held.ribbon->insert(p, d, l * r->jointSize, r->jointLife, 0);
}
} // namespace IntroPopper

// ---- Lightning ----------------------------------------------------------------------------------

namespace IntroJelly {
void NCIN_BB02JellyLight_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    lightningUpd(1, e, ending);
}
// Only in the anim call of the model named by vecA.x. The start is bone vecA.y offset by vecB, the
// end 5 units below it with x and z each moved by up to 4 either way, drawn again every call so
// the strike wanders.
void NCIN_BB02JellyGround_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    if (e->held.bolt == nullptr || !modelBone(e->vecA, model))
        return;
    xVec3 start;
    if (!zCineFXBoneOffset(m, int32_t(e->vecA.y), e->vecB, &start))
        return;
    xVec3 end = start;
    end.y -= 5.0f;
    end.x += 4.0f * 2.0f * (urand() - 0.5f);
    end.z += 4.0f * 2.0f * (urand() - 0.5f);
    zLightningModifyEndpoints(e->held.bolt, &start, &end);
}
// Danger and attack share jellyDanger; neither checks the row's own model, which the between rows
// leave at 0.
void NCIN_BB02JellyDanger_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    jellyDanger(e, m, model);
}
void NCIN_BB02JellyAttack_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t) {
    jellyDanger(e, m, model);
}
} // namespace IntroJelly

namespace CinFXZorvath {
void NCIN_ZorTridLyt_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    lightningUpd(4, e, ending);
}
// The second end uses intA's bone, or the row's bone when intA is negative; the trident rows pass
// -1, so both ends hang off bone 44 of model 5.
void NCIN_ZorTridLyt_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t) {
    if (model != e->model || e->held.bolt == nullptr)
        return;
    const int32_t b1 = e->bone, b2 = e->intA < 0 ? e->bone : e->intA;
    if (!boneOk(b1) || !boneOk(b2))
        return;
    // Each end starts from its base offset and moves along each of the bone's three rows by up to
    // the spread component either way. Example: a spread of 0.05 moves each axis by less than 0.05
    // in either direction, redrawn on every call.
    auto jitter = [&](int32_t b, const xVec3& base, const xVec3& spread) {
        xVec3 off = base;
        const float s[3] = {spread.x, spread.y, spread.z};
        for (int i = 0; i < 3; i++)
            off = off + axisRow(m[b], i) * (s[i] * 2.0f * (urand() - 0.5f));
        xVec3 p;
        zCineFXBoneOffset(m, b, off, &p);
        return p;
    };
    const xVec3 start = jitter(b1, e->vecA, e->vecB);
    const xVec3 end = jitter(b2, e->vecC, e->vecD);
    zLightningModifyEndpoints(e->held.bolt, &start, &end);
}
// vecA is used as a world point and vecB as the axis, +y when vecB is about zero. The impact rows
// set vecB to (0, 1, 0) and vecC.x to 1.
void NCIN_NMEExhaustImpact_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag*,
                              uint32_t model, uint32_t) {
    if (model != e->model || e->data == nullptr)
        return;
    const xVec3 axis = len(e->vecB) < 0.00001f ? xVec3{0.0f, 1.0f, 0.0f} : unit(e->vecB);
    static_cast<const ExhaustEmitter*>(e->data)->EmitRing(&e->vecA, &axis, -100000.0f, e->vecC.x,
                                                          -1, nullptr);
}
// The broken floor: the floor object is switched on, bursts into its shrapnel and goes
// invisible, and the broken floor's geometry is shown. It has no model filter: it acts for
// every model of the cutscene in its one frame.
void NCIN_FloorDestroy(const zCutsceneMgr*, NCINEntry*, RpAtomic*, RwMatrixTag*, uint32_t,
                       uint32_t) {
    // The object, the broken geometry and the shrapnel are all found by fixed hashes; any one
    // missing skips only its own part.
    xBase* obj = zSceneFindObject(0xE2BA79D0u);
    uint32_t geomSize = 0;
    const void* geom = xSTFindAssetOfType(0x56320732u, xFourCC('J', 'S', 'P', ' '), &geomSize);
    if (obj != nullptr) {
        zEntEvent(obj, 0, obj, 1, nullptr, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
        uint32_t size = 0;
        const void* shrap = xSTFindAsset(0xF07A4606u, &size);
        const float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The shrapnel asset goes with the event when it is found, otherwise an empty widget; the
        // hash is passed as the widget id in both cases.
        zEntEvent(nullptr, 0, obj, 469, param,
                  shrap != nullptr ? xParamWidget::fromAsset(shrap, size) : xParamWidget::none(),
                  0xF07A4606u, FORCE_EVENT_ALWAYS);
        zEntEvent(obj, 0, obj, 4, nullptr, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    }
    // The geometry is switched on only when its asset was found and the current environment has
    // geometry to add it to.
    if (geom != nullptr && gCurXEnv != nullptr && gCurXEnv->geom != nullptr)
        iEnvJSPOn(gCurXEnv->geom, static_cast<const xJSPHeader*>(geom));
}
} // namespace CinFXZorvath

// ---- The test table's callbacks ---------------------------------------------------------------

namespace CineFXTableTest {
// Runs until the ending update and only then marks itself done.
void NCIN_upd_test(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    if (ending)
        done(e);
}
void NCIN_anim_test(const zCutsceneMgr*, NCINEntry*, RpAtomic*, RwMatrixTag*, uint32_t, uint32_t) {}
void NCIN_rend_test(const zCutsceneMgr*, NCINEntry*) {}
void NCIN_tweak_test(const char*, NCINEntry*) {}
// On the first update it takes the emitter named PAREMIT_SMOKE, but only when its template's emit
// type is 15; otherwise the entry ends at once.
void zCinFX_Par_CINFX_TEST_PAR_SMOKE_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending) {
    if (ending) {
        done(e);
        return;
    }
    if (e->flags & NCIN_FLAG_FIRSTUPD) {
        xParEmitter* em = zParEmitterFind("PAREMIT_SMOKE");
        if (em != nullptr && (em->tasset == nullptr || em->tasset->emit_type != 15))
            em = nullptr;
        // Stored before the null test, so a rejected emitter leaves `held.emitter` null rather
        // than a stale value.
        e->held.emitter = em;
        if (em == nullptr) {
            done(e);
            return;
        }
        // A negative vecB.y is replaced by 0.1 plus the template's emit flags; the test row sets
        // vecB.y to -1, so it always takes this path.
        if (e->vecB.y < 0.0f)
            e->vecB.y = 0.1f + float(em->tasset->emit_flags);
        e->vecC = {1e9f, 1e9f, 1e9f};
    }
}
} // namespace CineFXTableTest

// ---- The zapper introduction's lasers ---------------------------------------------------------

namespace IntroZapper::LazData {
// Two lasers shared by every laser row that points at them; zCineFX_ZapperIntro_PostInit fills
// them and NCIN_ZapGunLaser_AR draws them.
NMELaser laser_sight;
NMELaser laser_main;
namespace PropSight {
// RGBA bytes: the start and end colours handed to fillLaser.
const uint8_t rgba_beg[4] = {255, 255, 0, 100};
const uint8_t rgba_end[4] = {255, 0, 0, 55};
} // namespace PropSight
namespace PropMain {
const uint8_t rgba_beg[4] = {0, 0, 255, 200};
const uint8_t rgba_end[4] = {0, 200, 200, 200};
} // namespace PropMain
} // namespace IntroZapper::LazData

namespace {
// The third and fourth widths are copied bit for bit into the two unused words, with no
// conversion. Flags and uv scroll are reset, so any bits set by earlier draws are cleared.
void fillLaser(NMELaser& l, RwRaster* raster, float s0, float s1, float s2, float s3,
               const uint8_t* beg, const uint8_t* end) {
    l.rast_laser = raster;
    l.wid_start = s0;
    l.wid_end = s1;
    std::memcpy(&l.unused08[0], &s2, sizeof s2);
    std::memcpy(&l.unused08[1], &s3, sizeof s3);
    std::memcpy(l.rgba_start, beg, 4);
    std::memcpy(l.rgba_end, end, 4);
    l.flg_laser = 0;
    l.unused1C = 0;
    l.uv_scroll = 0.0f;
}
} // namespace

// Does nothing unless the zapper introduction's asset is in the loaded table, the same name its
// cut map uses. A missing texture still fills both lasers, with a null raster.
void zCineFX_ZapperIntro_PostInit() {
    using namespace IntroZapper::LazData;
    PKRAssetTOCInfo info{};
    if (!xSTGetAssetInfo(xStrHash("enemy_quorv_intro"), &info))
        return;
    const RwTexture* tex = static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash("fx_solid"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    RwRaster* raster = tex != nullptr ? RwTextureGetRaster(tex) : nullptr;
    // The sight beam narrows from 0.025 to 0.01 while the main beam widens from 0.05 to 0.25.
    fillLaser(laser_sight, raster, 0.025f, 0.01f, 0.1f, 0.0f, PropSight::rgba_beg,
              PropSight::rgba_end);
    fillLaser(laser_main, raster, 0.05f, 0.25f, 0.1f, 0.0f, PropMain::rgba_beg, PropMain::rgba_end);
}

// ---- Tables -----------------------------------------------------------------------------------
// Windows are whole frames of 1/30 s (one entry starts between two frames); effects are
// numbered 0x1000 + n in their table, the entries of one effect sharing the number.

namespace {

// Builds one entry: frame numbers become seconds at 30 a second (frames 32 to 64 give 1.067 s to
// 2.133 s), with no anim callback, model 0, bone 0 and no data unless given. Fields it does not
// set stay zero from the value-initialised entry.
struct Row {
    NCINEntry e{};
    Row(uint32_t tag, float b, float en, const char* name, NCINUpdateCB u, NCINAnimCB a = nullptr,
        uint32_t model = 0, int32_t bone = 0, const void* data = nullptr) {
        e.tag = tag;
        e.tbeg = b / 30.0f;
        e.tend = en / 30.0f;
        e.name = name;
        e.upd = u;
        e.anim = a;
        e.model = model;
        e.bone = bone;
        // The entry's data is a plain void*, so records passed as const, such as the streak
        // definition and the shrapnel names, are stored without const.
        e.data = const_cast<void*>(data);
    }
    // Each setter returns the row, so calls chain; a later call replaces an earlier one, as when a
    // trident row's own A and C override the trident helper's.
    Row& A(float x, float y, float z) {
        e.vecA = {x, y, z};
        return *this;
    }
    Row& B(float x, float y, float z) {
        e.vecB = {x, y, z};
        return *this;
    }
    Row& C(float x, float y, float z) {
        e.vecC = {x, y, z};
        return *this;
    }
    Row& D(float x, float y, float z) {
        e.vecD = {x, y, z};
        return *this;
    }
    // intA and intB are read by the callbacks as a second bone or a model and bone; defaults stay
    // 0.
    Row& ints(int32_t a, int32_t b) {
        e.intA = a;
        e.intB = b;
        return *this;
    }
    Row& render(NCINRenderCB r) {
        e.rend = r;
        return *this;
    }
    Row& enemy(int32_t type) {
        e.enemyType = type;
        return *this;
    }
    // A bubble trail's usual tuning: 30 a second, drifting up.
    Row& trail() { return B(0.0f, 0.0f, 30.0f).C(0.0f, 0.5f, 0.0f).D(0.05f, 0.3f, 0.1f); }
    // Lets rows stand directly in NCINEntry arrays; each row is copied into its array slot.
    operator NCINEntry() const { return e; }
};

// The all-zero entry ends a table; the listener's scan stops at its tag of 0.
const NCINEntry kEnd = {};

// Every entry of one effect carries the same number; the test table uses raw tags instead.
constexpr uint32_t fx(uint32_t n) {
    return 0x1000 + n;
}

// A dust puff record: one grey value fills red, green and blue, while drift, spin and retention
// are fixed. Example: puff(1.0f, 160, 120, ...) gives colour (160, 160, 160, 120).
PuffEmitter puff(float life, uint8_t grey, uint8_t alpha, float endSize, float peakSize,
                 int8_t count, float spread, float speed) {
    PuffEmitter p{};
    p.kind = NPAR_TYP_DUST;
    p.life = life;
    p.colour[0] = p.colour[1] = p.colour[2] = grey;
    p.colour[3] = alpha;
    p.end_size = endSize;
    p.peak_size = peakSize;
    p.drift = {0.0f, 0.3f, 0.0f};
    p.spin = 1.0f;
    p.retention = 90;
    p.count = count;
    p.spread = spread;
    p.speed = speed;
    return p;
}

// An exhaust record around a three-key curve: size fills both width and height, and count, radius
// and axial speed set the bases whose ranges are fixed.
ExhaustEmitter exhaust(en_npartyp kind, const ExhaustCurve* keys, int32_t keyCount, float size,
                       int32_t count, float radius, float axial) {
    ExhaustEmitter x{};
    x.kind = kind;
    x.linear = 1;
    x.drag = 0.5f;
    x.spin = 1.0f;
    x.width = x.height = size;
    x.life_base = 0.6f;
    x.life_range = 0.3f;
    x.count_base = count;
    x.count_range = 2;
    x.radius_base = radius;
    x.radius_range = 0.1f;
    x.axial_base = axial;
    x.axial_range = 0.25f;
    x.radial_base = 0.8f;
    x.radial_range = 0.4f;
    x.radial_acc = -0.5f;
    x.keys = keys;
    x.key_count = keyCount;
    x.alpha_scale = 1.0f;
    x.size_scale = 1.0f;
    return x;
}

FogBreathEmitter breath(uint8_t r, uint8_t g, uint8_t b, float size, int32_t count) {
    FogBreathEmitter f{};
    f.kind = NPAR_TYP_FOGBREATH;
    f.life = 1.2f;
    f.colour[0] = r;
    f.colour[1] = g;
    f.colour[2] = b;
    f.colour[3] = 160;
    f.end_size = size * 0.3f;
    f.peak_size = size;
    f.drift = {0.0f, 0.2f, 0.0f};
    f.spin = 0.5f;
    f.retention = 92;
    f.count = count;
    f.speed_base = 1.5f;
    f.speed_range = 1.0f;
    f.side_spread = 0.3f;
    f.vert_spread = 0.2f;
    f.forward = 1.0f;
    return f;
}

// Fills the fields the pop-gas and plasma records share, so T must have every field named here;
// alpha is fixed at 200.
template <class T> T gas(en_npartyp kind, uint8_t r, uint8_t g, uint8_t b, uint8_t count) {
    T e{};
    e.kind = kind;
    e.life = 0.6f;
    e.colour[0] = r;
    e.colour[1] = g;
    e.colour[2] = b;
    e.colour[3] = 200;
    e.end_size = 0.1f;
    e.peak_size = 0.35f;
    e.drift = {0.0f, 0.4f, 0.0f};
    e.spin = 1.0f;
    e.retention = 90;
    e.count = count;
    e.axial_base = 1.0f;
    e.axial_range = 1.0f;
    e.ring_radius = 0.3f;
    e.outward_base = 0.5f;
    e.outward_range = 0.5f;
    return e;
}

// Three keys each, their first values rising from 0 to 1; exhaust() takes them by pointer, so they
// must outlive every record that uses them.
const ExhaustCurve kSmoke[3] = {{0.0f, 200, 200, 200, 0, 0.5f},
                                {0.3f, 180, 180, 180, 150, 1.0f},
                                {1.0f, 160, 160, 160, 0, 1.8f}};
const ExhaustCurve kFlame[3] = {
    {0.0f, 255, 220, 120, 0, 0.4f}, {0.2f, 255, 140, 40, 200, 1.0f}, {1.0f, 90, 40, 20, 0, 1.5f}};
const ExhaustCurve kSpray[3] = {{0.0f, 230, 245, 255, 0, 0.5f},
                                {0.25f, 220, 240, 255, 180, 1.0f},
                                {1.0f, 200, 230, 255, 0, 1.6f}};

} // namespace

// ---- Records ----------------------------------------------------------------------------------

namespace CineFXTableTest {
const NCINStreakDef g_td_streak_1 = {
    0.24f, 0.25f, 4.0f, 1.0f, 0, {255, 255, 128, 255}, {196, 196, 64, 255}, 1};
}
namespace CinFXFrogFish {
namespace Bridge {
PuffEmitter fall_clouds = puff(1.5f, 150, 120, 0.5f, 2.0f, 6, 1.5f, 1.0f);
}
namespace Froggy {
PuffEmitter emerge = puff(1.2f, 170, 110, 0.4f, 1.6f, 12, 2.0f, 1.5f);
}
namespace HappyQuib {
PuffEmitter ice_scream_skip = puff(0.8f, 190, 100, 0.2f, 0.6f, 3, 0.3f, 0.5f);
}
namespace RabbitHole {
PuffEmitter dustpoof = puff(1.0f, 160, 120, 0.3f, 1.0f, 4, 0.6f, 0.8f);
}
namespace Wagon {
PuffEmitter carhalt = puff(1.0f, 160, 120, 0.3f, 1.2f, 5, 0.8f, 1.0f);
}
} // namespace CinFXFrogFish
namespace CinFXKorOne::Poofy {
PuffEmitter boot_drop = puff(0.9f, 150, 120, 0.3f, 1.0f, 4, 0.5f, 0.8f);
PuffEmitter kor_land = puff(1.0f, 150, 130, 0.4f, 1.4f, 6, 0.8f, 1.2f);
} // namespace CinFXKorOne::Poofy
namespace CinFXKorTwo {
namespace CatBow {
ExhaustEmitter bowSplash = exhaust(NPAR_TYP_SEASPRAY, kSpray, 3, 0.6f, 4, 0.4f, 2.0f);
}
namespace Comet {
ExhaustEmitter boot_spray = exhaust(NPAR_TYP_SEASPRAY, kSpray, 3, 0.5f, 3, 0.3f, 2.5f);
}
namespace KorTaDa {
ExhaustEmitter obscureKorvish = exhaust(NPAR_TYP_SEASPRAY, kSpray, 3, 1.0f, 6, 0.8f, 1.5f);
}
namespace QelFall {
ExhaustEmitter qelSplash = exhaust(NPAR_TYP_SEASPRAY, kSpray, 3, 0.5f, 4, 0.3f, 2.0f);
}
namespace Sheeting {
ExhaustEmitter action = exhaust(NPAR_TYP_SEASPRAY, kSpray, 3, 0.7f, 5, 0.5f, 3.0f);
}
} // namespace CinFXKorTwo
namespace CinFXZorvath {
namespace ImpactCore {
ExhaustEmitter eject_core = exhaust(NPAR_TYP_EXHAUST, kSmoke, 3, 0.6f, 8, 0.3f, 3.0f);
}
namespace ImpactFill {
ExhaustEmitter eject_fill = exhaust(NPAR_TYP_EXHAUST, kSmoke, 3, 0.9f, 6, 0.6f, 1.5f);
}
namespace Rubble {
PuffEmitter cloud_inner = puff(1.5f, 140, 130, 0.5f, 1.8f, 6, 1.0f, 1.0f);
PuffEmitter cloud_outer = puff(2.0f, 140, 110, 0.8f, 2.5f, 8, 2.5f, 1.5f);
} // namespace Rubble
} // namespace CinFXZorvath
namespace IntroBuckOTron::Belch {
FogBreathEmitter ickyBlogs = breath(120, 160, 60, 0.6f, 3);
FogBreathEmitter yuckyFlogs = breath(100, 140, 50, 0.9f, 4);
} // namespace IntroBuckOTron::Belch
namespace IntroFlinger::SlipSlide {
ExhaustEmitter slideGas = exhaust(NPAR_TYP_HEATED, kSmoke, 3, 0.4f, 3, 0.2f, 1.0f);
}
namespace IntroFogger {
namespace Breath {
FogBreathEmitter breathCore = breath(150, 190, 120, 1.0f, 4);
FogBreathEmitter breathExtra = breath(120, 170, 100, 0.6f, 3);
} // namespace Breath
namespace Dusty {
PuffEmitter stage_lightly = puff(1.0f, 170, 90, 0.3f, 0.9f, 3, 0.6f, 0.6f);
// The same values as stage_lightly; the rows pick one or the other by name.
PuffEmitter stage_lights = puff(1.0f, 170, 90, 0.3f, 0.9f, 3, 0.6f, 0.6f);
PuffEmitter stage_main = puff(1.4f, 160, 130, 0.6f, 1.8f, 8, 1.5f, 1.2f);
} // namespace Dusty
} // namespace IntroFogger
namespace IntroPopper {
PopGasEmitter g_gasGround = gas<PopGasEmitter>(NPAR_TYP_POPGAS, 170, 220, 90, 4);
PuffEmitter g_huffNPuff_01 = puff(0.7f, 220, 90, 0.1f, 0.4f, 2, 0.5f, 0.5f);
PuffEmitter g_huffNPuff_02 = puff(0.7f, 220, 110, 0.1f, 0.5f, 3, 0.6f, 0.6f);
namespace QelChase {
// Shared by both chase definitions, which differ in their other fields and each point at their own
// config.
const xFXRibbon::curve_node curvedata[5] = {{0.0f, 245, 166, 161, 200, 1.0f},
                                            {0.35f, 245, 166, 161, 80, 0.5f},
                                            {0.55f, 245, 166, 161, 60, 0.25f},
                                            {0.8f, 245, 166, 161, 20, 0.1f},
                                            {1.0f, 245, 166, 161, 0, 0.0f}};
// Filled through the definitions by zCineFXRibbonConfigure; each definition owns one, so two
// ribbons never share a config.
xFXRibbon::config_type cfg_1, cfg_2;
NCINRibbonDef rib_QelChase_1 = {
    1, 0, "tr02_cin_qelstreak", curvedata, 5, 0.35f, 1.0f, &cfg_1, 0.35f, 0.2f, nullptr, 0};
NCINRibbonDef rib_QelChase_2 = {
    1, 0, "tr02_cin_qelstreak", curvedata, 5, 0.2f, 1.0f, &cfg_2, 0.17f, 0.15f, nullptr, 0};
} // namespace QelChase
} // namespace IntroPopper
namespace IntroSlammer {
namespace Swipe {
const xFXRibbon::curve_node curvedata[5] = {{0.0f, 255, 155, 0, 85, 0.0f},
                                            {0.2f, 255, 100, 255, 85, 0.8f},
                                            {0.5f, 255, 255, 0, 85, 1.0f},
                                            {0.8f, 255, 100, 255, 85, 0.8f},
                                            {1.0f, 255, 155, 0, 85, 0.0f}};
xFXRibbon::config_type cfg;
NCINRibbonDef rib_swipe = {1,    0,    "fx_streak2", curvedata, 5,       0.75f,
                           0.5f, &cfg, 1.0f,         1.0f,      nullptr, 0};
} // namespace Swipe
namespace Wham {
PuffEmitter bambam = puff(0.9f, 160, 120, 0.3f, 1.0f, 4, 0.6f, 0.8f);
PuffEmitter bambam_big = puff(1.3f, 160, 140, 0.5f, 1.8f, 8, 1.2f, 1.2f);
} // namespace Wham
} // namespace IntroSlammer
namespace IntroSpinner::Spinning {
const xFXRibbon::curve_node curvedata[4] = {{0.0f, 255, 0, 0, 255, 1.0f},
                                            {0.35f, 255, 70, 70, 200, 0.9f},
                                            {0.8f, 255, 140, 70, 150, 0.3f},
                                            {1.0f, 255, 255, 0, 50, 0.0f}};
xFXRibbon::config_type cfg;
NCINRibbonDef rib_spin = {
    1, 0, "fx_spinner_swirl", curvedata, 4, 0.35f, 0.6f, &cfg, 1.0f, 1.0f, nullptr, 0};
} // namespace IntroSpinner::Spinning
namespace IntroZapper {
namespace EngineFlame {
ExhaustEmitter jet_flame = exhaust(NPAR_TYP_JETFLAME, kFlame, 3, 0.3f, 3, 0.1f, 3.0f);
}
namespace EngineSmoke {
ExhaustEmitter jet_smoke = exhaust(NPAR_TYP_JETSMOKE, kSmoke, 3, 0.5f, 2, 0.15f, 2.0f);
}
namespace Glove {
const xFXRibbon::curve_node curvedata[2] = {{0.0f, 180, 0, 0, 100, 1.0f},
                                            {1.0f, 180, 0, 0, 0, 0.0f}};
xFXRibbon::config_type cfg;
NCINRibbonDef rib_glove = {1,    0,    "fx_streak2", curvedata, 2,       1.75f,
                           1.0f, &cfg, 1.0f,         0.5f,      nullptr, 0};
} // namespace Glove
namespace VQLeap {
const xFXRibbon::curve_node curvedata[2] = {{0.0f, 200, 170, 65, 100, 1.0f},
                                            {1.0f, 200, 170, 65, 0, 0.0f}};
xFXRibbon::config_type cfg;
NCINRibbonDef rib_leap = {1,    0,    "fx_streak2", curvedata, 2,       1.5f,
                          0.5f, &cfg, 1.0f,         1.0f,      nullptr, 0};
} // namespace VQLeap
namespace LazDare {
// The same builder serves plasma and muzzle kinds; only kind, colour and count differ between the
// four spark records.
PlasmaEmitter dare_sparks = gas<PlasmaEmitter>(NPAR_TYP_PLASMA, 255, 192, 155, 4);
}
namespace LazHate {
PlasmaEmitter hate_sparks = gas<PlasmaEmitter>(NPAR_TYP_MUZZLE, 0, 192, 255, 6);
}
namespace LazJava {
PlasmaEmitter java_erupt = gas<PlasmaEmitter>(NPAR_TYP_PLASMA, 0, 192, 255, 8);
}
namespace LazWarn {
PlasmaEmitter warn_sparks = gas<PlasmaEmitter>(NPAR_TYP_PLASMA, 0, 192, 255, 3);
}
} // namespace IntroZapper
namespace CineFXSceneDE01::Smoke {
PuffEmitter generator_fire = puff(0.8f, 255, 120, 0.2f, 0.7f, 2, 0.3f, 1.0f);
PuffEmitter generator_smoke = puff(2.0f, 90, 120, 0.4f, 1.5f, 2, 0.4f, 1.0f);
PuffEmitter pindle_smoke = puff(1.2f, 150, 120, 0.3f, 1.0f, 4, 0.6f, 0.8f);
PuffEmitter plank_smoke = puff(1.2f, 150, 120, 0.3f, 1.2f, 4, 0.8f, 0.8f);
PuffEmitter tower_smoke = puff(2.5f, 110, 120, 0.8f, 2.5f, 3, 1.5f, 0.8f);
PuffEmitter tower_smokebig = puff(2.5f, 110, 150, 1.2f, 4.0f, 10, 3.0f, 1.5f);
} // namespace CineFXSceneDE01::Smoke
namespace CineFXSceneJK01 {
namespace CoreBoom {
ExhaustEmitter coreBoom = exhaust(NPAR_TYP_EXHAUST, kFlame, 3, 1.2f, 12, 0.5f, 5.0f);
}
namespace HotCore {
ExhaustEmitter hotCore = exhaust(NPAR_TYP_HEATED, kFlame, 3, 0.8f, 3, 0.6f, 2.0f);
}
namespace LeapDust {
PuffEmitter dust_small = puff(0.8f, 170, 100, 0.2f, 0.7f, 3, 0.4f, 0.6f);
}
namespace Plume {
ExhaustEmitter impactPlume = exhaust(NPAR_TYP_HEATED, kSmoke, 3, 1.5f, 8, 1.0f, 4.0f);
}
namespace Smolder {
ExhaustEmitter smolder = exhaust(NPAR_TYP_EXHAUST, kSmoke, 3, 1.0f, 2, 0.6f, 1.5f);
}
} // namespace CineFXSceneJK01
namespace CineFXScenePT01::Dust {
PuffEmitter camera_dust = puff(2.0f, 170, 90, 0.8f, 2.5f, 4, 2.0f, 1.0f);
PuffEmitter statue_dust = puff(1.5f, 170, 130, 0.5f, 1.8f, 6, 1.0f, 1.2f);
} // namespace CineFXScenePT01::Dust
namespace CineFXScenePT02 {
PuffEmitter g_carleap_01 = puff(1.2f, 170, 130, 0.5f, 1.6f, 8, 1.2f, 1.2f);
}

// ---- Boss cutscenes ---------------------------------------------------------------------------

namespace CinFXZorvath {
using namespace CinFXZorvath::ImpactCore;
using namespace CinFXZorvath::ImpactFill;
using namespace CinFXZorvath::Rubble;

namespace {
// Mirrored pairs: side 1 or -1 flips the x offset from bone 33 of model 1, so each window gets one
// trail on each side.
Row heliPak(float b, float e, float side) {
    return Row(fx(1), b, e, "HeliPak Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 33)
        .A(0.12f * side, 0.33f, 0.0f)
        .B(0.0f, 0.0f, 25.0f)
        .C(0.0f, -0.75f, 0.0f)
        .D(0.03f, 0.32f, 0.1f);
}
// Every trident row starts both ends on bone 44 of model 5 with intA -1; rows that chain their own
// A to D after this replace the helper's offsets and spreads.
Row trident(uint32_t tag, float b, float e, const char* name) {
    return Row(tag, b, e, name, NCIN_ZorTridLyt_Upd, NCIN_ZorTridLyt_AR, 5, 44)
        .ints(-1, 0)
        .A(-0.4f, -0.4f, 0.0f)
        .B(0.2f, 0.4f, 0.0f)
        .C(0.4f, -0.4f, 0.0f)
        .D(0.2f, 0.4f, 0.0f);
}
// The core and fill records share one point per impact, differing only in the record; z is the
// per-impact depth.
Row impact(uint32_t tag, float b, float e, const char* name, ExhaustEmitter* rec, float z) {
    return Row(tag, b, e, name, zCinFX_GenNCINInput_Upd, NCIN_NMEExhaustImpact_AR, 0, 0, rec)
        .A(-0.18f, 0.24f, z)
        .B(0.0f, 1.0f, 0.0f)
        .C(1.0f, 0.0f, 0.0f);
}
} // namespace

// Three pairs of side trails, then the trident's bubbles and four bolts that start ten frames
// apart and all end at frame 1360.
NCINEntry g_B401_ZorvathIntro[] = {
    heliPak(0, 140, 1.0f),
    heliPak(0, 140, -1.0f),
    heliPak(370, 580, 1.0f),
    heliPak(370, 580, -1.0f),
    heliPak(1010, 1295, 1.0f),
    heliPak(1010, 1295, -1.0f),
    Row(fx(2), 1300, 1360, "Trident Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 5, 44)
        .trail(),
    trident(fx(3), 1280, 1360, "Trident Light Hand Base")
        .A(0.0f, -0.6f, 0.0f)
        .C(0.0f, 0.0f, 0.0f)
        .B(0.05f, 0.05f, 0.05f)
        .D(0.05f, 0.05f, 0.05f),
    trident(fx(4), 1290, 1360, "Trident Light Base Tong")
        .A(0.0f, 0.0f, 0.0f)
        .C(0.0f, 0.5f, 0.0f)
        .B(0.05f, 0.05f, 0.05f)
        .D(0.1f, 0.1f, 0.1f),
    trident(fx(5), 1300, 1360, "Trident Light Tong Tong")
        .A(-0.3f, 0.5f, 0.0f)
        .C(0.3f, 0.5f, 0.0f)
        .B(0.1f, 0.1f, 0.0f)
        .D(0.1f, 0.1f, 0.0f),
    trident(fx(6), 1310, 1360, "Trident Lightning"),
    kEnd,
};

// The two identical first rows each get their own bolt, since every entry makes its own in its
// first update.
NCINEntry g_B401_ZorvathTran[] = {
    trident(fx(1), 0, 200, "Trident Lightning"),
    trident(fx(1), 0, 200, "Trident Lightning"),
    Row(fx(2), 70, 130, "Trident Wake Head", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 44)
        .trail(),
    impact(fx(3), 75, 78, "Trident Impact 1 Core", &eject_core, 2.19f),
    impact(fx(4), 75, 78, "Trident Impact 1 Fill", &eject_fill, 2.19f),
    impact(fx(5), 78, 88, "Trident Emerge 1 Core", &eject_core, 2.19f),
    impact(fx(6), 78, 88, "Trident Emerge 1 Fill", &eject_fill, 2.19f),
    Row(fx(7), 78, 88, "Trident Emerge 1 Bub", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 43)
        .trail(),
    impact(fx(8), 105, 115, "Trident Impact 2 Core", &eject_core, 1.5f),
    impact(fx(9), 105, 110, "Trident Impact 2 Fill", &eject_fill, 1.5f),
    impact(fx(10), 120, 130, "Trident Emerge 2 Core", &eject_core, 1.5f),
    impact(fx(11), 120, 130, "Trident Emerge 2 Fill", &eject_fill, 1.5f),
    Row(fx(12), 120, 130, "Trident Emerge 2 Bub", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0,
        43)
        .trail(),
    Row(fx(13), 80, 85, "Cave In Dust Inner", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 0, 0,
        &cloud_inner)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(14), 100, 120, "Cave In Dust Outer", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 0, 0,
        &cloud_outer)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(15), 130, 140, "Floor destroy", zCinFX_CycleOnce_Upd, NCIN_FloorDestroy, 0, 0),
    kEnd,
};

NCINEntry g_B401_ZorvathDefeat[] = {
    Row(fx(1), 10, -1, "Example", zCinFX_Generic_Upd),
    kEnd,
};

NCINEntry g_B401_ZorvathDeath[] = {
    Row(fx(1), 59, 65, "Crown Bubbles Lg", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 18)
        .B(0.0f, 0.0f, 20.0f)
        .C(0.0f, 1.0f, 0.0f)
        .D(0.1f, 0.4f, 0.2f),
    Row(fx(1), 59, 65, "Crown Bubbles Md", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 18)
        .B(0.0f, 0.0f, 40.0f)
        .C(0.0f, 1.0f, 0.0f)
        .D(0.15f, 0.5f, 0.12f),
    Row(fx(1), 59, 65, "Crown Bubbles Sm", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 18)
        .B(0.0f, 0.0f, 80.0f)
        .C(0.0f, 1.0f, 0.0f)
        .D(0.2f, 0.6f, 0.06f),
    Row(fx(2), 60, 70, "Bucket explode", zCinFX_CycleOnce_Upd, NCIN_EjectShrapnel_AR, 0, 0,
        "frag_zorvath_boss"),
    kEnd,
};
} // namespace CinFXZorvath

namespace CinFXFrogFish {
namespace {
// All four share one effect number and offsets, so the emergence ring grows as consecutive windows
// hand over from one radius to the next.
Row emerges(float b, float e, float radius) {
    return Row(fx(5), b, e, "Frogfish Emerges", zCinFX_GenNCINInput_Upd, NCIN_FrogPuffPropWash_AR,
               3, 1, &Froggy::emerge)
        .A(-4.0f, 1.0f, -40.0f)
        .B(0.0f, 2.5f, 0.0f)
        .C(radius, 0.0f, 0.0f);
}
} // namespace

// The prop-bubble rows repeat one effect number for two separate windows of the same model and
// bone.
NCINEntry g_B101_FrogFishIntro[] = {
    Row(fx(1), 0, 40, "Prop Bubbles", zCinFX_Generic_Upd, zCinFX_BubTrailBoneSimp_AR, 3, 12)
        .C(2.0f, 0.0f, 0.0f)
        .D(0.3f, 0.3f, 0.3f),
    Row(fx(1), 174, 200, "Prop Bubbles", zCinFX_Generic_Upd, zCinFX_BubTrailBoneSimp_AR, 3, 12)
        .C(2.0f, 0.0f, 0.0f)
        .D(0.3f, 0.3f, 0.3f),
    Row(fx(2), 185, 200, "Halt Bubbles", zCinFX_Generic_Upd, zCinFX_BubTrailBoneSimp_AR, 3, 18)
        .C(3.0f, 0.0f, 0.0f)
        .D(0.4f, 0.2f, 0.4f),
    Row(fx(3), 185, 200, "Halt Dust Cloud", zCinFX_GenNCINInput_Upd, NCIN_NMEPuffPropWash_AR, 3, 1,
        &Wagon::carhalt)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(4), 570, 625, "Happy Quib", zCinFX_GenNCINInput_Upd, NCIN_NMEPuffPropWash_AR, 1, 1,
        &HappyQuib::ice_scream_skip)
        .B(0.0f, 1.0f, 0.0f),
    emerges(1140, 1150, 2.0f),
    emerges(1150, 1160, 3.0f),
    emerges(1160, 1180, 4.0f),
    emerges(1180, 1220, 5.0f),
    Row(fx(6), 1262, 1315, "VQ Tossed Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 2, 1)
        .trail(),
    Row(fx(7), 1350, 1415, "Bridge Collapse", zCinFX_GenNCINInput_Upd, NCIN_NMEPuffPropWash_AR, 13,
        1, &Bridge::fall_clouds)
        .B(0.0f, 1.0f, 0.0f),
    kEnd,
};

NCINEntry g_B101_FrogFishDeath[] = {
    Row(fx(1), 64, 77, "Huggy Granny", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 1).trail(),
    Row(fx(2), 110, 120, "Rabbit Hole", zCinFX_GenNCINInput_Upd, NCIN_NMEPuffPropWash_AR, 1, 3,
        &RabbitHole::dustpoof)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(3), 155, 175, "Rabbit Pull", zCinFX_GenNCINInput_Upd, NCIN_FrogPuffPropWash_AR, 1, 0,
        &RabbitHole::dustpoof)
        .B(0.0f, 1.0f, 0.0f)
        .C(1.0f, 0.0f, 0.0f),
    Row(fx(4), 165, 175, "Rabbit Hole", zCinFX_GenNCINInput_Upd, NCIN_NMEPuffPropWash_AR, 1, 4,
        &RabbitHole::dustpoof)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(5), 170, 180, "Qel Yanked Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 2)
        .trail(),
    Row(fx(6), 195, 240, "VQ Thrown Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 3, 2)
        .trail(),
    Row(fx(7), 200, 260, "Qel Thrown Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 4)
        .trail(),
    Row(fx(7), 280, 286, "Qel Thrown Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 4)
        .trail(),
    kEnd,
};
} // namespace CinFXFrogFish

namespace CinFXKorOne {
NCINEntry g_B201_KorOneIntro[] = {
    Row(fx(1), 735, 745, "Grab Mustache", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 31)
        .trail(),
    Row(fx(2), 840, 855, "VQ Plucked", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 2, 2).trail(),
    kEnd,
};

NCINEntry g_B201_KorOneDeath[] = {
    Row(fx(1), 28, 32, "Korvish Lands Right", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 2, 50,
        &Poofy::kor_land)
        .A(0.0f, -0.25f, 0.0f),
    Row(fx(2), 30, 33, "Korvish Lands Left", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 2, 48,
        &Poofy::kor_land)
        .A(0.0f, -0.25f, 0.0f),
    Row(fx(3), 90, 115, "Other Foot Drops", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 2)
        .trail()
        .A(0.1f, 0.0f, 0.0f),
    Row(fx(3), 90, 115, "Other Foot Drops", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 2)
        .trail(),
    Row(fx(3), 90, 115, "Other Foot Drops", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 2)
        .trail()
        .A(-0.1f, 0.0f, 0.0f),
    Row(fx(4), 105, 110, "Boot Dust Heel", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 1, 2,
        &Poofy::boot_drop)
        .A(0.0f, -0.2f, -0.2f),
    Row(fx(5), 107, 112, "Boot Dust Toe", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 1, 2,
        &Poofy::boot_drop)
        .A(0.0f, -0.2f, 0.3f),
    kEnd,
};
} // namespace CinFXKorOne

namespace CinFXKorTwo {
NCINEntry g_B301_KorTwoIntro[] = {
    Row(fx(1), 160, 270, "Boot Spray", NCIN_HazBowWave_Upd, NCIN_HazBowWave_AR, 2, 2)
        .A(0.0f, -0.2f, -4.5f)
        .B(0.0f, 2.0f, 0.0f),
    Row(fx(2), 260, 283, "Boot Comet Jaws Theme", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR,
        2, 2, &Comet::boot_spray)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(3), 270, 280, "Boot Leaps", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR, 2, 2,
        &Sheeting::action)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(4), 297, 312, "Korvish Returns", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR, 4, 2,
        &KorTaDa::obscureKorvish)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(5), 305, 320, "Boot Comet Topple", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR, 2,
        2, &Comet::boot_spray)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(6), 470, 480, "Qel Tumble Splash", NCIN_SplashExhaust_Upd, nullptr, 0, 2,
        &QelFall::qelSplash)
        .A(0.0f, 0.0f, 0.0f)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(7), 512, 560, "Qel Heel Spray", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR, 1, 0,
        &QelFall::qelSplash)
        .B(0.0f, 1.0f, 0.0f),
    kEnd,
};

NCINEntry g_B301_KorTwoDeath[] = {
    Row(fx(1), 110, 140, "Dorrel Clings", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR, 2, 0,
        &QelFall::qelSplash)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(2), 300, 330, "Catamaran Approach Left", zCinFX_GenNCINInput_Upd,
        NCIN_BoneEmitExhaust_AR, 3, 2, &CatBow::bowSplash)
        .A(-45.0f, 2.0f, -30.0f)
        .B(0.0f, 1.0f, -1.0f),
    Row(fx(3), 300, 330, "Catamaran Approach Right", zCinFX_GenNCINInput_Upd,
        NCIN_BoneEmitExhaust_AR, 3, 2, &CatBow::bowSplash)
        .A(45.0f, 2.0f, -30.0f)
        .B(0.0f, 1.0f, -1.0f),
    kEnd,
};
} // namespace CinFXKorTwo

// ---- Enemy introductions ----------------------------------------------------------------------

namespace IntroJelly {
namespace {
// A bolt down to the ground from a bone of a model.
Row ground(uint32_t tag, float b, float e, const char* name, float model, float bone) {
    // Model and bone ride in vecA as floats for modelBone; the row's own model stays 0 because the
    // ground callback does not read it.
    return Row(tag, b, e, name, NCIN_BB02JellyLight_Upd, NCIN_BB02JellyGround_AR)
        .A(model, bone, 0.0f);
}
// A bolt from one model's bone to another's.
Row between(uint32_t tag, float b, float e, const char* name, NCINAnimCB cb, float m1, float b1,
            float m2, float b2) {
    // The start comes from model m1's bone b1 and the end from model m2's bone b2; both go in as
    // floats.
    return Row(tag, b, e, name, NCIN_BB02JellyLight_Upd, cb).A(m1, b1, 0.0f).C(m2, b2, 0.0f);
}
// Rate is vecB.z; every bubble row shares the same spread in vecD and differs only in bone and
// window.
Row bubbles(uint32_t tag, float b, float e, const char* name, int32_t bone, float rate) {
    return Row(tag, b, e, name, zCinFX_Generic_Upd, zCinFX_BubBurst_AR, 0, bone)
        .B(0.0f, 0.0f, rate)
        .D(0.25f, 1.0f, 0.75f);
}
} // namespace

NCINEntry g_BB02_JellyIntro[] = {
    ground(fx(1), 32, 64, "Ground Lightning", 0, 8),
    ground(fx(1), 55, 85, "Ground Lightning", 0, 10),
    ground(fx(1), 80, 125, "Ground Lightning", 0, 8),
    ground(fx(1), 138, 180, "Ground Lightning", 0, 14),
    ground(fx(1), 142, 180, "Ground Lightning", 0, 3),
    between(fx(2), 145, 180, "Attack Lightning", NCIN_BB02JellyAttack_AR, 0, 3, 8, 10),
    between(fx(2), 155, 180, "Attack Lightning", NCIN_BB02JellyAttack_AR, 8, 10, 8, 31),
    between(fx(2), 165, 180, "Attack Lightning", NCIN_BB02JellyAttack_AR, 8, 31, 8, 54),
    ground(fx(2), 170, 183, "Attack Lightning", 8, 54),
    bubbles(fx(3), 322, 345, "Death By Bubbles", 3, 250.0f),
    bubbles(fx(4), 380, 395, "a-Disappear With Bubbles", 10, 120.0f),
    bubbles(fx(5), 383, 395, "b-Disappear With Bubbles", 12, 120.0f),
    bubbles(fx(6), 386, 395, "c-Disappear With Bubbles", 14, 120.0f),
    bubbles(fx(7), 390, 395, "d-Disappear With Bubbles", 7, 120.0f),
    between(fx(8), 455, 600, "Family Fued", NCIN_BB02JellyDanger_AR, 4, 8, 3, 10),
    between(fx(8), 475, 600, "Family Fued", NCIN_BB02JellyDanger_AR, 3, 8, 5, 14),
    ground(fx(8), 500, 720, "Family Fued", 6, 3),
    ground(fx(8), 550, 720, "Family Fued", 2, 3),
    ground(fx(8), 600, 720, "Family Fued", 6, 3),
    kEnd,
};
} // namespace IntroJelly

namespace IntroTurret {
namespace {
// Every launch starts from the same world point vecA and aims at its own target in vecB; vecC.x -1
// makes its life the window.
Row launch(float b, float e, float tx, float ty, float tz) {
    return Row(fx(2), b, e, "Missile Launch", NCIN_TurMissileLaunch_Upd, nullptr, 0, 0)
        .A(2.85f, 21.8f, -45.6f)
        .B(tx, ty, tz)
        .C(-1.0f, 0.0f, 0.0f);
}
// Each boom sits at one launch's target and shares frames 420 to 434 with the other two.
Row boom(float x, float y, float z) {
    return Row(fx(2), 420, 434, "Missile Launch", NCIN_MissileBoom_Upd, nullptr, 0, 0)
        .A(x, y, z)
        .C(-1.0f, 0.0f, 0.0f);
}
} // namespace

NCINEntry g_TT01_TurretIntro[] = {
    Row(fx(1), 255, 280, "Key Flying Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 2, 2)
        .trail(),
    Row(fx(1), 255, 280, "Key Flying Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 2, 2)
        .trail()
        .A(0.0f, 0.1f, 0.0f),
    [] {
        // Built in an immediately called lambda because Row has no setter for model and bone after
        // construction.
        Row r = launch(357, 420, 13.6f, 21.8f, -60.3f);
        r.e.model = 3;
        r.e.bone = 16;
        return r;
    }(),
    boom(13.6f, 21.8f, -60.3f),
    boom(14.0f, 21.8f, -59.6f),
    boom(14.7f, 21.8f, -59.3f),
    launch(366, 432, 14.0f, 21.8f, -59.6f),
    launch(376, 440, 14.7f, 21.8f, -59.3f),
    kEnd,
};
} // namespace IntroTurret

namespace IntroFogger {
NCINEntry g_BB03_FoggerIntro[] = {
    Row(fx(1), 340, 350, "Qel Falls", zCinFX_CycleOnce_Upd, zCinFX_BubBurst_AR, 0, 0),
    Row(fx(2), 577, 600, "Fogger Belch Base", zCinFX_Generic_Upd, NCIN_NMEBreathSpew_AR, 2, 12,
        &Breath::breathCore),
    Row(fx(3), 577, 600, "Fogger Belch Chunks", zCinFX_Generic_Upd, NCIN_NMEBreathSpew_AR, 2, 12,
        &Breath::breathExtra),
    Row(fx(4), 612, 620, "Stage Falls", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 4, 3,
        &Dusty::stage_lightly)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(4), 640, 650, "Stage Falls", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 4, 4,
        &Dusty::stage_main)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(4), 655, 670, "Stage Falls", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 4, 2,
        &Dusty::stage_lightly)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(4), 665, 680, "Stage Falls", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 4, 5,
        &Dusty::stage_lightly)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(4), 735, 750, "Stage Falls", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 6, 6,
        &Dusty::stage_lights)
        .B(0.0f, 1.0f, 0.0f),
    kEnd,
};
} // namespace IntroFogger

namespace IntroSlammer {
namespace {
// Every swipe uses bone 20 of model 3 and the one swipe definition, so all four windows configure
// the same ribbon config.
Row swipe(uint32_t tag, float b, float e, const char* name) {
    return Row(tag, b, e, name, NCIN_NMERibHelp_Upd, NCIN_NMERibHelp_AR, 3, 20, &Swipe::rib_swipe)
        .B(0.0f, 1.0f, 0.0f);
}
} // namespace
NCINEntry g_DE01_SlammerIntro[] = {
    swipe(fx(1), 100, 120, "Slam Strike"),
    swipe(fx(1), 400, 405, "Slam Strike"),
    Row(fx(2), 118, 125, "Slam Strike Poof", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 3, 20,
        &Wham::bambam)
        .B(0.0f, 1.0f, 0.0f),
    swipe(fx(3), 160, 185, "Slam Swipe"),
    swipe(fx(3), 290, 310, "Slam Swipe"),
    Row(fx(4), 405, 410, "Slam Strike Dust", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 4, 8,
        &Wham::bambam_big)
        .B(0.0f, 1.0f, 0.0f),
    kEnd,
};
} // namespace IntroSlammer

namespace IntroBuckOTron {
NCINEntry g_BB03_BuckOTronIntro[] = {
    Row(fx(1), 85, 100, "Muzzle Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 8)
        .trail(),
    Row(fx(1), 80, 120, "Muzzle Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 8)
        .trail(),
    Row(fx(2), 82, 100, "Spawn Child Left", NCIN_SpawnballLaunch_Upd, nullptr, 1, 8)
        .A(55.85f, 10.72f, -37.89f)
        .B(56.18f, 8.01f, -35.65f),
    Row(fx(3), 85, 100, "Spawn Child Right", NCIN_SpawnballLaunch_Upd, nullptr, 1, 8)
        .A(55.85f, 10.72f, -37.89f)
        .B(54.48f, 8.01f, -39.54f),
    Row(fx(4), 85, 125, "Child Appears Left", zCinFX_Generic_Upd, nullptr, 2, 0),
    Row(fx(5), 85, 130, "Child Appears Right", zCinFX_Generic_Upd, nullptr, 3, 0),
    Row(fx(6), 335, 352, "Hobbin Base", zCinFX_Generic_Upd, NCIN_NMEBreathSpew_AR, 3, 12,
        &Belch::yuckyFlogs),
    Row(fx(7), 338, 350, "Hobbin Plus", zCinFX_Generic_Upd, NCIN_NMEBreathSpew_AR, 3, 12,
        &Belch::ickyBlogs),
    Row(fx(8), 367, 381, "Hobbin Base", zCinFX_Generic_Upd, NCIN_NMEBreathSpew_AR, 2, 12,
        &Belch::yuckyFlogs),
    Row(fx(9), 370, 379, "Hobbin Plus", zCinFX_Generic_Upd, NCIN_NMEBreathSpew_AR, 2, 12,
        &Belch::ickyBlogs),
    Row(fx(10), 434, 490, "Bucketotron Explodes", NCIN_BuckExplode_Upd, NCIN_BuckExplode_AR, 1, 5)
        .C(1.75f, 0.0f, 0.0f),
    Row(fx(11), 434, 450, "Bucketotron Shrapnel", zCinFX_CycleOnce_Upd, NCIN_NMEEjectShrapnel_AR, 1,
        3)
        .C(7.0f, 0.0f, 0.0f)
        .enemy(90),
    Row(fx(11), 435, 440, "Bucketotron Shrapnel", zCinFX_CycleOnce_Upd, NCIN_EjectShrapnel_AR, 1, 3,
        "shrap_buckotron_gg_death")
        .C(7.0f, 0.0f, 0.0f),
    kEnd,
};
} // namespace IntroBuckOTron

namespace IntroFlinger {
NCINEntry g_DE01_FlingerIntro[] = {
    Row(fx(1), 350, 400, "Cactus Bubbles Fall", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 3)
        .trail(),
    Row(fx(2), 510, 523, "Cactus Bubbles Batted", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1,
        3)
        .trail(),
    Row(fx(2), 518, 527, "Cactus Bubbles Batted", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1,
        3)
        .trail(),
    Row(fx(3), 640, 665, "Flinger Spitball", NCIN_FlingSpit_Upd, nullptr, 0, -1)
        .A(50.32f, 7.86f, 68.88f)
        .B(53.96f, 4.14f, 65.51f),
    Row(fx(4), 660, 720, "Player Slip", zCinFX_GenNCINInput_Upd, NCIN_BoneEmitExhaust_AR, 5, 3,
        &SlipSlide::slideGas)
        .B(0.0f, -1.0f, -1.0f),
    kEnd,
};
} // namespace IntroFlinger

namespace IntroSpinner {
NCINEntry g_TT01_SpinnerIntro[] = {
    Row(fx(1), 445, 490, "Worm Streak", NCIN_NMERibHelp_Upd, NCIN_NMERibHelp_AR, 2, 27,
        &Spinning::rib_spin)
        .B(1.0f, 0.0f, 0.075f),
    Row(fx(2), 462, 525, "Turbulent Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 17)
        .trail(),
    kEnd,
};
} // namespace IntroSpinner

namespace IntroPopper {
namespace {
// Names the IntroPopper ribbon callbacks explicitly: the ribbon runs from bone 10 of model 0
// toward bone 53.
Row chase(uint32_t tag, float b, float e, const char* name, NCINRibbonDef* rec) {
    return Row(tag, b, e, name, IntroPopper::NCIN_NMERibHelp_Upd, IntroPopper::NCIN_NMERibHelp_AR,
               0, 10, rec)
        .ints(53, 0);
}
} // namespace
NCINEntry g_TR02_cin_popperIntro[] = {
    Row(fx(1), 40, 50, "Popper Appear 1 - 0 Ground", NCIN_PopGround_Upd, NCIN_PopGround_AR, 1, -1,
        &g_gasGround)
        .A(-101.0f, 1.8f, 30.0f),
    Row(fx(2), 112.40f, 122, "Dorrel Boo", zCinFX_CycleOnce_Upd, zCinFX_BubSlamBone_AR, 0, 0)
        .C(128.0f, 8.0f, 2.5f),
    Row(fx(3), 112, 130, "Popper Evade 1", NCIN_PopGround_Upd, NCIN_PopGround_AR, 1, 0,
        &g_gasGround),
    chase(fx(4), 235, 248, "Qel Pursue 1a", &QelChase::rib_QelChase_1),
    chase(fx(5), 275, 300, "Qel Pursue 2", &QelChase::rib_QelChase_2),
    Row(fx(6), 475, 520, "Popper Evade 2", NCIN_PopGround_Upd, NCIN_PopGround_AR, 1, 1,
        &g_gasGround),
    Row(fx(7), 556, 562, "Heavy Breath 1", NCIN_HuffNPuff_Upd, NCIN_HuffNPuff_AR, 0, 15,
        &g_huffNPuff_01),
    Row(fx(8), 597, 604, "Heavy Breath 2", NCIN_HuffNPuff_Upd, NCIN_HuffNPuff_AR, 0, 15,
        &g_huffNPuff_02),
    Row(fx(9), 628, 642, "Popper Appear 2", NCIN_PopGround_Upd, NCIN_PopGround_AR, 1, 0,
        &g_gasGround),
    Row(fx(10), 670, 682, "Pop Shot Launch", NCIN_PopRockLaunch_Upd)
        .A(-106.153f, 2.095f, 32.974f)
        .B(-96.309f, 1.8f, 27.534f)
        .C(10.0f, 0.0f, 0.0f),
    Row(fx(11), 600, 710, "Pop Shot Impact", NCIN_PopRockLaunch_Upd)
        .A(-101.0f, 2.4f, 35.4f)
        .B(-96.309f, 1.85f, 27.534f)
        .C(-1.0f, 0.0f, 0.0f),
    Row(fx(12), 700, 722, "Dorrel Rockets", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 2)
        .trail(),
    kEnd,
};
} // namespace IntroPopper

namespace IntroZapper {
namespace {
Row sparks(uint32_t tag, float b, float e, const char* name, uint32_t model, int32_t bone,
           PlasmaEmitter* rec) {
    return Row(tag, b, e, name, zCinFX_GenNCINInput_Upd, NCIN_ZapGunSparks_AR, model, bone, rec)
        .A(0.0f, 0.0f, 0.8f)
        .B(0.0f, 0.0f, 1.0f);
}
// End A is offset (0, 0, 1) from bone 28 of model 0; ints(3, 6) makes end B bone 6 of model 3,
// offset by vecB.
Row laser(uint32_t tag, float b, float e, const char* name, NMELaser* rec) {
    return Row(tag, b, e, name, zCinFX_GenNCINInput_Upd, NCIN_ZapGunLaser_AR, 0, 28, rec)
        .render(NCIN_ZapGunLaser_Rnd)
        .ints(3, 6)
        .A(0.0f, 0.0f, 1.0f)
        .B(0.0f, -0.05f, 0.17f);
}
Row ribbon(uint32_t tag, float b, float e, const char* name, uint32_t model, int32_t bone,
           NCINRibbonDef* rec) {
    return Row(tag, b, e, name, ::NCIN_NMERibHelp_Upd, ::NCIN_NMERibHelp_AR, model, bone, rec)
        .B(0.0f, 1.0f, 0.0f);
}
// Both exhaust rows run from frame 10 to 705, 0.333 s to 23.5 s, from bone 25 of model 0.
Row exhaust(uint32_t tag, const char* name, ExhaustEmitter* rec) {
    return Row(tag, 10, 705, name, zCinFX_GenNCINInput_Upd, NCIN_EngineExhaust_AR, 0, 25, rec)
        .B(0.0f, -1.0f, 0.0f);
}
} // namespace
using namespace LazData;
// The three sight-laser rows share one laser record but each keeps its own work slots, so each
// window waits to see both of its ends before it draws.
NCINEntry g_JK01_introZapper[] = {
    Row(fx(1), 0, 705, "Antenna", zCinFX_Generic_Upd),
    exhaust(fx(2), "Exhaust 1 - Flame", &EngineFlame::jet_flame),
    exhaust(fx(3), "Exhaust 1 - Smoke", &EngineSmoke::jet_smoke),
    sparks(fx(4), 40, 160, "Sparks Idle", 0, 28, &LazWarn::warn_sparks),
    sparks(fx(4), 300, 330, "Sparks Idle", 0, 28, &LazWarn::warn_sparks),
    sparks(fx(4), 370, 400, "Sparks Idle", 0, 28, &LazWarn::warn_sparks),
    sparks(fx(4), 575, 600, "Sparks Idle", 0, 28, &LazWarn::warn_sparks),
    ribbon(fx(5), 60, 80, "VQ Ribbon", 3, 2, &VQLeap::rib_leap),
    Row(fx(6), 150, 240, "VQ Attack Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 3, 5)
        .trail(),
    sparks(fx(7), 160, 235, "Sparks Warn", 0, 28, &LazDare::dare_sparks),
    sparks(fx(7), 245, 280, "Sparks Warn", 0, 28, &LazDare::dare_sparks),
    sparks(fx(7), 280, 300, "Sparks Warn", 0, 28, &LazDare::dare_sparks),
    sparks(fx(7), 400, 575, "Sparks Warn", 0, 28, &LazDare::dare_sparks),
    laser(fx(8), 190, 235, "Laser Scan", &laser_sight),
    laser(fx(8), 425, 442, "Laser Scan", &laser_sight),
    sparks(fx(9), 235, 245, "Sparks Hate", 0, 28, &LazHate::hate_sparks),
    laser(fx(10), 235, 245, "Laser Kill", &laser_main),
    sparks(fx(11), 235, 246, "Plasma Brand WhoopAss", 3, 4, &LazJava::java_erupt),
    sparks(fx(11), 245, 255, "Plasma Brand WhoopAss", 3, 4, &LazJava::java_erupt),
    Row(fx(12), 245, 255, "VQ Knocked Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 3, 5)
        .trail(),
    Row(fx(13), 255, 260, "VQ Land Dust", zCinFX_Generic_Upd),
    sparks(fx(14), 255, 275, "Plasme AfterFX", 3, 4, &LazJava::java_erupt),
    laser(fx(15), 440, 533, "Laser Single", &laser_sight),
    ribbon(fx(16), 655, 664, "Glove Ribbon 1", 1, 5, &Glove::rib_glove),
    ribbon(fx(17), 665, 679, "Glove Ribbon 2", 1, 5, &Glove::rib_glove),
    ribbon(fx(18), 680, 695, "Glove Ribbon 3", 1, 5, &Glove::rib_glove),
    Row(fx(19), 695, 705, "Glove Impact", zCinFX_Generic_Upd),
    Row(fx(20), 703, 745, "Zapper Explode", zCinFX_CycleOnce_Upd, NCIN_NMEEjectShrapnel_AR, 0, 0)
        .enemy(82),
    ribbon(fx(21), 810, 850, "VQ Ribbon", 2, 3, &VQLeap::rib_leap),
    kEnd,
};
} // namespace IntroZapper

// ---- Levels, the ending and the test table ----------------------------------------------------

namespace CineFXTableTest {
// Uses raw tags instead of the fx numbering; the first row's window is given in fractional frames.
NCINEntry g_TR02_cin_test[] = {
    Row(1, 23.95f, 27.27f, "CinFX Test", NCIN_upd_test, NCIN_anim_test, 0, 0)
        .render(NCIN_rend_test),
    Row(2, 1, 500, "Qel Pursue 1b", zCinFX_StreakBone_Upd, zCinFX_StreakBone_AR, 0, 7,
        &g_td_streak_1),
    Row(0x8002, 10, 9, "Smoke1", zCinFX_Par_CINFX_TEST_PAR_SMOKE_Upd, zCinFX_EntityBonePar_AR, 0, 0)
        .B(0.0f, -1.0f, 0.0f),
    kEnd,
};
} // namespace CineFXTableTest

namespace {
// Five bubbles a frame from the model's root.
Row rootBubbles(float e) {
    return Row(fx(1), 0, e, "Bubbles", zCinFX_Generic_Upd, zCinFX_BubTrailBoneSimp_AR, 0, 0)
        .C(5.0f, 0.0f, 0.0f);
}
} // namespace

namespace CineFXGeneral {
NCINEntry g_cinfx_100Percent[] = {rootBubbles(-1), kEnd};
}
namespace CineFXSceneBB02 {
NCINEntry g_cinfx_BB02_manager[] = {rootBubbles(30), kEnd};
}
namespace CineFXSceneTR02 {
NCINEntry g_cinfx_TR02_cliff[] = {rootBubbles(30), kEnd};
NCINEntry g_cinfx_TR02_cave[] = {rootBubbles(30), kEnd};
} // namespace CineFXSceneTR02

namespace CineFXSceneDE01 {
namespace {
// Every smoke row aims along world up through vecB; the generator rows use bone 0 of model 0 for
// the whole 125-to-495 window.
Row smoke(uint32_t tag, float b, float e, const char* name, uint32_t model, int32_t bone,
          PuffEmitter* rec) {
    return Row(tag, b, e, name, zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, model, bone, rec)
        .B(0.0f, 1.0f, 0.0f);
}
} // namespace
using namespace Smoke;
NCINEntry g_cinfx_DE01_tower[] = {
    smoke(fx(1), 125, 495, "Generator Smoke", 0, 0, &generator_smoke),
    smoke(fx(2), 125, 495, "Generator Fire", 0, 0, &generator_fire),
    smoke(fx(3), 242, 260, "Pindles Die", 2, 12, &pindle_smoke),
    smoke(fx(4), 292, 298, "Plank smoke", 2, 0, &plank_smoke),
    smoke(fx(4), 343, 357, "Plank smoke", 2, 0, &plank_smoke),
    smoke(fx(4), 347, 362, "Plank smoke", 2, 0, &plank_smoke),
    smoke(fx(4), 351, 366, "Plank smoke", 2, 0, &plank_smoke),
    smoke(fx(4), 353, 368, "Plank smoke", 2, 0, &plank_smoke),
    smoke(fx(5), 335, 495, "Tower Smoke", 2, 0, &tower_smoke),
    smoke(fx(6), 355, 361, "Tower Big Smoke", 2, 0, &tower_smokebig),
    kEnd,
};
} // namespace CineFXSceneDE01

namespace CineFXSceneJK01 {
namespace {
// Every leap-dust row uses bone 2 and the one small-dust record; only the model and window change.
Row leap(uint32_t tag, float b, float e, const char* name, uint32_t model) {
    return Row(tag, b, e, name, zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, model, 2,
               &LeapDust::dust_small)
        .B(0.0f, 1.0f, 0.0f);
}
// No anim callback: vecA is the world point, and the row's vecB, set after the call, is the
// direction.
Row world(uint32_t tag, float b, float e, const char* name, ExhaustEmitter* rec, float x, float y,
          float z) {
    return Row(tag, b, e, name, NCIN_ImpactExhaust_Upd, nullptr, 0, 0, rec).A(x, y, z);
}
} // namespace
NCINEntry g_cinfx_JK01_tvcrash[] = {
    Row(fx(1), 0, 65, "Fruit Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 3)
        .B(0.0f, 0.0f, 50.0f)
        .C(0.0f, 1.0f, 1.0f)
        .D(0.5f, 0.35f, 0.5f),
    Row(fx(1), 70, 89, "Fruit Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 3)
        .B(0.0f, 0.0f, 100.0f)
        .C(0.0f, 0.0f, 5.0f)
        .D(1.0f, 1.0f, 5.0f),
    world(fx(2), 86, 95, "Impact Plume", &Plume::impactPlume, 151.0f, 30.0f, 186.0f)
        .B(0.0f, 0.0f, -1.0f),
    world(fx(3), 89, 95, "Core Explode", &CoreBoom::coreBoom, 150.0f, 20.0f, 200.0f)
        .B(0.0f, 1.0f, 0.0f),
    world(fx(4), 95, 400, "Core Flames", &HotCore::hotCore, 150.0f, 20.0f, 200.0f)
        .B(0.0f, 1.0f, 0.0f),
    world(fx(5), 210, 400, "Core Smoke", &Smolder::smolder, 150.0f, 25.0f, 170.0f)
        .B(0.0f, 1.0f, 0.0f),
    Row(fx(6), 89, 115, "TV Bits-n-Bubs - 13", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 1, 13)
        .B(0.0f, 0.0f, 500.0f)
        .C(0.0f, 0.0f, 25.0f)
        .D(20.0f, 5.0f, 4.0f),
    leap(fx(7), 188, 195, "Leap Dust Qel 188-195", 2),
    leap(fx(8), 198, 205, "Leap Dust VQ", 3),
    leap(fx(8), 220, 225, "Leap Dust VQ", 3),
    leap(fx(8), 240, 245, "Leap Dust VQ", 3),
    leap(fx(8), 257, 263, "Leap Dust VQ", 3),
    leap(fx(8), 278, 283, "Leap Dust VQ", 3),
    leap(fx(8), 300, 305, "Leap Dust VQ", 3),
    leap(fx(8), 323, 329, "Leap Dust VQ", 3),
    leap(fx(8), 350, 356, "Leap Dust VQ", 3),
    leap(fx(8), 370, 377, "Leap Dust VQ", 3),
    leap(fx(8), 393, 398, "Leap Dust VQ", 3),
    leap(fx(9), 222, 230, "Leap Dust Qel", 2),
    leap(fx(10), 250, 255, "Leap Dust Qel - 250", 2),
    leap(fx(11), 270, 278, "Leap Dust Qel - 270", 2),
    leap(fx(12), 290, 297, "Leap Dust Qel - 290", 2),
    leap(fx(13), 320, 329, "Leap Dust Qel - 320", 2),
    leap(fx(14), 350, 356, "Leap Dust Qel - 350", 2),
    leap(fx(15), 370, 377, "Leap Dust Qel - 370", 2),
    leap(fx(16), 393, 398, "Leap Dust Qel - 393", 2),
    kEnd,
};
} // namespace CineFXSceneJK01

namespace CineFXScenePT01 {
namespace {
// All use bone 0 of model 2; five overlapping statue rows and one longer camera row.
Row falls(float b, float e, PuffEmitter* rec) {
    return Row(fx(1), b, e, "Statue Pieces Falls", zCinFX_Generic_Upd, NCIN_NMEPuffPropWash_AR, 2,
               0, rec)
        .B(0.0f, 1.0f, 0.0f);
}
} // namespace
NCINEntry g_cinfx_PT01_statue[] = {
    falls(128, 143, &Dust::statue_dust),
    falls(130, 145, &Dust::statue_dust),
    falls(147, 162, &Dust::statue_dust),
    falls(152, 167, &Dust::statue_dust),
    falls(154, 169, &Dust::statue_dust),
    falls(130, 200, &Dust::camera_dust),
    kEnd,
};
} // namespace CineFXScenePT01

namespace CineFXScenePT02 {
NCINEntry g_PT02_carleap[] = {
    Row(fx(1), 0, 80, "Prop Bubbles", zCinFX_Generic_Upd, zCinFX_BubTrailBoneSimp_AR, 0, 12)
        .C(2.0f, 0.0f, 0.0f)
        .D(0.3f, 0.3f, 0.3f),
    Row(fx(2), 0, 80, "Wake Bubbles", zCinFX_BubbleTrail_Upd, zCinFX_BubbleTrail_AR, 0, 29).trail(),
    Row(fx(3), 0, 18, "Dust Cloud", zCinFX_GenNCINInput_Upd, NCIN_NMEPuffPropWash_AR, 0, 0,
        &g_carleap_01)
        .B(0.0f, 1.0f, 0.0f),
    kEnd,
};
} // namespace CineFXScenePT02

// ---- The cutscene lists -----------------------------------------------------------------------

namespace {
// Each list pairs cutscene names with tables and ends with an empty map.
NCINCutMap sTest[] = {{"cin_test", CineFXTableTest::g_TR02_cin_test, 0}, {}};
NCINCutMap sEnding[] = {{"100_ending", CineFXGeneral::g_cinfx_100Percent, 0}, {}};
NCINCutMap sJelly[] = {{"enemy_critter_intro", IntroJelly::g_BB02_JellyIntro, 0}, {}};
NCINCutMap sTurret[] = {{"enemy_turret_intro", IntroTurret::g_TT01_TurretIntro, 0}, {}};
NCINCutMap sFogger[] = {{"enemy_fogger_intro", IntroFogger::g_BB03_FoggerIntro, 0}, {}};
NCINCutMap sSlammer[] = {{"enemy_slammer_intro", IntroSlammer::g_DE01_SlammerIntro, 0}, {}};
NCINCutMap sBuck[] = {{"enemy_bucketotron_intro", IntroBuckOTron::g_BB03_BuckOTronIntro, 0}, {}};
NCINCutMap sFlinger[] = {{"enemy_flinger_intro", IntroFlinger::g_DE01_FlingerIntro, 0}, {}};
NCINCutMap sSpinner[] = {{"enemy_spinner_intro", IntroSpinner::g_TT01_SpinnerIntro, 0}, {}};
NCINCutMap sPopper[] = {{"enemy_popper_intro", IntroPopper::g_TR02_cin_popperIntro, 0}, {}};
NCINCutMap sZapper[] = {{"enemy_quorv_intro", IntroZapper::g_JK01_introZapper, 0}, {}};
NCINCutMap sFrog[] = {{"boss_frogfish_intro", CinFXFrogFish::g_B101_FrogFishIntro, 0},
                      {"boss_frogfish_death", CinFXFrogFish::g_B101_FrogFishDeath, 0},
                      {}};
NCINCutMap sKorOne[] = {{"boss_korvish01_intro", CinFXKorOne::g_B201_KorOneIntro, 0},
                        {"boss_korvish1_death", CinFXKorOne::g_B201_KorOneDeath, 0},
                        {}};
NCINCutMap sKorTwo[] = {{"boss_korvish02_intro", CinFXKorTwo::g_B301_KorTwoIntro, 0},
                        {"boss_korvish2_death", CinFXKorTwo::g_B301_KorTwoDeath, 0},
                        {}};
NCINCutMap sZorvath[] = {{"zorvath_boss_intro", CinFXZorvath::g_B401_ZorvathIntro, 0},
                         {"boss_zorvath_tran", CinFXZorvath::g_B401_ZorvathTran, 0},
                         {"zorvath_defeat", CinFXZorvath::g_B401_ZorvathDefeat, 0},
                         {"boss_zorvath_death", CinFXZorvath::g_B401_ZorvathDeath, 0},
                         {}};
NCINCutMap sBB02[] = {{"marrowby_bottom", CineFXSceneBB02::g_cinfx_BB02_manager, 0}, {}};
NCINCutMap sDE01[] = {{"cin_pindle_crushed", CineFXSceneDE01::g_cinfx_DE01_tower, 0}, {}};
NCINCutMap sTR02[] = {{"cliff_monster_cine", CineFXSceneTR02::g_cinfx_TR02_cliff, 0},
                      {"cin_monster_retreat", CineFXSceneTR02::g_cinfx_TR02_cave, 0},
                      {}};
NCINCutMap sJK01[] = {{"tv_explode_cine", CineFXSceneJK01::g_cinfx_JK01_tvcrash, 0}, {}};
NCINCutMap sPT01[] = {{"vexmoropolis", CineFXScenePT01::g_cinfx_PT01_statue, 0}, {}};
NCINCutMap sPT02[] = {{"vexmoropolis_drive", CineFXScenePT02::g_PT02_carleap, 0}, {}};
} // namespace

// Twenty-one lists, one per cutscene group, registered in this order by zCineFXAddTables.
NCINCutMap* const g_ncinLists[] = {sTest,    sEnding,  sJelly,  sTurret, sFogger, sSlammer, sBuck,
                                   sFlinger, sSpinner, sPopper, sZapper, sFrog,   sKorOne,  sKorTwo,
                                   sZorvath, sBB02,    sDE01,   sTR02,   sJK01,   sPT01,    sPT02};
// Taken from the array's size, so adding a list to the array updates the count.
const int32_t g_ncinListCount = int32_t(sizeof g_ncinLists / sizeof g_ncinLists[0]);

// Hands every list to zCineFXRegister once per call.
void zCineFXAddTables() {
    for (NCINCutMap* list : g_ncinLists)
        zCineFXRegister(list);
}
