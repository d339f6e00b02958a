/*
 * Builds reaction genres from the scene's genre assets at scene enter, marks each simple object
 * whose model atomic equals a genre's base atomic as reactive, and runs reactions in a fixed pool
 * of activity slots held in `S`. A reaction swaps the object's shared static instance for a
 * private animated instance with its own animation player; `deactivate` frees that instance,
 * restores the static one and keeps the slots packed by moving the last slot into the freed one. A
 * burn ends by giving the static instance the burnt atomic, darkened, and swapping the manager's
 * two records so the burnt one is visible. `zReactiveSceneEnter` must run before the other entry
 * points, since they all read `S`.
 */
#include "game/fx/zReactive.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cstring>

namespace {

// Asset type whose assets each hold a count and a run of genre entries.
constexpr uint32_t kRANM = 0x52414E4D;
// Event the object sends itself each time `startTransition` runs.
constexpr uint32_t kAnimEvent = 195;

// Module state shared by every function here; zeroed at scene enter and exit, so nothing survives
// between scenes.
zReactiveState S = {};
// One zero-initialised sound source passed with every fire spawned by a burn.
zFireSoundSource fire_props = {};

// Default `find_atomic`: id 0 returns null without a lookup.
RpAtomic* sceneAtomic(uint32_t id) {
    return id != 0 ? xModelFindAtomic(id, nullptr) : nullptr;
}

// Default `find_anim`: the asset named by the hash with ".anm" appended; hash 0 gives null.
void* sceneAnim(uint32_t hash) {
    if (hash == 0)
        return nullptr;
    return xSTFindAsset(xStrHashCat(hash, ".anm"), nullptr);
}

// Condition that always passes, so the transitions back to idle have no extra requirement.
uint32_t AlwaysConditional(xAnimTransition*, xAnimSingle*, void*) {
    return 1;
}

// ---------------------------------------------------------------------------------------
// Genres

xAnimState* addState(xAnimTable* table, uint32_t hash, const char* name, uint32_t flags) {
    // Any failed step returns null, and the genre then simply lacks that state; every caller
    // checks each state for null. The file is added under the state's name, which links the state
    // to its animation.
    void* raw = gReactiveServices.find_anim != nullptr ? gReactiveServices.find_anim(hash) : nullptr;
    if (raw == nullptr)
        return nullptr;
    xAnimFile* file = xAnimFileNew(raw, "", 0, nullptr);
    if (file == nullptr)
        return nullptr;
    xAnimState* st = xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f,
                                        nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr,
                                        nullptr);
    if (st == nullptr)
        return nullptr;
    xAnimTableAddFile(table, file, name);
    return st;
}

void loadGenre(zReactiveGenre& g, const zReactiveAssetEntry& e) {
    // Zeroing first leaves every pointer that a skipped lookup never sets as null.
    std::memset(static_cast<void*>(&g), 0, sizeof(g));
    // Null when the service is unset or the id is 0.
    auto atomic = [](uint32_t id) {
        return gReactiveServices.find_atomic != nullptr && id != 0
                   ? gReactiveServices.find_atomic(id)
                   : nullptr;
    };
    g.base = atomic(e.base_model.get());
    g.animated = atomic(e.anim_model.get());
    g.burnt = atomic(e.burnt_model.get());
    g.idle_sound = xSndMgrGetSoundGroup(e.idle_sound.get());
    g.second_sound = xSndMgrGetSoundGroup(e.second_sound.get());
    g.hit_sound = xSndMgrGetSoundGroup(e.hit_sound.get());
    g.table = xAnimTableNew("", 0);
    if (g.table != nullptr) {
        g.idle = addState(g.table, e.idle_anim.get(), "ReactiveIdle", XANIM_STATE_LOOP);
        // Once-only states get XANIM_STATE_AUTO only when an idle state exists for their
        // transitions to return to; without one they get no flags.
        const uint32_t onceFlags = g.idle != nullptr ? XANIM_STATE_AUTO : 0u;
        g.move_through = addState(g.table, e.move_anim.get(), "MoveThrough", onceFlags);
        if (g.move_through != nullptr && g.idle != nullptr)
            xAnimTableNewTransition(g.table, "MoveThrough", "ReactiveIdle", AlwaysConditional,
                                    nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0, 0.0f, nullptr);
        g.hit = addState(g.table, e.hit_anim.get(), "Hit", onceFlags);
        if (g.hit != nullptr && g.idle != nullptr)
            xAnimTableNewTransition(g.table, "Hit", "ReactiveIdle", AlwaysConditional, nullptr,
                                    0x10, 0, 0.0f, 0.0f, 0, 0, 0.0f, nullptr);
        // Burn gets no transition, so it stays the current state until the reaction ends.
        g.burn = addState(g.table, e.burn_anim.get(), "Burn", 0);
    }
    const float d = e.distance.get();
    // Distances are kept squared so they compare directly with squared distances: distance 10
    // gives dist2 100.
    g.dist2 = d * d;
    g.burn_time = e.burn_time.get();
    g.flame_size = e.flame_size.get();
    g.fire_radius = e.fire_radius.get();
    const float last = e.last.get();
    g.last2 = last * last;
    if (g.burn != nullptr && g.burn->Data != nullptr && g.burn_time > 0.0f)
        g.burn->Speed = g.burn->Data->Duration / g.burn_time;
}

void loadGenres() {
    S.genres = nullptr;
    S.genres_size = 0;
    // Two passes: the first totals the entries of all assets to size one allocation, the second
    // fills it. If the total is 0 or the allocation fails, `genres` stays null and scene enter
    // stops early.
    const int assets = xSTAssetCountByType(kRANM);
    int32_t total = 0;
    for (int i = 0; i < assets; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(kRANM, i, &size);
        total += zReactiveEntryCount(xAssetView(data, size));
    }
    if (total <= 0)
        return;
    S.genres = static_cast<zReactiveGenre*>(
        xMemAlloc(gActiveHeap, static_cast<unsigned>(sizeof(zReactiveGenre) * total), 0));
    if (S.genres == nullptr)
        return;
    for (int i = 0; i < assets; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(kRANM, i, &size);
        const xAssetView view(data, size);
        const int32_t n = zReactiveEntryCount(view);
        for (int32_t k = 0; k < n && S.genres_size < total; k++) {
            const zReactiveAssetEntry* e =
                view.at<zReactiveAssetEntry>(0x10 + static_cast<size_t>(k) * 60);
            if (e != nullptr)
                loadGenre(S.genres[S.genres_size++], *e);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Objects

void makeReactive(zEntSimpleObj& o, zReactiveGenre* g) {
    // Gives the object the genre's animation table, marks it reactive and hittable, sets its
    // collision fields and clears any activity pointer.
    o.ent.atbl = g->table;
    o.sflags |= ZSIMPLE_REACTIVE;
    o.ent.ent.extraFlags |= XENT_HITTABLE;
    o.ent.ent.collisionType = 0;
    o.ent.ent.collCheckMask = 4;
    o.ent.ent.collPenMask = 0;
    o.reactiveActivity = nullptr;
    o.reactiveGenre = g;
}

// Puts the atomic on the instance with its buckets and pipe.
void setAtomic(xModelInstance* m, RpAtomic* atomic) {
    if (m == nullptr || atomic == nullptr)
        return;
    // Pipe settings come from the atomic's first bucket when it has one, otherwise from
    // `xModelGetPipe`; a layer of 0 becomes 24 either way.
    m->Atomic = atomic;
    m->Bucket = xModelBucket_GetBuckets(atomic);
    if (m->Bucket != nullptr && m->Bucket[0] != nullptr) {
        const xModelPipe& pipe = m->Bucket[0]->Pipe;
        m->PipeFlags = pipe.Flags;
        m->Layer = pipe.Layer;
        m->AlphaDiscard = pipe.AlphaDiscard;
        m->PipeExtra = pipe.Extra;
    } else {
        m->Bucket = nullptr;
        const xModelPipeLookup& pipe = xModelGetPipe(atomic);
        m->PipeFlags = pipe.PipeFlags;
        m->Layer = pipe.Value0;
        m->AlphaDiscard = pipe.Value1;
        m->PipeExtra = pipe.Extra;
    }
    if (m->Layer == 0)
        m->Layer = 24;
}

void swapEntries(zEntSimpleObj& o) {
    zSimpleMgr* cur = o.simpleMgr;
    zSimpleMgr* extra = o.simpleMgrExtra;
    // No-op unless both records exist. The visible bit moves from the old current record to the
    // new one, so the visibility stays the same while the drawn record changes.
    if (cur == nullptr || extra == nullptr)
        return;
    const uint32_t vis = cur->flags & ZSIMPLEMGR_VISIBLE;
    cur->flags &= ~ZSIMPLEMGR_VISIBLE;
    extra->flags = (extra->flags & ~ZSIMPLEMGR_VISIBLE) | vis;
    o.simpleMgr = extra;
    o.simpleMgrExtra = cur;
}

// The instance the object's current manager record draws (its static model).
xModelInstance* staticModel(zEntSimpleObj& o) {
    // With no manager record, the instance saved by `activate` is used.
    return o.simpleMgr != nullptr ? o.simpleMgr->model : o.reactiveStatic;
}

bool showsBurnt(const zEntSimpleObj& o) {
    // True once the drawn instance carries the burnt atomic; new reactions are refused from then
    // on.
    const xModelInstance* m = o.ent.ent.model;
    return o.reactiveGenre != nullptr && o.reactiveGenre->burnt != nullptr && m != nullptr &&
           m->Atomic == o.reactiveGenre->burnt;
}

xAnimState* currentState(const zEntSimpleObj& o) {
    const xModelInstance* m = o.ent.ent.model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr)
        return nullptr;
    return m->Anim->Single[0].State;
}

bool activate(zEntSimpleObj& o) {
    zReactiveGenre* g = o.reactiveGenre;
    // Refuses with no genre, a burnt model, every slot in use, or no animated atomic.
    if (g == nullptr || showsBurnt(o) || S.activities_used >= S.activities_size ||
        g->animated == nullptr)
        return false;
    xModelInstance* old = o.ent.ent.model;
    xModelInstance* m = xModelInstanceAllocReuse(g->animated, &o, 0, 0, nullptr, nullptr);
    if (m == nullptr)
        return false;
    // If no animation player can be had, the fresh instance is freed so nothing leaks.
    if (xAnimScenePool == nullptr ||
        (m->Anim = xAnimPoolAlloc(xAnimScenePool, &o, g->table, m)) == nullptr) {
        xModelInstanceFree(m);
        return false;
    }
    if (old != nullptr) {
        // The light kit and first matrix are copied from the static instance, so the animated
        // model shows with the same lighting and placement.
        m->LightKit = old->LightKit;
        if (m->Mat != nullptr && old->Mat != nullptr)
            m->Mat[0] = old->Mat[0];
    }
    xModelUpdate(m, 0.0f);
    xModelEval(m);
    // The static instance is saved so `deactivate` can put it back.
    o.reactiveStatic = old;
    o.ent.ent.model = m;
    zReactiveAnimationData& a = S.activities[S.activities_used++];
    // Without an idle state the flag is set at once, which lets `updateActivity` end the reaction
    // when its first animation finishes.
    a.flags = g->idle == nullptr ? ZREACT_NO_IDLE : 0u;
    a.object = &o;
    a.genre = g;
    a.sound = -1;
    o.reactiveActivity = &a;
    return true;
}

void deactivate(zReactiveAnimationData& a) {
    zEntSimpleObj& o = *a.object;
    zReactiveGenre* g = a.genre;
    // Read before the swap, because `currentState` looks at the animated instance that is freed
    // next.
    const bool was_burning = g->burn != nullptr && currentState(o) == g->burn;
    xModelInstance* animated = o.ent.ent.model;
    xModelInstance* back = staticModel(o);
    // The animated instance is freed only when it is not the static one being restored.
    if (animated != nullptr && animated != back) {
        if (animated->Anim != nullptr) {
            xAnimPoolFree(animated->Anim);
            animated->Anim = nullptr;
        }
        xModelInstanceFree(animated);
    }
    o.ent.ent.model = back;
    o.reactiveStatic = nullptr;
    if (a.sound != -1)
        xSndMgrStop(a.sound);
    o.reactiveActivity = nullptr;
    // Keeps slots packed: with 3 in use and slot 0 removed, slot 2 is copied into 0 and 2 remain.
    // `a` then holds another reaction, so `g` and `o` are kept in locals and its moved object's
    // pointer is updated.
    const int32_t i = static_cast<int32_t>(&a - S.activities);
    S.activities_used--;
    if (i != S.activities_used) {
        a = S.activities[S.activities_used];
        a.object->reactiveActivity = &a;
    }
    // A reaction that ends while burning leaves the static instance with the burnt atomic at 0.4
    // colour, and the manager's records are swapped so that one is drawn.
    if (was_burning && g->burnt != nullptr && back != nullptr) {
        setAtomic(back, g->burnt);
        back->RedMultiplier = back->GreenMultiplier = back->BlueMultiplier = 0.4f;
        back->Flags |= XMODEL_COLOR_MUL;
        swapEntries(o);
    }
}

void startTransition(zEntSimpleObj& o, xAnimState* to) {
    xModelInstance* m = o.ent.ent.model;
    // Nothing happens without an animation player, or when the target state is already current.
    if (m == nullptr || m->Anim == nullptr || to == nullptr || currentState(o) == to)
        return;
    xAnimTransition* t = xAnimTempTransitionAlloc(nullptr);
    if (t != nullptr) {
        t->Dest = to;
        t->SrcTime = 0.0f;
        t->DestTime = 0.0f;
        t->BlendRecip = 4.0f;
        xAnimPlayStartTransition(m->Anim, t);
    }
    // The event is sent even if no transition could be allocated.
    const float p[4] = {0, 0, 0, 0};
    zEntEvent(&o.ent.ent.base, 0, &o.ent.ent.base, kAnimEvent, p, xParamWidget::none(), 0,
              FORCE_EVENT_ALWAYS);
}

// Starts a reaction or finds the running one; false when nothing may happen.
bool reaction(zEntSimpleObj& o) {
    zReactiveGenre* g = o.reactiveGenre;
    // A new reaction starts through `activate`; a running one refuses only while burning.
    if (o.reactiveActivity == nullptr)
        return activate(o);
    return !(g->burn != nullptr && currentState(o) == g->burn);
}

void animateHit(zEntSimpleObj& o) {
    zReactiveGenre* g = o.reactiveGenre;
    if (g == nullptr || g->hit == nullptr || !reaction(o))
        return;
    startTransition(o, g->hit);
    xSndMgrPlay(g->hit_sound, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void applyFireDamage(zEntSimpleObj& o) {
    zReactiveGenre* g = o.reactiveGenre;
    // Checks run in order: no burnt atomic or already burnt, then already burning, then whether a
    // reaction can start. Any of these stops it.
    if (g == nullptr || g->burnt == nullptr || showsBurnt(o))
        return;
    if (o.reactiveActivity != nullptr && o.reactiveActivity->flags & ZREACT_BURNING)
        return;
    if (!reaction(o))
        return;
    // `reaction` succeeded, so an activity and its animated instance exist here.
    zReactiveAnimationData* a = o.reactiveActivity;
    a->flags |= ZREACT_BURNING;
    xModelInstance* m = o.ent.ent.model;
    // Full colour with the multiplier on, which `updateActivity` then darkens over the burn.
    m->Flags |= XMODEL_COLOR_MUL;
    m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 1.0f;
    if (g->burn != nullptr)
        startTransition(o, g->burn);
    zFire::spawn_data spawn = {};
    spawn.flags = ZFIRE_GROUND | ZFIRE_EXPLODE;
    spawn.normal = {0, 1, 0};
    spawn.size = g->flame_size;
    spawn.life = g->burn_time;
    spawn.sound_source = &fire_props;
    // Scaled by the model's x scale unless that is 0: fire_radius 2 at scale 1.5 gives 3.
    float radius = g->fire_radius;
    const float scale = m->Scale.x;
    if (scale != 0.0f)
        radius *= scale;
    if (gReactiveServices.emit_sphere != nullptr)
        gReactiveServices.emit_sphere(spawn, xBoundCenter(o.ent.ent.bound), radius);
}

void updateActivity(zReactiveAnimationData& a, float dt, bool& ended) {
    ended = false;
    zEntSimpleObj& o = *a.object;
    xModelInstance* m = o.ent.ent.model;
    xAnimState* st = currentState(o);
    float t = 0.0f, duration = 0.0f;
    if (m != nullptr && m->Anim != nullptr && st != nullptr) {
        t = m->Anim->Single[0].Time;
        duration = st->Data != nullptr ? st->Data->Duration : 0.0f;
    }
    // With any flag set, the reaction ends once this step reaches the end of the current
    // animation. For t 1.8, duration 2 and dt 0.25, left is 0.2, so it ends. With no flags, a
    // looping idle never ends this way.
    const float left = duration - t;
    if (a.flags != 0 && dt >= left) {
        deactivate(a);
        ended = true;
        return;
    }
    // Darkens linearly from 1 to 0.4 over the burn; halfway through the multiplier is 0.7.
    if (st != nullptr && st == a.genre->burn && duration > 0.0f) {
        const float c = 1.0f - 0.6f * t / duration;
        m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = c;
    }
    // The idle sound starts once per reaction; its handle is kept so `deactivate` can stop it.
    if (st != nullptr && st == a.genre->idle && a.genre->idle_sound != nullptr && a.sound == -1)
        a.sound = xSndMgrPlay(a.genre->idle_sound, 0, &m->Mat->pos, nullptr, nullptr, nullptr,
                              nullptr);
    if (m != nullptr) {
        xModelUpdate(m, dt);
        xModelEval(m);
    }
}

// Grid-walk callback that collects distinct reactive objects whose bound touches the sphere.
// Returning false stops the walk once `out` is full.
struct hit_walk {
    xBound bound;
    zEntSimpleObj** out;
    int max;
    int found;
    bool operator()(xEnt* ent) {
        if (found >= max)
            return false;
        // Only a simple object by its kind has the record read below.
        if (ent == nullptr || ent->base.kind != &zEntSimpleObjKind)
            return true;
        zEntSimpleObj* o = reinterpret_cast<zEntSimpleObj*>(ent);
        if (!(o->sflags & ZSIMPLE_REACTIVE) || o->reactiveGenre == nullptr)
            return true;
        if (!xBoundHitsBound(bound, ent->bound))
            return true;
        // Skips duplicates, because the same object may be reached again, for example through the
        // second grid.
        for (int i = 0; i < found; i++)
            if (out[i] == o)
                return true;
        out[found++] = o;
        return found < max;
    }
};

} // namespace

zReactiveServices zReactiveDefaultServices() {
    // The scene lookups above and the fire module's sphere emitter.
    return {sceneAtomic, sceneAnim, zFire::emit_sphere};
}
zReactiveServices gReactiveServices = zReactiveDefaultServices();

const zReactiveState& zReactiveGetState() {
    return S;
}

int32_t zReactiveEntryCount(xAssetView asset) {
    const be<int32_t>* count = asset.at<be<int32_t>>(0x0C);
    if (count == nullptr)
        return 0;
    // A count of zero or less gives 0. Otherwise the result is limited to the whole entries after
    // the 16-byte header: size 136 with count 5 fits (136 − 16) / 60 = 2, so 2. The 64-bit maths
    // keeps a size below 16 negative instead of letting it wrap.
    const int64_t n = count->get();
    if (n <= 0)
        return 0;
    const int64_t fit = (static_cast<int64_t>(asset.size) - 0x10) / 60;
    return static_cast<int32_t>(n < fit ? n : fit);
}

void zReactiveSceneEnter() {
    // The shutdown hook is added only once, however many scenes are entered.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        hostAddShutdownHook(zReactiveSceneExit);
    }
    S = {};
    loadGenres();
    if (S.genres_size == 0)
        return;
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    int32_t reactive = 0;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || b->kind != &zEntSimpleObjKind)
            continue;
        zEntSimpleObj& o = *reinterpret_cast<zEntSimpleObj*>(b);
        // Pointers are cleared on every simple object, and the first genre whose base atomic
        // matches wins.
        o.reactiveGenre = nullptr;
        o.reactiveActivity = nullptr;
        const xModelInstance* m = o.ent.ent.model;
        if (m == nullptr || m->Atomic == nullptr)
            continue;
        for (int32_t k = 0; k < S.genres_size; k++) {
            if (S.genres[k].base == m->Atomic) {
                makeReactive(o, &S.genres[k]);
                reactive++;
                break;
            }
        }
    }
    S.total_reactives = reactive;
    // Slots are the smaller of the reactive count and ZREACTIVE_SLOTS; a failed allocation leaves
    // 0 slots.
    S.activities_size = reactive < ZREACTIVE_SLOTS ? reactive : ZREACTIVE_SLOTS;
    if (S.activities_size > 0) {
        S.activities = static_cast<zReactiveAnimationData*>(xMemAlloc(
            gActiveHeap,
            static_cast<unsigned>(sizeof(zReactiveAnimationData) * S.activities_size), 0));
        if (S.activities == nullptr)
            S.activities_size = 0;
    }
    if (S.activities_size > 0)
        S.allow = sc->sceneID != 0;
}

void zReactiveReset() {
    // `deactivate` moves the last slot into slot 0, so removing slot 0 repeatedly empties the
    // pool.
    while (S.activities_used > 0)
        deactivate(S.activities[0]);
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || S.genres_size == 0)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || b->kind != &zEntSimpleObjKind)
            continue;
        zEntSimpleObj& o = *reinterpret_cast<zEntSimpleObj*>(b);
        zReactiveGenre* g = o.reactiveGenre;
        if (g == nullptr)
            continue;
        makeReactive(o, g);
        xModelInstance* m = o.ent.ent.model;
        // Burnt objects get their base atomic and plain colour back, and the records are swapped
        // back so the base record is drawn again.
        if (m != nullptr && m->Atomic != g->base) {
            setAtomic(m, g->base);
            m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 1.0f;
            m->Flags &= ~XMODEL_COLOR_MUL;
            swapEntries(o);
        }
    }
}

void zReactiveSceneExit() {
    // Nothing is freed or restored: the memory and the objects go with the scene.
    S = {};
}

void zReactiveUpdate(float dt) {
    // `i` does not advance on an end, because the last slot was moved into slot i.
    for (int32_t i = 0; i < S.activities_used;) {
        bool ended = false;
        updateActivity(S.activities[i], dt, ended);
        if (!ended)
            i++;
    }
}

void zReactiveRender() {
    for (int32_t i = 0; i < S.activities_used; i++)
        xModelRender(S.activities[i].object->ent.ent.model);
}

bool zReactiveSelectLOD(zEntSimpleObj& o, float d2) {
    zReactiveGenre* g = o.reactiveGenre;
    if (g == nullptr)
        return false;
    // Near means d2 is within half of dist2: with distance 10, within d2 50, about 7.07 units.
    const bool near = d2 <= 0.5f * g->dist2 && S.allow;
    zReactiveAnimationData* a = o.reactiveActivity;
    if (!near) {
        if (a == nullptr)
            return false;
        // A running reaction out of range is flagged to end after its current animation and is
        // still drawn until then.
        a->flags |= ZREACT_OUT_OF_RANGE;
        return true;
    }
    if (a == nullptr) {
        if (!activate(o))
            return false;
        a = o.reactiveActivity;
    } else if (g->burn != nullptr && currentState(o) == g->burn) {
        return false;
    }
    // Clearing these flags cancels a pending end when the object comes back into range.
    a->flags &= ~(ZREACT_OUT_OF_RANGE | ZREACT_END);
    return true;
}

void zReactiveDeactivate(zEntSimpleObj& o, bool at_once) {
    zReactiveAnimationData* a = o.reactiveActivity;
    if (a == nullptr)
        return;
    const zReactiveGenre* g = a->genre;
    // Immediate unless burning; otherwise the reaction is flagged to end when its current
    // animation runs out.
    if (at_once && !(g->burn != nullptr && currentState(o) == g->burn))
        deactivate(*a);
    else
        a->flags |= ZREACT_END;
}

int zReactiveCountExtraModels(zEntSimpleObj** objects, unsigned count) {
    int n = 0;
    // A null array counts as none.
    for (unsigned i = 0; objects != nullptr && i < count; i++)
        if (objects[i] != nullptr && zReactiveNeedExtraModel(*objects[i]))
            n++;
    return n;
}

bool zReactiveNeedExtraModel(const zEntSimpleObj& o) {
    return (o.sflags & ZSIMPLE_REACTIVE) && o.reactiveGenre != nullptr &&
           o.reactiveGenre->burnt != nullptr;
}

void zReactivePreBucket(zEntSimpleObj& o) {
    if (!zReactiveNeedExtraModel(o))
        return;
    xModelInstance* m = o.ent.ent.model;
    if (m == nullptr)
        return;
    const zReactiveGenre* g = o.reactiveGenre;
    // Toggles between base and burnt. Called before each of the two records, starting from base,
    // it gives burnt and then base again, so the model ends on its starting atomic.
    setAtomic(m, m->Atomic == g->base ? g->burnt : g->base);
}

void zReactiveAddExtraSimpleMgr(zEntSimpleObj& o, zSimpleMgr* entry) {
    zSimpleMgr* first = o.simpleMgr;
    if (first == nullptr || entry == nullptr || o.reactiveGenre == nullptr)
        return;
    const uint32_t vis = first->flags & ZSIMPLEMGR_VISIBLE;
    // The record holding the base atomic becomes current and takes over the visible bit; the other
    // is hidden. Both draw the same instance and matrix.
    zSimpleMgr* base = first->atomic[0] == o.reactiveGenre->base ? first : entry;
    zSimpleMgr* other = base == first ? entry : first;
    base->flags = (base->flags & ~ZSIMPLEMGR_VISIBLE) | vis;
    other->flags &= ~ZSIMPLEMGR_VISIBLE;
    base->model = other->model = o.ent.ent.model;
    base->matrix = other->matrix = o.ent.ent.model != nullptr ? o.ent.ent.model->Mat : nullptr;
    o.simpleMgr = base;
    o.simpleMgrExtra = other;
}

int zReactiveHitTestSphere(zEntSimpleObj** out, int max, const xSphere& sphere) {
    if (out == nullptr || max <= 0)
        return 0;
    hit_walk walk = {};
    walk.bound.type = XBOUND_TYPE_SPHERE;
    walk.bound.sph.center = sphere.center;
    walk.bound.sph.r = sphere.r;
    // Builds a sphere bound with its quick-cull data, then walks the second grid only while `out`
    // has room.
    xQuickCullForBound(&xqc_def_ctrl, &walk.bound.qcd, &walk.bound);
    walk.out = out;
    walk.max = max;
    if (colls_grid.cells != nullptr)
        xGridCheckBound(colls_grid, walk.bound, walk.bound.qcd, walk);
    if (walk.found < max && colls_oso_grid.cells != nullptr)
        xGridCheckBound(colls_oso_grid, walk.bound, walk.bound.qcd, walk);
    return walk.found;
}

void zReactiveDamage(zEntSimpleObj& o, zHitSource source, float amount) {
    if (!(o.sflags & ZSIMPLE_REACTIVE) || o.reactiveGenre == nullptr)
        return;
    const int32_t s = static_cast<int32_t>(source);
    // Fire sources with amount 0 or less do nothing; every other source plays the hit whatever the
    // amount.
    if (s == 19 || (s >= 2 && s <= 6)) {
        if (amount > 0.0f)
            applyFireDamage(o);
        return;
    }
    animateHit(o);
}
