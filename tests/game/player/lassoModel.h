// A small rigid model for the rope and tongue tests: an atomic whose vertices are the points
// given (tags bind to them), drawn with a matrix of its own, optionally textured.
#pragma once

#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"

#include <vector>

namespace qv27test {

// Owns a RenderWare atomic and frame built from the given points and exposes them through `inst`,
// whose matrix is `mat`; copying is deleted because the destructor frees both, and a copy would
// free them a second time.
struct lassoModel {
    RpAtomic* atomic = nullptr;
    RwFrame* frame = nullptr;
    xMat4x3 mat = g_I3;
    xModelInstance inst{};

    explicit lassoModel(const std::vector<xVec3>& points, RwTexture* texture = nullptr) {
        const int n = static_cast<int>(points.size());
        RpGeometry* g = RpGeometryCreate(n, 1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS);
        RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
        for (int i = 0; i < n; i++) {
            mt->verts[i] = {points[i].x, points[i].y, points[i].z};
            // Normals are written only when the geometry has them, each pointing along +y.
            if (mt->normals != nullptr)
                mt->normals[i] = {0.0f, 1.0f, 0.0f};
        }
        // The one triangle takes the first three points; with fewer than three, the missing
        // corners reuse vertex 0, so two points give the indices 0, 1, 0.
        for (int i = 0; i < 3; i++)
            g->triangles[0].vertIndex[i] = static_cast<RwUInt16>(i < n ? i : 0);
        RpMaterial* m = RpMaterialCreate();
        if (texture != nullptr)
            RpMaterialSetTexture(m, texture);
        hostRpGeometryAddMaterial(g, m);
        RpMaterialDestroy(m);
        hostRpGeometryComputeSphere(g);
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        frame = RwFrameCreate();
        RpAtomicSetFrame(atomic, frame);
        inst.Atomic = atomic;
        inst.Mat = &mat;
    }
    ~lassoModel() {
        // The frame is detached before the atomic is destroyed and is itself destroyed last.
        RpAtomicSetFrame(atomic, nullptr);
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
    }
    lassoModel(const lassoModel&) = delete;
    lassoModel& operator=(const lassoModel&) = delete;
};

} // namespace qv27test
