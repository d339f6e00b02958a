// A demo scene's level for the benchmarks that collide with it: written from its description
// under data/demo/level as the build writes it, read back and made the current environment.
#pragma once

#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "tools/lib/jspWriter.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct benchDemoLevel {
    std::vector<std::vector<uint8_t>> pieces;
    xJSPHeader* jsp = nullptr;
    xJSPHeader* list[1] = {};
    RwBBox bound = {};
    uint32_t aid = 0xD0010001;
    xEnv env = {};

    // `name` is the level's file under data/demo/level without ".txt"; `box` bounds it.
    bool load(const char* name, const RwBBox& box) {
        std::ifstream f(std::string(QV27_BENCH_DEMO_SRC "/level/") + name + ".txt");
        std::stringstream text;
        text << f.rdbuf();
        jspLevel level;
        std::string error;
        if (!f || !jspParseText(text.str(), &level, &error) || !jspWrite(level, &pieces, &error))
            return false;
        for (auto& p : pieces)
            if (!xJSP_MultiStreamRead(p.data(), uint32_t(p.size()), &jsp, 0))
                return false;
        if (jsp == nullptr || jsp->colltree == nullptr)
            return false;
        bound = box;
        list[0] = jsp;
        env.ienv.jsp_count = 1;
        env.ienv.jsp_list = list;
        env.ienv.jsp_bound = &bound;
        env.ienv.jsp_aid = &aid;
        env.geom = &env.ienv;
        gCurXEnv = &env;
        return true;
    }
    ~benchDemoLevel() {
        gCurXEnv = nullptr;
        xJSP_Destroy(jsp);
    }
};

// The process's CPU time in seconds.
inline double benchCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
