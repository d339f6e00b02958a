// The demo table (data/demo/demos.txt) as the demo tests read it: a test plays its row's run
// (INI file, pad script, frames, options) and compares the row's pictures that name a golden
// file, so that a run's stretch and its pictures are written once, in the table, for
// scripts/run.sh, scripts/renew-golden.sh and the tests alike.
//   demoRow row;
//   ASSERT_NO_FATAL_FAILURE(readDemoRow("bowl", row));
//   runConsole(row.args(dir), ...);
//   row.expectGoldens(dir);
#pragma once

#include "testGolden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv27test {

// A picture of a row: "FRAME[ GOLDEN]: what it shows".
struct demoPicture {
    int frame = 0;
    std::string golden; // the name under tests/golden without ".png", or ""
    std::string shows;
};

struct demoRow {
    std::string name;
    std::string ini; // "-" for QV27.INI
    std::string pad;
    int frames = 0;
    std::vector<std::string> options; // as written, {data} and {out} not yet replaced
    std::vector<demoPicture> pictures;
    std::string wav; // "" for none
    int exitStatus = 0; // the program's exit status at the run's end (the option exit=N)

    // The frame of the picture kept as `golden`; a row without it fails the test (and gives 0).
    int frameOf(const std::string& golden) const {
        for (const demoPicture& p : pictures)
            if (p.golden == golden)
                return p.frame;
        ADD_FAILURE() << "the demo table's row " << name << " has no picture " << golden;
        return 0;
    }

    // The frames of the pictures that name a golden file, as -png= takes them ("908,1026").
    std::string goldenFrames() const {
        std::string s;
        for (const demoPicture& p : pictures)
            if (!p.golden.empty())
                s += (s.empty() ? "" : ",") + std::to_string(p.frame);
        return s;
    }

    // The first and last of those frames (0 when there is none).
    int firstGoldenFrame() const {
        for (const demoPicture& p : pictures)
            if (!p.golden.empty())
                return p.frame;
        return 0;
    }
    int lastGoldenFrame() const {
        int last = 0;
        for (const demoPicture& p : pictures)
            if (!p.golden.empty())
                last = p.frame;
        return last;
    }

    // The program's arguments for the row's run writing its golden frames into `out` (the
    // WAV file is the caller's), the demo data in QV27_DEMO_DIR; cardblocks= is the caller's,
    // exit= the row's exitStatus.
    std::vector<std::string> args(const std::string& out) const {
        std::vector<std::string> a = {"-data=" QV27_DEMO_DIR};
        if (ini != "-")
            a.push_back("-ini=" + ini);
        a.push_back("-input=" QV27_DEMO_DIR "/" + pad);
        a.push_back("-frames=" + std::to_string(frames));
        const std::string pngs = goldenFrames();
        if (!pngs.empty())
            a.push_back("-png=" + pngs);
        a.push_back("-pngdir=" + out);
        for (std::string o : options) {
            if (o.rfind("cardblocks=", 0) == 0 || o.rfind("exit=", 0) == 0)
                continue;
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"{data}", QV27_DEMO_DIR}, {"{out}", out}})
                for (size_t at = o.find(from); at != std::string::npos; at = o.find(from, at))
                    o.replace(at, from.size(), to), at += to.size();
            a.push_back(o);
        }
        return a;
    }

    // Compares every picture of the row that names a golden file with it, the run's PNG
    // files in `dir`.
    void expectGoldens(const std::string& dir) const {
        for (const demoPicture& p : pictures) {
            if (p.golden.empty())
                continue;
            char file[32];
            std::snprintf(file, sizeof file, "/frame%06d.png", p.frame);
            SCOPED_TRACE("demo row " + name + ", frame " + std::to_string(p.frame));
            expectSameAsGoldenFile(p.golden + ".png", dir + file);
        }
    }
};

namespace demoTableDetail {

inline std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1)
        out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

} // namespace demoTableDetail

inline std::string demoTablePath() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "demo" /
            "demos.txt")
        .string();
}

// Reads the row `name` of the demo table into `row`; no such row, or one that does not
// parse, fails the test naming it.
inline void readDemoRow(const std::string& name, demoRow& row) {
    using namespace demoTableDetail;
    std::ifstream in(demoTablePath());
    ASSERT_TRUE(in) << "no demo table " << demoTablePath();
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = split(line, '|');
        if (trim(f[0]) != name)
            continue;
        ASSERT_EQ(f.size(), 7u) << "the demo table's row " << name << " has not seven fields";
        row = {};
        row.name = name;
        row.ini = trim(f[1]);
        row.pad = trim(f[2]);
        try {
            row.frames = std::stoi(trim(f[3]));
        } catch (...) {
            FAIL() << "the demo table's row " << name << ": frames \"" << trim(f[3])
                   << "\" is not a count";
        }
        const std::string opts = trim(f[4]);
        if (opts != "-")
            for (const std::string& o : split(opts, ' '))
                if (!o.empty()) {
                    row.options.push_back(o);
                    if (o.rfind("exit=", 0) == 0) {
                        try {
                            row.exitStatus = std::stoi(o.substr(5));
                        } catch (...) {
                            FAIL() << "the demo table's row " << name << ": bad " << o;
                        }
                    }
                }
        for (const std::string& entry : split(f[5], ';')) {
            const std::string e = trim(entry);
            if (e.empty())
                continue;
            const size_t colon = e.find(':');
            ASSERT_NE(colon, std::string::npos)
                << "the demo table's row " << name << ": picture \"" << e << "\"";
            demoPicture p;
            const std::vector<std::string> head = split(e.substr(0, colon), ' ');
            ASSERT_LE(head.size(), 2u)
                << "the demo table's row " << name << ": picture \"" << e << "\"";
            try {
                p.frame = std::stoi(head[0]);
            } catch (...) {
                FAIL() << "the demo table's row " << name << ": picture \"" << e << "\"";
            }
            if (head.size() == 2)
                p.golden = head[1];
            p.shows = trim(e.substr(colon + 1));
            row.pictures.push_back(p);
        }
        const std::string wav = trim(f[6]);
        row.wav = wav == "-" ? "" : wav;
        return;
    }
    FAIL() << "the demo table " << demoTablePath() << " has no row " << name;
}

} // namespace qv27test
