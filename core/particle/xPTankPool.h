// The pool of particle tanks that effects borrow for a frame. Each of the six tank formats
// has a fixed number of tanks of 80 particles, all made at scene enter. A client keeps a
// `ptank_pool` record (texture, blends, flags, sort keys), grabs blocks while it fills
// particles, and the pool draws every block grabbed this frame once in xPTankPoolRender,
// sorted so that render states change little, then takes them all back. A block keeps its
// texture and blends, so the same client is likely to get the same tank next frame.
#pragma once

#include "host/gfx/hostRpPTank.h"

#include <cstdint>

enum ptank_group_type : uint32_t {
    PGT_COLOR_MAT,              // colour, matrix; constant texture coordinates
    PGT_COLOR_MAT_UV2,          // colour, matrix, two texture coordinates
    PGT_POS_COLOR_SIZE,         // position, colour, size; constant texture coordinates
    PGT_POS_COLOR_SIZE_UV2,     // position, colour, size, two texture coordinates
    PGT_POS_COLOR_SIZE_ROT,     // position, colour, size, 2D rotation; constant coordinates
    PGT_POS_COLOR_SIZE_ROT_UV2, // position, colour, size, 2D rotation, two coordinates
    PGT_MAX
};

// Particles a block (one tank) holds.
constexpr uint32_t PTANK_POOL_BLOCK_PARTICLES = 80;

// Client flags.
enum : uint32_t {
    PTANK_POOL_NO_ZTEST = 0x1,  // draw without the depth test
    PTANK_POOL_ZWRITE = 0x2,    // draw with depth writes
    PTANK_POOL_SORT_KEYS = 0x4, // sort_key1 and sort_key2 are valid
    PTANK_POOL_GLOW = 0x8,      // brightened for the glow pass
};

// A client's record. Clients start `used` at 65535 so that the first particle grabs a
// block.
struct ptank_pool {
    RwTexture* texture = nullptr;
    uint32_t src_blend = 0, dst_blend = 0;
    uint32_t flags = 0;
    uint32_t sort_key1 = 0, sort_key2 = 0;
    uint32_t used = 65535;     // particles written into the current block
    RpAtomic* ptank = nullptr; // the current block's tank; null when none was to be had

    // Hands the client a block of the format (in `ptank`, null when none is left).
    void grab_block(ptank_group_type type);
    // Closes the current block: unlocks it and makes its active count `used`.
    void flush();
};

// One locked per-particle array: the slot of the particle being written and the distance
// to the next.
struct ptank_array {
    uint8_t* data = nullptr;
    int32_t stride = 0;
    template <class T> T* as() const { return reinterpret_cast<T*>(data); }
};

// A client with the locked arrays of its format: `next()` makes room for one more
// particle (closing a full block and grabbing another) and points each array the format
// has at its slot; false when the pool has no block left, and then nothing is written.
struct ptank_pool_client : ptank_pool {
    ptank_group_type type;
    ptank_array pos, color, size, mat, rot, uv;

    explicit ptank_pool_client(ptank_group_type t = PGT_POS_COLOR_SIZE_UV2) : type(t) {}
    bool next();
};
// The six formats' clients (one record type; each is made with its format).
using ptank_pool__color_mat = ptank_pool_client;
using ptank_pool__color_mat_uv2 = ptank_pool_client;
using ptank_pool__pos_color_size = ptank_pool_client;
using ptank_pool__pos_color_size_uv2 = ptank_pool_client;
using ptank_pool__pos_color_size_rot = ptank_pool_client;
using ptank_pool__pos_color_size_rot_uv2 = ptank_pool_client;

// Orders textures by name, then by the order the pool first met them in the scene (never by
// address, but for two of one name met after the first 256); null first. 0 only for the
// same texture; else negative or positive as for qsort.
int xPTankPoolCompareTextures(const RwTexture* a, const RwTexture* b);

// The tank data flags of a format (without the array-layout bit).
uint32_t xPTankPoolFormatFlags(ptank_group_type type);
// Tanks of a format.
uint32_t xPTankPoolCapacity(ptank_group_type type);

// Builds the pool for the scene from the level heap: every format's tanks at once (4, 8,
// 12, 16, 12 and 8). A tank that cannot be made ends its format's creation.
void xPTankPoolSceneEnter();
// Destroys every tank made; the memory goes with the level.
void xPTankPoolSceneExit();
// Draws every block grabbed since the last render, sorted by sort key 1, sort key 2,
// destination blend (descending), source blend, texture and grab order; the depth test is
// off exactly for blocks with flag 0x1 and depth writes on exactly for those with 0x2.
// Then the blocks return to the pool (unless returns are switched off); blocks not grabbed
// this frame lose their texture. Around the drawing the alpha channel is written (for the
// glow), and render-state preset 40 is selected even when no block was handed out.
void xPTankPoolRender();
// false: renders draw the blocks handed out but do not return them, so a second render
// draws the same particles and later grabs get only blocks never handed out.
void xPTankPoolFreeEnable(bool on);

// Tanks made and blocks handed out of a format (for tests and the debug display).
uint32_t xPTankPoolCreated(ptank_group_type type);
uint32_t xPTankPoolUsed(ptank_group_type type);
