// Morph targets and morph sequences: soft shapes animated by blending whole vertex sets.
// A morph sequence ("QSPM" data, big-endian, used in place) plays as an ordinary animation
// file; for a row of key times it names the model shown and up to four targets of that
// model's target data ("MPHT" assets) blended with start and end weights.
//
// Preparing a sequence resolves its models and targets once into a native record kept
// beside the data (keyed by the data's address, gone with the memory level it was made on);
// only the prepared bit is written into the data. Everything the data says is checked:
// a sequence that does not fit its size prepares as empty, a key naming a model or target
// that is not there draws its model plain, or the instance's own atomic.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct RwMatrixTag;

// The four bytes "QSPM" that begin a morph sequence.
constexpr uint32_t XMORPH_SEQ_MAGIC = 0x5153504D;
// Flags of a sequence: names follow the model table; the sequence is prepared.
constexpr uint32_t XMORPH_SEQ_NAMES = 0x1;
constexpr uint32_t XMORPH_SEQ_PREPARED = 0x80000000;
// Target data: each target carries normals.
constexpr uint32_t XMORPH_TARGET_NORMALS = 0x1;
// Sequences prepared at once.
constexpr uint32_t XMORPH_MAX_SEQS = 128;

struct xMorphSeqFile {
    be<uint32_t> Magic;
    be<uint32_t> Flags;
    be<uint32_t> KeyCount;
    be<uint32_t> ModelCount;
};
static_assert(sizeof(xMorphSeqFile) == 16, "sequence header");

struct xMorphSeqKey {
    be<uint32_t> Model;
    be<float> Rate;
    be<float> VertexScale;
    be<uint16_t> TargetFlags;
    be<uint16_t> VertexCount;
    be<int32_t> Targets[4]; // -1 none
    be<int16_t> StartWeights[4];
    be<int16_t> EndWeights[4];
};
static_assert(sizeof(xMorphSeqKey) == 48, "sequence key");

struct xMorphTargetHeader {
    uint8_t Unused0[6];
    be<uint16_t> VertexCount;
    be<uint32_t> Flags;
    be<float> Scale;
    uint8_t Unused1[16];
};
static_assert(sizeof(xMorphTargetHeader) == 32, "target data header");

// The asset types a sequence names: models and their morph target data.
constexpr uint32_t XMORPH_TYPE_MODEL = uint32_t('M') << 24 | uint32_t('O') << 16 | 'D' << 8 | 'L';
constexpr uint32_t XMORPH_TYPE_TARGETS = uint32_t('M') << 24 | uint32_t('P') << 16 | 'H' << 8 | 'T';

// Finds an asset by id (and its name when the sequence carries names, else null), giving
// its size and asset type; null when there is none. An asset of another type than the
// sequence expects is not used.
typedef void* (*xMorphFindAsset)(uint32_t id, char* name, uint32_t* size, uint32_t* type);

// Prepares the sequence of `size` bytes once: resolves its models (atomics) and target data,
// adds the blend cache to each model with targets, and sets the prepared bit.
void xMorphSeqSetup(void* data, uint32_t size, xMorphFindAsset find);
// The sequence's length: the time of its last key; 0 before it is prepared or when empty.
float xMorphSeqDuration(xMorphSeqFile* seq);
// Draws the sequence at time t (clamped to its keys) with the matrix array: the last key at
// or before t, its weights interpolated towards the key's end weights. `plain` is drawn
// when the sequence has no usable key or the key has no model.
void xMorphSeqRender(xMorphSeqFile* seq, float t, RpAtomic* plain, RwMatrixTag* mats);
