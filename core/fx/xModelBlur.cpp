#include "core/fx/xModelBlur.h"

#include "core/fx/xFXCameraTexture.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"

#include <cstdint>

namespace {

// The six records live in the scene's memory; `sActivities` lists them, the active ones
// first.
xModelBlur::activity_data* sRecords = nullptr;
xModelBlur::activity_data* sActivities[xModelBlur::MAX_ACTIVE] = {};
int32_t sActivitiesUsed = 0;
bool sModelBlurEnabled = true;
xFXCameraTexture sCamTex = {};

// The records lay in the scene's memory of a run that may have been switched off mid-scene,
// and the camera texture was that run's kit's: a power-on forgets them, and blurs find no
// record until the next scene's entry makes them.
void forgetRecords() {
    sRecords = nullptr;
    for (xModelBlur::activity_data*& a : sActivities)
        a = nullptr;
    sActivitiesUsed = 0;
    sModelBlurEnabled = true;
    sCamTex = {};
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetRecords);

void setBlend(xModelBlur::blend_data& b, float value) {
    b.current = b.start = b.target = value;
    b.t = b.rate = 0.0f;
}

void updateBlend(xModelBlur::blend_data& b, float dt) {
    if (b.rate == 0.0f)
        return;
    b.t += b.rate * dt;
    if (b.t >= 1.0f) {
        b.current = b.start = b.target;
        b.t = b.rate = 0.0f;
    } else {
        b.current = (1.0f - b.t) * b.start + b.t * b.target;
    }
}

xModelBlur::sample_data& sampleAt(xModelBlur::activity_data& a, int32_t i) {
    return a.samples[(a.head + i) % xModelBlur::MAX_SAMPLES];
}

// Every owner's handle cleared and the table rebuilt with record i in slot i, none active.
void detachAll() {
    for (int32_t i = 0; i < sActivitiesUsed; i++) {
        xModelBlur::activity_data* a = sActivities[i];
        if (a->owner != nullptr)
            a->owner->activity = nullptr;
        a->owner = nullptr;
    }
    sActivitiesUsed = 0;
    for (int32_t i = 0; i < xModelBlur::MAX_ACTIVE; i++) {
        sActivities[i] = sRecords != nullptr ? &sRecords[i] : nullptr;
        if (sRecords != nullptr)
            sRecords[i].index = i;
    }
}

// The last active record moves into the released one's slot, so the active ones stay at
// the front; the owner's handle becomes null.
void release(xModelBlur::activity_data& a) {
    const int32_t slot = a.index;
    const int32_t last = --sActivitiesUsed;
    xModelBlur::activity_data* other = sActivities[last];
    sActivities[slot] = other;
    sActivities[last] = &a;
    other->index = slot;
    a.index = last;
    if (a.owner != nullptr)
        a.owner->activity = nullptr;
    a.owner = nullptr;
}

void buildPoints(xModelBlur::activity_data& a) {
    const xModelBlur::config_data& cfg = *a.config;
    const float life = a.lifetime.current;
    // A lifetime of 0 kept alive has no trail to weigh: its weights are 0.
    const float w = life > 0.0f ? cfg.alpha_scale * a.opacity.current / life : 0.0f;
    const int32_t maxPoints = cfg.max_points < 0                        ? 0
                              : cfg.max_points > xModelBlur::MAX_POINTS ? xModelBlur::MAX_POINTS
                                                                        : cfg.max_points;
    const float spacing = cfg.spacing;
    float d = 0.0f;
    int32_t points = 0;
    int32_t lastPair = 0;
    for (int32_t k = 1; k < a.samples_size && points < maxPoints; k++) {
        const xModelBlur::sample_data& newer = sampleAt(a, k - 1);
        const xModelBlur::sample_data& older = sampleAt(a, k);
        const xVec3 delta = older.loc - newer.loc;
        const float len = xsqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
        if (len < 0.001f) {
            d += len;
            continue;
        }
        float s = -d;
        d += len;
        while (points < maxPoints && d >= spacing) {
            s += spacing;
            d -= spacing;
            const float u = s / len;
            const float age = newer.age + (older.age - newer.age) * u;
            if (age >= life)
                break;
            xModelBlur::point_data& p = a.points[points++];
            p.weight = w * (life - age);
            p.loc = newer.loc + delta * u;
            lastPair = k;
        }
    }
    a.points_size = points;
    // The trail ends at the last point: samples past the pair it lies in are not needed.
    if (points > 0 && points >= maxPoints && a.samples_size > lastPair + 2)
        a.samples_size = lastPair + 2;
}

// One record's frame; false when the record was released.
bool updateRecord(xModelBlur::activity_data& a, float dt) {
    updateBlend(a.lifetime, dt);
    updateBlend(a.opacity, dt);
    const float life = a.lifetime.current;
    if (life <= 0.0f && a.lifetime.target <= 0.0f &&
        (a.config->flags & xModelBlur::FLAG_KEEP_ALIVE) == 0) {
        release(a);
        return false;
    }
    for (int32_t i = 0; i < a.samples_size; i++) {
        xModelBlur::sample_data& s = sampleAt(a, i);
        if (s.is_new != 0) {
            s.is_new = 0;
            continue;
        }
        s.age += dt;
        if (s.age < life)
            continue;
        if (i == 0) {
            a.samples_size = 1;
            break;
        }
        // The first sample past the lifetime stays as the end of the path.
        if (sampleAt(a, i - 1).age >= life) {
            a.samples_size = i;
            break;
        }
    }
    buildPoints(a);
    return true;
}

// The handle's record, or null: a handle left over from records that are gone (a scene or
// a run that ended without letting its owners go) holds no record of the current ones.
xModelBlur::activity_data* recordOf(const xModelBlur* handle) {
    xModelBlur::activity_data* a = handle->activity;
    if (a == nullptr || sRecords == nullptr)
        return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(a);
    const uintptr_t first = reinterpret_cast<uintptr_t>(sRecords);
    if (at < first || at >= first + sizeof(xModelBlur::activity_data) * xModelBlur::MAX_ACTIVE ||
        (at - first) % sizeof(xModelBlur::activity_data) != 0 || a->owner != handle ||
        a->index < 0 || a->index >= sActivitiesUsed || sActivities[a->index] != a)
        return nullptr;
    return a;
}
// The same, letting go of a record that is not the handle's.
xModelBlur::activity_data* liveRecord(xModelBlur* handle) {
    xModelBlur::activity_data* a = recordOf(handle);
    if (a == nullptr)
        handle->activity = nullptr;
    return a;
}

} // namespace

void xModelBlur::create() {
    activity = nullptr;
}

bool xModelBlur::activate(float lifetime, float opacity, const config_data& config,
                          xModelInstance* model) {
    if (liveRecord(this) != nullptr) {
        setBlend(activity->lifetime, lifetime);
        setBlend(activity->opacity, opacity);
        return true;
    }
    if (sRecords == nullptr || sActivitiesUsed >= MAX_ACTIVE)
        return false;
    activity_data& a = *sActivities[sActivitiesUsed++];
    a.owner = this;
    a.config = &config;
    a.model = model;
    a.head = 0;
    a.samples_size = 0;
    a.points_size = 0;
    setBlend(a.lifetime, lifetime);
    setBlend(a.opacity, opacity);
    activity = &a;
    return true;
}

void xModelBlur::deactivate() {
    if (liveRecord(this) != nullptr)
        release(*activity);
    activity = nullptr;
}

void xModelBlur::set_lifetime(float lifetime, float time) {
    if (liveRecord(this) == nullptr)
        return;
    blend_data& b = activity->lifetime;
    if (time > 0.0f && lifetime != b.current) {
        b.start = b.current;
        b.target = lifetime;
        b.t = 0.0f;
        b.rate = 1.0f / time;
    } else {
        setBlend(b, lifetime);
    }
}

void xModelBlur::move(const xVec3& loc) {
    if (liveRecord(this) == nullptr)
        return;
    activity_data& a = *activity;
    if (a.samples_size > 1) {
        const xVec3 d = sampleAt(a, 0).loc - sampleAt(a, 1).loc;
        const float spacing = a.config->spacing;
        if (d.x * d.x + d.y * d.y + d.z * d.z < spacing * spacing) {
            a.head = (a.head + 1) % MAX_SAMPLES;
            a.samples_size--;
        }
    }
    if (a.samples_size > MAX_SAMPLES - 1)
        a.samples_size = MAX_SAMPLES - 1;
    a.head = (a.head + MAX_SAMPLES - 1) % MAX_SAMPLES;
    a.samples_size++;
    sample_data& s = a.samples[a.head];
    s.is_new = 1;
    s.age = 0.0f;
    s.loc = loc;
    a.last_loc = loc;
}

int32_t xModelBlur::points(const point_data** out) const {
    activity_data* a = recordOf(this);
    if (out != nullptr)
        *out = a != nullptr ? a->points : nullptr;
    return a != nullptr ? a->points_size : 0;
}

const xModelBlur::sample_data* xModelBlur::sample(int32_t i) const {
    activity_data* a = recordOf(this);
    if (a == nullptr || i < 0 || i >= a->samples_size)
        return nullptr;
    return &sampleAt(*a, i);
}

void xModelBlur::update_all(float dt) {
    int32_t i = 0;
    while (i < sActivitiesUsed) {
        activity_data& a = *sActivities[i];
        // A released record's slot now holds the one that replaced it: look at it next.
        if ((a.config->flags & FLAG_FROZEN) != 0 || updateRecord(a, dt))
            i++;
    }
}

void xModelBlur::render_all() {
    if (!sModelBlurEnabled)
        return;
    for (int32_t i = 0; i < sActivitiesUsed; i++) {
        // The trail points stand ready in sActivities[i]->points; the trail is not drawn.
    }
}

void xModelBlur::render_enable(bool on) {
    sModelBlurEnabled = on;
}

void xModelBlur::reset_all() {
    detachAll();
}

void xModelBlur::scene_enter() {
    sActivitiesUsed = 0;
    // What a run switched off mid-scene left here belonged to that run's kit: forgotten.
    sCamTex = {};
    if (sCamTex.create(8, 8, true, 32, 32)) {
        sCamTex.clearColour = {0, 0, 0, 0};
        sCamTex.background = nullptr;
    }
    sRecords =
        static_cast<activity_data*>(xMemAlloc(gActiveHeap, sizeof(activity_data) * MAX_ACTIVE, 0));
    detachAll();
}

void xModelBlur::scene_exit() {
    detachAll();
    sRecords = nullptr;
    for (activity_data*& a : sActivities)
        a = nullptr;
    sCamTex.destroy();
    sCamTex = {};
}

int32_t xModelBlur::active_count() {
    return sActivitiesUsed;
}
