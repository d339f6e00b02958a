/*
 * Builds a single-image TPL texture from RGBA pixels, and reads the small text picture format that
 * describes those pixels. tplWrite has the texture encoder produce the texel data. It then writes
 * a fixed 64-byte head (file header, image table, image header) followed by the texels.
 */
#include "tools/lib/tplWriter.h"

#include "tools/lib/beBytes.h"
#include "tools/lib/gxTexEncoder.h"

#include <cstdlib>
#include <map>
#include <sstream>

std::vector<uint8_t> tplWrite(uint32_t width, uint32_t height, uint32_t format,
                              const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> palette, texels;
    // Encoder failure yields an empty vector rather than a partial file.
    if (!gxTexEncode(format, 0, width, height, 1, rgba, &palette, &texels))
        return {};
    std::vector<uint8_t> out;
    beBytes::put32(out, 0x0020AF30u); // magic
    beBytes::put32(out, 1);           // images
    beBytes::put32(out, 12);          // image table
    beBytes::put32(out, 20);          // image header
    beBytes::put32(out, 0);           // no palette
    beBytes::put16(out, uint16_t(height));
    beBytes::put16(out, uint16_t(width));
    beBytes::put32(out, format);
    // The texel data starts right after the 64-byte head that the resize below pads to.
    beBytes::put32(out, 64); // texels
    beBytes::put32(out, 0);  // wrap s, t: clamp
    beBytes::put32(out, 0);
    beBytes::put32(out, 1); // filters: linear
    beBytes::put32(out, 1);
    beBytes::put32(out, 0); // lod bias
    out.push_back(0);       // edge lod
    out.push_back(0);       // min lod
    out.push_back(0);       // max lod
    out.push_back(0);       // unpacked
    // Pads the 56 bytes written so far out to the texel offset.
    out.resize(64, 0);
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

bool tplReadPicture(const std::string& text, uint32_t* width, uint32_t* height,
                    std::vector<uint8_t>* rgba, std::string* error) {
    std::istringstream in(text);
    std::string line;
    // The first line gives the size, each dimension from 1 to 1024.
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "%u %u", width, height) != 2 ||
        *width == 0 || *height == 0 || *width > 1024 || *height > 1024) {
        *error = "the first line is not \"WIDTH HEIGHT\"";
        return false;
    }
    std::map<char, uint32_t> colours;
    // Colour lines such as "r FF0000FF" run up to a "-" line, and a repeated character takes the
    // last colour given. Without a "-" line this loop consumes the whole input, and the first row
    // is then reported short.
    while (std::getline(in, line) && line != "-") {
        if (line.size() != 10 || line[1] != ' ') {
            *error = "a colour line is not \"C RRGGBBAA\": " + line;
            return false;
        }
        colours[line[0]] = uint32_t(std::strtoul(line.c_str() + 2, nullptr, 16));
    }
    rgba->assign(size_t(*width) * *height * 4, 0);
    for (uint32_t y = 0; y < *height; y++) {
        // A row may be longer than the width; characters past it are ignored.
        if (!std::getline(in, line) || line.size() < *width) {
            *error = "row " + std::to_string(y) + " is short";
            return false;
        }
        for (uint32_t x = 0; x < *width; x++) {
            auto c = colours.find(line[x]);
            if (c == colours.end()) {
                *error = std::string("no colour for '") + line[x] + "'";
                return false;
            }
            uint8_t* p = rgba->data() + (size_t(y) * *width + x) * 4;
            // The colour's high byte is red: FF8000FF gives R 255, G 128, B 0, A 255.
            for (int k = 0; k < 4; k++)
                p[k] = uint8_t(c->second >> (24 - 8 * k));
        }
    }
    return true;
}
