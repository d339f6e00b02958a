// sndsynth: synthesises sounds from a text description and writes them as a sound-info asset
// ("SNDI"): bank 0 holds the sounds played from memory, every streamed sound a bank of its own.
//
//     sndsynth DESCRIPTION OUTPUT
//
// The description format is documented in tools/lib/sndSynth.h. Example (a one-second hum
// that loops and a short click):
//     info "DEMO SOUNDS"
//     sound "HUM" loop
//         tone sine 110 1 0.4
//     end
//     sound "CLICK"
//         envelope 0.001 0.02 0 0
//         noise 0.03 0.5
//     end

#include "tools/lib/sndSynth.h"
#include "tools/lib/vjpWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sndsynth DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "sndsynth: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    sndSynthDesc desc;
    sndInfoDesc info;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sndSynthParse(text, &desc, &error) || !sndSynthInfo(desc, &info, &error) ||
        !sndInfoWrite(info, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!vjpWriteFile(argv[2], bytes)) {
        std::fprintf(stderr, "sndsynth: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
