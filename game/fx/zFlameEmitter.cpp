/*
 * Flame emitters as scene objects. load builds each record from its asset, and cb_dispatch turns
 * events into switch_on and switch_off. create_flames lays a row of kept, everlasting flames
 * through zFire::emit and stores their handles, so switch_off destroys exactly those flames. The
 * handle array is taken from the active heap on the first lay after setup_all; later lays reuse it
 * and never grow it. Every per-scene pass finds the emitters as one contiguous run of records in
 * the scene's list for base type 78.
 */
#include "game/fx/zFlameEmitter.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <cstring>

// Base type 78 is where emitters() looks the records up, and load writes it back into each base.
const xBaseKind zFlameEmitterKind = {
    .name = "game_object:flame_emitter",
    .baseType = 78,
    .size = sizeof(zFlameEmitter),
    .linksAt = sizeof(zFlameEmitterAsset),
    .init = xKindInit<zFlameEmitter::load>,
};

namespace {

enum : uint32_t {
    EV_ENABLE = 1,
    EV_DISABLE = 2,
    EV_VISIBLE = 3,
    EV_INVISIBLE = 4,
    EV_RESET = 10,
    EV_ON = 38,
    EV_OFF = 39,
    EV_FAST_VISIBLE = 503,
    EV_FAST_INVISIBLE = 504,
};

xVec3 vec(const be<float> v[3]) {
    return {v[0].get(), v[1].get(), v[2].get()};
}

// The scene's flame emitters, or none when the list holds another kind.
zFlameEmitter* emitters(int32_t& n) {
    n = 0;
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return nullptr;
    // Callers index the result as an array of count records, so the type's list is read as one
    // contiguous run. A first record of another kind means no emitters.
    xBase* first = sc->baseList[zFlameEmitterKind.baseType];
    const int32_t count = sc->baseCount[zFlameEmitterKind.baseType];
    if (first == nullptr || count <= 0 || first->kind != &zFlameEmitterKind)
        return nullptr;
    n = count;
    return xKindRecord<zFlameEmitter>(first);
}

// Box sides come from pack data: a spacing that is no number is the narrowest one.
float clampSpacing(float v) {
    // NaN and anything under 1 give 1, and anything over 5 gives 5: 0.5 gives 1, 7 gives 5, 2
    // stays 2.
    return !(v >= 1.0f) ? 1.0f : (v > 5.0f ? 5.0f : v);
}

// How many flames fit along a side: reckoned as a float, at least one and never more than
// the fire's pool can hold (a side that is no finite number gives one).
int32_t flamesAlong(float side, float spacing) {
    // Example: side 12.9 with spacing 5 gives trunc(2.58) = 2. A negative side gives 1, an
    // infinite one fails isfinite and gives 1, and 1e9 over 1 is capped at 500.
    const float n = std::trunc(side / spacing);
    if (!std::isfinite(n) || n < 1.0f)
        return 1;
    if (n > static_cast<float>(zFire::FLAMES_SIZE))
        return static_cast<int32_t>(zFire::FLAMES_SIZE);
    return static_cast<int32_t>(n);
}

} // namespace

void zFlameEmitter::load(zFlameEmitter& e, xAssetView view) {
    const xBaseKind* kind = e.base.kind;
    // Wipes the record but restores the kind pointer set before load. An identity transform and
    // capacity -1 then hold even when the asset proves short.
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    e.base.kind = kind;
    e.capacity = -1;
    e.transform = {};
    e.transform.right = {1, 0, 0};
    e.transform.up = {0, 1, 0};
    e.transform.at = {0, 0, 1};
    const xBaseAsset* head = view.at<xBaseAsset>(0);
    if (head == nullptr)
        return;
    xBaseInit(&e.base, head);
    // The base type and event handler are forced to this kind's values, whatever xBaseInit took
    // from the header.
    e.base.baseType = 78;
    e.base.eventFunc = cb_dispatch;
    e.asset = view.at<zFlameEmitterAsset>(0);
    // Too short for the full asset: the links are dropped as well, since they are stored after it.
    if (e.asset == nullptr) {
        e.base.linkCount = 0;
        e.base.link = nullptr;
        OSReport("flame emitter %08x: %u bytes, short of its %u; it makes no flames\n", e.base.id,
                 static_cast<unsigned>(view.size),
                 static_cast<unsigned>(sizeof(zFlameEmitterAsset)));
        return;
    }
    if (!xBaseSetLinks(&e.base, view, sizeof(zFlameEmitterAsset)))
        OSReport("flame emitter %08x: %u links do not fit in its %u bytes; none kept\n", e.base.id,
                 static_cast<unsigned>(head->linkCount), static_cast<unsigned>(view.size));
    const zFlameEmitterAsset& a = *e.asset;
    const xVec3 angles = vec(a.rotation);
    xMat3x3 rot;
    xMat3x3Euler(&rot, &angles);
    e.transform.right = rot.right;
    e.transform.up = rot.up;
    e.transform.at = rot.at;
    // The asset gives the bottom-face centre. Lifting it by half the height along the rotated up
    // axis puts transform.pos at the box's centre, which get_bounding_box needs for its symmetric
    // box.
    e.transform.pos = vec(a.pos) + rot.up * (0.5f * a.size[1].get());
    e.sound_source.value[0] = a.sound[0].get();
    e.sound_source.value[1] = a.sound[1].get();
    e.sound_source.group = nullptr;
    e.count = 0;
    e.state = 0;
}

void zFlameEmitter::create_flames(uint32_t extra) {
    // Without fire in the scene, or without an asset, nothing is laid and count is left as it was.
    if (!zFire::state().enabled || asset == nullptr)
        return;
    const xVec3 size = vec(asset->size);
    float s;
    int32_t columns, rows;
    // The row runs along the longer of the right (x) and at (z) sides, and the shorter side,
    // clamped to 1..5, is the spacing. A tie goes to columns. Example: size 10 by 2 gives spacing
    // 2, one row and five columns.
    if (size.x < size.z) {
        s = clampSpacing(size.x);
        columns = 1;
        rows = flamesAlong(size.z, s);
    } else {
        s = clampSpacing(size.z);
        rows = 1;
        columns = flamesAlong(size.x, s);
    }
    int32_t want = columns * rows;
    // The first lay after setup_all sizes the array to this row. Later lays reuse it and lay at
    // most that many flames. A failed allocation leaves capacity 0, so want drops to 0 and nothing
    // is ever allocated again.
    if (capacity < 0) {
        capacity = want;
        const uint64_t bytes = uint64_t{sizeof(zFire::handle)} * static_cast<uint64_t>(want);
        handles = static_cast<zFire::handle*>(
            xMemAlloc(gActiveHeap, static_cast<unsigned>(bytes), 0)); // at most the pool's
        if (handles == nullptr)
            capacity = 0;
    } else if (want > capacity) {
        want = capacity;
    }
    count = 0;
    if (want <= 0 || handles == nullptr)
        return;
    zFire::spawn_data spawn = {};
    // 0x18C combines ZFIRE_KEEP, ZFIRE_FOREVER, ZFIRE_NO_SHIMMER and ZFIRE_ANY_GROUND: emit
    // returns handles, and the flames never burn out.
    spawn.flags = extra | 0x18C;
    if (asset->flags.get() & ZFLAMEEMIT_GROUND)
        spawn.flags |= ZFIRE_GROUND;
    spawn.normal = transform.up;
    // The flame radius is half the spacing, so neighbouring flames just touch.
    spawn.size = 0.5f * s;
    spawn.sound_source = &sound_source;
    // Centres the row on the asset's position. With spacing 2 and five columns, the first flame
    // sits 4 back along right, and the row runs at -4, -2, 0, 2 and 4.
    const xVec3 first = vec(asset->pos) -
                        transform.right * (s * 0.5f * static_cast<float>(columns - 1)) -
                        transform.at * (s * 0.5f * static_cast<float>(rows - 1));
    for (int32_t c = 0; c < columns && count < capacity; c++) {
        for (int32_t r = 0; r < rows && count < capacity; r++) {
            spawn.pos = first + transform.right * (s * static_cast<float>(c)) +
                        transform.at * (s * static_cast<float>(r));
            // A spawn that emit refuses yields a null handle, which is skipped, so
            // handles[0..count) all name flames made here.
            const zFire::handle h = zFire::emit(spawn, nullptr);
            if (h)
                handles[count++] = h;
        }
    }
}

void zFlameEmitter::switch_on(uint32_t extra) {
    // Already burning: a second switch_on lays no second row.
    if (state & ZFLAMEEMIT_BURNING)
        return;
    create_flames(extra);
    state |= ZFLAMEEMIT_BURNING;
}

void zFlameEmitter::switch_off() {
    if (!(state & ZFLAMEEMIT_BURNING))
        return;
    // Without fire, the handles and count are kept, yet the emitter still stops counting as
    // burning.
    if (zFire::state().enabled) {
        for (int32_t i = 0; i < count; i++)
            zFire::destroy(handles[i]);
        count = 0;
    }
    state &= ~ZFLAMEEMIT_BURNING;
}

int32_t zFlameEmitter::cb_dispatch(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                                   uint32_t) {
    // Checks the kind before treating the target as a flame emitter record. Every event returns 0.
    if (to == nullptr || to->kind != &zFlameEmitterKind)
        return 0;
    zFlameEmitter& e = *xKindRecord<zFlameEmitter>(to);
    switch (event) {
    case EV_ENABLE:
        // Enable and disable only toggle bit 1 of baseFlags; they neither lay nor remove flames.
        e.base.baseFlags |= 1;
        break;
    case EV_DISABLE:
        e.base.baseFlags &= ~1;
        break;
    case EV_VISIBLE:
    case EV_FAST_VISIBLE:
        e.switch_on(0);
        break;
    case EV_INVISIBLE:
    case EV_OFF:
    case EV_FAST_INVISIBLE:
        e.switch_off();
        break;
    // Reset returns the emitter to the asset's start-on choice.
    case EV_RESET:
        if (e.asset != nullptr && (e.asset->flags.get() & ZFLAMEEMIT_START_ON))
            e.switch_on(0);
        else
            e.switch_off();
        break;
    case EV_ON:
        // Unlike Visible, On sets off the fire explosion as each flame starts.
        e.switch_on(ZFIRE_EXPLODE);
        break;
    default:
        break;
    }
    return 0;
}

void zFlameEmitter::get_bounding_box(xBox& box) const {
    // A record without an asset leaves box untouched.
    if (base.kind != &zFlameEmitterKind || asset == nullptr)
        return;
    const xVec3 half = vec(asset->size) * 0.5f;
    const xBox obb = {half * -1.0f, half};
    xBoxInitBoundOBB(&box, &obb, &transform);
}

void zFlameEmitter::setup_all() {
    int32_t n;
    zFlameEmitter* es = emitters(n);
    for (int32_t i = 0; i < n; i++) {
        zFlameEmitter& e = es[i];
        // Forgets any earlier array, so the next lay allocates a new one from the active heap.
        e.handles = nullptr;
        e.count = 0;
        e.capacity = -1;
        const bool start_on = e.asset != nullptr && (e.asset->flags.get() & ZFLAMEEMIT_START_ON);
        if (start_on && !(e.state & ZFLAMEEMIT_BURNING))
            e.switch_on(0);
        else if (!start_on && (e.state & ZFLAMEEMIT_BURNING))
            e.state &= ~ZFLAMEEMIT_BURNING;
    }
}

void zFlameEmitter::fire_reset() {
    int32_t n;
    zFlameEmitter* es = emitters(n);
    // Drops the burning state and the handles without calling destroy, so the next switch_on lays
    // a fresh row into the same array.
    for (int32_t i = 0; i < n; i++)
        if (es[i].state & ZFLAMEEMIT_BURNING) {
            es[i].state &= ~ZFLAMEEMIT_BURNING;
            es[i].count = 0;
        }
}

void zFlameEmitter::scene_exit() {
    int32_t n;
    zFlameEmitter* es = emitters(n);
    for (int32_t i = 0; i < n; i++)
        es[i].switch_off();
}

// Only phase advances here; no flame changes.
void zFlameEmitter::update_all(float dt) {
    int32_t n;
    zFlameEmitter* es = emitters(n);
    for (int32_t i = 0; i < n; i++)
        es[i].phase += dt;
}
