// Writes the final boss's offset tables (the asset the boss finds by the id 0x9B79AB38 and
// whose offsets its initialisation scales with the model). Big-endian, used in place:
//
//     header    8 bytes   the asset's own id (u32, as the game's records begin), the record
//                         count (u32)
//     records   8 bytes each, right after the header:
//                 columns (u8), rows (u8), unused (u16), the table's offset from the start
//                 of the asset (u32); the table holds columns x rows entries
//     tables    16 bytes an entry: a flag word (u32; its top bit is the scaler's mark and
//               is clear in the data), then three offsets (f32 x, y, z)
//
// Tables follow the records in the order their records own them; a record may share an
// earlier record's table (the same offset), so one entry can be reached twice.
//
// Descriptions are plain records, so tests and the fuzz seeds can also describe damaged data
// (a record count or table offset past the bytes there) and the writer puts it down as
// given.
//
// Text description (offtableParseDescription), one statement a line, "#" starts a comment,
// numbers may be hex:
//     id N|NAME                the asset's id word (a number, or the hash of a name)
//     record COLS ROWS         a record owning a table of COLS x ROWS entries, given by the
//                              entry lines that follow it
//     share COLS ROWS R        a record using record R's table (R an earlier record)
//     entry FLAGS X Y Z        the next entry of the last owning record's table
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct offtableEntry {
    uint32_t flags = 0;
    float offset[3] = {0, 0, 0};
};

struct offtableRecord {
    uint8_t columns = 1, rows = 1;
    int shares = -1; // >= 0: the earlier record whose table this one uses
    std::vector<offtableEntry> entries;
    std::optional<uint32_t> tableOffset; // written instead of the table's real offset
};

struct offtableDesc {
    uint32_t id = 0;
    std::vector<offtableRecord> records;
    std::optional<uint32_t> recordCount; // written instead of the real count
};

constexpr uint32_t OFFTABLE_HEADER_SIZE = 8;
constexpr uint32_t OFFTABLE_RECORD_SIZE = 8;
constexpr uint32_t OFFTABLE_ENTRY_SIZE = 16;

// False with "line N: message" on a bad line, or when an owning record's entries do not
// number columns x rows.
bool offtableParseDescription(const std::string& text, offtableDesc* out, std::string* error);
// The asset's bytes. A shared record naming no earlier record takes offset 0.
std::vector<uint8_t> offtableWrite(const offtableDesc& desc);
