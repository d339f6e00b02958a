/*
 * Serialises a group description into big-endian bytes, and copies a good record with one field
 * spoiled for tests. The order of the writes fixes each field's offset and must stay in step with
 * the SND_GROUP_*_AT constants: count at 0x0C, magic at 0x13, name at 0x1C, entries from 0x20.
 */
#include "tools/lib/sndGroupWriter.h"
#include "tools/lib/beBytes.h"

#include <bit>

namespace {

using beBytes::put32;
using beBytes::putF;

} // namespace

std::vector<uint8_t> sndGroupWrite(const sndGroupDesc& d) {
    std::vector<uint8_t> o;
    // The count is one byte, so a list of more than 255 entries is cut to its first 255.
    const size_t count = d.entries.size() > 255 ? 255 : d.entries.size();
    put32(o, d.id);
    put32(o, 0);
    put32(o, 0); // choice state
    o.push_back(static_cast<uint8_t>(count));
    o.push_back(0); // choice counter
    o.push_back(static_cast<uint8_t>(d.maxVoices));
    o.push_back(d.priority);
    o.push_back(d.flags);
    o.push_back(d.category);
    o.push_back(d.choiceRule);
    o.push_back(d.magic);
    putF(o, d.innerRadius);
    putF(o, d.outerRadius);
    put32(o, 0); // name
    for (size_t i = 0; i < count; i++) {
        const sndGroupEntryDesc& e = d.entries[i];
        put32(o, e.soundId);
        putF(o, e.volume);
        putF(o, e.pitchLower);
        putF(o, e.pitchUpper);
    }
    return o;
}

std::vector<uint8_t> sndGroupForge(const std::vector<uint8_t>& good, sndGroupFault fault) {
    std::vector<uint8_t> b = good;
    // A record shorter than the head is returned unchanged, so the fixed offsets below stay in
    // range.
    if (b.size() < SND_GROUP_ENTRIES_AT)
        return b;
    switch (fault) {
    case SND_GROUP_FAULT_MAGIC:
        b[SND_GROUP_MAGIC_AT] = 'b';
        break;
    case SND_GROUP_FAULT_ENTRIES_PAST:
        b[SND_GROUP_COUNT_AT] = static_cast<uint8_t>(b[SND_GROUP_COUNT_AT] + 1);
        break;
    case SND_GROUP_FAULT_SHORT:
        b.resize(SND_GROUP_NAME_AT);
        break;
    }
    return b;
}
