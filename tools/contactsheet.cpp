// contactsheet: lays PNG pictures out as one small picture, in rows, each shrunk by a whole
// factor (the mean of each square of pixels) and numbered in its top-left corner from 1, in
// the order given. scripts/contact-sheet.sh makes docs/demo-goldens.png from the golden
// frames with it.
//
//     contactsheet OUTPUT COLUMNS FACTOR INPUT...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if __has_include(<png.h>)
#include <png.h>
// The macro is defined only when png.h can be included; without it, main reports the missing
// library and exits with 1 after checking the argument count.
#define CONTACTSHEET_HAVE_PNG 1
#endif

namespace {

// Pixels row by row from the top-left, four bytes each (red, green, blue, alpha), so rgba holds
// width × height × 4 bytes.
struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

#ifdef CONTACTSHEET_HAVE_PNG
bool readPicture(const char* path, picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    // The format is set after begin_read has filled in the size from the file's header, so
    // finish_read converts whatever the file holds to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.assign(size_t{image.width} * image.height * 4, 0);
    // A row stride of 0 asks libpng for tightly packed rows, matching the buffer sized just above.
    const bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool writePicture(const char* path, const picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    // The sheet is written without alpha; the loop below copies only the first three bytes of each
    // pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; i++)
        for (int c = 0; c < 3; c++)
            rgb[i * 3 + c] = p.rgba[i * 4 + c];
    return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}
#endif

// The digits in three columns and five rows, the top row in the high bits.
const uint16_t kDigits[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'001'001'001,
    0b111'101'111'101'111, 0b111'101'111'001'111,
};

// Clips only at the right and bottom edges, and sets only the three colour bytes, leaving alpha as
// it was.
void fill(picture& p, int x0, int y0, int w, int h, uint8_t v) {
    for (int y = y0; y < y0 + h && y < p.height; y++)
        for (int x = x0; x < x0 + w && x < p.width; x++)
            for (int c = 0; c < 3; c++)
                p.rgba[(size_t(y) * p.width + x) * 4 + c] = v;
}

// `n` in white, each dot two pixels square, on a black box at (x0, y0).
void drawNumber(picture& p, int x0, int y0, int n) {
    const std::string text = std::to_string(n);
    const int dot = 2;
    // Each digit takes three dots plus one dot of spacing, after a one-dot margin; the height is
    // five rows plus a dot above and below. For n = 12 the box is 2·4·2+2 = 18 pixels wide and 14
    // high.
    fill(p, x0, y0, static_cast<int>(text.size()) * 4 * dot + dot, 7 * dot, 0);
    for (size_t i = 0; i < text.size(); i++) {
        // The text has only digits because main passes i + 1, which is at least 1.
        const uint16_t bits = kDigits[text[i] - '0'];
        // Row 0, column 0 reads bit 14 and row 4, column 2 reads bit 0, matching the top-row-high
        // layout of kDigits.
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++)
                if (bits >> (14 - row * 3 - col) & 1)
                    fill(p, x0 + dot + (static_cast<int>(i) * 4 + col) * dot, y0 + dot + row * dot,
                         dot, dot, 255);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: contactsheet OUTPUT COLUMNS FACTOR INPUT...\n");
        return 2;
    }
#ifndef CONTACTSHEET_HAVE_PNG
    std::fprintf(stderr, "contactsheet: built without libpng (libpng-dev)\n");
    return 1;
#else
    const int columns = std::atoi(argv[2]), factor = std::atoi(argv[3]);
    if (columns < 1 || columns > 64 || factor < 1 || factor > 64) {
        std::fprintf(stderr, "contactsheet: COLUMNS and FACTOR are whole numbers from 1 to 64\n");
        return 2;
    }
    std::vector<picture> pictures(argc - 4);
    int cellW = 0, cellH = 0;
    for (int i = 4; i < argc; i++) {
        picture& p = pictures[i - 4];
        // A picture smaller than the factor would shrink to nothing, so it is refused like an
        // unreadable one.
        if (!readPicture(argv[i], &p) || p.width < factor || p.height < factor) {
            std::fprintf(stderr, "contactsheet: cannot read %s as a picture\n", argv[i]);
            return 1;
        }
        // Cells take the largest shrunk size; a smaller picture sits at its cell's top-left with
        // the background around it.
        cellW = std::max(cellW, p.width / factor);
        cellH = std::max(cellH, p.height / factor);
    }
    const int gap = 4, count = static_cast<int>(pictures.size());
    // Rows round up: 7 pictures in 3 columns give 3 rows, and across is 3; 2 pictures in 3 columns
    // give a sheet only 2 cells wide.
    const int rows = (count + columns - 1) / columns, across = std::min(columns, count);
    picture sheet;
    // With across 3, cellW 80 and gap 4 the sheet is 3·80 + 4·4 = 256 pixels wide.
    sheet.width = across * cellW + (across + 1) * gap;
    sheet.height = rows * cellH + (rows + 1) * gap;
    sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 255);
    fill(sheet, 0, 0, sheet.width, sheet.height, 48);
    for (int i = 0; i < count; i++) {
        const picture& p = pictures[i];
        const int x0 = gap + (i % columns) * (cellW + gap);
        const int y0 = gap + (i / columns) * (cellH + gap);
        // Integer division drops the pixels at the right and bottom that do not fill a whole
        // square.
        for (int y = 0; y < p.height / factor; y++)
            for (int x = 0; x < p.width / factor; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = 0;
                    for (int dy = 0; dy < factor; dy++)
                        for (int dx = 0; dx < factor; dx++)
                            sum +=
                                p.rgba[(size_t(y * factor + dy) * p.width + x * factor + dx) * 4 +
                                       c];
                    // Adding half the divisor rounds the mean: factor 2 and sum 5 give (5 + 2) / 4
                    // = 1.
                    sheet.rgba[(size_t(y0 + y) * sheet.width + x0 + x) * 4 + c] =
                        static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor));
                }
        // The number is drawn after the picture so it covers the shrunk pixels.
        drawNumber(sheet, x0, y0, i + 1);
    }
    if (!writePicture(argv[1], sheet)) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
#endif
}
