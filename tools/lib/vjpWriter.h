// Writes pack files (".VJP"): nested, length-prefixed big-endian blocks holding a package
// header, a table of contents and the asset data, laid out layer by layer. Tests build
// their fixtures with it and the build turns the demo data's descriptions into packs.
//
// Besides well-formed packs it can forge the fields a damaged or hostile file might carry
// (offsets, sizes, counts, unknown ids, a wrong first block), so tests can show the reader
// refusing them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Blocks: 4-byte id, 4-byte big-endian data length, the data, one pad byte after an odd
// length. Strings end in NUL and take one more pad byte when their length is even.
class vjpBlockWriter {
  public:
    // Opens a block; its length is filled in by end().
    void begin(uint32_t id);
    // Opens a block whose header carries `length` as given; end() leaves it alone (but
    // still pads an odd amount of data written into it).
    void beginForged(uint32_t id, uint32_t length);
    void end();

    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void f32(float v);
    void str(const std::string& s);
    void bytes(const void* data, size_t size);
    void zeros(size_t count);

    size_t size() const { return mBytes.size(); }
    void patchU32(size_t at, uint32_t v);
    std::vector<uint8_t>& data() { return mBytes; }
    const std::vector<uint8_t>& data() const { return mBytes; }
    size_t depth() const { return mOpen.size(); }

  private:
    struct open {
        size_t start;
        bool forged;
    };
    std::vector<uint8_t> mBytes;
    std::vector<open> mOpen;
};

// Layer types of the pack format.
enum vjpLayerType : uint32_t {
    VJP_LAYER_DEFAULT = 0,
    VJP_LAYER_TEXTURE = 1,
    VJP_LAYER_TEXTURE_STRM = 2,
    VJP_LAYER_BSP = 3,
    VJP_LAYER_MODEL = 4,
    VJP_LAYER_ANIMATION = 5,
    VJP_LAYER_VRAM = 6,
    VJP_LAYER_SRAM = 7,
    VJP_LAYER_SNDTOC = 8,
    VJP_LAYER_CUTSCENE = 9,
    VJP_LAYER_CUTSCENETOC = 10,
    VJP_LAYER_JSPINFO = 11,
};

// The layer type named by text ("MODEL", "TEXTURE_STRM", ... or a number); false when
// the text names none.
bool vjpLayerTypeFromName(const std::string& name, uint32_t* type);

struct vjpAsset {
    std::string name;  // kept in "ADBG"; the id is its name hash unless `id` is given
    uint32_t id = 0;   // 0: the name hash
    uint32_t type = 0; // four-character code, first character in the top byte
    std::vector<uint8_t> data;
    uint32_t flags = 0;  // kept with the asset
    uint32_t align = 16; // the asset's data starts on this boundary within its layer
    std::string source;  // source file name in "ADBG"
    bool debugBlock = true;

    // Forged table-of-contents values (the data is still written where it belongs).
    std::optional<uint32_t> offset, size, plus, checksum;
};

struct vjpLayer {
    uint32_t type = VJP_LAYER_DEFAULT;
    std::vector<size_t> assets;     // indices into vjpPack::assets, in file order
    uint32_t debug = 0;             // the "LDBG" value (sub-version 2)
    std::vector<uint32_t> extraIds; // forged: further ids listed after the real ones
    std::optional<uint32_t> count;  // forged: the listed count
};

struct vjpPack {
    uint32_t subVersion = 2; // 1 or 2: version 2 adds checksums, the date text and "LDBG"
    uint32_t clientVersion = 0xA000F;
    uint32_t compatVersion = 1;
    uint32_t flags = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    std::string date = "Thu Jan 01 00:00:00 1970";
    std::string platform[4] = {"GC", "NTSC", "QV27", "Common"};
    std::vector<vjpAsset> assets; // "AHDR" order
    std::vector<vjpLayer> layers;

    // Forged header values.
    uint32_t firstBlock = 0x564A5041; // "VJPA"
    std::optional<uint32_t> assetCount, layerCount;
    // Pads the file so that every layer's read (its size rounded up to 2048 bytes) lies
    // inside it.
    bool padLayers = true;
};

// The id an asset is listed under.
uint32_t vjpAssetId(const vjpAsset& asset);

// Where the writer put an asset's data (absolute file offset) and the padding after it.
struct vjpPlacement {
    uint32_t offset = 0;
    uint32_t plus = 0;
};

// Serialises a pack. Each layer starts on a 2048-byte boundary of the file; assets that no
// layer lists follow the layers. Returns false with a message for an inconsistent
// description (an asset index out of range, an asset in two layers, a bad sub-version).
bool vjpWritePack(const vjpPack& pack, std::vector<uint8_t>* out, std::string* error,
                  std::vector<vjpPlacement>* placements = nullptr);

bool vjpWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
