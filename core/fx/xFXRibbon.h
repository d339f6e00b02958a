// Ribbons: trails drawn as triangle strips through a queue of joints. Each joint is a point
// with a sideways vector, a width and an alpha, stamped with the time it was added; the
// joints age, the oldest drop out once past the configured life, and every ribbon is drawn
// once a frame. Joint storage is shared by all ribbons: tiers of 32 joints are handed out to
// the ribbons' queues, and at most 32 ribbons hold a queue (an "activity") at once.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RwRaster;

// Hands out tiers of items to tier queues. The free tiers form a circular doubly linked
// list; it never gives up its last tier, so of N tiers N - 1 are usable.
class tier_queue_allocator {
  public:
    struct tier_data {
        uint8_t prev;
        uint8_t next;
        void* data; // null until first used
    };

    // Item size rounded up to 4; both counts rounded down to powers of two (at most 256
    // tiers). The records and the data come from the level heap.
    void init(uint32_t itemSize, uint32_t itemsPerTier, uint32_t tierCount);
    // A free tier (its data allocated on first use); false when none is usable.
    bool alloc(uint8_t& tier);
    // Puts the tier back; it becomes the head of the free list.
    void free(uint8_t tier);
    bool has_free() const;
    void* tier_data_of(uint8_t tier) const { return tiers[tier].data; }
    uint32_t item_size() const { return itemSize; }
    uint32_t tier_count() const { return tierCount; }
    // Usable tiers left.
    uint32_t free_count() const;

  private:
    tier_data* tiers = nullptr;
    uint32_t itemSize = 0;
    uint32_t itemsPerTier = 0, tierShift = 0;
    uint32_t tierCount = 0, countShift = 0;
    uint8_t head = 0;
};

// A queue of items in a ring of 1024 indices, the newest at `first`, its storage taken a
// tier of 32 items at a time from an allocator.
template <class T> class tier_queue {
  public:
    static constexpr uint32_t TIER_ITEMS = 32;
    static constexpr uint32_t TIERS = 32;

    void init(tier_queue_allocator* a) {
        first = size = 0;
        mask = TIER_ITEMS * TIERS - 1;
        alloc = a;
    }
    uint32_t count() const { return size; }
    bool empty() const { return size == 0; }
    uint32_t first_index() const { return first; }
    // The ring index of the item `offset` places older than the newest.
    uint32_t index_of(uint32_t offset) const { return (first + offset) & mask; }
    // The item `offset` places older than the newest.
    T& at(uint32_t offset) { return item(index_of(offset)); }
    T& item(uint32_t index) {
        T* data = static_cast<T*>(alloc->tier_data_of(tierOf[(index & mask) / TIER_ITEMS]));
        return data[index % TIER_ITEMS];
    }
    // True when a new newest item needs a fresh tier that the allocator cannot give.
    bool needs_tier_but_none() const { return first % TIER_ITEMS == 0 && !alloc->has_free(); }
    // Makes room for a newest item; false (nothing changed) when no tier can be had.
    bool push_front() {
        if (size >= mask + 1)
            return false;
        const uint32_t newFirst = (first - 1) & mask;
        if (first % TIER_ITEMS == 0 || size == 0) {
            uint8_t t = 0;
            if (!alloc->alloc(t))
                return false;
            tierOf[newFirst / TIER_ITEMS] = t;
        }
        first = newFirst;
        size++;
        return true;
    }
    // Drops the oldest item, returning its tier when it was the last one used there.
    void pop_back() {
        if (size == 0)
            return;
        size--;
        const uint32_t freed = (first + size) & mask;
        if (freed % TIER_ITEMS == 0 || size == 0)
            alloc->free(tierOf[freed / TIER_ITEMS]);
    }
    // Returns every tier and empties the queue.
    void clear() {
        while (size > 0)
            pop_back();
        first = 0;
    }

  private:
    uint32_t first = 0;
    uint32_t size = 0;
    uint32_t mask = 0;
    tier_queue_allocator* alloc = nullptr;
    uint8_t tierOf[TIERS] = {};
};

class xFXRibbon {
  public:
    // One node of the colour and size curve over a joint's age (a fraction of the life,
    // ascending from 0 to 1): colour, and the factor of the joint's width.
    struct curve_node {
        float time;
        uint8_t r, g, b, a;
        float size;
    };
    // Owned by the caller, usually static.
    struct config_type {
        float life_time;    // seconds; an older joint is dropped
        uint32_t blend_src; // the kit's blend functions
        uint32_t blend_dst;
        // The share of the width laid out along the positive side vector (0.5 centres the
        // ribbon on its joints).
        float pivot;
        // Bits 0-1 texture mapping: 0 the texture at every joint along the ribbon, 1 stretched
        // along the strip, 2 and 3 the same across it; 0x4 glow (frame-buffer alpha written).
        uint32_t flags;
        const curve_node* curve;
        uint32_t curve_size; // at least 2
        RwRaster* raster;
    };
    struct joint_data {
        uint32_t flags; // bit 0: not joined to the next older joint
        uint32_t birth; // the activity's clock, ms
        xVec3 pos;
        xVec3 side;
        float unused;
        float width;
        float alpha;
    };
    static_assert(sizeof(joint_data) == 44);

    // A ribbon's queue and bookkeeping while it holds one.
    struct activity_data {
        xFXRibbon* owner;
        activity_data** slot; // its place in `activities`
        tier_queue<joint_data> joints;
        int32_t curve_index;
        float ilife;       // 1 / life
        uint32_t mlife;    // life in ms, truncated
        uint32_t mtime;    // clock, ms
        uint32_t sequence; // when it was taken: the sort's stable tie-break
    };

    static constexpr int32_t MAX_ACTIVITIES = 32;
    static constexpr uint32_t STRIP_JOINTS = 240;

    // Texture offset and scale (mapping modes 1 and 3).
    float tex_offset = 0.0f;
    float tex_scale = 1.0f;
    activity_data* activity = nullptr;
    const config_type* config = nullptr;

    // No activity, no config, texture offset 0 and scale 1; the argument is not used.
    void create(int32_t);
    // Life 1, blends source alpha / inverse source alpha, anchor 0.5, flags 0, a white
    // curve of scale 1 from age 0 to 1, and the raster of "fx_streak1" (or none).
    static void load_default_config(config_type& cfg);
    // Kept by address; with an activity, its life is taken again and the ribbons re-sorted.
    void set_config(const config_type* cfg);
    const config_type* get_config() const { return config; }
    // Adds the newest joint; `flags` bit 0 starts a new strip there. Takes an activity on
    // the first insert; without one (32 in use), no config or a curve under two nodes, the
    // joint is dropped. When the shared tiers run out, the ribbon's own oldest joints make
    // room.
    void insert(const xVec3& pos, const xVec3& side, float width, float alpha, int32_t flags);
    // Ages the joints: the oldest past the life drop out, the last one older than the life
    // stays pinned at exactly the life. An emptied ribbon keeps its activity.
    void update(float dt);
    // Empties the ribbon and gives its activity back.
    void clear();
    // Joints held (0 without an activity).
    uint32_t joints() const { return held() ? activity->joints.count() : 0; }
    // True while the ribbon holds an activity of the current scene's.
    bool held() const;

    // Builds the shared tiers and the 32 activities for the scene.
    static void scene_enter();
    static void update_all(float dt);
    static void render_all();

    static activity_data* activities[MAX_ACTIVITIES];
    static int32_t activities_used;
    static bool need_sort;
    static tier_queue_allocator joint_alloc;

  private:
    static void render_strip(activity_data& a, uint32_t newest, uint32_t count);
};
