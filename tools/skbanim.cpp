// skbanim: writes raw skeletal animation data ("1BKS") from a text description.
//
//     skbanim DESCRIPTION OUTPUT
//
// Description format. One directive per line; "#" starts a comment. Angles in degrees,
// times in seconds, translations in model units relative to the bone's parent.
//     times T0 T1 ...          the key times, ascending; the last one is the duration
//     cycle SECONDS STEPS      the times 0, SECONDS/STEPS, ... SECONDS (a loop: make the
//                              motions below whole cycles so the last pose is the first)
//     scale X Y Z              the translation scale per axis (default: fitted to the
//                              largest translation on the axis)
//     bone TX TY TZ            starts the next bone (bones in order 0, 1, ...), resting at
//                              that translation with no turn
// A bone's keys are either given one by one:
//     key I X Y Z W TX TY TZ   a key at time index I: turn as a unit quaternion, translation
// or generated at every time from the rest translation and periodic motions, with
// s = sin(2 pi (FREQ * t / duration + PHASE)) (PHASE in turns, default 0; FREQ default 1):
//     swing AX AY AZ DEGREES [PHASE [FREQ]]   turn about the axis by DEGREES * s; several
//                                             swings apply in the order given
//     move DX DY DZ [PHASE [FREQ]]            add (DX, DY, DZ) * s to the translation
//
// Example (a bone swinging 20 degrees either way about X, once a second):
//     cycle 1 8
//     bone 0 1 0
//     bone 0 -0.5 0
//     swing 1 0 0 20

#include "tools/lib/skbWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: skbanim DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "skbanim: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    skbAnim anim;
    std::string error;
    std::vector<uint8_t> data;
    if (!skbParseDescription(text, &anim, &error) || !skbWrite(anim, &data, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) {
        std::fprintf(stderr, "skbanim: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
