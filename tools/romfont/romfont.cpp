// Writes the console's ROM font, a font of our own: glyphs drawn below on a grid of design
// pixels, each made 2 x 2 texels, in cells of 20 x 24 texels on one sheet of 4-bit intensity
// texels (the graphics library's I4 format, in its 8 x 8 blocks). Codes 0x20 to 0xFF of the
// ANSI set; the trademark sign at 0x99. The output is a C++ source that builds the font into
// the program (host/os reads it through hostGetRomFont).
//
//   romfont OUT.cpp
//
// Design rows: a glyph gives 7 rows from the capitals' top to the baseline, or 9 with two
// rows below it. Two rows above the capitals hold their accents; a small letter's accent
// takes the two top rows of its own 7. A glyph's advance is its width plus one design pixel.
// This tool links nothing of the program: the host library it writes for is built after it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FIRST = 0x20, LAST = 0xFF, COUNT = LAST - FIRST + 1;
constexpr int SCALE = 2;
constexpr int CELL_COLS = 10, CELL_ROWS = 12; // design pixels
constexpr int CELL_W = CELL_COLS * SCALE, CELL_H = CELL_ROWS * SCALE;
constexpr int CAP_TOP = 2;        // the design row where a glyph's rows start
constexpr int SHEET_COLUMNS = 16; // cells a row
constexpr int SHEET_ROWS = (COUNT + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
constexpr int SHEET_W = SHEET_COLUMNS * CELL_W, SHEET_H = SHEET_ROWS * CELL_H;
constexpr int BLANK_WIDTH = 2;

struct glyphDef {
    int code;
    const char* rows; // rows joined by '|'
};

// clang-format off
const glyphDef kGlyphs[] = {
    {'!', "#|#|#|#|#|.|#"},
    {'"', "#.#|#.#|...|...|...|...|..."},
    {'#', ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#."},
    {'$', "..#..|.####|#.#..|.###.|..#.#|####.|..#.."},
    {'%', "##..#|##..#|...#.|..#..|.#...|#..##|#..##"},
    {'&', ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#"},
    {'\'', "#|#|.|.|.|.|."},
    {'(', "..#|.#.|#..|#..|#..|.#.|..#"},
    {')', "#..|.#.|..#|..#|..#|.#.|#.."},
    {'*', ".....|..#..|#.#.#|.###.|#.#.#|..#..|....."},
    {'+', ".....|..#..|..#..|#####|..#..|..#..|....."},
    {',', "..|..|..|..|..|.#|.#|#.|.."},
    {'-', "....|....|....|####|....|....|...."},
    {'.', ".|.|.|.|.|.|#"},
    {'/', "....#|....#|...#.|..#..|.#...|#....|#...."},
    {'0', ".###.|#...#|#..##|#.#.#|##..#|#...#|.###."},
    {'1', ".#.|##.|.#.|.#.|.#.|.#.|###"},
    {'2', ".###.|#...#|....#|...#.|..#..|.#...|#####"},
    {'3', "#####|...#.|..#..|...#.|....#|#...#|.###."},
    {'4', "...#.|..##.|.#.#.|#..#.|#####|...#.|...#."},
    {'5', "#####|#....|####.|....#|....#|#...#|.###."},
    {'6', "..##.|.#...|#....|####.|#...#|#...#|.###."},
    {'7', "#####|....#|...#.|..#..|.#...|.#...|.#..."},
    {'8', ".###.|#...#|#...#|.###.|#...#|#...#|.###."},
    {'9', ".###.|#...#|#...#|.####|....#|...#.|.##.."},
    {':', ".|.|#|.|.|.|#"},
    {';', "..|..|.#|..|..|.#|.#|#.|.."},
    {'<', "...#|..#.|.#..|#...|.#..|..#.|...#"},
    {'=', ".....|.....|#####|.....|#####|.....|....."},
    {'>', "#...|.#..|..#.|...#|..#.|.#..|#..."},
    {'?', ".###.|#...#|....#|...#.|..#..|.....|..#.."},
    {'@', ".###.|#...#|#.###|#.#.#|#.###|#....|.####"},
    {'A', ".###.|#...#|#...#|#####|#...#|#...#|#...#"},
    {'B', "####.|#...#|#...#|####.|#...#|#...#|####."},
    {'C', ".###.|#...#|#....|#....|#....|#...#|.###."},
    {'D', "####.|#...#|#...#|#...#|#...#|#...#|####."},
    {'E', "#####|#....|#....|####.|#....|#....|#####"},
    {'F', "#####|#....|#....|####.|#....|#....|#...."},
    {'G', ".###.|#...#|#....|#.###|#...#|#...#|.####"},
    {'H', "#...#|#...#|#...#|#####|#...#|#...#|#...#"},
    {'I', "###|.#.|.#.|.#.|.#.|.#.|###"},
    {'J', "..###|...#.|...#.|...#.|...#.|#..#.|.##.."},
    {'K', "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#"},
    {'L', "#....|#....|#....|#....|#....|#....|#####"},
    {'M', "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#"},
    {'N', "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#"},
    {'O', ".###.|#...#|#...#|#...#|#...#|#...#|.###."},
    {'P', "####.|#...#|#...#|####.|#....|#....|#...."},
    {'Q', ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#"},
    {'R', "####.|#...#|#...#|####.|#.#..|#..#.|#...#"},
    {'S', ".####|#....|#....|.###.|....#|....#|####."},
    {'T', "#####|..#..|..#..|..#..|..#..|..#..|..#.."},
    {'U', "#...#|#...#|#...#|#...#|#...#|#...#|.###."},
    {'V', "#...#|#...#|#...#|#...#|#...#|.#.#.|..#.."},
    {'W', "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#."},
    {'X', "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#"},
    {'Y', "#...#|#...#|.#.#.|..#..|..#..|..#..|..#.."},
    {'Z', "#####|....#|...#.|..#..|.#...|#....|#####"},
    {'[', "###|#..|#..|#..|#..|#..|###"},
    {'\\', "#....|#....|.#...|..#..|...#.|....#|....#"},
    {']', "###|..#|..#|..#|..#|..#|###"},
    {'^', "..#..|.#.#.|#...#|.....|.....|.....|....."},
    {'_', ".....|.....|.....|.....|.....|.....|.....|#####|....."},
    {'`', "#.|.#|..|..|..|..|.."},
    {'a', ".....|.....|.###.|....#|.####|#...#|.####"},
    {'b', "#....|#....|#.##.|##..#|#...#|#...#|####."},
    {'c', ".....|.....|.###.|#....|#....|#...#|.###."},
    {'d', "....#|....#|.##.#|#..##|#...#|#...#|.####"},
    {'e', ".....|.....|.###.|#...#|#####|#....|.###."},
    {'f', "..##|.#..|.#..|####|.#..|.#..|.#.."},
    {'g', ".....|.....|.####|#...#|#...#|.####|....#|#...#|.###."},
    {'h', "#....|#....|#.##.|##..#|#...#|#...#|#...#"},
    {'i', "#|.|#|#|#|#|#"},
    {'j', "..#|...|..#|..#|..#|..#|..#|#.#|.#."},
    {'k', "#...|#...|#..#|#.#.|##..|#.#.|#..#"},
    {'l', "#.|#.|#.|#.|#.|#.|.#"},
    {'m', ".....|.....|##.#.|#.#.#|#.#.#|#.#.#|#.#.#"},
    {'n', ".....|.....|#.##.|##..#|#...#|#...#|#...#"},
    {'o', ".....|.....|.###.|#...#|#...#|#...#|.###."},
    {'p', ".....|.....|####.|#...#|#...#|####.|#....|#....|#...."},
    {'q', ".....|.....|.####|#...#|#...#|.####|....#|....#|....#"},
    {'r', ".....|.....|#.##.|##..#|#....|#....|#...."},
    {'s', ".....|.....|.####|#....|.###.|....#|####."},
    {'t', ".#..|.#..|####|.#..|.#..|.#..|..##"},
    {'u', ".....|.....|#...#|#...#|#...#|#..##|.##.#"},
    {'v', ".....|.....|#...#|#...#|#...#|.#.#.|..#.."},
    {'w', ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#."},
    {'x', ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#"},
    {'y', ".....|.....|#...#|#...#|#...#|.####|....#|#...#|.###."},
    {'z', ".....|.....|#####|...#.|..#..|.#...|#####"},
    {'{', "..#|.#.|.#.|#..|.#.|.#.|..#"},
    {'|', "#|#|#|#|#|#|#|#|#"},
    {'}', "#..|.#.|.#.|..#|.#.|.#.|#.."},
    {'~', ".....|.....|.#...|#.#.#|...#.|.....|....."},
    {0x80, "..###|.#...|####.|.#...|####.|.#...|..###"},             // euro
    {0x82, "..|..|..|..|..|.#|.#|#.|.."},                             // low quote
    {0x83, "..##|.#..|####|.#..|.#..|.#..|.#..|#...|...."},           // florin
    {0x84, "....|....|....|....|....|.#.#|.#.#|#.#.|...."},           // low double quote
    {0x85, ".....|.....|.....|.....|.....|.....|#.#.#"},              // ellipsis
    {0x86, "..#..|#####|..#..|..#..|..#..|..#..|..#.."},              // dagger
    {0x87, "..#..|#####|..#..|..#..|..#..|#####|..#.."},              // double dagger
    {0x88, ".#.|#.#|...|...|...|...|..."},                            // circumflex
    {0x89, "##..#..|##.#...|..#....|.#.....|#.##.##|..##.##|......."}, // per mille
    {0x8B, "...|..#|.#.|#..|.#.|..#|..."},                            // single angle quote
    {0x8C, ".######|#..#...|#..#...|#..####|#..#...|#..#...|.######"}, // OE
    {0x91, ".#|#.|##|..|..|..|.."},                                   // quotes
    {0x92, "##|.#|#.|..|..|..|.."},
    {0x93, ".#.#|#.#.|####|....|....|....|...."},
    {0x94, "####|.#.#|#.#.|....|....|....|...."},
    {0x95, "...|...|###|###|###|...|..."},                            // bullet
    {0x96, ".....|.....|.....|#####|.....|.....|....."},              // en dash
    {0x97, "........|........|........|########|........|........|........"}, // em dash
    {0x98, ".#.#|#.#.|....|....|....|....|...."},                     // small tilde
    {0x99, "###.#...#|.#..##.##|.#..#.#.#|.#..#...#|.........|.........|........."}, // trademark
    {0x9B, "...|#..|.#.|..#|.#.|#..|..."},
    {0x9C, ".......|.......|.##.##.|#..#..#|#..####|#..#...|.##.###"}, // oe
    {0xA1, "#|.|#|#|#|#|#"},
    {0xA2, "..#..|.####|#.#..|#.#..|#.#..|.####|..#.."},
    {0xA3, "..##.|.#..#|.#...|###..|.#...|.#..#|#.##."},
    {0xA4, ".....|#...#|.###.|.#.#.|.###.|#...#|....."},
    {0xA5, "#...#|.#.#.|..#..|#####|..#..|#####|..#.."},
    {0xA6, "#|#|#|.|#|#|#"},
    {0xA7, ".###|#...|.##.|#..#|.##.|...#|###."},
    {0xA8, "#.#|...|...|...|...|...|..."},
    {0xA9, ".#####.|#.....#|#.###.#|#.#...#|#.###.#|#.....#|.#####."},
    {0xAA, ".##|#.#|.##|...|###|...|..."},
    {0xAB, ".....|..#.#|.#.#.|#.#..|.#.#.|..#.#|....."},
    {0xAC, ".....|.....|#####|....#|....#|.....|....."},
    {0xAD, "....|....|....|####|....|....|...."},
    {0xAE, ".#####.|#.....#|#.##..#|#.#.#.#|#.##..#|#.#.#.#|.#####."},
    {0xAF, "#####|.....|.....|.....|.....|.....|....."},
    {0xB0, ".#.|#.#|.#.|...|...|...|..."},
    {0xB1, "..#..|..#..|#####|..#..|..#..|.....|#####"},
    {0xB2, "##.|..#|.#.|###|...|...|..."},
    {0xB3, "##.|..#|.#.|..#|##.|...|..."},
    {0xB4, ".#|#.|..|..|..|..|.."},
    {0xB5, ".....|.....|#...#|#...#|#...#|##..#|#.##.|#....|#...."},
    {0xB6, ".####|###.#|###.#|.##.#|..#.#|..#.#|..#.#"},
    {0xB7, ".|.|.|#|.|.|."},
    {0xB8, "..|..|..|..|..|..|..|.#|#."},
    {0xB9, ".#.|##.|.#.|.#.|###|...|..."},
    {0xBA, ".#.|#.#|.#.|...|###|...|..."},
    {0xBB, ".....|#.#..|.#.#.|..#.#|.#.#.|#.#..|....."},
    {0xBC, "#....#.|#...#..|#..#...|..#..#.|.#..##.|#..####|.....#."},
    {0xBD, "#....#.|#...#..|#..#...|..#.##.|.#....#|#....#.|....###"},
    {0xBE, "##...#.|.#..#..|##.#...|..#..#.|.#..##.|#..####|.....#."},
    {0xBF, "..#..|.....|..#..|.#...|#....|#...#|.###."},
    {0xC6, ".######|#..#...|#..#...|#######|#..#...|#..#...|#..####"},
    {0xD0, "####.|#...#|#...#|###.#|#...#|#...#|####."},
    {0xD7, ".....|#...#|.#.#.|..#..|.#.#.|#...#|....."},
    {0xD8, ".####|#..##|#.#.#|#.#.#|#.#.#|##..#|####."},
    {0xDE, "#....|####.|#...#|#...#|####.|#....|#...."},
    {0xDF, ".##..|#..#.|#..#.|#.##.|#...#|#...#|#.##."},
    {0xE6, ".......|.......|.##.##.|...#..#|.######|#..#...|.##.###"},
    {0xF0, ".#.#.|..#..|.#.#.|....#|.####|#...#|.###."},
    {0xF7, ".....|..#..|.....|#####|.....|..#..|....."},
    {0xF8, ".....|.....|.####|#..##|#.#.#|##..#|####."},
    {0xFE, "#....|#....|####.|#...#|#...#|####.|#....|#....|#...."},
};
// clang-format on

// Letters with an accent: the base letter and the mark over it (or the cedilla under it).
enum mark { GRAVE, ACUTE, CIRCUMFLEX, TILDE, DIAERESIS, RING, CARON, CEDILLA };
const char* const kMarks[] = {"#.|.#",   ".#|#.",   ".#.|#.#", ".#.#|#.#.",
                              "#.#|...", "###|#.#", "#.#|.#.", ".#|#."};

struct composed {
    int code;
    int base;
    mark m;
};

const composed kComposed[] = {
    {0x8A, 'S', CARON},       {0x8E, 'Z', CARON},      {0x9A, 's', CARON},
    {0x9E, 'z', CARON},       {0x9F, 'Y', DIAERESIS},  {0xC0, 'A', GRAVE},
    {0xC1, 'A', ACUTE},       {0xC2, 'A', CIRCUMFLEX}, {0xC3, 'A', TILDE},
    {0xC4, 'A', DIAERESIS},   {0xC5, 'A', RING},       {0xC7, 'C', CEDILLA},
    {0xC8, 'E', GRAVE},       {0xC9, 'E', ACUTE},      {0xCA, 'E', CIRCUMFLEX},
    {0xCB, 'E', DIAERESIS},   {0xCC, 'I', GRAVE},      {0xCD, 'I', ACUTE},
    {0xCE, 'I', CIRCUMFLEX},  {0xCF, 'I', DIAERESIS},  {0xD1, 'N', TILDE},
    {0xD2, 'O', GRAVE},       {0xD3, 'O', ACUTE},      {0xD4, 'O', CIRCUMFLEX},
    {0xD5, 'O', TILDE},       {0xD6, 'O', DIAERESIS},  {0xD9, 'U', GRAVE},
    {0xDA, 'U', ACUTE},       {0xDB, 'U', CIRCUMFLEX}, {0xDC, 'U', DIAERESIS},
    {0xDD, 'Y', ACUTE},       {0xE0, 'a', GRAVE},      {0xE1, 'a', ACUTE},
    {0xE2, 'a', CIRCUMFLEX},  {0xE3, 'a', TILDE},      {0xE4, 'a', DIAERESIS},
    {0xE5, 'a', RING},        {0xE7, 'c', CEDILLA},    {0xE8, 'e', GRAVE},
    {0xE9, 'e', ACUTE},       {0xEA, 'e', CIRCUMFLEX}, {0xEB, 'e', DIAERESIS},
    {0xEC, 0x131, GRAVE},     {0xED, 0x131, ACUTE},    {0xEE, 0x131, CIRCUMFLEX},
    {0xEF, 0x131, DIAERESIS}, {0xF1, 'n', TILDE},      {0xF2, 'o', GRAVE},
    {0xF3, 'o', ACUTE},       {0xF4, 'o', CIRCUMFLEX}, {0xF5, 'o', TILDE},
    {0xF6, 'o', DIAERESIS},   {0xF9, 'u', GRAVE},      {0xFA, 'u', ACUTE},
    {0xFB, 'u', CIRCUMFLEX},  {0xFC, 'u', DIAERESIS},  {0xFD, 'y', ACUTE},
    {0xFF, 'y', DIAERESIS},
};

// A glyph on the design grid: CELL_ROWS rows of `width` columns.
struct bitmap {
    int width = 0;
    std::vector<std::string> rows;
    bool blank() const { return width == 0; }
};

bool splitRows(const char* text, std::vector<std::string>& rows) {
    rows.clear();
    std::string cur;
    for (const char* p = text;; p++) {
        if (*p == '|' || *p == '\0') {
            rows.push_back(cur);
            cur.clear();
            if (*p == '\0')
                break;
        } else if (*p == '#' || *p == '.') {
            cur += *p;
        } else {
            return false;
        }
    }
    for (const std::string& r : rows)
        if (r.size() != rows[0].size())
            return false;
    return rows.size() == 7 || rows.size() == 9;
}

bool makeBitmap(const char* text, bitmap& out) {
    std::vector<std::string> rows;
    if (!splitRows(text, rows))
        return false;
    out.width = static_cast<int>(rows[0].size());
    if (out.width > CELL_COLS - 1)
        return false;
    out.rows.assign(CELL_ROWS, std::string(size_t(out.width), '.'));
    for (size_t r = 0; r < rows.size(); r++)
        out.rows[CAP_TOP + r] = rows[r];
    return true;
}

bool isLower(int base) {
    return (base >= 'a' && base <= 'z') || base == 0x131;
}

bool compose(const bitmap& base, int baseCode, mark m, bitmap& out) {
    const std::string marks = kMarks[m];
    const size_t bar = marks.find('|');
    if (bar == std::string::npos || bar * 2 + 1 != marks.size())
        return false;
    const std::string mk[2] = {marks.substr(0, bar), marks.substr(bar + 1)};
    const int mw = static_cast<int>(mk[0].size());
    out = base;
    if (mw > out.width) {
        // The mark is wider than the letter (a dotless i): the letter moves to the middle.
        int pad = (mw - out.width) / 2;
        for (std::string& r : out.rows)
            r = std::string(size_t(pad), '.') + r + std::string(size_t(mw - out.width - pad), '.');
        out.width = mw;
    }
    const int left = (out.width - mw + 1) / 2;
    const int top = m == CEDILLA ? CAP_TOP + 7 : isLower(baseCode) ? CAP_TOP : 0;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < mw; c++)
            if (mk[r][size_t(c)] == '#')
                out.rows[top + r][left + c] = '#';
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: romfont OUT.cpp\n");
        return 2;
    }
    bitmap glyphs[COUNT];
    bitmap dotless;
    makeBitmap(".|.|#|#|#|#|#", dotless);
    auto find = [&](int code) -> const bitmap* {
        if (code == 0x131)
            return &dotless;
        return code >= FIRST && code <= LAST ? &glyphs[code - FIRST] : nullptr;
    };
    for (const glyphDef& g : kGlyphs) {
        if (g.code < FIRST || g.code > LAST || !makeBitmap(g.rows, glyphs[g.code - FIRST])) {
            std::fprintf(stderr, "romfont: glyph 0x%02X is malformed\n", g.code);
            return 1;
        }
    }
    for (const composed& c : kComposed) {
        const bitmap* base = find(c.base);
        if (!base || base->blank() || !compose(*base, c.base, c.m, glyphs[c.code - FIRST])) {
            std::fprintf(stderr, "romfont: glyph 0x%02X cannot be composed\n", c.code);
            return 1;
        }
    }

    // The sheet, as texels (0 or 15), then packed into I4 blocks.
    std::vector<uint8_t> texels(size_t(SHEET_W) * SHEET_H, 0);
    uint8_t widths[COUNT];
    int widest = 0;
    for (int i = 0; i < COUNT; i++) {
        const bitmap& b = glyphs[i];
        int w = (b.blank() ? BLANK_WIDTH : b.width) + 1;
        widths[i] = uint8_t(w * SCALE);
        if (widths[i] > widest)
            widest = widths[i];
        const int cx = (i % SHEET_COLUMNS) * CELL_W, cy = (i / SHEET_COLUMNS) * CELL_H;
        for (int r = 0; r < CELL_ROWS && !b.blank(); r++)
            for (int c = 0; c < b.width; c++)
                if (b.rows[size_t(r)][size_t(c)] == '#')
                    for (int dy = 0; dy < SCALE; dy++)
                        for (int dx = 0; dx < SCALE; dx++)
                            texels[size_t(cy + r * SCALE + dy) * SHEET_W + cx + c * SCALE + dx] =
                                15;
    }
    std::vector<uint8_t> sheet(texels.size() / 2, 0);
    size_t at = 0;
    for (int by = 0; by < SHEET_H; by += 8)
        for (int bx = 0; bx < SHEET_W; bx += 8)
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x += 2, at++)
                    sheet[at] = uint8_t(texels[size_t(by + y) * SHEET_W + bx + x] << 4 |
                                        texels[size_t(by + y) * SHEET_W + bx + x + 1]);

    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Written by tools/romfont: the console's ROM font. Do not edit.\n"
                    "#include \"host/os/hostOS.h\"\n\nnamespace {\n\n");
    std::fprintf(f,
                 "const OSFontHeader kHeader = {0, %d, %d, %d, %d, %d, %d, 0, %d, %d, %zu, 0, %d, "
                 "%d, %d, %d, 0, 0};\n\n",
                 FIRST, LAST, '?', (CAP_TOP + 7) * SCALE, (CELL_ROWS - CAP_TOP - 7) * SCALE, widest,
                 CELL_W, CELL_H, sheet.size(), SHEET_COLUMNS, SHEET_ROWS, SHEET_W, SHEET_H);
    std::fprintf(f, "const uint8_t kWidths[%d] = {", COUNT);
    for (int i = 0; i < COUNT; i++)
        std::fprintf(f, "%s%d,", i % 16 ? " " : "\n    ", widths[i]);
    std::fprintf(f, "\n};\n\nalignas(32) const uint8_t kSheet[%zu] = {", sheet.size());
    for (size_t i = 0; i < sheet.size(); i++)
        std::fprintf(f, "%s0x%02x,", i % 16 ? " " : "\n    ", sheet[i]);
    std::fprintf(f, "\n};\n\n} // namespace\n\nhostRomFont hostGetRomFont() {\n"
                    "    return {&kHeader, kWidths, kSheet};\n}\n");
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
