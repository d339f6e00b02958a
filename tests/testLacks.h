// What the build was made without: CMake writes lacks.txt into the build folder (the tests'
// working folder), a line for each optional library it did not use, named first on the line
// ("SDL2 (libsdl2-dev): ..."). A test that needs one skips in a build without it, naming it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>

namespace qv27test {

// The lines of lacks.txt that name one of NAMES, joined; empty when the build has them all
// (or was made before the file existed).
inline std::string lacking(std::initializer_list<const char*> names) {
    std::ifstream in("lacks.txt");
    std::string line, lacks;
    while (std::getline(in, line)) {
        for (const char* name : names) {
            const std::string n = std::string(name) + " ";
            if (line.compare(0, n.size(), n) == 0)
                lacks += (lacks.empty() ? "" : "; ") + line;
        }
    }
    return lacks;
}

} // namespace qv27test

// Skips the test when the build lacks any of the libraries named ("SDL2", "FFmpeg",
// "FreeType").
#define QV27_NEEDS(...)                                                                            \
    do {                                                                                           \
        const std::string qv27Lacks = qv27test::lacking({__VA_ARGS__});                            \
        if (!qv27Lacks.empty())                                                                    \
            GTEST_SKIP() << "this build lacks " << qv27Lacks;                                      \
    } while (0)

// The demo's pad scripts play their game on the demo data as its full build makes it: with
// the logo movie (written with FFmpeg) at the start and the text its fonts (baked with
// FreeType) draw.
#define QV27_NEEDS_DEMO() QV27_NEEDS("FFmpeg", "FreeType")
