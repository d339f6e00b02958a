// fmvwrite: writes a movie for the demo or for tests.
//
//     fmvwrite logo OUTPUT                 the demo's logo movie with its jingle
//     fmvwrite numbered FRAMES OUTPUT      plain pictures whose colour tells the frame
//
// The movie is Matroska (FFV1 pictures, 16-bit PCM sound) whatever OUTPUT is called: the
// game's movie table asks for ".BIK" names, and the movie kit reads what the bytes are.

#include "tools/lib/fmvWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    fmvMovieLayout layout;
    const char* out = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "logo") == 0) {
        layout = fmvLogoLayout();
        out = argv[2];
    } else if (argc == 4 && std::strcmp(argv[1], "numbered") == 0) {
        layout.frames = uint32_t(std::strtoul(argv[2], nullptr, 10));
        out = argv[3];
    } else {
        std::fprintf(stderr, "usage: fmvwrite logo OUTPUT | fmvwrite numbered FRAMES OUTPUT\n");
        return 2;
    }
    std::string error;
    if (!fmvWriteFile(layout, out, error)) {
        std::fprintf(stderr, "fmvwrite: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
