/*
 * Runs the enemy root's per-frame work and its factory hooks: physics and movement, keeping the
 * collision bound on the model, picking a sound variant once, and reading named parameters.
 * change_bounds sets the bound's type and shape from the model's sphere or box, and update_bounds
 * then moves that bound each frame by type. update_bounds also refreshes the bound's quick-cull
 * data and the entity's grid cell. enemyOf checks an object's kind before treating it as an enemy,
 * and destroy_npc runs the destructor.
 */
#include "game/npc/zNPC.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xQuickCull.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/entity/zGrid.h"
#include "game/npc/zNPCMgr.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace {

// Turns a model-space offset into the model's axes (x right, y up, z at) without adding the
// position.
xVec3 alongModel(const xMat4x3& m, const xVec3& off) {
    return m.right * off.x + m.up * off.y + m.at * off.z;
}

} // namespace

namespace zNPC {

base::base() : zEnt{} {}

void base::update_npc(float dt) {
    if (ent.physFlags & 0x4)
        xEntApplyPhysics(&ent, g_xSceneCur, dt);
    if (ent.physFlags & 0x2)
        xEntMove(&ent, g_xSceneCur, dt);
}

void base::update_bounds() {
    xModelInstance* model = ent.model;
    switch (ent.bound.type) {
    case XBOUND_TYPE_SPHERE:
        if (model != nullptr && model->Mat != nullptr) {
            const xMat4x3& m = *model->Mat;
            xVec3 c = m.pos;
            // With no bone, the centre is raised by the radius so the sphere rests on the origin:
            // r 2 at (0,0,0) with up (0,1,0) gives (0,2,0) before the offset.
            if (boundBone == -1)
                c += m.up * ent.bound.sph.r;
            else
                xModelGetBoneLocation(c, *model, static_cast<unsigned long>(boundBone));
            ent.bound.sph.center = c + alongModel(m, boundOffset);
        }
        break;
    case XBOUND_TYPE_BOX:
        if (ent.frame != nullptr) {
            // The box is kept in world space, so it is shifted by the frame's movement since the
            // last frame instead of being rebuilt.
            const xVec3 d = ent.frame->transform.pos - ent.frame->prevTransform.pos;
            ent.bound.box.box.upper += d;
            ent.bound.box.box.lower += d;
            ent.bound.box.center = ent.frame->transform.pos;
        }
        break;
    case XBOUND_TYPE_OBB:
        if (ent.frame != nullptr) {
            // The oriented box follows the frame's transform through the pointer; its centre sits
            // half the box height above the frame's position along up.
            ent.bound.mat = &ent.frame->transform;
            const float h = ent.bound.box.box.upper.y - ent.bound.box.box.lower.y;
            ent.bound.box.center = ent.frame->transform.pos + ent.frame->transform.up * (0.5f * h);
        }
        break;
    default:
        break;
    }
    if (ent.bound.type != XBOUND_TYPE_NONE)
        xQuickCullForBound(&xqc_def_ctrl, &ent.bound.qcd, &ent.bound);
    zGridUpdateEnt(&ent);
}

iSndHandle base::play_sound(const zAnimFxSoundGroup* group) {
    uint32_t id = group->soundGroupID.get();
    const uint32_t count = group->variants;
    if (count > 1) {
        if (soundVariant == SOUND_VARIANT_NONE)
            soundVariant = static_cast<uint16_t>((count * (xrand_GenRandInt32() & 0xFFFF)) >> 16);
        id += soundVariant;
    }
    return xSndMgrPlay(xSndMgrGetSoundGroup(id), 2, nullptr, nullptr, &ent, nullptr, nullptr);
}

void base::change_bounds(float scale, xVec3 offset, bool box) {
    boundOffset = offset;
    xModelInstance* model = ent.model;
    if (model == nullptr || model->Mat == nullptr)
        return;
    const xMat4x3& m = *model->Mat;
    if (box) {
        ent.bound.type = XBOUND_TYPE_OBB;
        xBox b{};
        xBoxForModel(b, model, false);
        // Made relative to the model's position, because the bound's matrix places the box in the
        // world.
        b.upper = b.upper - m.pos;
        b.lower = b.lower - m.pos;
        ent.bound.mat = ent.frame != nullptr ? &ent.frame->transform : model->Mat;
        // Each side moves in by half the lost size: scale 0.8 on an extent of 10 moves each face 1
        // inward, leaving 8.
        const xVec3 shrink = (b.upper - b.lower) * ((1.0f - scale) * 0.5f);
        b.upper = b.upper - shrink;
        b.lower += shrink;
        b.upper += offset;
        b.lower += offset;
        ent.bound.box.box = b;
        ent.bound.box.center = m.pos + m.up * (0.5f * (b.upper.y - b.lower.y));
    } else {
        ent.bound.type = XBOUND_TYPE_SPHERE;
        xSphere s{};
        xSphereForModel(s, model, false);
        const float r = s.r * scale;
        ent.bound.sph.r = r;
        ent.bound.sph.center = m.pos + m.up * (r + offset.y) + m.right * offset.x + m.at * offset.z;
    }
}

bool base::get_parameter(const char* name, const char** out, const char* def) const {
    const char* text = nullptr;
    if (overrideParams != nullptr)
        text = zParamGetString(overrideParams, overrideParamCount, name, nullptr);
    if (text == nullptr && modelParams != nullptr)
        text = zParamGetString(modelParams, modelParamCount, name, nullptr);
    *out = text != nullptr ? text : def;
    return text != nullptr;
}

bool base::get_parameter(const char* name, bool* out, bool def) const {
    const char* text = nullptr;
    if (!get_parameter(name, &text, nullptr)) {
        *out = def;
        return false;
    }
    *out = strcasecmp(text, "true") == 0 || std::strtol(text, nullptr, 10) != 0;
    return true;
}

base* enemyOf(xBase* object) {
    // The base-type byte comes from the asset; only the kind row says what the record is.
    if (object == nullptr || object->baseType != BT_ENEMY || object->kind == nullptr ||
        !(object->kind->flags & XKIND_NPC))
        return nullptr;
    return baseFromEnt(xEntFromBase(object));
}

void destroy_npc(xFactoryInst* item) {
    if (item == nullptr)
        return;
    base* npc = static_cast<npcItem*>(item)->npc;
    // Only the destructor runs here; clearing the pointer keeps a second call from destroying the
    // object again.
    if (npc != nullptr)
        npc->~base();
    static_cast<npcItem*>(item)->npc = nullptr;
}

} // namespace zNPC

float range_limit(float v, float lo, float hi) {
    // A NaN v fails both comparisons and comes back unchanged.
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return v;
}
