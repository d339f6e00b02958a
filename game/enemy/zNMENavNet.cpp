#include "game/enemy/zNMENavNet.h"

#include "core/math/xSpline.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zMovePoint.h"

int32_t zNMENavNet::MvptCycle() {
    spline = nullptr;
    splineEnd = 0.0f;
    splineDist = 0.0f;

    zMovePoint* candidate = nullptr;
    if (current != nullptr) {
        if (next != nullptr)
            zMovePointGetNext(next, current, &candidate, nullptr);
        else
            zMovePointGetNext(current, last, &candidate, nullptr);
    } else {
        current = owner != nullptr ? owner->MvptFirstFollow() : nullptr;
        candidate = current;
    }
    if (current != nullptr)
        last = current;
    if (next != nullptr)
        current = next;
    next = candidate;

    if (next != nullptr && next->spl != nullptr) {
        spline = next->spl;
        // At most one step per move point of the scene: control points chained in a loop
        // would never end the skip.
        for (int32_t i = 0; i < g_mvpt_cnt && zMovePointIsControl(next) && next->numNodes > 0 &&
                            next->nodes != nullptr && next->nodes[0] != nullptr;
             i++)
            next = static_cast<zMovePoint*>(next->nodes[0]);
        // The table holds samples per segment; its last entry is the whole length.
        const uint32_t count = spline->N * spline->arcSamples;
        if (spline->arcLength != nullptr && count > 0 && count - 1 < spline->arcCapacity)
            splineEnd = spline->arcLength[count - 1];
    }
    afterNext = nullptr;
    if (next != nullptr)
        zMovePointGetNext(next, current, &afterNext, nullptr);
    return next != nullptr ? 1 : 0;
}
