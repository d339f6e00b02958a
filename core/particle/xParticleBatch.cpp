/*
 * Batches particle systems whose particles live in fixed-size blocks cut from one buffer per
 * scene, and feeds each batch to a tank-pool client once a frame. A system is added with a
 * descriptor and joins, within its vertex format, a bucket of systems that share texture, blends,
 * flags and sort keys; each format's buckets stay sorted. Emit hands out room in a system's blocks
 * and takes a free block when it must. Pre-render calls each system's update on every block, which
 * writes through the bucket's shared client and returns the survivors; empty blocks then go back
 * to the free list and two part-filled ones may merge. SceneEnter must run before systems are
 * added.
 */
#include "core/particle/xParticleBatch.h"

#include "core/mem/xMemMgr.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

struct block_info {
    uint8_t* data;
    // The particles in use, packed from the start of data.
    int32_t count;
    block_info* next;
};

struct internal_system {
    xParticleBatchSystem desc;
    block_info* blocks;
    int32_t block_count;
    int32_t particle_count;
    // Block size divided by particle size. The division is integral, so any bytes left at a
    // block's end stay unused.
    int32_t per_block;
    // The block Emit is filling; null when the next Emit must choose again.
    block_info* current;
    internal_system* next; // in its bucket
};

struct system_bucket {
    RwTexture* texture;
    uint32_t settings; // source blend << 24 | destination blend << 16 | flags
    uint32_t sort_key1, sort_key2;
    internal_system* head;
};

uint8_t* block_buffer = nullptr;
block_info block_info_buffer[XPARTICLEBATCH_BLOCKS];
block_info* head_free_block = nullptr;
internal_system systems[XPARTICLEBATCH_SYSTEMS];
int32_t systems_size = 0;
system_bucket buckets[PGT_MAX][XPARTICLEBATCH_BUCKETS];
int32_t buckets_size[PGT_MAX] = {};
// The client record each bucket's systems share while the pre-render fills tanks.
ptank_pool_client sClients[PGT_MAX][XPARTICLEBATCH_BUCKETS];

// A three-way compare without subtraction, so no difference can overflow.
template <class T> int order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int orderPointers(const void* a, const void* b) {
    // std::less gives a total order even for unrelated pointers, where the raw < operator does
    // not.
    return std::less<const void*>()(a, b) ? -1 : (a == b ? 0 : 1);
}

// Full comparisons: no difference is cut to 32 bits.
int compare_buckets(const system_bucket& a, const system_bucket& b) {
    // Texture first, then the sort keys, with settings as the last tie-breaker; this is the order
    // in which buckets are kept sorted.
    if (int c = xPTankPoolCompareTextures(a.texture, b.texture))
        return c;
    if (int c = order(a.sort_key1, b.sort_key1))
        return c;
    if (int c = order(a.sort_key2, b.sort_key2))
        return c;
    return order(a.settings, b.settings);
}

int compare_buckets_q(const void* a, const void* b) {
    return compare_buckets(*static_cast<const system_bucket*>(a),
                           *static_cast<const system_bucket*>(b));
}

int compareSystems(const xParticleBatchSystem& a, const xParticleBatchSystem& b) {
    if (int c = order(a.format, b.format))
        return c;
    if (int c = xPTankPoolCompareTextures(a.texture, b.texture))
        return c;
    if (int c = order(a.src_blend, b.src_blend))
        return c;
    if (int c = order(a.dst_blend, b.dst_blend))
        return c;
    if (int c = order(a.flags, b.flags))
        return c;
    // Keys count only with the flag, matching AddSystem's zeroing, so descriptors that differ only
    // in unused keys compare equal.
    if (a.flags & PTANK_POOL_SORT_KEYS) {
        if (int c = order(a.sort_key1, b.sort_key1))
            return c;
        if (int c = order(a.sort_key2, b.sort_key2))
            return c;
    }
    if (int c = order(a.particle_size, b.particle_size))
        return c;
    if (int c = orderPointers(reinterpret_cast<const void*>(a.update),
                              reinterpret_cast<const void*>(b.update)))
        return c;
    return orderPointers(a.user, b.user);
}

// A group's array holds byte indices into systems, which are compared by their descriptors.
int compare_group_systems_function(const void* a, const void* b) {
    return compareSystems(systems[*static_cast<const uint8_t*>(a)].desc,
                          systems[*static_cast<const uint8_t*>(b)].desc);
}

void freeAllBlocks() {
    head_free_block = nullptr;
    // Walking backwards leaves the list in address order, with block 0 at its head.
    for (int32_t i = XPARTICLEBATCH_BLOCKS - 1; i >= 0; i--) {
        block_info_buffer[i].data =
            block_buffer != nullptr ? block_buffer + i * XPARTICLEBATCH_BLOCK_SIZE : nullptr;
        block_info_buffer[i].count = 0;
        block_info_buffer[i].next = head_free_block;
        head_free_block = &block_info_buffer[i];
    }
    // Without a buffer there are no free blocks, so every Emit grants 0.
    if (block_buffer == nullptr)
        head_free_block = nullptr;
}

bool validSystem(int32_t index) {
    return index >= 0 && index < systems_size;
}

// Precondition: b belongs to s. It is pushed onto the free list and the block count drops either
// way.
void unlinkBlock(internal_system& s, block_info* b) {
    for (block_info** p = &s.blocks; *p != nullptr; p = &(*p)->next) {
        if (*p == b) {
            *p = b->next;
            break;
        }
    }
    b->next = head_free_block;
    head_free_block = b;
    s.block_count--;
}

// Finds the two blocks with the fewest particles and merges them when both fit in one. Example:
// counts 3, 5, 1 with 8 per block give smallest 1 and next 3; the single particle moves after the
// three, and its block is freed.
void merge_blocks(internal_system& s) {
    block_info* first = s.blocks;
    if (first == nullptr || first->next == nullptr)
        return;
    block_info* smaller = first->next;
    block_info* other = first;
    if (first->count < smaller->count) {
        smaller = first;
        other = first->next;
    }
    for (block_info* b = first->next->next; b != nullptr; b = b->next) {
        if (b->count < smaller->count) {
            other = smaller;
            smaller = b;
        } else if (b->count < other->count) {
            other = b;
        }
    }
    // At most one merge per call; if the two smallest don't fit, no pair does.
    if (smaller->count + other->count > s.per_block)
        return;
    const size_t size = s.desc.particle_size;
    std::memmove(other->data + static_cast<size_t>(other->count) * size, smaller->data,
                 static_cast<size_t>(smaller->count) * size);
    other->count += smaller->count;
    smaller->count = 0;
    // Emit must not go on filling a block that has gone back to the free list.
    if (s.current == smaller)
        s.current = nullptr;
    unlinkBlock(s, smaller);
}

} // namespace

void xParticleBatchSceneEnter() {
    // A failed allocation leaves the buffer null and no free blocks.
    block_buffer = static_cast<uint8_t*>(
        xMemAlloc(gActiveHeap, XPARTICLEBATCH_BLOCKS * XPARTICLEBATCH_BLOCK_SIZE, 16));
    systems_size = 0;
    for (int32_t& n : buckets_size)
        n = 0;
    freeAllBlocks();
}

// The block buffer came from the scene's heap and goes with it: nothing to free, but every
// system, bucket and block that points into it is forgotten, so that an emission between
// scenes gets no room instead of a slot in the popped memory.
void xParticleBatchSceneExit() {
    block_buffer = nullptr;
    systems_size = 0;
    for (int32_t& n : buckets_size)
        n = 0;
    freeAllBlocks();
}

void xParticleBatchReset() {
    // Systems and buckets stay; only their blocks and counts are dropped.
    for (int32_t i = 0; i < systems_size; i++) {
        internal_system& s = systems[i];
        s.blocks = nullptr;
        s.block_count = 0;
        s.particle_count = 0;
        s.current = nullptr;
    }
    freeAllBlocks();
}

int32_t xParticleBatchAddSystem(const xParticleBatchSystem& desc) {
    if (systems_size >= XPARTICLEBATCH_SYSTEMS || desc.format >= PGT_MAX ||
        desc.particle_size == 0 ||
        desc.particle_size > static_cast<uint32_t>(XPARTICLEBATCH_BLOCK_SIZE) ||
        desc.update == nullptr)
        return -1;
    xParticleBatchSystem d = desc;
    // Unused keys are zeroed so that such systems share one bucket.
    if (!(d.flags & PTANK_POOL_SORT_KEYS))
        d.sort_key1 = d.sort_key2 = 0;
    const system_bucket key{d.texture,
                            (d.src_blend << 24) | ((d.dst_blend & 0xFF) << 16) | (d.flags & 0xFFFF),
                            d.sort_key1, d.sort_key2, nullptr};
    system_bucket* list = buckets[d.format];
    int32_t& count = buckets_size[d.format];
    // Bisection over the sorted array.
    int32_t lo = 0, hi = count;
    system_bucket* found = nullptr;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = compare_buckets(list[mid], key);
        if (c == 0) {
            found = &list[mid];
            break;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A full table refuses only a system that needs a new bucket.
    if (found == nullptr && count >= XPARTICLEBATCH_BUCKETS)
        return -1;

    // System indices only grow and are never reused until the next scene.
    const int32_t index = systems_size++;
    internal_system& s = systems[index];
    s = internal_system{};
    s.desc = d;
    s.per_block = XPARTICLEBATCH_BLOCK_SIZE / static_cast<int32_t>(d.particle_size);
    const bool appended = found == nullptr;
    if (appended) {
        found = &list[count++];
        *found = key;
    }
    s.next = found->head;
    found->head = &s;
    // Sorting may move buckets to new indices, which is why bucket lookups search at call time.
    if (appended)
        std::qsort(list, static_cast<size_t>(count), sizeof(system_bucket), compare_buckets_q);
    return index;
}

int32_t xParticleBatchEmit(int32_t system, int32_t count, uint8_t** out) {
    if (!validSystem(system) || count <= 0 || out == nullptr)
        return 0;
    internal_system& s = systems[system];
    // Picks the fullest block that still has room, to keep blocks packed, and falls back to a
    // fresh block from the free list.
    if (s.current == nullptr) {
        block_info* best = nullptr;
        for (block_info* b = s.blocks; b != nullptr; b = b->next)
            if (b->count < s.per_block && (best == nullptr || b->count > best->count))
                best = b;
        if (best == nullptr) {
            if (head_free_block == nullptr)
                return 0;
            best = head_free_block;
            head_free_block = best->next;
            best->count = 0;
            best->next = s.blocks;
            s.blocks = best;
            s.block_count++;
        }
        s.current = best;
    }
    block_info* b = s.current;
    const int32_t room = s.per_block - b->count;
    *out = b->data + static_cast<size_t>(b->count) * s.desc.particle_size;
    int32_t granted = count;
    // Only one contiguous run is granted, which may be shorter than asked. Example: 10 per block,
    // 7 used, 5 asked gives 3, and current is cleared so the next call picks another block.
    if (count >= room) {
        granted = room;
        s.current = nullptr;
    }
    b->count += granted;
    s.particle_count += granted;
    return granted;
}

void xParticleBatchPreRender(float dt) {
    for (uint32_t f = 0; f < PGT_MAX; f++) {
        for (int32_t k = 0; k < buckets_size[f]; k++) {
            system_bucket& bucket = buckets[f][k];
            ptank_pool_client& client = sClients[f][k];
            bool setUp = false;
            // One client per bucket is set up from the first system that has particles, and every
            // system in the bucket writes through it.
            for (internal_system* s = bucket.head; s != nullptr; s = s->next) {
                if (s->particle_count <= 0)
                    continue;
                if (!setUp) {
                    client = ptank_pool_client(static_cast<ptank_group_type>(f));
                    client.texture = s->desc.texture;
                    client.src_blend = s->desc.src_blend;
                    client.dst_blend = s->desc.dst_blend;
                    client.flags = s->desc.flags;
                    client.sort_key1 = s->desc.sort_key1;
                    client.sort_key2 = s->desc.sort_key2;
                    client.ptank = nullptr;
                    client.used = 65535;
                    setUp = true;
                }
                bool shrunk = false;
                for (block_info* b = s->blocks; b != nullptr; b = b->next) {
                    // The result is clamped to the block, and only the first n entries are kept,
                    // so the update must pack its survivors to the front.
                    int32_t n = s->desc.update(b->data, b->count, client, s->desc.user, dt);
                    n = n < 0 ? 0 : (n > b->count ? b->count : n);
                    if (n < b->count)
                        shrunk = true;
                    s->particle_count += n - b->count;
                    b->count = n;
                }
                // After any loss, empty blocks are freed, current is dropped and one merge is
                // tried.
                if (shrunk) {
                    s->current = nullptr;
                    for (block_info* b = s->blocks; b != nullptr;) {
                        block_info* next = b->next;
                        if (b->count < 1)
                            unlinkBlock(*s, b);
                        b = next;
                    }
                    if (s->block_count > 1)
                        merge_blocks(*s);
                }
            }
            // Flushes only when an update attached a tank to the client.
            if (setUp && client.ptank != nullptr)
                client.flush();
        }
    }
}

int32_t xParticleBatchParticleCount(int32_t system) {
    return validSystem(system) ? systems[system].particle_count : 0;
}

int32_t xParticleBatchBlockCount(int32_t system) {
    return validSystem(system) ? systems[system].block_count : 0;
}

int32_t xParticleBatchBlockCounts(int32_t system, int32_t* out, int32_t max) {
    if (!validSystem(system))
        return 0;
    int32_t n = 0;
    for (block_info* b = systems[system].blocks; b != nullptr && n < max; b = b->next)
        out[n++] = b->count;
    return n;
}

int32_t xParticleBatchFreeBlocks(int32_t* out, int32_t max) {
    int32_t n = 0;
    for (block_info* b = head_free_block; b != nullptr && n < max; b = b->next)
        out[n++] = static_cast<int32_t>(b->data - block_buffer);
    return n;
}

// A linear search, since bucket indices change when a new bucket is sorted in.
int32_t xParticleBatchBucketOf(int32_t system) {
    if (!validSystem(system))
        return -1;
    const internal_system* target = &systems[system];
    const uint32_t f = target->desc.format;
    for (int32_t k = 0; k < buckets_size[f]; k++)
        for (const internal_system* s = buckets[f][k].head; s != nullptr; s = s->next)
            if (s == target)
                return k;
    return -1;
}

const ptank_pool* xParticleBatchClientOf(int32_t system) {
    const int32_t k = xParticleBatchBucketOf(system);
    // The bucket's client as pre-render last filled it.
    return k < 0 ? nullptr : &sClients[systems[system].desc.format][k];
}

void xParticleBatchGroup::create() {
    // Allocation failure leaves systems null, and create_system then returns -1.
    systems = static_cast<uint8_t*>(xMemAlloc(gActiveHeap, XPARTICLEBATCH_GROUP_MAX, 0));
    size = 0;
}

int32_t xParticleBatchGroup::create_system(const xParticleBatchSystem& desc) {
    if (systems == nullptr)
        return -1;
    // An equal descriptor returns the system already made, so a group shares one system per
    // distinct descriptor.
    int32_t lo = 0, hi = size;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = compareSystems(::systems[systems[mid]].desc, desc);
        if (c == 0)
            return systems[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (size >= XPARTICLEBATCH_GROUP_MAX)
        return -1;
    const int32_t index = xParticleBatchAddSystem(desc);
    if (index < 0)
        return -1;
    systems[size++] = static_cast<uint8_t>(index);
    // Keeps the group's indices ordered by descriptor for the bisection above.
    std::qsort(systems, static_cast<size_t>(size), 1, compare_group_systems_function);
    return index;
}
