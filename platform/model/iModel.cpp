#include "platform/model/iModel.h"

#include "core/math/xQuat.h"

uint8_t iModelGetMaterialAlpha(const RpAtomic*) {
    return 255;
}

float iModelGetBoundRadius(const RpAtomic*) {
    return 0.0f;
}

void iModelSetBoundRadius(RpAtomic*, float) {}

RpAtomic* iModelFile_RWMultiAtomic(RpAtomic*) {
    return nullptr;
}

uint32_t iModelNumBones(RpAtomic*) {
    return 0;
}

void iModelSetMaterialTexture(RpAtomic*, void*) {}
void iModelResetMaterial(RpAtomic*) {}

namespace {

// The engine's quaternion-to-matrix rows, kept here so the platform needs nothing linked
// from the core.
void quatToRows(float x, float y, float z, float s, xMat4x3* m) {
    m->right = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * z * s,
                2.0f * x * z + 2.0f * y * s};
    m->flags = 0;
    m->up = {2.0f * x * y + 2.0f * z * s, 1.0f - 2.0f * z * z - 2.0f * x * x,
             2.0f * y * z - 2.0f * x * s};
    m->pad1 = 0;
    m->at = {2.0f * x * z - 2.0f * y * s, 2.0f * y * z + 2.0f * x * s,
             1.0f - 2.0f * x * x - 2.0f * y * y};
    m->pad2 = 0;
}

// a followed by b.
xMat4x3 followedBy(const xMat4x3& a, const xMat4x3& b) {
    auto row = [&b](const xVec3& v) {
        return xVec3{v.x * b.right.x + v.y * b.up.x + v.z * b.at.x,
                     v.x * b.right.y + v.y * b.up.y + v.z * b.at.y,
                     v.x * b.right.z + v.y * b.up.z + v.z * b.at.z};
    };
    xMat4x3 o = {};
    o.right = row(a.right);
    o.up = row(a.up);
    o.at = row(a.at);
    const xVec3 p = row(a.pos);
    o.pos = {p.x + b.pos.x, p.y + b.pos.y, p.z + b.pos.z};
    return o;
}

} // namespace

void iModelAnimMatricesNodes(const uint32_t* nodeFlags, uint32_t count, const xQuat* rotations,
                             const xVec3* translations, xMat4x3* out) {
    constexpr uint32_t kStackDepth = 64;
    xMat4x3 stack[kStackDepth];
    uint32_t depth = 0;
    xMat4x3 parent = {};
    parent.right = {1, 0, 0};
    parent.up = {0, 1, 0};
    parent.at = {0, 0, 1};
    for (uint32_t i = 0; i < count; i++) {
        if ((nodeFlags[i] & 2) && depth < kStackDepth)
            stack[depth++] = parent;
        xMat4x3 local;
        const xQuat& q = rotations[i];
        quatToRows(q.v.x, q.v.y, q.v.z, -q.s, &local);
        local.pos = translations[i];
        local.pad3 = 0;
        out[i] = followedBy(local, parent);
        if ((nodeFlags[i] & 1) && depth > 0)
            parent = stack[--depth];
        else
            parent = out[i];
    }
}

// hook: until atomics carry the kit's hierarchies
void iModelAnimMatrices(RpAtomic*, xQuat*, xVec3*, xMat4x3*) {}
