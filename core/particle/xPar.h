// Particles, the texture-cell record of a particle system, and the groups that hold live
// particles. Every group draws its particles from one global pool (core/particle/xParSys.h).
#pragma once

#include "core/math/xVec3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xPar {
    xPar* next; // the live list (newest first) or the free pool; null at the end
    xPar* prev;
    float life; // seconds left; the particle dies once it drops below 0
    uint8_t color[4]; // red, green, blue, alpha: the colour values truncated each frame
    xVec3 pos;
    float size; // the sprite's world size, also the radius of its visibility sphere
    xVec3 vel;  // units per second
    float sizeRate;
    uint8_t texIdx[2]; // texture-cell column and row
    uint8_t rot[3];    // x, y and z turns, 256 units a full turn
    float totalLife;   // the life it was born with
    float colorRate[4];  // per second, red, green, blue, alpha
    float colorValue[4]; // 0..255
};

// The Tex command record inside a particle system's asset (36 bytes, big-endian, used in
// place): the part of the texture that holds a sheet of cells. Cell count, width and height
// are written by the system's initialisation.
struct xParCmdTex {
    be<uint32_t> type;
    uint8_t enabled;
    uint8_t pad[3];
    be<float> x1, y1; // left u, top v
    be<float> x2, y2; // right u, bottom v
    uint8_t birthRule; // how emitters pick a new particle's cell: 1 random, else cell (0, 0)
    uint8_t rows;
    uint8_t cols;
    uint8_t unitCount;
    be<float> unitWidth, unitHeight;
};
static_assert(sizeof(xParCmdTex) == 36);

struct xParGroup;
// A render kind's drawing of a group: (the system, its group).
typedef void (*xParGroupRenderFunc)(void* sys, xParGroup* group);

struct xParGroup {
    xPar* first;    // newest live particle
    int32_t count;  // live particles
    uint8_t alive;  // set by an add, cleared by the animation step on an empty list
    uint8_t on;     // commands run only while on (events On and Off)
    uint8_t visible;
    uint8_t priority; // a group may steal only from groups of strictly lower priority
    uint8_t noAgeing;
    uint8_t regIdx; // slot in the stealing registry
    xParGroup* next;
    xParGroupRenderFunc draw;
    xParCmdTex* cmdTex; // the system's first Tex record; null: the whole texture
};
