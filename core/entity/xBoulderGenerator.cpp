/*
 * Runs a boulder generator. At setup it finds its spawn point, which is either a bare position or
 * an object, and gathers the boulders reached through its connect links into a pool with one age
 * per boulder. It also works out the spin and two axes perpendicular to the launch velocity. On
 * generate or launch events it picks a boulder from the pool and restarts it at the spawn point
 * plus the offset. It then sets the velocity either from the asset's launch velocity with random
 * spread and speed, or as a throw that reaches a target in a given time. Init runs before Setup,
 * and Setup before any event; the game supplies object lookup, event sending and player data
 * through the hooks.
 */
#include "core/entity/xBoulderGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEntBoulder.h"
#include "core/group/xGroup.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"

#include <cmath>

namespace {

// Events this generator answers or sends, and the link event that marks a boulder or group
// connection.
constexpr uint32_t EV_RESET = 10;
constexpr uint32_t EV_CONNECT_IOWNYOU = 307;
constexpr uint32_t EV_GENERATE_BOULDER = 369;
constexpr uint32_t EV_LAUNCH_AT_WIDGET = 370;
constexpr uint32_t EV_LAUNCH_AT_POINT = 371;
constexpr uint32_t EV_LAUNCH_AT_PLAYER = 372;
constexpr uint32_t EV_BORN = 549;

constexpr float kDegToRad = 0.017453292f;
// Groups inside groups deeper than this are taken as a cycle in the data and not entered.
constexpr int kMaxGroupDepth = 16;

// Game hooks: each call site checks its hook for null and then does nothing, except asset lookup,
// which falls back to xSTFindAsset.
xBoulderGeneratorGameHooks sHooks{};

// Scales a 32-bit random integer by about 2^-32, giving a value from 0 up to about 1.
float urand() {
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f;
}

xVec3 vecOf(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

xVec3 cross(const xVec3& a, const xVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

xBase* findObject(uint32_t id) {
    return sHooks.findObject != nullptr ? sHooks.findObject(id) : nullptr;
}

// Always counts but stores only when out is non-null, so a null out gives just the count used to
// size the pool.
void append(xEntBoulder* b, xEntBoulder** out, int32_t& n) {
    if (out != nullptr)
        out[n] = b;
    n++;
}

// `path` holds the groups being entered, so a group that holds itself (directly or further
// down) is not entered again, and nesting deeper than kMaxGroupDepth is not followed.
void recurseChild(xBase* obj, xEntBoulder** out, int32_t& n, const xGroup** path, int depth) {
    if (obj == nullptr)
        return;
    if (xEntBoulder_Is(obj)) {
        // An inert boulder (its asset cut short) cannot be thrown.
        xEntBoulder* b = reinterpret_cast<xEntBoulder*>(obj);
        if (b->basset != nullptr && b->ent.frame != nullptr)
            append(b, out, n);
        return;
    }
    // Anything other than a boulder or a group is skipped; depth is checked before path[depth] is
    // written, so path never goes past its kMaxGroupDepth slots.
    if (obj->kind != &xGroupKind || depth >= kMaxGroupDepth)
        return;
    xGroup* g = reinterpret_cast<xGroup*>(obj);
    for (int i = 0; i < depth; i++)
        if (path[i] == g)
            return;
    path[depth] = g;
    const uint32_t count = xGroupGetCount(g);
    for (uint32_t i = 0; i < count; i++)
        recurseChild(xGroupGetItemPtr(g, i), out, n, path, depth + 1);
}

// The spawn object's model matrix, or null for a bare position or an object without one.
const xMat4x3* spawnMatrix(const xBoulderGenerator* gen) {
    if (gen->object_is_pos || gen->object == nullptr || !xBaseIsEntity(gen->object))
        return nullptr;
    const xEnt* ent = xEntFromBase(gen->object);
    return ent->model != nullptr ? ent->model->Mat : nullptr;
}

xVec3 rotated(const xMat4x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

// Each throw ages every boulder by one and drops the thrown one to 1. Example with 3 boulders
// starting at zero: throwing 0 and then 1 leaves ages 2, 1, 2.
void ageAll(xBoulderGenerator* gen, int32_t chosen) {
    for (int32_t i = 0; i < gen->num_boulders; i++)
        gen->ages[i]++;
    gen->ages[chosen] = 1;
}

// Takes the boulder out of where it is and puts it at the spawn object.
void place(xBoulderGenerator* gen, xEntBoulder* b, bool scatter) {
    xEnt* ent = &b->ent;
    // A spawn object that is this very boulder and still visible stays where it is, with no
    // restart and no born event.
    const bool isSpawn = gen->object == &ent->base;
    if (isSpawn && xEntIsVisible(ent))
        return;
    xEntBoulder_Restart(b);
    if (sHooks.sendEvent != nullptr)
        sHooks.sendEvent(&gen->base, &ent->base, EV_BORN);
    ent->update = xEntBoulder_Update;

    const xBoulderGeneratorAsset& a = *gen->asset;
    const xMat4x3* sm = spawnMatrix(gen);
    xVec3 pos = gen->object_pos;
    if (sm != nullptr) {
        pos = sm->pos;
        const xEnt* spawn = xEntFromBase(gen->object);
        // Orientation is copied from the spawn object only when both share a model info id;
        // otherwise the boulder keeps its own axes.
        if (spawn->asset != nullptr && ent->asset != nullptr &&
            spawn->asset->modelInfoID == ent->asset->modelInfoID) {
            xMat4x3& fm = ent->frame->transform;
            fm.right = sm->right;
            fm.up = sm->up;
            fm.at = sm->at;
            if (ent->model != nullptr) {
                ent->model->Mat[0].right = sm->right;
                ent->model->Mat[0].up = sm->up;
                ent->model->Mat[0].at = sm->at;
            }
        }
    }
    const xVec3 offset = vecOf(a.offset);
    // With the local flag and a spawn matrix, the offset and later the spin axis are turned into
    // the spawn object's frame; a bare position always uses them as world values.
    const bool local = sm != nullptr && (a.flags & XBOULDERGEN_LOCAL);
    pos += local ? rotated(*sm, offset) : offset;
    // Each axis moves by up to offset_rand either way, k*2*(u-0.5): for example, k = 2 and u =
    // 0.75 gives +1.
    if (scatter && a.offset_rand != 0.0f) {
        const float k = a.offset_rand;
        pos.x += k * 2.0f * (urand() - 0.5f);
        pos.y += k * 2.0f * (urand() - 0.5f);
        pos.z += k * 2.0f * (urand() - 0.5f);
    }
    // Frame, model matrix and bound are all given the new position so they agree.
    ent->frame->transform.pos = pos;
    if (ent->model != nullptr)
        ent->model->Mat[0].pos = pos;
    if (ent->boundUpdate != nullptr)
        ent->boundUpdate(ent, &pos);

    b->spin_axis = gen->spin_axis;
    if (local) {
        const xVec3 axis = rotated(*sm, gen->spin_axis);
        xVec3Normalize(&b->spin_axis, &axis);
    }
    b->spin_speed = gen->spin_speed;
}

// The generator can throw: it has its asset, boulders and a spawn object.
bool canThrow(const xBoulderGenerator* gen) {
    return gen->asset != nullptr && gen->num_boulders > 0 &&
           (gen->object_is_pos || spawnMatrix(gen) != nullptr);
}

} // namespace

void xBoulderGeneratorSetGameHooks(const xBoulderGeneratorGameHooks& hooks) {
    sHooks = hooks;
}

int32_t RecurseLinks(const xLinkAsset* links, int32_t count, xEntBoulder** out) {
    int32_t n = 0;
    // Only links whose destination event is EV_CONNECT_IOWNYOU contribute, and each starts a fresh
    // group path, so a boulder reached by two links is counted twice.
    for (int32_t i = 0; links != nullptr && i < count; i++) {
        if (links[i].dstEvent != EV_CONNECT_IOWNYOU)
            continue;
        const xGroup* path[kMaxGroupDepth];
        recurseChild(findObject(links[i].dstAssetID), out, n, path, 0);
    }
    return n;
}

void xBoulderGenerator_Init(xBase& base, xAssetView view) {
    // The base is taken as the start of the generator record. Fields are cleared first, so a
    // rejected record leaves a generator with no asset, no links and no event handler.
    xBoulderGenerator* gen = reinterpret_cast<xBoulderGenerator*>(&base);
    if (const xDynAsset* header = view.at<xDynAsset>(0))
        xBaseInit(&base, header);
    base.link = nullptr;
    base.eventFunc = nullptr;
    gen->asset = nullptr;
    gen->num_boulders = 0;
    gen->next_boulder = 0;
    gen->boulders = nullptr;
    gen->ages = nullptr;
    gen->object_is_pos = 0;
    gen->object = nullptr;
    gen->object_pos = g_O3;
    const xBoulderGeneratorAsset* asset = view.at<xBoulderGeneratorAsset>(0);
    // A record or links cut short leave a generator that ignores its events.
    if (asset == nullptr || !xBaseSetLinks(&base, view, sizeof(xBoulderGeneratorAsset))) {
        base.linkCount = 0;
        return;
    }
    // The event handler is set only once both the record and its links have fit.
    gen->asset = asset;
    base.eventFunc = xBoulderGenerator_EventCB;
}

void xBoulderGenerator_Setup(xBoulderGenerator* gen) {
    const xBoulderGeneratorAsset* a = gen->asset;
    if (a == nullptr)
        return;

    // A spawn asset of exactly 12 bytes is read as three floats, a bare position; anything else,
    // including id 0 or a missing asset, is looked up as an object by id.
    uint32_t size = 0;
    const uint32_t id = a->object;
    void* data = nullptr;
    if (id != 0)
        data = sHooks.findAsset != nullptr ? sHooks.findAsset(id, &size) : xSTFindAsset(id, &size);
    const xAssetView spawn(data, size);
    if (spawn.size == 12) {
        gen->object_is_pos = 1;
        gen->object_pos = {spawn.f32(0), spawn.f32(4), spawn.f32(8)};
        gen->object = nullptr;
    } else {
        gen->object_is_pos = 0;
        gen->object = findObject(id);
    }

    // Two passes: the first only counts, then one block holds n boulder pointers followed by n
    // 4-byte ages. If the allocation fails the pool is left empty, and canThrow then refuses every
    // throw.
    const int32_t n = RecurseLinks(gen->base.link, gen->base.linkCount, nullptr);
    gen->num_boulders = 0;
    if (n > 0) {
        void* block =
            xMemAlloc(gActiveHeap, static_cast<uint32_t>(n) * (sizeof(xEntBoulder*) + 4), 0);
        if (block != nullptr) {
            gen->boulders = static_cast<xEntBoulder**>(block);
            gen->ages = reinterpret_cast<int32_t*>(gen->boulders + n);
            gen->num_boulders = RecurseLinks(gen->base.link, gen->base.linkCount, gen->boulders);
        }
    }
    // Setting next_boulder to the pool size puts it out of range, so the first pick starts its
    // scan at boulder 0.
    gen->next_boulder = gen->num_boulders;

    const xVec3 spin = vecOf(a->spin);
    // The spin's x and y are swapped before normalizing; the vector's length, taken as degrees,
    // becomes spin_speed in radians, so a length of 180 gives about 3.14.
    const xVec3 axis = {spin.y, spin.x, spin.z};
    const float len = xVec3Normalize(&gen->spin_axis, &axis);
    gen->spin_speed = len * kDegToRad;

    const xVec3 V = vecOf(a->launch_vel);
    gen->launch_speed = xsqrt(dot(V, V));
    gen->perp1 = g_O3;
    gen->perp2 = g_O3;
    if (gen->launch_speed > 1e-5f) {
        // p is perpendicular to V because their dot product cancels term by term. perp2 = V x
        // perp1 is perpendicular to both, and after scaling both axes have V's length. Example: V
        // = (0, 0, 10) gives perp1 = (7.07, -7.07, 0) and perp2 = (7.07, 7.07, 0).
        const xVec3 p = {V.z - V.y, V.x - V.z, V.y - V.x};
        xVec3Normalize(&gen->perp1, &p);
        gen->perp2 = cross(V, gen->perp1);
        gen->perp1 *= gen->launch_speed;
    }

    // Every pooled boulder starts out dead with age 0.
    for (int32_t i = 0; i < gen->num_boulders; i++) {
        xEntBoulder_Kill(gen->boulders[i]);
        gen->ages[i] = 0;
    }
}

// Scans the pool round-robin from next_boulder, and the first invisible boulder wins at once.
// Otherwise, among boulders aged at least n/2, one with its event cull state set beats one
// without, and the older wins between equals. If none qualifies, an index is drawn at random.
// Example with n = 4: while all are visible, only boulders aged 2 or more may be reused.
int32_t GetBoulderForGenerating(xBoulderGenerator* gen) {
    const int32_t n = gen->num_boulders;
    if (n <= 0)
        return -1;
    int32_t start = gen->next_boulder;
    if (start < 0 || start >= n)
        start = 0;
    int32_t chosen = -1;
    int32_t candidate = -1;
    for (int32_t k = 0; k < n && chosen < 0; k++) {
        const int32_t i = (start + k) % n;
        const xEnt* ent = &gen->boulders[i]->ent;
        if (!xEntIsVisible(ent)) {
            chosen = i;
            break;
        }
        if (gen->ages[i] < n / 2)
            continue;
        if (candidate < 0) {
            candidate = i;
            continue;
        }
        const bool culled = ent->eventCullState != 0;
        const bool candCulled = gen->boulders[candidate]->ent.eventCullState != 0;
        if ((culled && !candCulled) ||
            (culled == candCulled && gen->ages[i] > gen->ages[candidate]))
            candidate = i;
    }
    if (chosen < 0)
        chosen = candidate;
    if (chosen < 0) {
        // Truncation gives 0 to n-2 unless the product rounds up to n-1 or more; the clamp caps
        // the index at n-1.
        chosen = static_cast<int32_t>(static_cast<float>(n - 1) * urand());
        if (chosen > n - 1)
            chosen = n - 1;
    }
    // The next scan starts just after the chosen boulder and wraps to 0.
    gen->next_boulder = chosen + 1 >= n ? 0 : chosen + 1;
    return chosen;
}

void xBoulderGenerator_GenBoulder(xBoulderGenerator* gen) {
    if (!canThrow(gen))
        return;
    // canThrow has ensured a non-empty pool, so the index is never -1 here.
    const int32_t i = GetBoulderForGenerating(gen);
    xEntBoulder* b = gen->boulders[i];
    xEnt* ent = &b->ent;
    const xBoulderGeneratorAsset& a = *gen->asset;

    // When the spawn object is the bowl ball and the pick is another boulder, the pick takes over
    // the ball's position, spin and velocity, and the ball is killed. The asset's offset,
    // orientation and launch settings are then not applied.
    xEntBoulder* ball = sHooks.bowlBall != nullptr ? sHooks.bowlBall() : nullptr;
    if (ball != nullptr && gen->object == &ball->ent.base && ball != b) {
        xEntBoulder_Restart(b);
        if (sHooks.sendEvent != nullptr)
            sHooks.sendEvent(&gen->base, &ent->base, EV_BORN);
        ent->update = xEntBoulder_Update;
        xVec3 pos = ball->ent.frame->transform.pos;
        ent->frame->transform.pos = pos;
        if (ent->model != nullptr)
            ent->model->Mat[0].pos = pos;
        if (ent->boundUpdate != nullptr)
            ent->boundUpdate(ent, &pos);
        b->spin_axis = ball->spin_axis;
        b->spin_speed = ball->spin_speed;
        b->vel = ball->vel;
        xEntBoulder_Kill(ball);
        ageAll(gen, i);
        return;
    }

    place(gen, b, true);

    const xVec3 V = vecOf(a.launch_vel);
    // With the launch speed or the spread angle at about zero there is no spread, and the asset
    // velocity is used as it is.
    if (gen->launch_speed <= 1e-5f || a.spread_angle <= 1e-5f) {
        b->vel = V;
    } else {
        // Picks a random unit direction in the perp1/perp2 plane and an angle within half the
        // spread either way. Because both axes have V's length, the tilted velocity keeps V's
        // speed. Example: a spread of 20 tilts V by between -10 and +10 degrees.
        xVec3 ac = {urand() - 0.5f, urand() - 0.5f, 0.0f};
        xVec3Normalize(&ac, &ac);
        const float theta = kDegToRad * a.spread_angle * (urand() - 0.5f);
        b->vel = V * std::cos(theta) + (gen->perp1 * ac.x + gen->perp2 * ac.y) * std::sin(theta);
    }
    // With no launch speed, each axis is replaced by a random value within plus or minus
    // speed_rand; otherwise the velocity is scaled by a factor from 1 up to 1 + speed_rand.
    if (a.speed_rand > 1e-5f) {
        if (gen->launch_speed <= 1e-5f) {
            b->vel.x = a.speed_rand * 2.0f * (urand() - 0.5f);
            b->vel.y = a.speed_rand * 2.0f * (urand() - 0.5f);
            b->vel.z = a.speed_rand * 2.0f * (urand() - 0.5f);
        } else {
            b->vel *= a.speed_rand * urand() + 1.0f;
        }
    }
    // For local launches the finished velocity, spread and speed change included, is turned into
    // the spawn object's frame.
    const xMat4x3* sm = spawnMatrix(gen);
    if (sm != nullptr && (a.flags & XBOULDERGEN_LOCAL))
        b->vel = rotated(*sm, b->vel);
    ageAll(gen, i);
}

void xBoulderGenerator_Launch(xBoulderGenerator* gen, const xVec3* target, float t) {
    if (!canThrow(gen))
        return;
    const int32_t i = GetBoulderForGenerating(gen);
    xEntBoulder* b = gen->boulders[i];
    place(gen, b, false);
    // A time of 0 is replaced by 2, which also keeps the divisions below from dividing by zero.
    if (t == 0.0f)
        t = 2.0f;
    // Horizontal velocity covers the distance in t, and the vertical one adds 0.5 g t to dy / t.
    // Example: a target 10 units away at the boulder's height, with g = 10 and t = 2, gives a
    // horizontal speed of 5 and a vertical speed of 10.
    const xVec3 p = b->ent.frame->transform.pos;
    const float g = b->basset != nullptr ? b->basset->gravity.get() : 0.0f;
    b->vel.x = (target->x - p.x) / t;
    b->vel.z = (target->z - p.z) / t;
    b->vel.y = (target->y - p.y) / t + 0.5f * g * t;
    ageAll(gen, i);
}

int32_t xBoulderGenerator_EventCB(xBase*, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t) {
    // A generator whose asset was rejected ignores every event; a null param reads as four zeros.
    xBoulderGenerator* gen = xKindRecord<xBoulderGenerator>(to);
    if (gen->asset == nullptr)
        return 1;
    const float zero[4] = {0, 0, 0, 0};
    if (param == nullptr)
        param = zero;
    // The same per-axis scatter of plus or minus k as in place, here applied to launch targets.
    auto scatter = [](xVec3& v, float k) {
        if (k == 0.0f)
            return;
        v.x += k * 2.0f * (urand() - 0.5f);
        v.y += k * 2.0f * (urand() - 0.5f);
        v.z += k * 2.0f * (urand() - 0.5f);
    };
    switch (event) {
    case EV_RESET:
        for (int32_t i = 0; i < gen->num_boulders; i++) {
            xEntBoulder_Kill(gen->boulders[i]);
            gen->ages[i] = 0;
        }
        break;
    case EV_GENERATE_BOULDER:
        xBoulderGenerator_GenBoulder(gen);
        break;
    case EV_LAUNCH_AT_WIDGET: {
        xBase* w = widget.object;
        if (w == nullptr)
            break;
        xVec3 target;
        bool found = false;
        // Widgets of these base types aim at their model's root position when they are entities
        // with a model. Move points go through the hook, and any other type launches nothing.
        // param[0] is the flight time and param[1] the target scatter.
        switch (w->baseType) {
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 11:
        case 12:
        case 18:
        case 23:
        case 24:
        case 27:
        case 43:
        case 47:
            if (xBaseIsEntity(w) && xEntFromBase(w)->model != nullptr) {
                target = xEntFromBase(w)->model->Mat[0].pos;
                found = true;
            }
            break;
        case BT_MOVE_POINT:
            found = sHooks.movePointPos != nullptr && sHooks.movePointPos(w, &target);
            break;
        default:
            break;
        }
        if (!found)
            break;
        scatter(target, param[1]);
        xBoulderGenerator_Launch(gen, &target, param[0]);
        break;
    }
    // param[0..2] is the target point and param[3] the flight time.
    case EV_LAUNCH_AT_POINT: {
        const xVec3 target = {param[0], param[1], param[2]};
        xBoulderGenerator_Launch(gen, &target, param[3]);
        break;
    }
    // Leads the player: the last step's delta over lastDt is a velocity, projected param[0] *
    // param[1] ahead and then scattered by param[2]. Example: a step of 1 unit in 0.1, with
    // param[0] = 2 and param[1] = 0.5, aims 10 units ahead.
    case EV_LAUNCH_AT_PLAYER: {
        xVec3 pos, delta;
        float lastDt = 0.0f;
        if (sHooks.playerMotion == nullptr || !sHooks.playerMotion(&pos, &delta, &lastDt))
            break;
        xVec3 target = pos;
        if (lastDt > 0.0f)
            target += delta * (param[0] * param[1] / lastDt);
        scatter(target, param[2]);
        xBoulderGenerator_Launch(gen, &target, param[0]);
        break;
    }
    default:
        break;
    }
    // Every event reports 1, whether it was handled or not.
    return 1;
}

// Registers the generator kind: Init runs on its asset through xKindInit, and Setup runs from the
// kind's setup callback.
const xBaseKind xBoulderGeneratorKind = {
    .name = "game_object:BoulderGenerator",
    .baseType = 54,
    .size = sizeof(xBoulderGenerator),
    .assetSize = sizeof(xBoulderGeneratorAsset),
    .init = xKindInit<xBoulderGenerator_Init>,
    .setup = [](xBase* b, xScene*) { xBoulderGenerator_Setup(xKindRecord<xBoulderGenerator>(b)); },
};
