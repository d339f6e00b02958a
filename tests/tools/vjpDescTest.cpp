/*
 * Exercises the pack description parser and the pack writer. vjpParseDescription turns text
 * (layers, assets with options, inline data directives, includes) into a vjpPack whose layers
 * refer to assets by index. vjpWritePack lays that pack out as blocks and reports, in
 * vjpPlacement, each asset's offset and its padding within its layer. The tests write scratch
 * files through testUtil helpers, parse or build a pack, then compare fields or written bytes.
 * Refused input must fail with a message that starts with, or contains, the offending line.
 */
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "testUtil.h"
#include "tools/lib/vjpDesc.h"
#include "tools/lib/vjpWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// Reads a big-endian 32-bit value, used on whole packs and on asset data alike.
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) |
           d[at + 3];
}

// Finds a block id in the file; its data length follows it.
size_t findBlock(const std::vector<uint8_t>& d, const char* id, size_t from = 0) {
    // Tries every byte position that still leaves room for an id and a 4-byte length, so it
    // returns the first match anywhere, even inside asset data, or npos when there is none.
    for (size_t i = from; i + 8 <= d.size(); i++)
        if (std::memcmp(&d[i], id, 4) == 0)
            return i;
    return std::string::npos;
}

} // namespace

TEST(vjpDescTest, InlineDataAndOptions) {
    // A fresh directory holds blob.bin so that file= can load it relative to the description's
    // directory.
    std::string dir = scratchDir("vjpdesc");
    writeFile(dir + "/blob.bin", "\x01\x02\x03");
    const char* text = R"(# a pack
version 1
client 0x20003
created 77
layer MODEL debug=9
asset SND "A SOUND" file=blob.bin flags=5 align=32
asset TEXT "NO DATA" empty
layer 12
asset RAW "BYTES" id=0x1234 source="src file.txt"   # trailing comment
    u8 1 255 -1
    u16 0x1234
    u32 7 -2
    f32 1.5
    hash "Nitro"
    fourcc UI
    text "hi" ""
    zero 2
    bytes 00ff10
end
)";
    vjpPack p;
    std::string error;
    std::vector<std::string> files;
    // files collects every path read through file=, here blob.bin joined to dir.
    ASSERT_TRUE(vjpParseDescription(text, dir, &p, &error, &files)) << error;
    EXPECT_EQ(p.subVersion, 1u);
    EXPECT_EQ(p.clientVersion, 0x20003u);
    EXPECT_EQ(p.created, 77u);
    ASSERT_EQ(p.layers.size(), 2u);
    // MODEL parses to layer type 4, while a bare number such as 12 is taken as the type directly.
    EXPECT_EQ(p.layers[0].type, 4u);
    EXPECT_EQ(p.layers[0].debug, 9u);
    // Layers list their assets as indices into p.assets, in order of appearance.
    EXPECT_EQ(p.layers[0].assets, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(p.layers[1].type, 12u);
    ASSERT_EQ(p.assets.size(), 3u);
    // A three-letter type is padded with a space to four characters.
    EXPECT_EQ(p.assets[0].type, xFourCC('S', 'N', 'D', ' '));
    EXPECT_EQ(p.assets[0].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(p.assets[0].flags, 5u);
    EXPECT_EQ(p.assets[0].align, 32u);
    // Without id=, an asset's id is the hash of its name.
    EXPECT_EQ(vjpAssetId(p.assets[0]), xStrHash("A SOUND"));
    EXPECT_TRUE(p.assets[1].data.empty());
    EXPECT_EQ(p.assets[2].id, 0x1234u);
    EXPECT_EQ(p.assets[2].source, "src file.txt");
    EXPECT_EQ(files, (std::vector<std::string>{dir + "/blob.bin"}));

    // The expected bytes are all big-endian: u8 1 255 -1 gives 1, 255, 255 because -1 wraps to
    // 0xFF; u16 0x1234 gives 0x12 0x34; u32 7 -2 gives 00 00 00 07 and FF FF FF FE.
    std::vector<uint8_t> want{1, 255, 255, 0x12, 0x34, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE};
    uint32_t f = std::bit_cast<uint32_t>(1.5f), h = xStrHash("Nitro"),
             c = xFourCC('U', 'I', ' ', ' ');
    // f32, hash and fourcc each add four bytes, most significant first, and fourcc UI is padded
    // with two spaces.
    for (uint32_t w : {f, h, c})
        for (int i = 3; i >= 0; i--)
            want.push_back(static_cast<uint8_t>(w >> (8 * i)));
    // text writes each string with a closing 0, so "hi" "" gives h, i, 0, 0; zero 2 adds two 0s;
    // bytes reads hex pairs, so 00ff10 gives 0, 0xFF, 0x10.
    for (uint8_t b : std::vector<uint8_t>{'h', 'i', 0, 0, 0, 0, 0, 0xFF, 0x10})
        want.push_back(b);
    EXPECT_EQ(p.assets[2].data, want);
}

TEST(vjpDescTest, StreamedTexturesStartOnWholeSectors) {
    // Three bytes before each texture would put the next on an odd offset at alignment 16.
    const char* text = R"(layer TEXTURE_STRM
asset RAW "ODD"
    u8 1 2 3
end
asset RWTX "PIC A"
    zero 17
end
asset RWTX "PIC B" align=16
    zero 5
end
asset RWTX "PIC C" align=64
    zero 5
end
)";
    vjpPack p;
    std::string error;
    ASSERT_TRUE(vjpParseDescription(text, ".", &p, &error)) << error;
    std::vector<uint8_t> bytes;
    std::vector<vjpPlacement> place;
    // place gets one placement per asset in pack order, so index 0 is the 3-byte RAW asset and is
    // not checked.
    ASSERT_TRUE(vjpWritePack(p, &bytes, &error, &place)) << error;
    ASSERT_EQ(place.size(), 4u);
    // Every texture must start at a multiple of 32, even PIC A, which asked for no alignment, and
    // PIC B, which asked for 16.
    for (size_t i = 1; i < 4; i++)
        EXPECT_EQ(place[i].offset % 32, 0u) << p.assets[i].name;
    // An align larger than 32 is kept as given.
    EXPECT_EQ(p.assets[3].align, 64u);
}

TEST(vjpDescTest, IncludesTakePiecesInNameOrderAndGeneratedData) {
    // Four pieces are written: a.txt takes its data from $GEN, b.txt is plain, c.txt starts with
    // the bad directive u9, and notes.md is not a .txt file.
    std::string dir = scratchDir("vjpinclude");
    std::filesystem::create_directories(dir + "/parts");
    std::filesystem::create_directories(dir + "/gen");
    writeFile(dir + "/parts/b.txt", "asset RAW \"B\"\n    u8 2\nend\n");
    writeFile(dir + "/parts/a.txt", "asset RAW \"A\" file=$GEN/a.bin\n");
    writeFile(dir + "/parts/c.txt", "asset RAW \"C\"\n    u9 1\nend\n");
    writeFile(dir + "/parts/notes.md", "not a description");
    writeFile(dir + "/gen/a.bin", "\x07");
    vjpPack p;
    std::string error;
    std::vector<std::string> files;
    // Only a.txt is pulled in, so the broken c.txt is never read, and $GEN resolves to the gen
    // directory passed last.
    ASSERT_TRUE(
        vjpParseDescription("layer DEFAULT\ninclude parts/[ab]*.txt\ninclude parts/a*.txt\n", dir,
                            &p, &error, &files, dir + "/gen"))
        << error; // "[ab]" is no pattern: nothing matches, which is fine for a "*" pattern
    EXPECT_TRUE(p.assets.size() == 1u);
    // A pattern without * that matches nothing is an error at the include line.
    ASSERT_TRUE(vjpParseDescription("layer DEFAULT\ninclude parts/[ab].txt\n", dir, &p, &error) ==
                false);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;

    writeFile(dir + "/parts/c.txt", "asset RAW \"C\"\n    u8 3\nend\n");
    ASSERT_TRUE(vjpParseDescription("layer DEFAULT\ninclude parts/*.txt\n", dir, &p, &error, &files,
                                    dir + "/gen"))
        << error;
    ASSERT_EQ(p.assets.size(), 3u);
    EXPECT_EQ(p.assets[0].name, "A");
    // A's single byte, 7, comes from gen/a.bin.
    EXPECT_EQ(p.assets[0].data, (std::vector<uint8_t>{7}));
    EXPECT_EQ(p.assets[1].name, "B");
    EXPECT_EQ(p.assets[2].data, (std::vector<uint8_t>{3}));

    // An error inside a piece names the piece and its own line.
    writeFile(dir + "/parts/c.txt", "asset RAW \"C\"\n    u9 1\nend\n");
    EXPECT_FALSE(vjpParseDescription("layer DEFAULT\ninclude parts/*.txt\n", dir, &p, &error,
                                     nullptr, dir + "/gen"));
    EXPECT_NE(error.find("c.txt line 2:"), std::string::npos) << error;
}

TEST(vjpDescTest, ErrorsNameTheirLine) {
    struct bad {
        const char* text;
        const char* error;
    };
    // The cases cover an unknown word, an asset outside a layer, a missing end, an out-of-range or
    // unknown data directive, a type over four characters, a second asset "a" after "A", an
    // unreadable file, a bad option, an unknown layer type, a sub-version other than 1 or 2, and
    // an open quote.
    const bad cases[] = {
        {"frobnicate 1\n", "line 1: unknown directive"},
        {"asset TEXT \"A\" empty\n", "line 1: an asset needs a layer"},
        {"layer DEFAULT\nasset TEXT \"A\"\n  u8 1\n", "line 2: asset \"A\" has no \"end\""},
        {"layer DEFAULT\nasset TEXT \"A\"\n  u8 256\nend\n", "line 3: bad u8 value"},
        {"layer DEFAULT\nasset TEXT \"A\"\n  poke 1\nend\n", "line 3: unknown data directive"},
        {"layer DEFAULT\nasset TOOLONG \"A\" empty\n", "line 2: bad asset type"},
        {"layer DEFAULT\nasset TEXT \"A\" empty\nasset MODL \"a\" empty\n", "line 3: asset"},
        {"layer DEFAULT\nasset TEXT \"A\" file=missing.bin\n", "line 2: cannot read"},
        {"layer DEFAULT\nasset TEXT \"A\" align=3 empty\n", "line 2: bad asset option"},
        {"layer NOWHERE\n", "line 1: \"layer\" needs a layer type"},
        {"version 3\n", "line 1: the sub-version is 1 or 2"},
        {"date \"open\n", "line 1: unterminated quote"},
    };
    for (const bad& b : cases) {
        vjpPack p;
        std::string error;
        EXPECT_FALSE(vjpParseDescription(b.text, ".", &p, &error)) << b.text;
        // rfind at position 0 matches only at the start, so each error must begin with the
        // expected text.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " gave: " << error;
    }
}

TEST(vjpWriterTest, LayoutOfAPack) {
    vjpPack p;
    // Two layers and three TEXT assets of 100, 101 and 102 bytes, filled with 0xA0, 0xA1 and 0xA2
    // and each aligned to 32; assets 0 and 1 go in layer 0 and asset 2 in layer 1.
    p.layers.resize(2);
    for (int i = 0; i < 3; i++) {
        vjpAsset a;
        a.name = "ASSET " + std::to_string(i);
        a.type = xFourCC('T', 'E', 'X', 'T');
        a.data.assign(100 + i, static_cast<uint8_t>(0xA0 + i));
        a.align = 32;
        p.assets.push_back(a);
    }
    p.layers[0].assets = {0, 1};
    p.layers[1].assets = {2};
    std::vector<uint8_t> bytes;
    std::vector<vjpPlacement> place;
    std::string error;
    ASSERT_TRUE(vjpWritePack(p, &bytes, &error, &place)) << error;

    // Layers start on 2048-byte boundaries and their rounded reads fit in the file.
    EXPECT_EQ(place[0].offset % 2048, 0u);
    EXPECT_EQ(place[0].plus, 28u); // 100 padded to 128
    // Asset 1 follows asset 0's padded 128 bytes, and its plus is 0 because nothing else of its
    // layer follows it.
    EXPECT_EQ(place[1].offset, place[0].offset + 128);
    EXPECT_EQ(place[1].plus, 0u); // the last of its layer
    // Layer 0 holds 128 + 101 bytes, well under 2048, so layer 1 starts one 2048-byte step after
    // it.
    EXPECT_EQ(place[2].offset, place[0].offset + 2048);
    // Layer 1's read, rounded up to 2048 bytes, must not run past the end of the file.
    EXPECT_GE(bytes.size(), place[2].offset + 2048u);
    // Each asset's bytes appear unchanged at its placement offset.
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + place[i].offset,
                                       bytes.begin() + place[i].offset + 100 + i),
                  p.assets[i].data);

    // The blocks in order, every top-level block's length covering what follows.
    EXPECT_EQ(findBlock(bytes, "VJPA"), 0u);
    size_t at = 0;
    std::vector<std::string> top;
    // Hops over the top-level blocks: a 4-byte id, a 4-byte big-endian length, the data, and one
    // pad byte when the length is odd; landing exactly on the file's end shows that the lengths
    // chain.
    while (at + 8 <= bytes.size()) {
        top.push_back(std::string(reinterpret_cast<const char*>(&bytes[at]), 4));
        uint32_t len = be32(bytes, at + 4);
        at += 8 + len + (len & 1);
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(top, (std::vector<std::string>{"VJPA", "PACK", "DICT", "STRM"}));

    // Version 1 has no "LDBG"; version 2 does.
    EXPECT_NE(findBlock(bytes, "LDBG"), std::string::npos);
    // Left at its default, the sub-version writes LDBG, while 1 drops it.
    p.subVersion = 1;
    // Writing again into bytes must replace the old contents, or the earlier LDBG would still be
    // found.
    ASSERT_TRUE(vjpWritePack(p, &bytes, &error));
    EXPECT_EQ(findBlock(bytes, "LDBG"), std::string::npos);

    // Inconsistent descriptions are refused.
    p.layers[1].assets = {1};
    // An asset listed in two layers is refused, and so is an index past the three assets.
    EXPECT_FALSE(vjpWritePack(p, &bytes, &error));
    p.layers[1].assets = {7};
    EXPECT_FALSE(vjpWritePack(p, &bytes, &error));
}

// Every description of the demo data parses and writes.
TEST(vjpWriterTest, DemoDescriptions) {
    // The descriptions are found two directories above this source file, under data/demo/packs.
    std::filesystem::path dir =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "data" / "demo" / "packs";
    // Data the build's tools wrote ("$GEN/...") lies beside the built demo.
    const std::string gen =
        (std::filesystem::path(QV27_DEMO_DIR).parent_path() / "demo_gen").string();
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // Only .txt files are descriptions; anything else in the directory is skipped.
        if (e.path().extension() != ".txt")
            continue;
        count++;
        vjpPack p;
        std::string error;
        ASSERT_TRUE(vjpParseDescription(readFile(e.path().string()), dir.string(), &p, &error,
                                        nullptr, gen))
            << e.path() << ": " << error;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(vjpWritePack(p, &bytes, &error)) << e.path() << ": " << error;
    }
    // At least six descriptions must be found, so an empty or moved directory cannot pass
    // unnoticed.
    EXPECT_GE(count, 6);
}

TEST(vjpDescTest, TextAndSubtitleForms) {
    // Lengths are counted; Windows-1252 characters beyond ASCII (UTF-8 here, or \x escapes)
    // become two-byte codes, \u gives any code, \n a line feed. Both bytes of a code carry
    // the top bit, so none is ever a NUL (code 0x100 would end the text otherwise).
    const char* text = "layer DEFAULT\n"
                       "asset TEXT \"T\"\n"
                       "    string \"G\xC3\xBC\\x99\\u3FFF\\n.\"\n"
                       "end\n"
                       "asset SUBT \"S\"\n"
                       "    subtitle 0 1.5 \"ab\"\n"
                       "    subtitle 2 3 \"\\xFC\"\n"
                       "end\n";
    vjpPack p;
    std::string error;
    ASSERT_TRUE(vjpParseDescription(text, ".", &p, &error)) << error;
    ASSERT_EQ(p.assets.size(), 2u);
    const std::vector<uint8_t> t = {0,    0,    0,    9,    'G',  0x81, 0xFC,
                                    0x81, 0x99, 0xFF, 0xFF, '\n', '.',  0};
    EXPECT_EQ(p.assets[0].data, t);

    const std::vector<uint8_t>& s = p.assets[1].data;
    // A 12-byte header, 12 bytes per subtitle line, then the texts "ab" and \xFC, each ending in
    // 0.
    ASSERT_EQ(s.size(), 12u + 24u + 3u + 3u);
    // The header starts with the hash of the asset's name, and byte 9 is 2, the number of subtitle
    // lines.
    EXPECT_EQ(be32(s, 0), xStrHash("S"));
    EXPECT_EQ(s[8], 0);
    EXPECT_EQ(s[9], 2);
    // The first line holds start 0.0, end 1.5 and text offset 0; the second starts at 24 with 2.0,
    // and its text offset of 3 lies just past "ab" and its 0.
    EXPECT_EQ(be32(s, 12), std::bit_cast<uint32_t>(0.0f));
    EXPECT_EQ(be32(s, 16), std::bit_cast<uint32_t>(1.5f));
    EXPECT_EQ(be32(s, 20), 0u);
    EXPECT_EQ(be32(s, 24), std::bit_cast<uint32_t>(2.0f));
    EXPECT_EQ(be32(s, 32), 3u);
    // The text area starts at 36, and \xFC becomes the two-byte code 0x81 0xFC there too.
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 36, s.end()),
              (std::vector<uint8_t>{'a', 'b', 0, 0x81, 0xFC, 0}));

    // Refused: a code past 0x3FFF, characters with no 1252 code, a time that is not a number, and
    // raw data mixed with subtitles in one asset.
    const char* bad[] = {
        "layer DEFAULT\nasset TEXT \"T\"\n    string \"\\u4000\"\nend\n", // past 3FFF
        "layer DEFAULT\nasset TEXT \"T\"\n    string \"\xE2\x82\xAC\xE4\xB8\x80\"\nend\n", // no
                                                                                           // 1252
        "layer DEFAULT\nasset SUBT \"S\"\n    subtitle 0 x \"a\"\nend\n",
        "layer DEFAULT\nasset SUBT \"S\"\n    u8 1\n    subtitle 0 1 \"a\"\nend\n",
    };
    for (const char* b : bad)
        EXPECT_FALSE(vjpParseDescription(b, ".", &p, &error)) << b;
}
