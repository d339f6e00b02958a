/*
 * Serialises morph descriptions into big-endian byte vectors. morphWriteSeq writes a header, then
 * every key time, then each key's record, then the model table and, when names is set, each
 * model's two NUL-terminated names. morphWriteTargets writes a zeroed 32-byte header holding the
 * vertex count, normals flag and scale, then each target's component blocks.
 */
#include "tools/lib/morphWriter.h"
#include "tools/lib/beBytes.h"

#include <cstring>

namespace {

using beBytes::put16;
using beBytes::put32;
using beBytes::putF;

} // namespace

std::vector<uint8_t> morphWriteSeq(const morphSeqDesc& seq) {
    std::vector<uint8_t> out;
    put32(out, 0x5153504D);
    put32(out, seq.names ? 1u : 0u);
    put32(out, static_cast<uint32_t>(seq.keys.size()));
    put32(out, static_cast<uint32_t>(seq.models.size()));
    // All key times come first as one array, ahead of the 48-byte key records.
    for (const morphKeyDesc& k : seq.keys)
        putF(out, k.time);
    for (const morphKeyDesc& k : seq.keys) {
        put32(out, k.model);
        putF(out, k.rate);
        putF(out, k.scale);
        put16(out, 0); // target flags and vertex count: the engine's to fill
        put16(out, 0);
        for (int32_t t : k.targets)
            put32(out, static_cast<uint32_t>(t));
        for (int16_t w : k.start)
            put16(out, static_cast<uint16_t>(w));
        for (int16_t w : k.end)
            put16(out, static_cast<uint16_t>(w));
    }
    for (const morphModelDesc& m : seq.models) {
        put32(out, m.atomicID);
        put32(out, m.targetsID);
    }
    if (seq.names)
        for (const morphModelDesc& m : seq.models)
            for (const std::string* s : {&m.atomicName, &m.targetsName})
                out.insert(out.end(), s->c_str(), s->c_str() + s->size() + 1);
    return out;
}

std::vector<uint8_t> morphWriteTargets(const morphTargetsDesc& t) {
    std::vector<uint8_t> out(32, 0);
    out[6] = static_cast<uint8_t>(t.vertexCount >> 8);
    out[7] = static_cast<uint8_t>(t.vertexCount);
    out[11] = t.normals ? 1 : 0;
    uint32_t u;
    std::memcpy(&u, &t.scale, 4);
    for (int i = 0; i < 4; i++)
        out[12 + i] = static_cast<uint8_t>(u >> (24 - 8 * i));
    // Each block is 3 x vertexCount halfwords rounded up to a multiple of 8; for example, 5
    // vertices give 15, padded to 16.
    const size_t part = (3 * size_t(t.vertexCount) + 7) & ~size_t(7);
    for (const std::vector<int16_t>& target : t.targets) {
        for (size_t half = 0; half < (t.normals ? 2u : 1u); half++)
            for (size_t i = 0; i < part; i++) {
                const size_t src = half * 3 * t.vertexCount + i;
                // Slots past 3 x vertexCount or past the list's end are written as zero; list
                // values beyond what the blocks take are never read.
                const bool real = i < 3 * size_t(t.vertexCount) && src < target.size();
                put16(out, real ? static_cast<uint16_t>(target[src]) : 0);
            }
    }
    return out;
}
