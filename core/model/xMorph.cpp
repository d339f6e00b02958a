/*
 * Prepares big-endian morph sequence data in place into native key records, and draws a sequence
 * at a given time from those records. xMorphSeqSetup checks where the header puts each table
 * against the data size. It resolves each model-table entry through the caller's find callback
 * into an atomic and its target data, then turns each file key into a morphKey that points into
 * that target data. The records sit in a fixed table keyed by the data's address.
 * xMorphSeqDuration and xMorphSeqRender look the record up by that address and fall back to 0 or
 * to plain drawing when none exists, so setup must run first.
 */
#include "core/model/xMorph.h"

#include "core/mem/xMemMgr.h"
#include "core/util/xAssetView.h"
#include "host/gfx/hostRpClump.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cstring>

namespace {

// A key as drawing needs it.
struct morphKey {
    float time;
    RpAtomic* atomic; // null: draw the caller's atomic
    float rate;
    float scale; // the key's vertex scale times its target data's
    uint16_t targetFlags;
    uint16_t vertexCount;
    // Null where the file's index is negative, the model has no usable target data, or the target
    // lies outside that data.
    const iMorphTarget* targets[4];
    int16_t start[4];
    int16_t end[4];
};

struct seqEntry {
    const void* raw;
    int level; // the memory level the keys were allocated on
    // Stays 0 with null keys until setup reaches its end, so any early return leaves a live but
    // empty record, and that sequence draws plain.
    uint32_t keyCount;
    morphKey* keys;
};

seqEntry sSeqs[XMORPH_MAX_SEQS];

// A record counts only while the current memory base level is at or above the level it was made
// on; below that, its slot is treated as free.
bool live(const seqEntry& e) {
    return e.raw != nullptr && e.level <= xMemGetBase();
}

seqEntry* findSeq(const void* raw) {
    for (seqEntry& e : sSeqs)
        if (e.raw == raw && live(e))
            return &e;
    return nullptr;
}

// Takes the first slot that is free or already holds this address, resetting it to an empty record
// on the current level; null when every slot is live for other data.
seqEntry* newSeq(const void* raw) {
    for (seqEntry& e : sSeqs)
        if (!live(e) || e.raw == raw) {
            e = seqEntry{raw, xMemGetBase(), 0, nullptr};
            return &e;
        }
    return nullptr;
}

// One model of the table: its atomic and target data, checked against each other.
struct morphModel {
    RpAtomic* atomic;
    xAssetView targets;
    uint32_t vertexCount;
    uint32_t flags;
    float scale;
    uint64_t targetBytes; // bytes per target
};

// The next NUL-terminated name in the view from *at, or null when none ends inside it.
char* nextName(const xAssetView& v, uint64_t* at) {
    if (*at >= v.size)
        return nullptr;
    char* s = reinterpret_cast<char*>(v.data + *at);
    const void* nul = std::memchr(s, 0, v.size - *at);
    if (nul == nullptr)
        return nullptr;
    *at += static_cast<const char*>(nul) - s + 1;
    return s;
}

// start + (s16)(u x (end - start)), the step truncated toward zero; a rate from the file
// that throws the step out of range holds it at the range's end.
int16_t lerpWeight(int16_t start, int16_t end, float u) {
    // With start 1000, end 3000 and u = 0.25 the step is 500, giving 1500.
    const float step = std::clamp(u * static_cast<float>(end - start), -32768.0f, 32767.0f);
    return static_cast<int16_t>(start + static_cast<int16_t>(step));
}

} // namespace

void xMorphSeqSetup(void* data, uint32_t size, xMorphFindAsset find) {
    const xAssetView v(data, size);
    xMorphSeqFile* hdr = v.at<xMorphSeqFile>(0);
    if (hdr == nullptr || hdr->Magic.get() != XMORPH_SEQ_MAGIC)
        return;
    const uint32_t flags = hdr->Flags.get();
    // A file can carry the prepared bit itself: only a record of ours makes it prepared.
    if ((flags & XMORPH_SEQ_PREPARED) && findSeq(data) != nullptr)
        return;
    // The bit is set before a record exists, so when newSeq finds no slot the bit stays without a
    // record and the next call tries again.
    hdr->Flags.set(flags | XMORPH_SEQ_PREPARED);
    seqEntry* e = newSeq(data);
    if (e == nullptr)
        return;

    const uint64_t k = hdr->KeyCount.get(), m = hdr->ModelCount.get();
    // With k = 2 and m = 1 the keys start at 24, the model table at 120 and the names at 128.
    const uint64_t keysAt = 16 + 4 * k, modelsAt = 16 + 52 * k, namesAt = modelsAt + 8 * m;
    const be<float>* times = v.array<be<float>>(16, k);
    const xMorphSeqKey* keys = v.array<xMorphSeqKey>(keysAt, k);
    const be<uint32_t>* table = v.array<be<uint32_t>>(modelsAt, 2 * m);
    if (times == nullptr || keys == nullptr || (m != 0 && table == nullptr) || m > 0xFFFF ||
        k * sizeof(morphKey) > 0xFFFFFFFFu)
        return; // emptied: nothing fits
    const bool names = (flags & XMORPH_SEQ_NAMES) != 0;
    uint64_t nameAt = namesAt;
    morphModel* models = static_cast<morphModel*>(
        xMemAlloc(gActiveHeap, static_cast<uint32_t>(sizeof(morphModel) * (m + 1)), 0));
    morphKey* out = static_cast<morphKey*>(
        xMemAlloc(gActiveHeap, static_cast<uint32_t>(sizeof(morphKey) * k), 0));
    if (models == nullptr || out == nullptr)
        return;
    for (uint64_t i = 0; i < m; i++) {
        morphModel& mm = models[i];
        mm = morphModel{};
        uint32_t ids[2] = {table[2 * i].get(), table[2 * i + 1].get()};
        char* nm[2] = {};
        for (int j = 0; j < 2 && names; j++) {
            nm[j] = nextName(v, &nameAt);
            if (nm[j] == nullptr)
                return; // names run past the end: emptied
        }
        uint32_t asz = 0, type = 0;
        if (ids[0] != 0 && find != nullptr) {
            void* a = find(ids[0], nm[0], &asz, &type);
            mm.atomic = type == XMORPH_TYPE_MODEL ? static_cast<RpAtomic*>(a) : nullptr;
        }
        if (ids[1] == 0 || find == nullptr)
            continue;
        uint32_t tsz = 0;
        type = 0;
        void* td = find(ids[1], nm[1], &tsz, &type);
        // A wrong asset type gives an empty view, so the header check below fails and the model
        // keeps no targets.
        const xAssetView tv(type == XMORPH_TYPE_TARGETS ? td : nullptr, tsz);
        const xMorphTargetHeader* th = tv.at<xMorphTargetHeader>(0);
        // Targets must have the vertices of the geometry they are blended into.
        if (th == nullptr || mm.atomic == nullptr ||
            th->VertexCount.get() != iModelVertCount(mm.atomic))
            continue;
        mm.targets = tv;
        mm.vertexCount = th->VertexCount.get();
        mm.flags = th->Flags.get();
        mm.scale = th->Scale.get();
        // Three values per vertex, rounded up to a multiple of 8, at 2 bytes each, doubled with
        // normals: 100 vertices give 304 values, so 608 bytes, or 1216 with normals.
        mm.targetBytes = 2 * (((3 * uint64_t(mm.vertexCount) + 7) & ~uint64_t(7)) *
                              ((mm.flags & XMORPH_TARGET_NORMALS) ? 2 : 1));
        iMorphOptimize(mm.atomic, static_cast<int>(mm.flags & XMORPH_TARGET_NORMALS));
    }
    for (uint64_t i = 0; i < k; i++) {
        const xMorphSeqKey& src = keys[i];
        morphKey& key = out[i];
        key = morphKey{};
        key.time = times[i].get();
        key.rate = src.Rate.get();
        // The file key's TargetFlags and VertexCount are not read; both come from the target data
        // below.
        key.scale = src.VertexScale.get();
        for (int j = 0; j < 4; j++) {
            key.start[j] = src.StartWeights[j].get();
            key.end[j] = src.EndWeights[j].get();
        }
        const uint32_t mi = src.Model.get();
        if (mi >= m)
            continue; // no model: the caller's atomic, plain
        const morphModel& mm = models[mi];
        key.atomic = mm.atomic;
        for (int j = 0; j < 4; j++) {
            const int32_t t = src.Targets[j].get();
            if (t < 0 || mm.targets.empty())
                continue;
            // Targets follow the 32-byte header, so target 2 of 608-byte targets starts at 1248; a
            // target past the data's end yields null.
            const uint64_t at = 32 + uint64_t(t) * mm.targetBytes;
            key.targets[j] = mm.targets.array<iMorphTarget>(at, mm.targetBytes / 2);
            // Only target 0 sets the flags, the vertex count and the extra scale; without it the
            // key draws plain.
            if (j == 0 && key.targets[0] != nullptr) {
                key.targetFlags = static_cast<uint16_t>(mm.flags);
                key.vertexCount = static_cast<uint16_t>(mm.vertexCount);
                key.scale *= mm.scale;
            }
        }
    }
    e->keys = out;
    e->keyCount = static_cast<uint32_t>(k);
}

float xMorphSeqDuration(xMorphSeqFile* seq) {
    const seqEntry* e = findSeq(seq);
    return e != nullptr && e->keyCount != 0 ? e->keys[e->keyCount - 1].time : 0.0f;
}

void xMorphSeqRender(xMorphSeqFile* seq, float t, RpAtomic* plain, RwMatrixTag* mats) {
    const seqEntry* e = findSeq(seq);
    if (e == nullptr || e->keyCount == 0) {
        iModelRender(plain, mats);
        return;
    }
    // Picks the last key by index whose time is at or below t: with times 0, 1, 2 and t = 1.5 that
    // is key 1, and a t before the first key's time still uses key 0.
    t = std::clamp(t, 0.0f, e->keys[e->keyCount - 1].time);
    uint32_t i = 0;
    for (uint32_t j = 0; j < e->keyCount; j++)
        if (e->keys[j].time <= t)
            i = j;
    const morphKey& key = e->keys[i];
    RpAtomic* atomic = key.atomic != nullptr ? key.atomic : plain;
    if (key.atomic == nullptr || key.targets[0] == nullptr) {
        iModelRender(atomic, mats);
        return;
    }
    const float u = key.rate * (t - key.time);
    int16_t w[4];
    for (int j = 0; j < 4; j++)
        w[j] = u == 0.0f ? key.start[j] : lerpWeight(key.start[j], key.end[j], u);
    iMorphRender(atomic, mats, key.targets, w, key.targetFlags & XMORPH_TARGET_NORMALS, key.scale);
}
