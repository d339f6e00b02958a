// A demo scene's level for the benchmarks that collide with it: written from its description
// under data/demo/level as the build writes it, read back and made the current environment.
#pragma once

#include "core/collision/xClumpColl.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "tools/lib/jspWriter.h"

#include <cmath>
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

    // `name` is the level's file under data/demo/level without ".txt"; `box` bounds it, or
    // when null the box round its collision triangles' corners does.
    bool load(const char* name, const RwBBox* box = nullptr) {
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
        if (box != nullptr) {
            bound = *box;
        } else {
            bound = {{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}};
            for (uint32_t t = 0; t < jsp->colltree->numTriangles; t++) {
                RwV3d c[3];
                if (!xClumpColl_GetCorners(jsp->colltree, &jsp->colltree->triangles[t], c))
                    continue;
                for (const RwV3d& v : c) {
                    bound.sup = {std::fmax(bound.sup.x, v.x), std::fmax(bound.sup.y, v.y),
                                 std::fmax(bound.sup.z, v.z)};
                    bound.inf = {std::fmin(bound.inf.x, v.x), std::fmin(bound.inf.y, v.y),
                                 std::fmin(bound.inf.z, v.z)};
                }
            }
        }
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
