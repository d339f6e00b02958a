/*
 * Keeps, for each of the six tank formats, a fixed array of blocks that each own a particle-tank
 * atomic, and lends them to clients for one frame. Scene enter carves one heap allocation into
 * every format's blocks and bucket heads and makes tanks until each format is full or creation
 * fails. grab_block first reuses a free block whose texture, blends and depth-test bit already
 * match; failing that, it restyles any free block. Render copies and sorts the blocks, draws those
 * handed out, then, when returns are on, frees them and rebuilds the buckets. A per-scene texture
 * table gives each texture a serial used for ordering.
 */
#include "core/particle/xPTankPool.h"

#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/render/iDraw.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace {

// One tank and the look it was last given; next links it into a bucket while it is free.
struct block {
    block* next;
    RpAtomic* atomic;
    // Low 16 bits: the flags of the client that grabbed it last.
    uint32_t flags;
    uint32_t src_blend, dst_blend;
    uint32_t sort_key1, sort_key2;
    uint32_t sequence; // grab order within the frame
};
// Set by grab_block and cleared by a render with returns on; render draws only blocks that carry
// it.
constexpr uint32_t BLOCK_HANDED_OUT = 0x10000;
// Set when an idle block has its texture removed, so the removal happens only once.
constexpr uint32_t BLOCK_UNTEXTURED = 0x20000;

// Per-format state; blocks and heads point into the single allocation made at scene enter.
struct group_data {
    uint32_t capacity;
    uint32_t format; // tank data flags
    block* blocks;
    // Buckets 0 and 1 hold untextured blocks, and each bucket from 2 up holds one look; at most
    // capacity textured looks exist, hence capacity + 2.
    block** heads; // capacity + 2 bucket heads
    uint32_t created;
    // Blocks handed out since the last return; when it reaches created, grab_block tries to make
    // one more.
    uint32_t used;
    uint32_t bucket_count;
};

// These sum to 60, and kTotal must stay equal to that sum because the scene allocation is sized
// from kTotal.
constexpr uint32_t kCapacity[PGT_MAX] = {4, 8, 12, 16, 12, 8};
constexpr uint32_t kFormat[PGT_MAX] = {0x0008000A, 0x0000008A, 0x00080007,
                                       0x00000087, 0x00080027, 0x000000A7};
constexpr uint32_t kTotal = 60;

group_data sGroups[PGT_MAX] = {};
bool sInited = false;
// Grab counter; it is reset only after a render that returns blocks, so it orders grabs within the
// frame.
uint32_t sSequence = 0;
bool sFree = true;

// Textures sort by name, then by the order the pool first met them in the scene (only two of
// one name met after the table filled fall back on their addresses).
constexpr int kKnownMax = 256;
const RwTexture* sKnown[kKnownMax];
int sKnownCount = 0;

// Linear search, appending an unknown texture: the first texture met gets 0, the next 1. Once 256
// are known, every new texture gets 256, so such textures tie on serial.
uint32_t textureSerial(const RwTexture* t) {
    for (int i = 0; i < sKnownCount; i++)
        if (sKnown[i] == t)
            return static_cast<uint32_t>(i);
    if (sKnownCount < kKnownMax) {
        sKnown[sKnownCount] = t;
        return static_cast<uint32_t>(sKnownCount++);
    }
    return kKnownMax;
}

RwTexture* blockTexture(const block& b) {
    RpMaterial* m = RpPTankAtomicGetMaterial(b.atomic);
    return m != nullptr ? m->texture : nullptr;
}

// The frame is detached and destroyed before the atomic itself.
void destroyTank(RpAtomic* atomic) {
    // A kit put back to power-on has forgotten its tanks already.
    if (!hostRpPTankIs(atomic))
        return;
    RwFrame* frame = RpAtomicGetFrame(atomic);
    if (frame != nullptr) {
        RpAtomicSetFrame(atomic, nullptr);
        RwFrameDestroy(frame);
    }
    RpPTankAtomicDestroy(atomic);
}

RpAtomic* createTank(const group_data& g) {
    RpAtomic* a = RpPTankAtomicCreate(PTANK_POOL_BLOCK_PARTICLES, g.format | rpPTANKDFLAGARRAY, 0);
    if (a == nullptr)
        return nullptr;
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        RpPTankAtomicDestroy(a);
        return nullptr;
    }
    RwMatrix* m = RwFrameGetMatrix(frame);
    m->right = {1.0f, 0.0f, 0.0f};
    m->up = {0.0f, 1.0f, 0.0f};
    m->at = {0.0f, 0.0f, 1.0f};
    m->pos = {0.0f, 0.0f, 0.0f};
    m->flags = 0x20003;
    RpAtomicSetFrame(a, frame);
    RpPTankAtomicSetVertexAlpha(a, 1);
    // When the format uses constant texture coordinates, every particle spans the whole texture,
    // (0, 0) to (1, 1).
    if (g.format & rpPTANKDFLAGCNSVTX2TEXCOORDS) {
        const RwTexCoords uv[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        RpPTankAtomicSetConstantVtx2TexCoords(a, uv);
        *hostRpPTankInternalFlags(a) |= rpPTANKIFLAGCNSVTX2TEXCOORDS;
    }
    return a;
}

// Lists are last in, first out.
void push(group_data& g, uint32_t head, block* b) {
    b->next = g.heads[head];
    g.heads[head] = b;
}

// One more block with a tank, on bucket 0; false when the format is full or the tank
// cannot be made.
bool createBlock(group_data& g) {
    if (g.created >= g.capacity)
        return false;
    RpAtomic* a = createTank(g);
    if (a == nullptr)
        return false;
    block& b = g.blocks[g.created++];
    b = block{};
    b.atomic = a;
    b.flags = 1;
    push(g, 0, &b);
    return true;
}

// Only the texture, both blends and bit 0 (no depth test) decide a match; the other flags and the
// sort keys do not.
bool sameLook(const block& b, const RwTexture* texture, uint32_t dst, uint32_t src,
              uint32_t flags) {
    return blockTexture(b) == texture && b.dst_blend == dst && b.src_blend == src &&
           (b.flags & 1) == (flags & 1);
}

// Clears the heads in use, then redistributes every created block. An untextured block goes to
// bucket 0 or 1 by bit 0, and a textured one to the first bucket whose head looks the same, or to
// a new bucket, so each bucket holds a single look.
void sortBuckets(group_data& g) {
    for (uint32_t i = 0; i < g.bucket_count; i++)
        g.heads[i] = nullptr;
    g.bucket_count = 2;
    for (uint32_t i = 0; i < g.created; i++) {
        block& b = g.blocks[i];
        const RwTexture* t = blockTexture(b);
        if (t == nullptr) {
            push(g, (b.flags & 1) ? 1 : 0, &b);
            continue;
        }
        uint32_t k = 2;
        while (k < g.bucket_count && !sameLook(*g.heads[k], t, b.dst_blend, b.src_blend, b.flags))
            k++;
        if (k == g.bucket_count)
            g.bucket_count++;
        push(g, k, &b);
    }
}

// The bucket must not be empty.
block* pop(group_data& g, uint32_t head) {
    block* b = g.heads[head];
    g.heads[head] = b->next;
    b->next = nullptr;
    return b;
}

} // namespace
int xPTankPoolCompareTextures(const RwTexture* ta, const RwTexture* tb);
namespace {

// Orders by key 1, key 2, destination blend (highest first), source blend, texture and grab order,
// so that equal render states end up adjacent.
int compareBlocks(const void* pa, const void* pb) {
    const block& a = *static_cast<const block*>(pa);
    const block& b = *static_cast<const block*>(pb);
    if (a.sort_key1 != b.sort_key1)
        return a.sort_key1 < b.sort_key1 ? -1 : 1;
    if (a.sort_key2 != b.sort_key2)
        return a.sort_key2 < b.sort_key2 ? -1 : 1;
    if (a.dst_blend != b.dst_blend)
        return a.dst_blend > b.dst_blend ? -1 : 1;
    if (a.src_blend != b.src_blend)
        return a.src_blend < b.src_blend ? -1 : 1;
    const int byTexture = xPTankPoolCompareTextures(blockTexture(a), blockTexture(b));
    if (byTexture != 0)
        return byTexture;
    if (a.sequence != b.sequence)
        return a.sequence < b.sequence ? -1 : 1;
    return 0;
}

void setDepthTest(uint32_t noTest) {
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(noTest ? 0 : 1));
}

} // namespace

// An out-of-range type yields 0 in these four queries.
uint32_t xPTankPoolFormatFlags(ptank_group_type type) {
    return type < PGT_MAX ? kFormat[type] : 0;
}

uint32_t xPTankPoolCapacity(ptank_group_type type) {
    return type < PGT_MAX ? kCapacity[type] : 0;
}

uint32_t xPTankPoolCreated(ptank_group_type type) {
    return type < PGT_MAX ? sGroups[type].created : 0;
}

uint32_t xPTankPoolUsed(ptank_group_type type) {
    return type < PGT_MAX ? sGroups[type].used : 0;
}

// If the allocation fails, every group stays zeroed and every grab yields no tank. Otherwise
// format 0 takes blocks 0 to 3 and heads 0 to 5, format 1 takes blocks 4 to 11 and heads 6 to 15,
// and so on.
void xPTankPoolSceneEnter() {
    sInited = true;
    sSequence = 0;
    sKnownCount = 0;
    // Sized from the records as they are here (pointers of 8 bytes), not the console's.
    const size_t bytes = kTotal * sizeof(block) + (kTotal + 2 * PGT_MAX) * sizeof(block*);
    uint8_t* mem = static_cast<uint8_t*>(xMemAlloc(gActiveHeap, static_cast<unsigned>(bytes), 8));
    block* blocks = reinterpret_cast<block*>(mem);
    block** heads = reinterpret_cast<block**>(mem + kTotal * sizeof(block));
    for (uint32_t i = 0; i < PGT_MAX; i++) {
        group_data& g = sGroups[i];
        g = group_data{};
        if (mem == nullptr)
            continue;
        g.capacity = kCapacity[i];
        g.format = kFormat[i];
        g.blocks = blocks;
        g.heads = heads;
        blocks += g.capacity;
        heads += g.capacity + 2;
        for (uint32_t k = 0; k < g.capacity + 2; k++)
            g.heads[k] = nullptr;
        g.bucket_count = 2;
        while (g.created < g.capacity && createBlock(g)) {
        }
    }
}

// Only the tanks are destroyed here; the memory is not freed.
void xPTankPoolSceneExit() {
    for (group_data& g : sGroups) {
        for (uint32_t i = 0; i < g.created; i++)
            destroyTank(g.blocks[i].atomic);
        g = group_data{};
    }
    sInited = false;
    sKnownCount = 0;
}

void xPTankPoolFreeEnable(bool on) {
    sFree = on;
}

// ptank stays null for a bad type, before scene enter, after a failed allocation, or when no block
// is free and none can be made.
void ptank_pool::grab_block(ptank_group_type type) {
    ptank = nullptr;
    if (type >= PGT_MAX || !sInited)
        return;
    group_data& g = sGroups[type];
    if (g.blocks == nullptr)
        return;
    if (g.used >= g.created && !createBlock(g))
        return;
    // Registers the texture, so its serial follows the order of first grabs.
    if (texture != nullptr)
        textureSerial(texture); // met in grab order
    const uint32_t keyed1 = (flags & PTANK_POOL_SORT_KEYS) ? sort_key1 : 0;
    const uint32_t keyed2 = (flags & PTANK_POOL_SORT_KEYS) ? sort_key2 : 0;
    // First pass: reuse a block that already has this look, keeping the tank's texture and blends
    // and replacing only the low 16 flag bits.
    for (uint32_t k = 2; k < g.bucket_count; k++) {
        block* head = g.heads[k];
        if (head == nullptr || !sameLook(*head, texture, dst_blend, src_blend, flags))
            continue;
        block* b = pop(g, k);
        b->sort_key1 = keyed1;
        b->sort_key2 = keyed2;
        b->sequence = sSequence++;
        b->flags = (b->flags & 0xFFFF0000u) | (flags & 0xFFFFu) | BLOCK_HANDED_OUT;
        g.used++;
        ptank = b->atomic;
        return;
    }
    // Second pass: any free block, untextured or not, gets the client's texture and blends.
    for (uint32_t k = 0; k < g.bucket_count; k++) {
        if (g.heads[k] == nullptr)
            continue;
        block* b = pop(g, k);
        // The new tank is made before the old one is destroyed, so on failure the block returns to
        // its bucket intact and the client gets no tank.
        if ((flags & PTANK_POOL_NO_ZTEST) && !(b->flags & PTANK_POOL_NO_ZTEST)) {
            // A tank drawn without the depth test is made anew.
            RpAtomic* fresh = createTank(g);
            if (fresh == nullptr) {
                push(g, k, b);
                return;
            }
            destroyTank(b->atomic);
            b->atomic = fresh;
        }
        RpMaterialSetTexture(RpPTankAtomicGetMaterial(b->atomic), texture);
        RpPTankAtomicSetBlendModes(b->atomic, static_cast<RwBlendFunction>(src_blend),
                                   static_cast<RwBlendFunction>(dst_blend));
        *hostRpPTankInternalFlags(b->atomic) |= rpPTANKIFLAGDIRTY;
        b->src_blend = src_blend;
        b->dst_blend = dst_blend;
        b->sort_key1 = keyed1;
        b->sort_key2 = keyed2;
        b->sequence = sSequence++;
        // All flags are replaced, which also clears BLOCK_UNTEXTURED, since a texture was just
        // set.
        b->flags = flags | BLOCK_HANDED_OUT;
        g.used++;
        ptank = b->atomic;
        return;
    }
}

// Does nothing without a current block.
void ptank_pool::flush() {
    if (ptank == nullptr)
        return;
    RpPTankAtomicUnlock(ptank);
    *hostRpPTankInternalFlags(ptank) |= rpPTANKIFLAGACTNUMCHG;
    RpPTankAtomicSetActiveParticlesCount(ptank, static_cast<RwInt32>(used));
}

// With used starting at 65535, the first call always grabs. The 81st particle flushes a block of
// 80 and starts a new one with used at 1. If the grab fails, the old block has been flushed and
// ptank is null, so the next call tries again.
bool ptank_pool_client::next() {
    if (used >= PTANK_POOL_BLOCK_PARTICLES || ptank == nullptr) {
        flush();
        grab_block(type);
        if (ptank == nullptr)
            return false;
        // Reached only when grab_block succeeded, which already required type < PGT_MAX.
        const uint32_t f = kFormat[type];
        RpPTankLockStruct l{};
        const auto lock = [&](uint32_t bit, ptank_array& a) {
            a = {};
            // Only arrays the format has are locked; the others stay null and are skipped when
            // advancing.
            if ((f & bit) && RpPTankAtomicLock(ptank, &l, bit, rpPTANKLOCKWRITE))
                a = {l.data, l.stride};
        };
        lock(rpPTANKDFLAGPOSITION, pos);
        lock(rpPTANKDFLAGCOLOR, color);
        lock(rpPTANKDFLAGSIZE, size);
        lock(rpPTANKDFLAGMATRIX, mat);
        lock(rpPTANKDFLAG2DROTATE, rot);
        lock(rpPTANKDFLAGVTX2TEXCOORDS, uv);
        used = 0;
    } else {
        for (ptank_array* a : {&pos, &color, &size, &mat, &rot, &uv})
            if (a->data != nullptr)
                a->data += a->stride;
    }
    used++;
    return true;
}

int xPTankPoolCompareTextures(const RwTexture* ta, const RwTexture* tb) {
    if (ta == tb)
        return 0;
    if (ta == nullptr || tb == nullptr)
        return ta == nullptr ? -1 : 1;
    // Bounded by the name field's size.
    const int byName = std::strncmp(ta->name, tb->name, sizeof(ta->name));
    if (byName != 0)
        return byName;
    // Either texture may be appended to the table here.
    const uint32_t sa = textureSerial(ta), sb = textureSerial(tb);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    // Two textures of one name met after the table filled: still two textures, so that a
    // bucket or a group never takes one for the other.
    return std::less<const RwTexture*>()(ta, tb) ? -1 : 1;
}

// If the temporary allocation fails, n stays 0 and nothing is drawn, but blocks are still
// returned.
void xPTankPoolRender() {
    if (!sInited)
        return;
    xFXRenderState(40);
    if (HDR_brightening != 1) {
        HDR_brightening = 1;
        iDrawSetFBMSK(0, 0xFFFFFFFFu, true);
    }
    // Room for every block of every format, as they are laid out here.
    block* copies = static_cast<block*>(xMemPushTemp(kTotal * sizeof(block)));
    uint32_t n = 0;
    for (group_data& g : sGroups) {
        // A format with no grabs this frame is skipped entirely, so its idle blocks keep their
        // textures.
        if (g.used == 0)
            continue;
        if (copies != nullptr) {
            // Copied before the return step, so the copies still carry this frame's handed-out
            // bits.
            std::memcpy(copies + n, g.blocks, g.created * sizeof(block));
            n += g.created;
        }
        if (sFree) {
            for (uint32_t i = 0; i < g.created; i++) {
                block& b = g.blocks[i];
                if (b.flags & BLOCK_HANDED_OUT) {
                    b.flags &= ~BLOCK_HANDED_OUT;
                } else if (!(b.flags & BLOCK_UNTEXTURED)) {
                    RpMaterialSetTexture(RpPTankAtomicGetMaterial(b.atomic), nullptr);
                    b.flags |= BLOCK_UNTEXTURED;
                }
            }
            g.used = 0;
            sortBuckets(g);
        }
    }
    // Sorting the copies leaves the pool's block arrays and their bucket links untouched.
    if (n > 1)
        std::qsort(copies, n, sizeof(block), compareBlocks);
    // Tracking starts from depth test on and depth writes off, and both are put back that way
    // after drawing.
    uint32_t noTest = 0, write = 0;
    for (uint32_t i = 0; i < n; i++) {
        const block& b = copies[i];
        if (!(b.flags & BLOCK_HANDED_OUT))
            continue;
        if ((b.flags & PTANK_POOL_NO_ZTEST) != noTest) {
            noTest = b.flags & PTANK_POOL_NO_ZTEST;
            setDepthTest(noTest);
        }
        if ((b.flags & PTANK_POOL_ZWRITE) != write) {
            write = b.flags & PTANK_POOL_ZWRITE;
            RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(write ? 1 : 0));
        }
        setDepthTest(noTest);
        // The brightening state it reports is handed back to the restore call after the block is
        // drawn.
        const bool saved =
            xFXHighDynamicRangeBrightenPtank(b.atomic, (b.flags & PTANK_POOL_GLOW) != 0);
        RpAtomicRender(b.atomic);
        xFXHighDynamicRangeRestorePtank(b.atomic, saved ? 1u : 0u);
    }
    if (noTest)
        setDepthTest(0);
    if (write)
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    if (copies != nullptr)
        xMemPopTemp(copies);
    // Without returns, the grab order keeps counting across renders.
    if (sFree)
        sSequence = 0;
    if (HDR_brightening) {
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
    }
}
