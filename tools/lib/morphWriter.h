// Writes morph sequences ("QSPM") and morph target data ("MPHT"), big-endian, in the
// layouts the engine reads in place (core/model/xMorph.h). Descriptions are plain records,
// so tests can also describe damaged data (a key naming a model that is not there, a
// target past the data's end) and the writer puts it down as given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct morphKeyDesc {
    float time = 0.0f;
    uint32_t model = 0;
    float rate = 0.0f;  // 1 / time to the next key; 0 holds the start weights
    float scale = 1.0f; // vertex scale (the target data's scale multiplies it)
    std::array<int32_t, 4> targets = {-1, -1, -1, -1};
    std::array<int16_t, 4> start = {};
    std::array<int16_t, 4> end = {};
};

struct morphModelDesc {
    uint32_t atomicID = 0;
    uint32_t targetsID = 0; // 0: the model has no targets
    std::string atomicName, targetsName;
};

struct morphSeqDesc {
    std::vector<morphKeyDesc> keys;
    std::vector<morphModelDesc> models;
    bool names = false; // the names follow the model table
};

struct morphTargetsDesc {
    uint16_t vertexCount = 0;
    bool normals = false;
    float scale = 1.0f;
    // Per target: 3 x vertexCount position components, then (with normals) as many normal
    // components (16384 = 1.0). Shorter lists are padded with zeros.
    std::vector<std::vector<int16_t>> targets;
};

std::vector<uint8_t> morphWriteSeq(const morphSeqDesc& seq);
std::vector<uint8_t> morphWriteTargets(const morphTargetsDesc& targets);
