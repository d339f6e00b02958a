/*
 * Wraps each scene light in a kit light on a frame of its own. iLightCreate builds both and fills
 * the wrapper's defaults. iLightModify then pushes chosen wrapper fields into the kit light, while
 * iLightSetPos and iLightSetColor write the kit light directly and leave the wrapper as it was.
 * iLightDestroy nulls the kit light pointer that every other call dereferences, so it comes last.
 */
#include "platform/env/iLight.h"

#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwMatrix.h"

RpWorld* gLightWorld = nullptr;

void iLightInit(RpWorld* world) {
    gLightWorld = world;
}

uint32_t iLightCreate(iLight* light, uint32_t type) {
    RwInt32 kind;
    switch (type) {
    case ILIGHT_TYPE_POINT:
        kind = rpLIGHTPOINT;
        break;
    case ILIGHT_TYPE_SPOT:
        kind = rpLIGHTSPOT;
        break;
    case ILIGHT_TYPE_SPOTSOFT:
        kind = rpLIGHTSPOTSOFT;
        break;
    default:
        // An unknown type returns before anything is made, so there is nothing to undo.
        return 0;
    }
    RpLight* hw = RpLightCreate(kind);
    if (hw == nullptr)
        return 0;
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        RpLightDestroy(hw);
        return 0;
    }
    // Only atomics at first; iLightEnv is how world lighting is switched on.
    RpLightSetFlags(hw, rpLIGHTLIGHTATOMICS);
    RpLightSetFrame(hw, frame);
    RwFrameUpdateObjects(frame);
    // The wrapper is written only after both the light and its frame exist.
    light->type = type;
    light->hw = hw;
    light->pos = {0.0f, 0.0f, 0.0f};
    light->radius = 0.0f;
    light->color = {1.0f, 1.0f, 1.0f, 1.0f};
    light->dir = {0.0f, 0.0f, 1.0f};
    light->coneangle = 0.0f;
    return 1;
}

void iLightModify(iLight* light, uint32_t what) {
    RpLight* hw = light->hw;
    if (what & (ILIGHT_MODIFY_POS | ILIGHT_MODIFY_DIR)) {
        // Either bit rebuilds the whole matrix from the wrapper: asking for 0x01 alone still
        // rewrites the direction from dir, and the zeroed right and up rows replace the frame's.
        RwMatrix m = {};
        m.at = {light->dir.x, light->dir.y, light->dir.z};
        m.pos = {light->pos.x, light->pos.y, light->pos.z};
        RwFrameTransform(RpLightGetFrame(hw), &m, rwCOMBINEREPLACE);
    }
    if (what & ILIGHT_MODIFY_RADIUS)
        RpLightSetRadius(hw, light->radius);
    if (what & ILIGHT_MODIFY_COLOR) {
        const RwRGBAReal c = {light->color.r, light->color.g, light->color.b, light->color.a};
        RpLightSetColor(hw, &c);
    }
    if ((what & ILIGHT_MODIFY_CONE) &&
        (light->type == ILIGHT_TYPE_SPOT || light->type == ILIGHT_TYPE_SPOTSOFT))
        RpLightSetConeAngle(hw, light->coneangle);
}

void iLightSetPos(iLight* light, const xVec3* pos) {
    RwFrame* frame = RpLightGetFrame(light->hw);
    RwMatrix* m = RwFrameGetMatrix(frame);
    // The frame's matrix is changed in place, so it is updated and the frame's objects are told; a
    // later iLightModify with the position bit puts the wrapper's pos back.
    m->pos = {pos->x, pos->y, pos->z};
    RwMatrixUpdate(m);
    RwFrameUpdateObjects(frame);
}

void iLightSetColor(iLight* light, const _xFColor* color) {
    const RwRGBAReal c = {color->r, color->g, color->b, color->a};
    RpLightSetColor(light->hw, &c);
}

void iLightEnv(iLight* light, int scope) {
    RwUInt32 flags = 0;
    switch (scope) {
    case ILIGHT_ENV_WORLD:
        flags = rpLIGHTLIGHTWORLD;
        break;
    case ILIGHT_ENV_ATOMIC:
        flags = rpLIGHTLIGHTATOMICS;
        break;
    case ILIGHT_ENV_BOTH:
        flags = rpLIGHTLIGHTWORLD | rpLIGHTLIGHTATOMICS;
        break;
    default:
        break;
    }
    RpLightSetFlags(light->hw, flags);
}

void iLightDestroy(iLight* light) {
    light->type = ILIGHT_TYPE_NONE;
    if (RwFrame* frame = RpLightGetFrame(light->hw)) {
        // The frame is detached before it is destroyed, so the light never points at a freed
        // frame.
        RpLightSetFrame(light->hw, nullptr);
        RwFrameDestroy(frame);
    }
    RpLightDestroy(light->hw);
    light->hw = nullptr;
}
