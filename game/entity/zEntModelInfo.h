// Entity models from the pack: a plain model asset, or a model-info asset ("MINF") that
// assembles several models into one chain of instances with an optional animation table.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct xEnt;
struct xModelInstance;

// Model-info asset head (big-endian, used in place); entries follow it.
struct xModelAssetInfo {
    be<uint32_t> Magic; // "FNIM" as a big-endian word
    be<uint32_t> NumModelInst;
    be<uint32_t> AnimTableID; // 0: none
    be<uint32_t> Unused[2];
};
static_assert(sizeof(xModelAssetInfo) == 20);

struct xModelAssetInst {
    be<uint32_t> ModelID; // a model or a nested model-info asset; 0 for an empty entry
    be<uint16_t> Flags;   // instance flags
    uint8_t Parent;       // entry this one hangs below
    uint8_t Bone;         // bone of the parent's model it follows
    uint8_t Unused[48];
};
static_assert(sizeof(xModelAssetInst) == 56);

constexpr uint32_t XMODEL_INFO_MAGIC = 0x464E494D;
constexpr uint32_t XMODEL_INFO_MAX_ENTRIES = 64;

// True when the asset data is a model-info asset.
bool zEntIsModelInfo(const void* data, uint32_t size);
// Loads the entity's model from the model or model-info asset `id`; the entity keeps no
// model when the asset is not loaded.
void zEntParseModelInfo(xEnt* ent, uint32_t id);
// Builds the chain of a model-info asset and returns its root: entry 0 is the root, every
// later entry hangs below the entry its parent index names (following that model's bone
// with flag 0x20), a multi-atomic model brings its further atomics along, and a nested
// model-info asset brings its whole chain. Refused (null): more than 64 entries, entries
// that do not lie in the asset, and n = 0. An entry whose parent is not an earlier entry,
// whose parent has no instance, whose asset is missing, or that nests an asset already
// being built, is left out with everything below it.
xModelInstance* zEntRecurseModelInfo(void* data, uint32_t size, xEnt* ent);
