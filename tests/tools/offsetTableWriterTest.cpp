// The final boss's offset tables as the writer lays them down: header, records with their
// tables' offsets (a shared table named twice), entries, and the descriptions it refuses.
#include "tools/lib/offsetTableWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

// Reads the four bytes at `at` as one big-endian unsigned value.
uint32_t be32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) |
           v[at + 3];
}

// Reinterprets the same four bytes, bit for bit, as a float.
float beF(const std::vector<uint8_t>& v, size_t at) {
    return std::bit_cast<float>(be32(v, at));
}

// Parses to three records: record 0 is 2 x 1 with two entries, record 1 is a 2 x 1 share of record
// 0's table, and record 2 is 1 x 1 with one entry.
const char* kTwoTables = R"(# two tables, the second record sharing the first's
id 0x9B79AB38
record 2 1
entry 0x1 1.5 -2 0.25
entry 0x2 3 4 5
share 2 1 0
record 1 1
entry 0 -1 -1 -1
)";

} // namespace

TEST(offsetTableWriter, LaysDownHeaderRecordsAndSharedTables) {
    offtableDesc d;
    std::string error;
    ASSERT_TRUE(offtableParseDescription(kTwoTables, &d, &error)) << error;
    const std::vector<uint8_t> b = offtableWrite(d);
    // Header 8, three records of 8, then three entries of 16.
    ASSERT_EQ(b.size(), 8u + 3 * 8 + 3 * 16);
    EXPECT_EQ(be32(b, 0), 0x9B79AB38u);
    // The second header word is the record count, 3, with the share counted as a record.
    EXPECT_EQ(be32(b, 4), 3u);
    // Record 0: 2 x 1, its table right after the records; record 1 shares it; record 2's
    // table follows record 0's two entries.
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(b[9], 1);
    // 32 is the 8-byte header plus three records of 8, so the first table starts right after the
    // records, and the sharing record at 16 points at that same offset.
    EXPECT_EQ(be32(b, 12), 32u);
    EXPECT_EQ(b[16], 2);
    EXPECT_EQ(b[17], 1);
    EXPECT_EQ(be32(b, 20), 32u);
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(b[25], 1);
    // 64 is 32 plus record 0's two entries of 16 bytes each.
    EXPECT_EQ(be32(b, 28), 64u);
    // An entry is a 32-bit id followed by three big-endian floats at +4, +8 and +12.
    EXPECT_EQ(be32(b, 32), 1u);
    EXPECT_FLOAT_EQ(beF(b, 36), 1.5f);
    EXPECT_FLOAT_EQ(beF(b, 40), -2.0f);
    EXPECT_FLOAT_EQ(beF(b, 44), 0.25f);
    EXPECT_EQ(be32(b, 48), 2u);
    // Offset 60 is the third float of the second entry (48 + 12), the 5 from "entry 0x2 3 4 5".
    EXPECT_FLOAT_EQ(beF(b, 60), 5.0f);
    EXPECT_EQ(be32(b, 64), 0u);
    EXPECT_FLOAT_EQ(beF(b, 68), -1.0f);
}

TEST(offsetTableWriter, PutsDownTheDamagedFieldsAsGiven) {
    offtableDesc d;
    std::string error;
    ASSERT_TRUE(offtableParseDescription(kTwoTables, &d, &error)) << error;
    // recordCount and each record's tableOffset are written exactly as the description holds them,
    // not recomputed, so the header now claims far more records than are present.
    d.recordCount = 0x20000001u;
    d.records[2].tableOffset = 0xFFFFFFF0u;
    const std::vector<uint8_t> b = offtableWrite(d);
    EXPECT_EQ(be32(b, 4), 0x20000001u);
    EXPECT_EQ(be32(b, 28), 0xFFFFFFF0u);
    EXPECT_EQ(be32(b, 12), 32u) << "the others keep their real offsets";
}

// Each text must be refused: entries not equal to columns times rows, a share with no earlier
// record or pointing at itself, a count over 255, a short entry, or an unknown word.
TEST(offsetTableWriter, RefusesDescriptionsThatDoNotHoldTogether) {
    struct row {
        const char* text;
        const char* why;
    } rows[] = {
        {"record 2 2\nentry 0 1 2 3\n", "fewer entries than columns x rows"},
        {"record 1 1\nentry 0 1 2 3\nentry 0 1 2 3\n", "more entries than columns x rows"},
        {"share 1 1 0\n", "a share before any record"},
        {"record 1 1\nentry 0 1 2 3\nshare 1 1 1\n", "a share of itself"},
        {"entry 0 1 2 3\n", "an entry before a record"},
        {"record 256 1\n", "a count past a byte"},
        {"record 1 1\nentry 0 1 2\n", "an entry without its third offset"},
        {"table 1 1\n", "an unknown statement"},
    };
    for (const row& r : rows) {
        offtableDesc d;
        std::string error;
        EXPECT_FALSE(offtableParseDescription(r.text, &d, &error)) << r.why;
        // rfind from position 0 can only match at the start, so every error must begin with "line
        // ".
        EXPECT_EQ(error.rfind("line ", 0), 0u) << r.why << ": " << error;
    }
}
