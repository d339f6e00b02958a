/*
 * Keeps ribbon trails for a scene and draws them as textured triangle strips. A tier allocator
 * hands fixed-size blocks of joints from a circular free list to each ribbon's ring queue, so all
 * ribbons share one pool built by scene_enter. A ribbon takes one of 32 activity records on its
 * first insert; insert pushes joints, update ages them out, and clear gives the record back while
 * keeping the records in use packed at the front of `activities`. render_all re-sorts the records
 * when flagged, to group raster and blend changes, then cuts each ribbon into strips that
 * render_strip colours from the config curve.
 */
#include "core/fx/xFXRibbon.h"

#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/render/xRenderBuffer.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"

#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iDraw.h"

#include <algorithm>

// ---- Tier allocator ---------------------------------------------------------------------------

namespace {

// Largest power of two not above v, with its exponent in `shift`: 32 gives 32 and 5, 40 gives 32
// and 5, 1 gives 1 and 0; 0 gives 0.
uint32_t floorPow2(uint32_t v, uint32_t& shift) {
    shift = 0;
    if (v == 0)
        return 0;
    while ((2u << shift) <= v && shift < 31)
        shift++;
    return 1u << shift;
}

} // namespace

// Item size rounds up to a multiple of 4 (44 stays 44, 45 becomes 48). With no tiers, or when the
// records cannot be allocated, tierCount is 0 and every alloc fails. The records are linked into
// one circle in index order, all free.
void tier_queue_allocator::init(uint32_t size, uint32_t perTier, uint32_t count) {
    itemSize = (size + 3) & ~3u;
    itemsPerTier = floorPow2(perTier, tierShift);
    tierCount = floorPow2(std::min<uint32_t>(count, 256), countShift);
    head = 0;
    tiers = tierCount > 0
                ? static_cast<tier_data*>(xMemAlloc(gActiveHeap, tierCount * sizeof(tier_data), 0))
                : nullptr;
    if (tiers == nullptr) {
        tierCount = 0;
        return;
    }
    for (uint32_t i = 0; i < tierCount; i++) {
        tiers[i].prev = static_cast<uint8_t>((i + tierCount - 1) % tierCount);
        tiers[i].next = static_cast<uint8_t>((i + 1) % tierCount);
        tiers[i].data = nullptr;
    }
    // Every usable tier gets its data now, so that drawing never allocates.
    uint8_t taken[256];
    uint32_t n = 0;
    // Takes every tier alloc will give, stopping early if a data allocation fails; freeing them
    // keeps their data, so later allocs reuse it. `taken` holds 256, the most tiers init allows.
    while (n + 1 < tierCount && alloc(taken[n]))
        n++;
    for (uint32_t i = 0; i < n; i++)
        free(taken[i]);
}

bool tier_queue_allocator::has_free() const {
    // The list always keeps one tier, so a tier can be given out only when the head has a
    // neighbour other than itself.
    return tierCount > 1 && tiers[head].next != head;
}

uint32_t tier_queue_allocator::free_count() const {
    if (tierCount == 0)
        return 0;
    // Counts the list from the head, then leaves out the one tier alloc never gives; the bound on
    // n stops the walk on a broken link.
    uint32_t n = 1;
    for (uint8_t t = tiers[head].next; t != head && n <= tierCount; t = tiers[t].next)
        n++;
    return n - 1;
}

// Unlinks the head and moves the head on. If the tier's data cannot be allocated, it is freed
// back, which relinks it as head and leaves the list as it was.
bool tier_queue_allocator::alloc(uint8_t& tier) {
    if (!has_free())
        return false;
    const uint8_t t = head;
    tier_data& d = tiers[t];
    tiers[d.prev].next = d.next;
    tiers[d.next].prev = d.prev;
    head = d.next;
    if (d.data == nullptr) {
        d.data = xMemAlloc(gActiveHeap, itemSize * itemsPerTier, 0);
        if (d.data == nullptr) {
            free(t);
            return false;
        }
    }
    tier = t;
    return true;
}

// Links the tier just before the head and makes it the head, so the most recently freed tier is
// handed out next and its data reused. Out-of-range tiers are ignored.
void tier_queue_allocator::free(uint8_t t) {
    if (t >= tierCount)
        return;
    tier_data& d = tiers[t];
    tier_data& h = tiers[head];
    d.next = head;
    d.prev = h.prev;
    tiers[h.prev].next = t;
    h.prev = t;
    head = t;
}

// ---- Ribbons ----------------------------------------------------------------------------------

xFXRibbon::activity_data* xFXRibbon::activities[MAX_ACTIVITIES] = {};
int32_t xFXRibbon::activities_used = 0;
bool xFXRibbon::need_sort = false;
tier_queue_allocator xFXRibbon::joint_alloc;

namespace {

// Two white nodes at ages 0 and 1, size factor 1: a curve with the fewest nodes allowed.
const xFXRibbon::curve_node default_curve[2] = {{0.0f, 255, 255, 255, 255, 1.0f},
                                                {1.0f, 255, 255, 255, 255, 1.0f}};

// Sequence numbers of taken activities, reset each scene, so they are unique within a scene.
uint32_t sSequence = 0;
// The scene's activity records (null before the first scene enter), and the heap level
// they were made on: once it is popped they are gone, and ribbons hold no activities.
xFXRibbon::activity_data* sBlock = nullptr;
int sBlockLevel = 0;
uint32_t sBlockSerial = 0;

// The records survive only while the heap base is still at or above their level and that level's
// serial is unchanged, so a level popped and pushed again counts as gone.
bool blockAlive() {
    return sBlock != nullptr && xMemGetBase() >= sBlockLevel &&
           xMemGetBaseSerial(sBlockLevel) == sBlockSerial;
}

// render_strip reads curve[k + 1], so a curve needs at least two nodes.
bool usableConfig(const xFXRibbon::config_type* cfg) {
    return cfg != nullptr && cfg->curve != nullptr && cfg->curve_size >= 2;
}

// Life 1.5 s gives ilife 0.667 and mlife 1500; a non-positive life gives both 0. The bound keeps
// the conversion to uint32_t in range.
void takeLife(xFXRibbon::activity_data& a, const xFXRibbon::config_type* cfg) {
    const float life = cfg != nullptr ? cfg->life_time : 0.0f;
    a.ilife = life > 0.0f ? 1.0f / life : 0.0f;
    const float ms = life * 1000.0f;
    a.mlife = ms > 0.0f && ms < 4294967040.0f ? static_cast<uint32_t>(ms) : 0;
}

// Frame time in whole ms, truncated: 0.0166 s gives 16; a non-positive time gives 0.
uint32_t msOf(float dt) {
    const float ms = 1000.0f * dt;
    return ms > 0.0f && ms < 4294967040.0f ? static_cast<uint32_t>(ms) : 0;
}

} // namespace

bool xFXRibbon::held() const {
    // Ribbons outlive scenes: an activity of an earlier scene's records, or one handed on
    // since, is none.
    if (activity == nullptr || !blockAlive() || activity < sBlock ||
        activity >= sBlock + MAX_ACTIVITIES)
        return false;
    const activity_data* a = activity;
    return a->owner == this && a->slot != nullptr && a->slot >= &activities[0] &&
           a->slot < &activities[activities_used] && *a->slot == a;
}

void xFXRibbon::create(int32_t) {
    tex_offset = 0.0f;
    tex_scale = 1.0f;
    activity = nullptr;
    config = nullptr;
}

void xFXRibbon::load_default_config(config_type& cfg) {
    cfg.life_time = 1.0f;
    cfg.blend_src = rwBLENDSRCALPHA;
    cfg.blend_dst = rwBLENDINVSRCALPHA;
    cfg.pivot = 0.5f;
    cfg.flags = 0;
    cfg.curve = default_curve;
    cfg.curve_size = 2;
    const RwTexture* tex =
        static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash("fx_streak1"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    cfg.raster = tex != nullptr ? tex->raster : nullptr;
}

// A different config may change the raster and blends that the draw order is keyed on, hence the
// re-sort.
void xFXRibbon::set_config(const config_type* cfg) {
    config = cfg;
    if (!held())
        activity = nullptr;
    if (activity != nullptr) {
        takeLife(*activity, cfg);
        need_sort = true;
    }
}

void xFXRibbon::scene_enter() {
    // 44-byte joints, 32 to a tier, 32 tiers: 31 usable tiers of 1408 bytes, 992 joints shared by
    // all ribbons.
    joint_alloc.init(sizeof(joint_data), tier_queue<joint_data>::TIER_ITEMS,
                     tier_queue<joint_data>::TIERS);
    activities_used = 0;
    need_sort = false;
    sSequence = 0;
    // If the block cannot be allocated, every slot is null and no ribbon can take an activity this
    // scene.
    activity_data* block = static_cast<activity_data*>(
        xMemAlloc(gActiveHeap, MAX_ACTIVITIES * sizeof(activity_data), 0));
    sBlock = block;
    // The heap level and its serial are kept so blockAlive can tell later whether the block was
    // popped.
    sBlockLevel = xMemGetBase();
    sBlockSerial = xMemGetBaseSerial(sBlockLevel);
    for (int32_t i = 0; i < MAX_ACTIVITIES; i++) {
        activities[i] = block != nullptr ? &block[i] : nullptr;
        if (block == nullptr)
            continue;
        activity_data& a = block[i];
        a = activity_data{};
        a.slot = &activities[i];
        a.joints.init(&joint_alloc);
    }
}

void xFXRibbon::insert(const xVec3& pos, const xVec3& side, float width, float alpha,
                       int32_t flags) {
    // A ribbon without a usable config could not be drawn or aged: its joint is dropped.
    if (!usableConfig(config))
        return;
    // A pointer left from an earlier scene, or to a record handed on, is forgotten before a fresh
    // record is taken.
    if (!held())
        activity = nullptr;
    if (activity == nullptr) {
        if (!blockAlive() || activities_used >= MAX_ACTIVITIES ||
            activities[activities_used] == nullptr)
            return;
        // Records in use are packed at the front of activities, so the next free one is at
        // activities_used.
        activity_data& a = *activities[activities_used++];
        a.owner = this;
        a.mtime = 0;
        a.curve_index = 0;
        a.sequence = sSequence++;
        takeLife(a, config);
        activity = &a;
        need_sort = true;
    }
    tier_queue<joint_data>& q = activity->joints;
    // Out of shared tiers: this ribbon's own oldest joints make room.
    while (q.needs_tier_but_none()) {
        if (q.empty())
            break;
        if (q.count() == 1) {
            q.clear();
            break;
        }
        q.pop_back();
    }
    if (!q.push_front())
        return;
    joint_data& j = q.at(0);
    // Only bit 0, the break flag read by render_all, is kept.
    j.flags = static_cast<uint32_t>(flags) & 1u;
    j.birth = activity->mtime;
    j.pos = pos;
    j.side = side;
    j.unused = 0.0f;
    j.width = width;
    j.alpha = alpha;
}

void xFXRibbon::update(float dt) {
    if (!held()) {
        activity = nullptr;
        return;
    }
    activity_data& a = *activity;
    // The clock is unsigned, so mtime - birth stays right across a wrap.
    a.mtime += msOf(dt);
    tier_queue<joint_data>& q = a.joints;
    // Walks from the oldest joint. Example: life 1000 ms, clock 1500, births 400, 600, 900: the
    // oldest, age 1100, is pinned to birth 500; the next, age 900, is alive, so both stay. With
    // mlife 0 every joint is past life and the queue empties.
    while (!q.empty()) {
        joint_data& oldest = q.at(q.count() - 1);
        if (a.mtime - oldest.birth < a.mlife)
            return;
        oldest.birth = a.mtime - a.mlife;
        if (q.count() == 1) {
            q.clear();
            return;
        }
        if (a.mtime - q.at(q.count() - 2).birth < a.mlife)
            return;
        q.pop_back();
    }
}

void xFXRibbon::clear() {
    if (!held()) {
        activity = nullptr;
        return;
    }
    activity_data* a = activity;
    a->joints.clear();
    a->owner = nullptr;
    // The record is swapped with the last one in use, so the records in use stay packed at the
    // front.
    activities_used--;
    activity_data** slot = a->slot;
    activity_data** last = &activities[activities_used];
    if (slot != last) {
        // The last activity in use moves into the cleared one's slot.
        activity_data* moved = *last;
        *slot = moved;
        moved->slot = slot;
        *last = a;
        a->slot = last;
    }
    activity = nullptr;
    need_sort = true;
}

void xFXRibbon::update_all(float dt) {
    if (!blockAlive())
        return;
    // Runs over the records in use; owner-less ones are skipped.
    for (int32_t i = 0; i < activities_used; i++)
        if (activities[i] != nullptr && activities[i]->owner != nullptr)
            activities[i]->owner->update(dt);
}

// ---- Drawing ----------------------------------------------------------------------------------

namespace {

// The sort key of an activity: activities sharing a raster group together, in the order
// the first of them was taken (the raster's address would not give the same order on every
// run); then the blends; then the order taken. Owner-less ones go last.
struct sortKey {
    uint32_t group;
    uint32_t src, dst;
    uint32_t sequence;
    bool operator<(const sortKey& o) const {
        if (group != o.group)
            return group < o.group;
        if (src != o.src)
            return src < o.src;
        if (dst != o.dst)
            return dst < o.dst;
        return sequence < o.sequence;
    }
};

// group is the smallest sequence among records whose config shares this raster, itself included:
// sequences 3 and 7 on one raster both get group 3, so they sort together where 3 would. O(n) per
// key, at most 32.
sortKey keyOf(const xFXRibbon::activity_data* a) {
    constexpr uint32_t LAST = 0xFFFFFFFFu;
    if (a->owner == nullptr || a->owner->config == nullptr)
        return {LAST, LAST, LAST, a->sequence};
    const xFXRibbon::config_type* c = a->owner->config;
    uint32_t group = a->sequence;
    for (int32_t i = 0; i < xFXRibbon::activities_used; i++) {
        const xFXRibbon::activity_data* b = xFXRibbon::activities[i];
        if (b->owner != nullptr && b->owner->config != nullptr &&
            b->owner->config->raster == c->raster)
            group = std::min(group, b->sequence);
    }
    return {group, c->blend_src, c->blend_dst, a->sequence};
}

void sortActivities() {
    const int32_t n = xFXRibbon::activities_used;
    sortKey keys[xFXRibbon::MAX_ACTIVITIES];
    for (int32_t i = 0; i < n; i++)
        keys[i] = keyOf(xFXRibbon::activities[i]);
    // Insertion sort: at most 32, and the keys never tie.
    for (int32_t i = 1; i < n; i++) {
        xFXRibbon::activity_data* a = xFXRibbon::activities[i];
        const sortKey k = keys[i];
        int32_t j = i - 1;
        while (j >= 0 && k < keys[j]) {
            xFXRibbon::activities[j + 1] = xFXRibbon::activities[j];
            keys[j + 1] = keys[j];
            j--;
        }
        xFXRibbon::activities[j + 1] = a;
        keys[j + 1] = k;
    }
    // The moved records' slot pointers are reset, so held() still finds each record at its slot.
    for (int32_t i = 0; i < n; i++)
        xFXRibbon::activities[i]->slot = &xFXRibbon::activities[i];
}

// Rounds to nearest and clamps to 0 to 255; negative values and NaN give 0.
uint8_t byteOf(float v) {
    const float t = v + 0.5f;
    if (!(t > 0.0f))
        return 0;
    return t >= 255.0f ? 255 : static_cast<uint8_t>(t);
}

} // namespace

// Fills gRenderArr with two vertices per joint, oldest first, from offset newest + count - 1 down
// to newest, and draws them as one strip; count is at most 240, so 480 vertices.
void xFXRibbon::render_strip(activity_data& a, uint32_t newest, uint32_t count) {
    const config_type& cfg = *a.owner->config;
    RwIm3DVertex* out = reinterpret_cast<RwIm3DVertex*>(gRenderArr);
    tier_queue<joint_data>& q = a.joints;
    const uint32_t oldest = newest + count - 1;
    // Parity comes from the ring index, not the place in the strip, so in modes 0 and 2 each joint
    // keeps its 0 or 1 coordinate as newer joints are added.
    uint32_t parity = q.index_of(oldest) & 1;
    const uint32_t mode = cfg.flags & 3;
    float u = 1.0f - a.owner->tex_offset;
    // Along the strip u runs from 1 - tex_offset down by tex_scale / count per joint: 4 joints,
    // offset 0 and scale 1 give 1, 0.75, 0.5, 0.25.
    const float du = a.owner->tex_scale / static_cast<float>(count);
    const int32_t last = static_cast<int32_t>(cfg.curve_size) - 2;
    // Joints go oldest to youngest, so age only falls and the curve segment only moves down;
    // render_all starts it at the last segment, and the final k carries over to the activity's
    // next strip.
    int32_t k = std::clamp(a.curve_index, 0, last);
    for (uint32_t n = 0; n < count; n++) {
        const joint_data& j = q.at(oldest - n);
        const float t = std::min(1.0f, static_cast<float>(a.mtime - j.birth) * 0.001f * a.ilife);
        while (k > 0 && !(t >= cfg.curve[k].time && t <= cfg.curve[k + 1].time))
            k--;
        const curve_node& c0 = cfg.curve[k];
        const curve_node& c1 = cfg.curve[k + 1];
        const float span = c1.time - c0.time;
        // A zero-length segment gives its first node. Example: alpha 255 at 0 and 0 at 1, t 0.25,
        // joint alpha 1: 191.25, so 191.
        const float s = span != 0.0f ? (t - c0.time) / span : 0.0f;
        const uint8_t r = byteOf(c0.r + s * (static_cast<float>(c1.r) - c0.r));
        const uint8_t g = byteOf(c0.g + s * (static_cast<float>(c1.g) - c0.g));
        const uint8_t b = byteOf(c0.b + s * (static_cast<float>(c1.b) - c0.b));
        const float alpha = c0.a + s * (static_cast<float>(c1.a) - c0.a);
        const uint8_t al = byteOf(alpha * j.alpha);
        const float w = (c0.size + s * (c1.size - c0.size)) * j.width;
        // The pivot's share of the width goes along +side, the rest along -side: pivot 0.5, width
        // 2 and a unit side give pos plus and minus side.
        const xVec3 p0 = j.pos + j.side * (cfg.pivot * w);
        const xVec3 p1 = j.pos + j.side * ((cfg.pivot - 1.0f) * w);
        RwIm3DVertex& v0 = out[2 * n];
        RwIm3DVertex& v1 = out[2 * n + 1];
        RwIm3DVertexSetPos(&v0, p0.x, p0.y, p0.z);
        RwIm3DVertexSetPos(&v1, p1.x, p1.y, p1.z);
        RwIm3DVertexSetNormal(&v0, 0.0f, 0.0f, 0.0f);
        RwIm3DVertexSetNormal(&v1, 0.0f, 0.0f, 0.0f);
        RwIm3DVertexSetRGBA(&v0, r, g, b, al);
        RwIm3DVertexSetRGBA(&v1, r, g, b, al);
        const float p = static_cast<float>(parity);
        float u0 = 0, v0t = 0, u1 = 0, v1t = 0;
        // Modes 0 and 2 alternate the coordinate 0 and 1 per joint, modes 1 and 3 use the running
        // u; modes 0 and 1 put it in U with V across the ribbon, 2 and 3 the reverse.
        switch (mode) {
        case 0:
            u0 = u1 = p;
            v0t = 0.0f;
            v1t = 1.0f;
            break;
        case 1:
            u0 = u1 = u;
            v0t = 0.0f;
            v1t = 1.0f;
            break;
        case 2:
            u0 = 0.0f;
            u1 = 1.0f;
            v0t = v1t = p;
            break;
        default:
            u0 = 0.0f;
            u1 = 1.0f;
            v0t = v1t = u;
            break;
        }
        RwIm3DVertexSetU(&v0, u0);
        RwIm3DVertexSetV(&v0, v0t);
        RwIm3DVertexSetU(&v1, u1);
        RwIm3DVertexSetV(&v1, v1t);
        parity ^= 1;
        u -= du;
    }
    a.curve_index = k;
    // Nothing is drawn when the transform fails.
    if (RwIm3DTransform(out, 2 * count, nullptr,
                        rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

// Draws every ribbon with a usable config; blend, raster and mask are set only when they differ
// from the previous ribbon's, which the sort keeps rare, and are put back at the end.
void xFXRibbon::render_all() {
    if (activities_used <= 0 || !blockAlive())
        return;
    if (need_sort) {
        sortActivities();
        need_sort = false;
    }
    xFXRenderState(35);
    // Tracking starts from source alpha and inverse source alpha without setting them; the raster
    // is set to null explicitly.
    uint32_t src = rwBLENDSRCALPHA, dst = rwBLENDINVSRCALPHA;
    RwRaster* raster = nullptr;
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    for (int32_t i = 0; i < activities_used; i++) {
        activity_data& a = *activities[i];
        if (a.owner == nullptr || !usableConfig(a.owner->config))
            continue;
        const config_type& cfg = *a.owner->config;
        if (cfg.blend_src != src) {
            src = cfg.blend_src;
            RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(static_cast<RwInt32>(src)));
        }
        if (cfg.blend_dst != dst) {
            dst = cfg.blend_dst;
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(static_cast<RwInt32>(dst)));
        }
        if (cfg.raster != raster) {
            raster = cfg.raster;
            RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
        }
        const int glow = (cfg.flags & 0x4) != 0 ? 1 : 0;
        if (glow != HDR_brightening) {
            HDR_brightening = glow;
            iDrawSetFBMSK(glow ? 0u : 0xFF000000u, 0xFFFFFFFFu, true);
        }
        // The curve search starts at the last segment, for the oldest joint.
        a.curve_index = static_cast<int32_t>(cfg.curve_size) - 2;
        // Strips of at most 240 joints, oldest first; consecutive strips share their end
        // joint, and a break flag starts a new strip.
        uint32_t n = a.joints.count();
        // Example: 300 joints, no breaks: the first strip covers offsets 60 to 299, the next 0 to
        // 60, sharing joint 60. A break flag on joint `off` ends the strip at off + 1 and the next
        // one starts at off, unshared. A strip of one joint is not drawn.
        while (n > 1) {
            const uint32_t take = std::min(n, STRIP_JOINTS);
            uint32_t first = n - take; // offset of the strip's newest joint
            uint32_t next = n - take + 1;
            for (uint32_t off = n - 2; off + 1 > n - take; off--) {
                if (a.joints.at(off).flags & 1) {
                    first = off + 1;
                    next = off + 1;
                    break;
                }
                // Stops the scan at offset 0, so the unsigned counter cannot wrap.
                if (off == 0)
                    break;
            }
            const uint32_t count = n - first;
            if (count >= 2)
                render_strip(a, first, count);
            n = next;
        }
    }
    // The default blends are set back only if a ribbon changed them.
    if (src != rwBLENDSRCALPHA || dst != rwBLENDINVSRCALPHA) {
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    }
    if (HDR_brightening) {
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
    }
}
