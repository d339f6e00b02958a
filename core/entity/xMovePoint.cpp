#include "core/entity/xMovePoint.h"

#include "core/base/xBaseKind.h"
#include "core/math/xRand.h"
#include "core/math/xSpline.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"

#include <cmath>

xMovePoint* xMovePointFromBase(xBase* b) {
    // Only the move points' row files its objects under this type.
    if (b == nullptr || b->kind == nullptr || b->kind->baseType != XMOVEPOINT_BASE_TYPE)
        return nullptr;
    return reinterpret_cast<xMovePoint*>(b);
}

void xMovePointInit(xMovePoint* mvpt, xMovePointAsset* asset, uint32_t assetSize) {
    xBaseInit(&mvpt->base, &asset->base);
    mvpt->asset = asset;
    mvpt->pos = {asset->pos[0], asset->pos[1], asset->pos[2]};
    mvpt->on = asset->on;
    mvpt->delay = asset->delay;
    mvpt->spl = nullptr;
    mvpt->prev = nullptr;
    mvpt->nodeWeightSum = 0;
    mvpt->numNodes = 0;
    const uint32_t n = asset->numPoints;
    const bool fits = assetSize >= sizeof(xMovePointAsset) &&
                      n <= (assetSize - sizeof(xMovePointAsset)) / sizeof(uint32_t);
    mvpt->numIDs = fits ? static_cast<uint16_t>(n) : 0;
    mvpt->nodes = mvpt->numIDs != 0 ? static_cast<xMovePoint**>(xMemAlloc(
                                          gActiveHeap, mvpt->numIDs * sizeof(xMovePoint*), 0))
                                    : nullptr;
}

void xMovePointSetup(xMovePoint* mvpt, xScene* sc) {
    mvpt->nodeWeightSum = 0;
    mvpt->numNodes = 0;
    if (mvpt->nodes == nullptr)
        return;
    const be<uint32_t>* ids = xMovePointIDs(mvpt->asset);
    for (uint32_t i = 0; i < mvpt->numIDs; i++) {
        xMovePoint* node = xMovePointFromBase(xSceneResolvID(sc, ids[i]));
        if (node == nullptr)
            continue;
        // A move point whose record was too short keeps no asset: it is no node to go to.
        if (node->asset == nullptr)
            continue;
        mvpt->nodes[mvpt->numNodes++] = node;
        mvpt->nodeWeightSum += node->asset->weight;
        node->prev = mvpt;
    }
}

void xMovePointSplineSetup(xMovePoint* mvpt) {
    if (mvpt->asset == nullptr || mvpt->asset->bezier != 1 || mvpt->spl != nullptr)
        return;
    if (mvpt->prev == nullptr || mvpt->numNodes == 0)
        return;
    const xVec3 p = mvpt->prev->pos;
    const xVec3 m = mvpt->pos;
    const xMovePoint* first = mvpt->nodes[0];
    const xVec3 n = first->pos;
    xVec3 points[2];
    xVec3 c1, c2;
    if (first->asset->bezier != 0) {
        // The next point rounds its own corner: this leg runs on to the point after it.
        if (first->numNodes == 0)
            return;
        points[0] = p;
        points[1] = first->nodes[0]->pos;
        c1 = m;
        c2 = n;
    } else {
        // The quadratic curve through the corner, raised to cubic form.
        points[0] = p;
        points[1] = n;
        c1 = p * (1.0f / 3.0f) + m * (2.0f / 3.0f);
        c2 = m * (2.0f / 3.0f) + n * (1.0f / 3.0f);
    }
    mvpt->spl = xSpline3_Bezier(points, nullptr, 2, 0, &c1, &c2);
    if (mvpt->spl != nullptr)
        xSpline3_ArcInit(mvpt->spl, 20);
}

void xMovePointSplineDestroy(xMovePoint* mvpt) {
    mvpt->spl = nullptr;
}

void xMovePointReset(xMovePoint* mvpt) {
    xBaseReset(&mvpt->base, &mvpt->asset->base);
    mvpt->on = mvpt->asset->on;
    mvpt->delay = mvpt->asset->delay;
}

void xMovePointSave(xMovePoint* mvpt, xSerial* s) {
    xBaseSave(&mvpt->base, s);
}

void xMovePointLoad(xMovePoint* mvpt, xSerial* s) {
    xBaseLoad(&mvpt->base, s);
}

float xMovePointGetNext(const xMovePoint* current, const xMovePoint* previous, xMovePoint** next,
                        xVec3* direction) {
    *next = nullptr;
    if (current->numNodes == 0)
        return 0.0f;
    // With every weight 0 there is nothing to draw by: the first eligible point is taken.
    int64_t r = current->nodeWeightSum != 0 ? xrand_GenRandInt32() % current->nodeWeightSum : -1;
    xMovePoint* lastOn = nullptr;
    for (uint32_t i = 0; i < current->numNodes; i++) {
        xMovePoint* node = current->nodes[i];
        // Points that are off keep their weight: their share falls to the next eligible one.
        r -= node->asset->weight;
        if (!node->on)
            continue;
        lastOn = node;
        if (r < 0 && node != previous) {
            *next = node;
            break;
        }
    }
    if (*next == nullptr)
        *next = lastOn; // a dead end turns back
    if (*next == nullptr || direction == nullptr)
        return 0.0f;

    xVec3 d = (*next)->pos - current->pos;
    const float q = d.x * d.x + d.y * d.y + d.z * d.z;
    if (std::fabs(q - 1.0f) <= 0.00001f) {
        *direction = d;
        return 1.0f;
    }
    if (std::fabs(q) <= 0.00001f) {
        *direction = {0.0f, 1.0f, 0.0f};
        return 0.0f;
    }
    const float rsq = 1.0f / std::sqrt(q);
    const float len = rsq > 0.00001f ? 1.0f / rsq : 100000.0f;
    *direction = d * (1.0f / len);
    return len;
}
