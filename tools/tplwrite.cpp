// tplwrite: writes a texture file of the console's TPL kind from a picture described as text
// (tools/lib/tplWriter.h), in the RGB5A3 format; the demo's card icon and banner.
//
//     tplwrite PICTURE.txt OUTPUT.tpl

#include "host/gfx/hostGxTexture.h"
#include "tools/lib/tplWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tplwrite PICTURE.txt OUTPUT.tpl\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    if (!in || !tplReadPicture(text.str(), &w, &h, &rgba, &error)) {
        std::fprintf(stderr, "tplwrite: %s: %s\n", argv[1], in ? error.c_str() : "cannot read");
        return 1;
    }
    const std::vector<uint8_t> tpl = tplWrite(w, h, HOST_GX_TF_RGB5A3, rgba);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(tpl.data()), std::streamsize(tpl.size()));
    if (tpl.empty() || !out) {
        std::fprintf(stderr, "tplwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
