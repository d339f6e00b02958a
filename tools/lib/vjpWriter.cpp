/*
 * Serializes a vjpPack into nested big-endian blocks, each an id and a length, padded to even size
 * by vjpBlockWriter. vjpWritePack checks the pack and places every asset's data with placeData. It
 * writes the header and dictionary once only to learn their size, then places the data for real
 * after that size. It writes the header, dictionary and a STRM block whose DPAK holds the data,
 * filling gaps with zeros. vjpWriteFile stores the bytes through a temporary file and a rename.
 */
#include "tools/lib/vjpWriter.h"

#include "core/str/xString.h"
#include "core/util/xUtil.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace {

// Every layer starts on a multiple of this many bytes.
constexpr uint32_t LAYER_ALIGN = 2048;

constexpr uint32_t code(const char (&s)[5]) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

// roundUp(2049, 2048) is 4096. The result is truncated to 32 bits.
uint32_t roundUp(uint64_t v, uint64_t unit) {
    return static_cast<uint32_t>((v + unit - 1) / unit * unit);
}

// A name's index is its layer type number.
const char* const sLayerNames[] = {"DEFAULT", "TEXTURE",   "TEXTURE_STRM", "BSP",
                                   "MODEL",   "ANIMATION", "VRAM",         "SRAM",
                                   "SNDTOC",  "CUTSCENE",  "CUTSCENETOC",  "JSPINFO"};

} // namespace

void vjpBlockWriter::begin(uint32_t id) {
    // The 0 is a placeholder that end() overwrites with the body length.
    mOpen.push_back({mBytes.size(), false});
    u32(id);
    u32(0);
}

void vjpBlockWriter::beginForged(uint32_t id, uint32_t length) {
    // A forged block keeps the given length, whatever its body turns out to be.
    mOpen.push_back({mBytes.size(), true});
    u32(id);
    u32(length);
}

void vjpBlockWriter::end() {
    if (mOpen.empty())
        return;
    open o = mOpen.back();
    mOpen.pop_back();
    // The length excludes the 8-byte head and the pad byte. A 5-byte body gets length 5 and one
    // pad, 14 bytes in all, so the next block starts on an even offset. An end() with no open
    // block does nothing.
    size_t length = mBytes.size() - o.start - 8;
    if (!o.forged)
        patchU32(o.start + 4, static_cast<uint32_t>(length));
    if (length & 1)
        u8(0);
}

void vjpBlockWriter::u8(uint8_t v) {
    mBytes.push_back(v);
}

void vjpBlockWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
}

void vjpBlockWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
}

void vjpBlockWriter::f32(float v) {
    u32(std::bit_cast<uint32_t>(v));
}

void vjpBlockWriter::str(const std::string& s) {
    bytes(s.data(), s.size());
    u8(0);
    // A string and its NUL always fill an even number of bytes: "ab" gives 61 62 00 00, "abc"
    // gives 61 62 63 00.
    if ((s.size() & 1) == 0)
        u8(0);
}

void vjpBlockWriter::bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + size);
}

void vjpBlockWriter::zeros(size_t count) {
    mBytes.insert(mBytes.end(), count, 0);
}

void vjpBlockWriter::patchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        mBytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

bool vjpLayerTypeFromName(const std::string& name, uint32_t* type) {
    for (uint32_t i = 0; i < sizeof(sLayerNames) / sizeof(sLayerNames[0]); i++) {
        if (name == sLayerNames[i]) {
            *type = i;
            return true;
        }
    }
    // Without this check an empty name would parse as number 0.
    if (name.empty())
        return false;
    char* end = nullptr;
    // Names are tried first. A number, read with base 0, may be any 32-bit type, even one without
    // a name.
    unsigned long v = std::strtoul(name.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFul)
        return false;
    *type = static_cast<uint32_t>(v);
    return true;
}

uint32_t vjpAssetId(const vjpAsset& asset) {
    return asset.id ? asset.id : xStrHash(asset.name.c_str());
}

namespace {

struct layout {
    std::vector<vjpPlacement> place;
    std::vector<uint32_t> order; // assets in data order
    // gapBefore runs parallel to order. An order entry of UINT32_MAX is pure padding with no
    // asset.
    std::vector<uint32_t> gapBefore;
    uint32_t tail = 0;
};

// Places the data behind `dataStart`: layer by layer, each layer on a 2048-byte boundary,
// then the assets no layer lists. Returns the data's end.
uint32_t placeData(const vjpPack& pack, uint32_t dataStart, layout* lay) {
    lay->place.assign(pack.assets.size(), {});
    lay->order.clear();
    lay->gapBefore.clear();
    std::vector<bool> placed(pack.assets.size(), false);
    uint64_t pos = dataStart;
    auto put = [&](size_t i, bool lastInLayer) {
        const vjpAsset& a = pack.assets[i];
        // roundUp divides by the unit, so an align of 0 is treated as 1.
        uint32_t align = a.align ? a.align : 1;
        uint64_t at = roundUp(pos, align);
        lay->gapBefore.push_back(static_cast<uint32_t>(at - pos));
        lay->order.push_back(static_cast<uint32_t>(i));
        uint64_t end = at + a.data.size();
        // plus pads the data to its alignment but is dropped for a layer's last asset. With pos
        // 2048, align 32 and 40 bytes of data, the asset goes at 2048, plus is 24 and pos becomes
        // 2112. As the last asset, pos stops at 2088.
        uint32_t plus = a.data.empty() ? 0 : static_cast<uint32_t>(roundUp(end, align) - end);
        lay->place[i] = {static_cast<uint32_t>(at), lastInLayer ? 0u : plus};
        pos = end + (lastInLayer ? 0 : plus);
        placed[i] = true;
    };
    for (const vjpLayer& l : pack.layers) {
        uint64_t start = roundUp(pos, LAYER_ALIGN);
        if (start != pos) {
            lay->order.push_back(UINT32_MAX);
            lay->gapBefore.push_back(static_cast<uint32_t>(start - pos));
            pos = start;
        }
        uint64_t sum = 0;
        for (size_t k = 0; k < l.assets.size(); k++) {
            put(l.assets[k], k + 1 == l.assets.size());
            sum += pack.assets[l.assets[k]].data.size() + lay->place[l.assets[k]].plus;
        }
        // The reader reads the layer's size rounded up to 2048 bytes.
        if (pack.padLayers && sum > 0) {
            // sum counts data and plus, not alignment gaps. A sum of 3000 asks for start + 4096.
            // If gaps already moved pos past that, nothing is added.
            uint64_t want = start + roundUp(sum, LAYER_ALIGN);
            if (want > pos) {
                lay->order.push_back(UINT32_MAX);
                lay->gapBefore.push_back(static_cast<uint32_t>(want - pos));
                pos = want;
            }
        }
    }
    // Assets no layer lists follow the last layer in index order, with no layer alignment.
    for (size_t i = 0; i < pack.assets.size(); i++)
        if (!placed[i])
            put(i, false);
    return static_cast<uint32_t>(pos);
}

uint32_t checksumOf(const vjpAsset& a) {
    // A preset checksum wins, otherwise the checksum is computed over the data with xUtil_crc.
    if (a.checksum)
        return *a.checksum;
    unsigned int crc = xUtil_crc_init();
    return xUtil_crc_update(crc, reinterpret_cast<const char*>(a.data.data()),
                            static_cast<int>(a.data.size()));
}

void writeHeader(const vjpPack& pack, vjpBlockWriter& w) {
    w.begin(pack.firstBlock);
    w.end();

    w.begin(code("PACK"));
    w.begin(code("PVER"));
    w.u32(pack.subVersion);
    w.u32(pack.clientVersion);
    w.u32(pack.compatVersion);
    w.end();
    w.begin(code("PFLG"));
    w.u32(pack.flags);
    w.end();
    uint32_t maxAsset = 0;
    // PCNT records the largest asset's data size.
    for (const vjpAsset& a : pack.assets)
        maxAsset = std::max<uint32_t>(maxAsset, static_cast<uint32_t>(a.data.size()));
    w.begin(code("PCNT"));
    w.u32(pack.assetCount ? *pack.assetCount : static_cast<uint32_t>(pack.assets.size()));
    w.u32(pack.layerCount ? *pack.layerCount : static_cast<uint32_t>(pack.layers.size()));
    w.u32(maxAsset);
    w.u32(0);
    w.u32(0);
    w.end();
    w.begin(code("PCRT"));
    w.u32(pack.created);
    // Sub-version 1 has no date in PCRT.
    if (pack.subVersion > 1)
        w.str(pack.date);
    w.end();
    w.begin(code("PMOD"));
    w.u32(pack.modified);
    w.end();
    w.begin(code("PLAT"));
    for (const std::string& s : pack.platform)
        w.str(s);
    w.end();
    w.end();
}

void writeDict(const vjpPack& pack, const layout& lay, vjpBlockWriter& w) {
    w.begin(code("DICT"));
    w.begin(code("ATOC"));
    w.begin(code("AINF"));
    w.u32(0);
    w.end();
    // AHDRs follow asset index order, not data order. Preset offset, size and plus values replace
    // the computed ones.
    for (size_t i = 0; i < pack.assets.size(); i++) {
        const vjpAsset& a = pack.assets[i];
        w.begin(code("AHDR"));
        w.u32(vjpAssetId(a));
        w.u32(a.type);
        w.u32(a.offset ? *a.offset : lay.place[i].offset);
        w.u32(a.size ? *a.size : static_cast<uint32_t>(a.data.size()));
        w.u32(a.plus ? *a.plus : lay.place[i].plus);
        w.u32(a.flags);
        if (a.debugBlock) {
            w.begin(code("ADBG"));
            w.u32(a.align);
            w.str(a.name);
            w.str(a.source);
            if (pack.subVersion > 1)
                w.u32(checksumOf(a));
            w.end();
        }
        w.end();
    }
    w.end();
    w.begin(code("LTOC"));
    w.begin(code("LINF"));
    w.u32(0);
    w.end();
    for (const vjpLayer& l : pack.layers) {
        w.begin(code("LHDR"));
        w.u32(l.type);
        // The count covers the listed assets and then the extra ids, unless it is preset.
        w.u32(l.count ? *l.count : static_cast<uint32_t>(l.assets.size() + l.extraIds.size()));
        for (size_t i : l.assets)
            w.u32(vjpAssetId(pack.assets[i]));
        for (uint32_t id : l.extraIds)
            w.u32(id);
        if (pack.subVersion > 1) {
            w.begin(code("LDBG"));
            w.u32(l.debug);
            w.end();
        }
        w.end();
    }
    w.end();
    w.end();
}

} // namespace

bool vjpWritePack(const vjpPack& pack, std::vector<uint8_t>* out, std::string* error,
                  std::vector<vjpPlacement>* placements) {
    auto fail = [&](const std::string& m) {
        if (error)
            *error = m;
        return false;
    };
    if (pack.subVersion != 1 && pack.subVersion != 2)
        return fail("sub-version must be 1 or 2");
    // Each asset index must exist and appear in at most one layer.
    std::vector<int> layerOf(pack.assets.size(), -1);
    for (size_t li = 0; li < pack.layers.size(); li++) {
        for (size_t i : pack.layers[li].assets) {
            if (i >= pack.assets.size())
                return fail("a layer lists an asset that does not exist");
            if (layerOf[i] >= 0)
                return fail("asset \"" + pack.assets[i].name + "\" is in two layers");
            layerOf[i] = static_cast<int>(li);
        }
    }
    // An asset without an id whose name hashes to 0 is rejected.
    for (const vjpAsset& a : pack.assets)
        if (vjpAssetId(a) == 0)
            return fail("asset \"" + a.name + "\" has id 0");

    // The table of contents has the same size whatever the offsets are, so it is written
    // once to learn where the data starts and again with the real offsets.
    layout lay;
    // The placement at 0 only fills the dictionary with fixed-width values, so the probe has the
    // final size.
    placeData(pack, 0, &lay);
    vjpBlockWriter probe;
    writeHeader(pack, probe);
    writeDict(pack, lay, probe);
    // The 28 bytes are the STRM head (8), DHDR with its word (12) and the DPAK head (8). A probe
    // of 1000 bytes puts the data at 1028, an offset from the start of the file.
    uint32_t dataStart = static_cast<uint32_t>(probe.size()) + 8 + 4 + 8 + 8; // STRM, DHDR, DPAK
    uint32_t dataEnd = placeData(pack, dataStart, &lay);

    vjpBlockWriter w;
    writeHeader(pack, w);
    writeDict(pack, lay, w);
    w.begin(code("STRM"));
    w.begin(code("DHDR"));
    w.u32(0xFFFFFFFF);
    w.end();
    w.begin(code("DPAK"));
    if (w.size() != dataStart)
        return fail("internal layout error");
    // Each order entry writes its gap, then the asset's data and its plus.
    for (size_t k = 0; k < lay.order.size(); k++) {
        w.zeros(lay.gapBefore[k]);
        if (lay.order[k] == UINT32_MAX)
            continue;
        const vjpAsset& a = pack.assets[lay.order[k]];
        w.bytes(a.data.data(), a.data.size());
        w.zeros(lay.place[lay.order[k]].plus);
    }
    // Zero-fills whatever is left up to the end placeData computed.
    if (w.size() < dataEnd)
        w.zeros(dataEnd - w.size());
    // Closes DPAK and then STRM, patching their lengths.
    w.end();
    w.end();
    *out = std::move(w.data());
    if (placements)
        *placements = lay.place;
    return true;
}

bool vjpWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The bytes go to "PATH.tmp" first and are renamed onto the path only after a full write and
    // close, so a failure leaves no partial file at the path.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose can fail while flushing buffered data, so its result counts too.
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}
