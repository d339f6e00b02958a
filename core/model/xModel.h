// Model instances.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

// One drawn model. Only the head is here yet: the chain link and the bone matrices.
struct xModelInstance {
    xModelInstance* next;
    // The first matrix is the model's world transform.
    xMat4x3* mat;
};

void xModelInitOnce();
// Starts the model layer for a scene.
void xModelInit();
// Adds a pool of `count` model instances carrying `matrices` bone matrices each.
void xModelPoolInit(uint32_t count, uint32_t matrices);
