/*
 * Manages the entity life cycle, the per-frame motion pipeline, drawing, and the surface texture
 * pipeline around a model. xEntInit copies an asset into the entity. xEntInitForType sets
 * collision masks and allocates frames by collision type. xEntSetup runs once every object exists
 * and resolves surface and driver ids. xEntReset puts everything back at the asset's place. Each
 * frame, xEntUpdate runs BeginUpdate (model root into frame), then physics, move, collide, the
 * stacked fall, then EndUpdate (frame back into the model and bound). Game services come through
 * the hook table that xEntSetGameHooks installs, and every hook is checked for null before use.
 */
#include "core/entity/xEnt.h"

#include "core/base/xBaseKind.h"

#include "core/event/xEvent.h"
#include "core/collision/xCollide.h"
#include "core/entity/xFFX.h"
#include "core/fx/xFX.h"
#include "core/fx/xShadow.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"
#include "platform/model/iModel.h"

#include <cmath>
#include <cstdlib>

namespace {

// Fastest fall per second the physics step allows (in units per 1/30 s, times 30).
constexpr float MAX_FALL_PER_SECOND = 0.63f * 30.0f;

// Zero-filled until xEntSetGameHooks runs, so each service is skipped while its pointer is still
// null.
xEntGameHooks sHooks = {};

// Covers every entity asset position added since the last xEntSceneInit; sAllEntsBoxEmpty makes
// the first point set both corners.
xBox sAllEntsBox;
bool sAllEntsBoxEmpty = true;

// Frames, collision records and animated-collision records belong to the scene's level
// (zero-filled, released when the level pops).
void* entAlloc(size_t size) {
    return xMemAlloc(gActiveHeap, static_cast<unsigned int>(size), 0);
}

// Reads the asset's three big-endian floats into a native vector.
xVec3 assetVec(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

// The root (first) matrix's translation is taken as the model's position.
xVec3 modelPos(const xModelInstance* model) {
    return model->Mat[0].pos;
}

// Link parameters are file data: a value outside the int range (or NaN) must not reach a
// float-to-int conversion.
int32_t truncToInt(float f) {
    // The negated test is also true for NaN, which fails `f < 0` and so gives 0; -3e9 gives
    // INT32_MIN. The largest float below 2^31 is 2147483520, which converts without overflow.
    if (!(f > -2147483648.0f))
        return f < 0.0f ? INT32_MIN : 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(f);
}

bool isHitEvent(uint32_t event) {
    // XEVENT_HIT, the inclusive range from XEVENT_HIT_MELEE to XEVENT_PADDLE_HIT_RIGHT, and two
    // more events; a link fired by any of them makes its entity hittable.
    return event == XEVENT_HIT || (event >= XEVENT_HIT_MELEE && event <= XEVENT_PADDLE_HIT_RIGHT) ||
           event == XEVENT_HIT_CRUISE_BUBBLE || event == XEVENT_HIT_DORREL_CARTWHEEL;
}

// Models whose entities always receive shadows.
bool inShadowList(uint32_t modelID) {
    // One inclusive id range plus two single ids.
    return (modelID >= 0x923EE315 && modelID <= 0x923EE321) || modelID == 0x923EE323 ||
           modelID == 0x923EE324;
}

// The flags that set-up and reset work out from the kind, the links and the model.
void deriveFlags(xEnt* ent) {
    const uint8_t type = ent->base.baseType;
    // Hittable by base type alone, or as a platform of subtype 12; otherwise a link whose source
    // event is a hit event decides.
    bool hittable = type == BT_ENEMY || type == 27 || type == BT_BUTTON || type == BT_BOULDER ||
                    (type == BT_PLATFORM && ent->subtype == 12);
    if (!hittable && ent->base.link != nullptr) {
        for (uint32_t i = 0; i < ent->base.linkCount; i++) {
            if (isHitEvent(ent->base.link[i].srcEvent)) {
                hittable = true;
                break;
            }
        }
    }
    if (hittable)
        ent->extraFlags |= XENT_HITTABLE;

    // XBASE_KEEP is the bit cleared here and set again for listed models. For the listed types it
    // is cleared only when the model's PipeFlags have a bit in 0xFF00; for every other type it is
    // always cleared.
    const uint16_t noShadows = static_cast<uint16_t>(~XBASE_KEEP);
    if (type == BT_PLATFORM || type == BT_SIMPLE_OBJECT || type == BT_BUTTON || type == 27 ||
        type == BT_ENEMY || type == 47) {
        if (ent->model != nullptr && (ent->model->PipeFlags & 0xFF00))
            ent->base.baseFlags &= noShadows;
    } else {
        ent->base.baseFlags &= noShadows;
    }

    // The asset keeps the flag too, so every later reset finds it there.
    if (inShadowList(ent->asset->modelInfoID)) {
        ent->base.baseFlags |= XBASE_KEEP;
        ent->asset->base.baseFlags = static_cast<uint16_t>(ent->asset->base.baseFlags | XBASE_KEEP);
    }
}

xModelInstance* collisionOrModel(xEnt* ent) {
    // Bounds are fitted to the collision model when there is one.
    return ent->collModel != nullptr ? ent->collModel : ent->model;
}

void refitBound(xEnt* ent) {
    // A box bound is fitted in world space and an OBB in the model's local space; other bound
    // types are left as they are.
    if (ent->bound.type == XBOUND_TYPE_BOX)
        xBoxForModel(ent->bound.box.box, collisionOrModel(ent), false);
    else if (ent->bound.type == XBOUND_TYPE_OBB)
        xBoxForModelLocal(ent->bound.box.box, collisionOrModel(ent), false);
}

void animCollReset(xEnt* ent) {
    if (ent->animColl == nullptr) {
        // The record is allocated once from the level heap and kept across resets; if allocation
        // fails the entity simply has no animated collision.
        ent->animColl = static_cast<xEntAnimColl*>(entAlloc(sizeof(xEntAnimColl)));
        if (ent->animColl == nullptr)
            return;
    }
    xEntAnimColl* ac = ent->animColl;
    // A record marked XENT_ANIMCOLL_KEEP survives resets unchanged.
    if (ac->flags & XENT_ANIMCOLL_KEEP)
        return;
    xModelInstance* model = ent->model;
    if (model == nullptr || model->BoneCount == 0)
        return;
    // Stores the unanimated root and an identity offset; xEntMove and xEntEndUpdate use these to
    // separate the root from bone motion.
    ac->storedRoot = model->Mat[0];
    ac->rootOffset = g_I3;
    if (model->BoneCount == 1) {
        ac->flags = XENT_ANIMCOLL_ONE_BONE;
        return;
    }
    ac->flags = XENT_ANIMCOLL_BONES;
    xModelAnimCollStart(*model);
    // The animated surface can reach well outside the rest pose.
    xBox& box = ent->bound.box.box;
    xVec3 ext = box.upper - box.lower;
    // The box grows on every side by its largest extent plus 1: extents (2, 4, 1) give 5, so a box
    // 4 high becomes 14 high.
    float grow = ext.x;
    if (ext.y > grow)
        grow = ext.y;
    if (ext.z > grow)
        grow = ext.z;
    grow += 1.0f;
    box.upper += xVec3{grow, grow, grow};
    box.lower = box.lower - xVec3{grow, grow, grow};
    if (model->Atomic != nullptr)
        iModelSetBoundRadius(model->Atomic, iModelGetBoundRadius(model->Atomic) * 3.0f);
}

// The inverse of a transform whose rows are orthogonal (possibly scaled); a matrix with a
// vanishing row has none and gives the identity.
void invertTransform(xMat4x3* o, const xMat4x3* m) {
    // A zero-length row would make the inverse undefined, so the identity is returned and the
    // carry becomes a no-op.
    if (m->right.length2() == 0.0f || m->up.length2() == 0.0f || m->at.length2() == 0.0f) {
        *o = g_I3;
        return;
    }
    // Each row of the result is a world axis expressed in m's frame, and its translation is -pos
    // expressed the same way.
    xMat4x3 inv = g_I3;
    xMat3x3Tolocal(&inv.right, m, &g_X3);
    xMat3x3Tolocal(&inv.up, m, &g_Y3);
    xMat3x3Tolocal(&inv.at, m, &g_Z3);
    xVec3 negPos = -m->pos;
    xMat3x3Tolocal(&inv.pos, m, &negPos);
    *o = inv;
}

xVec3 toWorldAxes(const xMat3x3& m, const xVec3& v) {
    // Rotates a local vector by the rows of m; translation is ignored.
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

void rotationStep(xEntFrame* frame) {
    // With XENT_REQ_EULER the delta adds to the stored Euler angles and the matrix is rebuilt from
    // them. Otherwise the clamped angle accumulates and the matrix turns about rotation.axis.
    if (!(frame->requestBits & XENT_REQ_ROT))
        return;
    if (frame->requestBits & XENT_REQ_EULER) {
        frame->rotation.axis += frame->rotationDelta.axis;
        xMat3x3Euler(&frame->transform, &frame->rotation.axis);
    } else {
        frame->rotation.angle = xAngleClamp(frame->rotation.angle + frame->rotationDelta.angle);
        const xVec3& a = frame->rotation.axis;
        xMat3x3RotC(&frame->transform, a.x, a.y, a.z, frame->rotation.angle);
    }
    frame->rotationDelta.angle = 0.0f;
}

void releaseDriver(xEnt* ent) {
    // The rider count never drops below zero.
    if (ent->driver != nullptr && ent->driver->riderCount > 0)
        ent->driver->riderCount--;
}

// A destructible that a stacked entity rests on was destroyed: the entity falls again, and
// so does the one resting on it (only that one level above).
void dropStacked(zDestructible*, void* context) {
    // The context is the entity registered in stackedStep. Setting gravity makes xEntUpdate run
    // stackedStep for it again.
    xEnt* ent = static_cast<xEnt*>(context);
    ent->physFlags = XENT_PHYS_GRAVITY;
    if (ent->driver == nullptr)
        return;
    // Unregisters the callback on the destroyed support, which is still this entity's driver.
    if (sHooks.destructibleSetDestroyedCB != nullptr)
        sHooks.destructibleSetDestroyedCB(ent->driver, nullptr, nullptr);
    releaseDriver(ent);
    ent->driver = nullptr;
    // The rider resting on this entity also loses its support and falls; riders further up are not
    // visited.
    if (xEnt* rider = ent->stackedRider) {
        releaseDriver(rider);
        rider->driver = nullptr;
        rider->physFlags = XENT_PHYS_GRAVITY;
    }
}

// How far the bound reaches below its centre.
float boundBottom(const xBound& b) {
    // Sphere: the radius. Box: centre minus lower y. OBB: when up has no x or z part, the lower
    // face's world y is up.y * lower.y + pos.y; otherwise the world box is used. An OBB without a
    // matrix gives 0.
    switch (b.type) {
    case XBOUND_TYPE_SPHERE:
        return b.sph.r;
    case XBOUND_TYPE_BOX:
        return b.box.center.y - b.box.box.lower.y;
    case XBOUND_TYPE_OBB: {
        if (b.mat == nullptr)
            return 0.0f;
        const xMat4x3& m = *b.mat;
        if (m.up.x == 0.0f && m.up.z == 0.0f)
            return b.box.center.y - (m.up.y * b.box.box.lower.y + m.pos.y);
        xBox box = {};
        xBoundGetBox(box, b);
        return b.box.center.y - box.lower.y;
    }
    default:
        return 0.0f;
    }
}

// A stackable entity falls until a ray cast below it finds something to rest on.
void stackedStep(xEnt* ent, xScene* scene, float dt) {
    // A rider whose support is itself falling waits; the support's landing or destruction decides
    // what the rider does.
    if (ent->driver != nullptr && (ent->driver->physFlags & XENT_PHYS_GRAVITY))
        return;
    xEntApplyPhysics(ent, scene, dt);
    xEntMove(ent, scene, dt);
    if (ent->model == nullptr || ent->frame == nullptr)
        return;

    // The model still holds last frame's position until xEntEndUpdate, so this is the drop in this
    // step. For example, model y 10 and frame y 9.6 give a fall of 0.4.
    float fall = modelPos(ent->model).y - ent->frame->transform.pos.y;
    if (fall <= 0.0f)
        return;
    const float bottom = boundBottom(ent->bound);

    xRay3 ray = {};
    ray.origin = xBoundCenter(ent->bound);
    ray.dir = g_NY3;
    ray.min_t = 0.0f;
    // The ray reaches from the bound centre down to where the bound's bottom would be after the
    // fall.
    ray.max_t = fall + bottom;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xCollis coll = {};
    coll.flags = XCOLLIS_REQ_DIST;

    // For the cast the entity's own bound becomes a point far above, so the ray, which
    // starts inside it, cannot find the entity itself.
    const uint8_t savedType = ent->bound.type;
    const float savedRadius = ent->bound.sph.r;
    const xVec3 savedCenter = xBoundCenter(ent->bound);
    ent->bound.type = XBOUND_TYPE_SPHERE;
    ent->bound.sph.r = 0.0f;
    ent->bound.sph.center.y = 1000.0f;
    // The bound must be restored right after the cast, because later collision and grid code read
    // it.
    xRayHitsSceneFlags(scene, &ray, &coll, 0x10, 0x26);
    ent->bound.type = savedType;
    ent->bound.sph.r = savedRadius;
    xBoundCenter(ent->bound) = savedCenter;

    if (!(coll.flags & XCOLLIS_HIT))
        return;
    // Puts the frame so the bottom rests at the hit. With dist 0.8 and bottom 0.5, frame y becomes
    // model y - 0.3. Clearing physFlags stops the fall.
    ent->frame->transform.pos.y = modelPos(ent->model).y - (coll.dist - bottom);
    ent->physFlags = 0;
    xEnt* support = coll.optr;
    if (support == nullptr)
        return;
    // Any earlier support's rider count is released before the new one is taken.
    releaseDriver(ent);
    ent->driver = support;
    support->riderCount++;
    support->stackedRider = ent;
    // Landing on something that is itself falling keeps the entity falling with it.
    if (support->physFlags & XENT_PHYS_GRAVITY)
        ent->physFlags = XENT_PHYS_GRAVITY;
    // When the support is destroyed, dropStacked makes this entity fall again.
    if (sHooks.destructibleSetDestroyedCB != nullptr)
        sHooks.destructibleSetDestroyedCB(support, dropStacked, ent);
}

} // namespace

// Copies the whole table; any service left null is skipped by every caller here.
void xEntSetGameHooks(const xEntGameHooks& hooks) {
    sHooks = hooks;
}

// ---- Life cycle -----------------------------------------------------------------------

void xEntInit(xEnt* ent, xEntAsset* asset) {
    // Only fills fields from the asset and sets defaults. Links to other objects wait for
    // xEntSetup, once all objects exist.
    xBaseInit(&ent->base, &asset->base);
    ent->asset = asset;

    ent->update = xEntUpdate;
    ent->boundUpdate = xEntDefaultBoundUpdate;
    ent->render = xEntRender;
    ent->translate = xEntDefaultTranslate;
    ent->move = nullptr;

    ent->flags = asset->flags;
    ent->subtype = asset->subtype;
    ent->physFlags = asset->pflags;
    ent->extraFlags = asset->moreFlags;
    ent->miscFlags = 0;

    ent->effects = nullptr;
    ent->effectCount = 0;
    ent->driver = nullptr;
    ent->stackedRider = nullptr;
    ent->model = nullptr;
    ent->collModel = nullptr;
    ent->camCollModel = nullptr;
    ent->frame = nullptr;
    ent->collis = nullptr;
    ent->simpShadow = nullptr;
    ent->shadow = nullptr;
    ent->animColl = nullptr;
    ent->base.baseFlags |= XBASE_IS_ENTITY;

    // gx and gz of -1 mark the entity as not yet placed in a grid.
    ent->gridBound.data = ent;
    ent->gridBound.gx = -1;
    ent->gridBound.gz = -1;
    ent->gridBound.grid = nullptr;
    ent->gridBound.head = nullptr;
    ent->gridBound.next = nullptr;
    ent->gridBound.oversize = 0;
    ent->gridBound.deleted = 234;

    // Each entity's start position widens the scene-wide entity box.
    xVec3 pos = assetVec(asset->pos);
    xEntGrowGlobalBoundingBox(&pos);
}

void xEntInitForType(xEnt* ent) {
    ent->update = xEntUpdate;
    ent->render = xEntRender;

    bool newFrame = false;
    // The current masks are kept for collision types that the switch does not name.
    uint8_t check = ent->collCheckMask, pen = ent->collPenMask;
    switch (ent->collisionType) {
    case XENT_COLLTYPE_TRIGGER:
        ent->physFlags &= ~(XENT_PHYS_MOVE | XENT_PHYS_VELOCITY);
        check = 0x18;
        pen = 0x00;
        break;
    case XENT_COLLTYPE_STATIC:
        ent->physFlags &= ~(XENT_PHYS_MOVE | XENT_PHYS_VELOCITY);
        check = 0x18;
        pen = 0x18;
        break;
    case XENT_COLLTYPE_DYNAMIC:
        ent->physFlags =
            static_cast<uint8_t>((ent->physFlags | XENT_PHYS_MOVE) & ~XENT_PHYS_VELOCITY);
        ent->move = nullptr;
        newFrame = true;
        check = 0x18;
        pen = 0x18;
        break;
    case XENT_COLLTYPE_NPC:
        ent->physFlags |= XENT_PHYS_MOVE | XENT_PHYS_VELOCITY;
        ent->move = nullptr;
        check = 0x10;
        pen = 0x10;
        break;
    case XENT_COLLTYPE_PLAYER: {
        ent->physFlags |= XENT_PHYS_MOVE | XENT_PHYS_VELOCITY;
        ent->move = nullptr;
        newFrame = true;
        check = 0x00;
        pen = 0x00;
        // Only the player gets a collision record. If allocation fails, collis stays null and
        // xEntUpdate skips collision for it.
        xEntCollis* collis = static_cast<xEntCollis*>(entAlloc(sizeof(xEntCollis)));
        if (collis != nullptr) {
            collis->chk_flags = 0x2F;
            collis->pen_flags = 0x2E;
            collis->post_cb = nullptr;
            collis->depen_cb = nullptr;
        }
        ent->collis = collis;
        break;
    }
    default:
        break;
    }
    ent->collCheckMask = check;
    ent->collPenMask = pen;
    // Dynamic and player entities get a fresh frame here. xEntSetup calls this for a driver only
    // when it has no frame.
    if (newFrame)
        ent->frame = static_cast<xEntFrame*>(entAlloc(sizeof(xEntFrame)));

    // xEntMove and stackedStep need a frame, so animated-collision and stackable entities get one
    // if they have none yet.
    if (((ent->extraFlags & XENT_ANIMATED_COLLISION) || (ent->flags & XENT_STACKABLE)) &&
        ent->frame == nullptr)
        ent->frame = static_cast<xEntFrame*>(entAlloc(sizeof(xEntFrame)));
    ent->base.baseFlags |= XBASE_IS_ENTITY;
}

void xEntSetup(xEnt* ent) {
    // Must run after every object in the scene exists, since surface and driver ids are resolved
    // here.
    xBaseSetup(&ent->base);
    ent->base.baseFlags |= XBASE_IS_ENTITY;

    // The ids below come from the file: an object is used as a surface or an entity only
    // when it is one.
    if (uint32_t surfaceID = ent->asset->surfaceID) {
        xBase* b = xSceneResolvID(g_xSceneCur, surfaceID);
        if (b != nullptr && b->kind != nullptr && b->kind->baseType == BT_SURFACE) {
            xSurface* surf = reinterpret_cast<xSurface*>(b);
            // Every model instance in the chain points at the surface, and the surface points back
            // at the entity.
            surf->state = 1;
            surf->ent = ent;
            for (xModelInstance* m = ent->model; m != nullptr; m = m->Next)
                m->Surface = surf;
        }
    }

    if (ent->base.link != nullptr) {
        for (uint32_t i = 0; i < ent->base.linkCount; i++) {
            const xLinkAsset& link = ent->base.link[i];
            // A DRIVENBY link makes its destination this entity's driver; with several such links
            // the last valid one stays as driver.
            if (link.dstEvent != XEVENT_DRIVENBY)
                continue;
            xBase* b = xSceneResolvID(g_xSceneCur, link.dstAssetID);
            // An entity that drove itself would move by its own motion twice over.
            if (b == nullptr || !xBaseIsEntity(b) || b == &ent->base)
                continue;
            xEnt* driver = xEntFromBase(b);
            if (driver->frame == nullptr) {
                // A driver needs a frame so its previous and current transforms can be compared,
                // so a frameless one becomes dynamic.
                driver->collisionType = XENT_COLLTYPE_DYNAMIC;
                xEntInitForType(driver);
            }
            ent->driver = driver;
            // 0 carries the rider by the driver's position change and 1 by its full transform
            // change; any other value gives no carry in xEntMove.
            ent->driveMode = truncToInt(link.param[0]);
            driver->riderCount++;
        }
    }

    // A kind without a model (its model asset missing from the packs) gets no colours.
    if (xModelInstance* m = ent->model) {
        m->RedMultiplier = ent->asset->redMult;
        m->GreenMultiplier = ent->asset->greenMult;
        m->BlueMultiplier = ent->asset->blueMult;
        m->Alpha = ent->asset->seeThru;
    }

    deriveFlags(ent);

    // Runs before the bound refit, so collision geometry set up by the game is in place when the
    // bound is fitted.
    if (sHooks.collGeomEntSetup != nullptr)
        sHooks.collGeomEntSetup(ent);

    if (ent->model != nullptr)
        refitBound(ent);
    if (ent->extraFlags & XENT_ANIMATED_COLLISION)
        animCollReset(ent);
    // Stackable entities start falling, so their first update looks for something to rest on.
    if (ent->flags & XENT_STACKABLE)
        ent->physFlags = XENT_PHYS_GRAVITY;
}

// Builds a rotation from the Euler angles, scales each row by its scale component, then sets the
// position. A scale of (2, 1, 1) doubles only the right row.
void xEntAssetMatrix(const xEntAsset* asset, xMat4x3* m) {
    *m = g_I3;
    xVec3 ang = assetVec(asset->ang);
    xMat3x3Euler(m, &ang);
    m->right *= asset->scale[0];
    m->up *= asset->scale[1];
    m->at *= asset->scale[2];
    m->pos = assetVec(asset->pos);
    m->flags = 0;
}

void xEntReset(xEnt* ent) {
    xEntAsset* asset = ent->asset;
    // Flags come back from the asset and are derived again, as in setup, so runtime flag changes
    // are undone.
    xBaseReset(&ent->base, &asset->base);
    ent->base.baseFlags |= XBASE_IS_ENTITY;
    ent->flags = asset->flags;
    ent->miscFlags = 0;
    ent->extraFlags = asset->moreFlags;

    deriveFlags(ent);

    xMat4x3 m;
    xEntAssetMatrix(asset, &m);
    const xVec3 ang = assetVec(asset->ang);

    if (xModelInstance* model = ent->model) {
        model->Mat[0] = m;
        if (ent->collModel != nullptr)
            ent->collModel->Mat[0] = m;
        refitBound(ent);
        if (ent->extraFlags & XENT_ANIMATED_COLLISION)
            animCollReset(ent);
        for (xModelInstance* inst = model; inst != nullptr; inst = inst->Next) {
            inst->RedMultiplier = asset->redMult;
            inst->GreenMultiplier = asset->greenMult;
            inst->BlueMultiplier = asset->blueMult;
            // Material alpha 0–255 becomes 0–1: 255 gives 1.0, 51 gives 0.2.
            inst->Alpha = iModelGetMaterialAlpha(inst->Atomic) / 255.0f;
            inst->Scale = {0.0f, 0.0f, 0.0f};
        }
        // The chain bound starts below any real x. Each instance is then evaluated into it with
        // XMODEL_BOUNDED forced on, and its own flags are put back afterwards.
        model->ChainBound.upper.x = -1e38f;
        for (xModelInstance* inst = model; inst != nullptr; inst = inst->Next) {
            const uint16_t saved = inst->Flags;
            inst->Flags |= XMODEL_BOUNDED;
            xModelEvalSingle(inst, &model->ChainBound);
            inst->Flags = saved;
        }
    }

    if (xEntFrame* frame = ent->frame) {
        frame->transform = m;
        // Previous and current transforms are equal, so the first step carries no riders and
        // applies no motion.
        frame->prevTransform = m;
        frame->positionDelta = g_O3;
        frame->velocityDelta = g_O3;
        frame->velocity = g_O3;
        frame->prevVelocity = g_O3;
        frame->rotation.axis = ang;
        frame->rotation.angle = 0.0f;
        frame->prevRotation = frame->rotation;
    }

    if (ent->boundUpdate != nullptr && ent->model != nullptr) {
        xVec3 pos = modelPos(ent->model);
        ent->boundUpdate(ent, &pos);
    }
    if (ent->flags & XENT_STACKABLE)
        ent->physFlags = XENT_PHYS_GRAVITY;
    if (ent->base.baseType == BT_SIMPLE_OBJECT && ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}

void xEntSave(xEnt* ent, xSerial* s) {
    // Only the visible bit is stored beyond the base; position and motion come back from the asset
    // on reset.
    xBaseSave(&ent->base, s);
    s->Write_b1((ent->flags & XENT_VISIBLE) ? 1 : 0);
}

void xEntLoad(xEnt* ent, xSerial* s) {
    xBaseLoad(&ent->base, s);
    // A bit that cannot be read leaves this 0: the entity comes back hidden.
    int visible = 0;
    s->Read_b1(&visible);
    if (visible)
        ent->flags |= XENT_VISIBLE;
    else
        ent->flags &= static_cast<uint8_t>(~XENT_VISIBLE);
    // Lets the kind react to a visibility change made by the load.
    if (ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}

bool xEntValidType(uint8_t baseType) {
    // The entity base types; the unnamed ones have no kind of their own yet.
    static constexpr uint8_t kEntityTypes[] = {BT_TRIGGER,
                                               2,
                                               BT_PLAYER,
                                               BT_PICKUP,
                                               BT_PLATFORM,
                                               8,
                                               9,
                                               10,
                                               BT_SIMPLE_OBJECT,
                                               12,
                                               15,
                                               BT_PENDULUM,
                                               BT_HANGER,
                                               BT_BUTTON,
                                               25,
                                               27,
                                               BT_VISITED_MARKER,
                                               33,
                                               34,
                                               BT_GENERATOR,
                                               BT_ENEMY,
                                               BT_BOULDER,
                                               BT_TELEPORT_BOX,
                                               64,
                                               89};
    // A linear search over the fixed list of entity base types.
    for (uint8_t t : kEntityTypes) {
        if (t == baseType)
            return true;
    }
    return false;
}

void xEntSceneInit() {
    // The next grown point restarts the box from itself.
    sAllEntsBoxEmpty = true;
}

void xEntSceneExit() {}
void xEntStoreCheckPoint() {}

void xEntGrowGlobalBoundingBox(const xVec3* p) {
    // The first point makes a zero-size box; later points widen it per axis.
    if (sAllEntsBoxEmpty) {
        sAllEntsBox.upper = *p;
        sAllEntsBox.lower = *p;
        sAllEntsBoxEmpty = false;
        return;
    }
    xBox& b = sAllEntsBox;
    b.upper = {std::fmax(b.upper.x, p->x), std::fmax(b.upper.y, p->y), std::fmax(b.upper.z, p->z)};
    b.lower = {std::fmin(b.lower.x, p->x), std::fmin(b.lower.y, p->y), std::fmin(b.lower.z, p->z)};
}

xBox* xEntGetAllEntsBox() {
    return &sAllEntsBox;
}

void xEntSetNostepNormAngle(float angle) {
    nsn_angle = angle;
}

void xEntInitShadow(xEnt& ent, xEntShadow& shadow) {
    // The entity keeps only a pointer, so the caller's shadow record must outlive it.
    ent.shadow = &shadow;
    shadow.pos = assetVec(ent.asset->pos);
    shadow.dir = g_Y3;
    shadow.word = 0;
    shadow.castDistance = shadow.radius[0] = shadow.radius[1] = -1.0f;
    shadow.altAtomic = nullptr;
}

void xEntOpacityInit(xEntOpacity* op) {
    op->rate = 0.0f;
    op->accel = 0.0f;
}

void xEntOpacityUpdate(xEntOpacity* op, xEnt* ent, float dt) {
    // Acceleration changes the rate even when there is no model.
    op->rate += op->accel * dt;
    xModelInstance* m = ent->model;
    if (m == nullptr)
        return;
    // The alpha is clamped to [0, 1]. For example, alpha 0.5, rate -2 and dt 0.1 give 0.3.
    float a = m->Alpha + op->rate * dt;
    m->Alpha = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    // When the two bits at 0x30000 read exactly 0x10000, the 0x20000 bit is left alone. Otherwise
    // it is set only while the alpha lies strictly between 0 and 1.
    if ((m->PipeFlags & 0x30000) == 0x10000)
        return;
    if (m->Alpha == 0.0f || m->Alpha == 1.0f)
        m->PipeFlags &= ~0x20000u;
    else
        m->PipeFlags |= 0x20000u;
}

// ---- Per frame --------------------------------------------------------------------------

void xEntBeginUpdate(xEnt* ent, xScene*, float dt) {
    xModelInstance* model = ent->model;
    if (model == nullptr)
        return;
    // Without a model the frame is not refreshed, and the later steps work from its old values.
    xModelUpdate(model, dt);
    if (xEntFrame* frame = ent->frame) {
        frame->prevVelocity = frame->velocity;
        frame->prevTransform = frame->transform;
        frame->prevRotation = frame->rotation;
        // Physics and moves start from where the animated model actually is. Request bits are
        // cleared so only this frame's move requests apply.
        frame->transform = model->Mat[0];
        frame->requestBits = 0;
    }
}

void xEntUpdate(xEnt* ent, xScene* scene, float dt) {
    // The order matters: motion, then effects, then collision, then the stacked fall, and only
    // then is the result written to the model.
    xEntBeginUpdate(ent, scene, dt);
    if (ent->physFlags & XENT_PHYS_VELOCITY)
        xEntApplyPhysics(ent, scene, dt);
    if (ent->physFlags & XENT_PHYS_MOVE)
        xEntMove(ent, scene, dt);
    xFFXApply(ent, scene, dt);
    if (ent->collis != nullptr)
        xEntCollide(ent, scene, dt);
    if ((ent->flags & XENT_STACKABLE) && (ent->physFlags & XENT_PHYS_GRAVITY))
        stackedStep(ent, scene, dt);
    xEntEndUpdate(ent, scene, dt);
}

void xEntApplyPhysics(xEnt* ent, xScene* scene, float dt) {
    xEntFrame* frame = ent->frame;
    if (frame == nullptr)
        return;
    xVec3& v = frame->velocity;
    // A null scene reads as no flags, so neither gravity (scene bit 0x1) nor drag (bit 0x4)
    // touches the scene.
    const uint16_t sceneFlags = scene != nullptr ? scene->flags : 0;
    if ((ent->physFlags & XENT_PHYS_GRAVITY) && (sceneFlags & 0x1))
        v.y += scene->gravity * dt;
    if ((ent->physFlags & XENT_PHYS_DAMPING) && (sceneFlags & 0x4))
        v *= 1.0f - scene->drag * dt;

    // Displacement is the average of the new and previous velocity times dt.
    xVec3 d = (v + frame->prevVelocity) * (0.5f * dt);
    // Only a downward step is limited: horizontal and fall distance are each capped at 18.9 × dt.
    // At dt 1/30 the limit is 0.63, so d = (1, -2, 0) becomes (0.63, -0.63, 0). Horizontal motion
    // under 0.00001 is dropped.
    if (d.y < 0.0f) {
        const float limit = MAX_FALL_PER_SECOND * dt;
        float h = xsqrt(d.x * d.x + d.z * d.z);
        if (h > limit) {
            d.x *= limit / h;
            d.z *= limit / h;
        } else if (h <= 0.00001f) {
            d.x = 0.0f;
            d.z = 0.0f;
        }
        if (-d.y > limit)
            d.y = -limit;
    }
    frame->transform.pos += d;
}

void xEntMove(xEnt* ent, xScene* scene, float dt) {
    xEntFrame* frame = ent->frame;
    if (frame == nullptr)
        return;
    xEntAnimColl* ac = (ent->extraFlags & XENT_ANIMATED_COLLISION) && ent->model != nullptr
                           ? ent->animColl
                           : nullptr;
    // Motion applies to the stored unanimated root, not to the root with the bone offset added.
    if (ac != nullptr) {
        ent->model->Mat[0] = ac->storedRoot;
        frame->transform = ac->storedRoot;
    }

    if (ent->move != nullptr)
        ent->move(ent, scene, dt, frame);
    xEntMotionToMatrix(ent, frame);

    xEnt* driver = ent->driver;
    if (driver != nullptr && driver->frame != nullptr && ent->translate != nullptr) {
        // Mode 0 moves the rider by the driver's position change this frame.
        if (ent->driveMode == 0) {
            xVec3 delta = driver->frame->transform.pos - driver->frame->prevTransform.pos;
            ent->translate(ent, &delta, nullptr);
        } else if (ent->driveMode == 1) {
            xMat4x3 carry;
            // Mode 1 combines the inverse of the driver's previous transform with its current one
            // to get the driver's full motion this frame, turning included.
            invertTransform(&carry, &driver->frame->prevTransform);
            xMat4x3Mul(&carry, &carry, &driver->frame->transform);
            ent->translate(ent, nullptr, &carry);
        }
    }

    // The moved root is stored again, and the model root becomes rootOffset applied to it.
    if (ac != nullptr) {
        ac->storedRoot = frame->transform;
        xMat4x3Mul(&ent->model->Mat[0], &ac->rootOffset, &ac->storedRoot);
        frame->transform = ent->model->Mat[0];
    }
}

void xEntMotionToMatrix(xEnt*, xEntFrame* frame) {
    if (frame == nullptr)
        return;
    const uint32_t req = frame->requestBits;
    // With XENT_REQ_ROT_FIRST the rotation is applied before a local position or velocity delta is
    // turned to world axes, so the delta uses the new orientation.
    if (req & XENT_REQ_ROT_FIRST)
        rotationStep(frame);
    if (req & XENT_REQ_POS) {
        if (req & XENT_REQ_LOCAL)
            frame->positionDelta = toWorldAxes(frame->transform, frame->positionDelta);
        // Deltas are cleared once applied, so a request takes effect only once.
        frame->transform.pos += frame->positionDelta;
        frame->positionDelta = g_O3;
    }
    if (req & XENT_REQ_VEL) {
        if (req & XENT_REQ_LOCAL)
            frame->velocityDelta = toWorldAxes(frame->transform, frame->velocityDelta);
        frame->velocity += frame->velocityDelta;
        frame->velocityDelta = g_O3;
    }
    if (!(req & XENT_REQ_ROT_FIRST))
        rotationStep(frame);
}

void xEntEndUpdate(xEnt* ent, xScene* scene, float dt) {
    xModelInstance* model = ent->model;
    if (model == nullptr)
        return;
    if (xEntFrame* frame = ent->frame) {
        xMat4x3& mat = model->Mat[0];
        // The KEEP bits let a move leave the model's rotation or position untouched.
        if (!(frame->requestBits & XENT_REQ_KEEP_MODEL_ROT)) {
            mat.right = frame->transform.right;
            mat.up = frame->transform.up;
            mat.at = frame->transform.at;
        }
        if (!(frame->requestBits & XENT_REQ_KEEP_MODEL_POS))
            mat.pos = frame->transform.pos;
        // Collision and camera collision models are moved along with the visible model.
        if (ent->collModel != nullptr && ent->collModel != model)
            ent->collModel->Mat[0] = mat;
        if (ent->camCollModel != nullptr && ent->camCollModel != model)
            ent->camCollModel->Mat[0] = mat;
    }
    xModelEval(model);
    // The bound follows the evaluated model position, and the grid is updated through the bound
    // hook.
    if (ent->boundUpdate != nullptr) {
        xVec3 pos = modelPos(model);
        ent->boundUpdate(ent, &pos);
    }
    if ((ent->extraFlags & XENT_ANIMATED_COLLISION) && ent->animColl != nullptr &&
        model->BoneCount >= 1) {
        xEntAnimColl* ac = ent->animColl;
        // The root is rebuilt from bone 1's matrix and the stored root. Bone 1's matrix becomes
        // the next offset and then resets to identity.
        xMat4x3Mul(&model->Mat[0], &model->Mat[1], &ac->storedRoot);
        ac->rootOffset = model->Mat[1];
        model->Mat[1] = g_I3;
    }
    if (ent->endUpdate != nullptr)
        ent->endUpdate(ent, scene, dt);
}

void xEntDefaultTranslate(xEnt* ent, xVec3* delta, xMat4x3* transform) {
    xVec3& center = xBoundCenter(ent->bound);
    // A full transform takes precedence over a delta; with both null nothing moves. The model
    // root, the frame and the bound centre are all moved alike.
    if (transform != nullptr) {
        if (ent->model != nullptr)
            xMat4x3Mul(&ent->model->Mat[0], &ent->model->Mat[0], transform);
        if (ent->frame != nullptr)
            xMat4x3Mul(&ent->frame->transform, &ent->frame->transform, transform);
        xMat4x3Toworld(&center, transform, &center);
    } else if (delta != nullptr) {
        if (ent->model != nullptr)
            ent->model->Mat[0].pos += *delta;
        if (ent->frame != nullptr)
            ent->frame->transform.pos += *delta;
        center += *delta;
    }
}

void xEntDefaultBoundUpdate(xEnt* ent, xVec3* pos) {
    if (ent->bound.type == XBOUND_TYPE_SPHERE) {
        // The sphere sits on pos: its centre is 0.7 up and its radius 0.7.
        ent->bound.sph.center = *pos + xVec3{0.0f, 0.7f, 0.0f};
        ent->bound.sph.r = 0.7f;
    }
    xBoundUpdate(&ent->bound);
    if (sHooks.gridUpdateEnt != nullptr)
        sHooks.gridUpdateEnt(ent);
}

// ---- Drawing ----------------------------------------------------------------------------

bool setMaterialTextureRestore = false;

namespace {

// On an enemy: no shadow and no local lights.
constexpr uint8_t ENT_FLAG_NO_SHADOW = 0x40;
// How far below the model its shadow may fall, for culling the two together.
constexpr float SHADOW_REACH = 10.0f;

void setRenderCull(xEnt* ent, uint8_t result) {
    // The top two bits hold the render-cull result and the low six bits are kept. A result of 1
    // sets 0x40.
    ent->eventCullState = static_cast<uint8_t>((ent->eventCullState & 0x3F) | (result << 6));
}

} // namespace

void xEntRender(xEnt* ent) {
    xModelInstance* model = ent->model;
    // Skipped entities do not touch the cull bits.
    if (model == nullptr || !xEntIsVisible(ent) || (model->Flags & XMODEL_HIDDEN))
        return;
    setRenderCull(ent, 0);

    const uint8_t type = ent->base.baseType;
    const bool player = type == BT_PLAYER;
    const bool shadowedEnemy = type == BT_ENEMY && (ent->flags & ENT_FLAG_NO_SHADOW) == 0;
    if (player || shadowedEnemy) {
        int32_t shadowCulled = 0;
        // A true return with shadowCulled clear means the model is off screen but its shadow may
        // be seen, so drawing is skipped and the shadow is still listed.
        if (xModelCullGroupPlusShadow(model, SHADOW_REACH, &shadowCulled)) {
            if (shadowCulled) {
                setRenderCull(ent, 1);
                return;
            }
        } else {
            xModelRender(model);
        }
    } else {
        if (xModelCullGroup(model)) {
            setRenderCull(ent, 1);
            return;
        }
        xModelRender(model);
    }

    // The player is always listed for shadows; a shadowed enemy is listed only when it has a
    // shadow record.
    if (player || (shadowedEnemy && ent->shadow != nullptr)) {
        if (sHooks.lightAddLocal != nullptr)
            sHooks.lightAddLocal(ent);
        xShadow_ListAdd(ent);
    }
}

xModelInstance* xEntLoadModel(xEnt* ent, RpAtomic* atomic, xModelInstance* reuse) {
    // The first atomic may reuse an instance. Further atomics from the same file are chained to it
    // with flag 8, stopping at the first allocation failure. With a null first instance the
    // entity's model is null too.
    xModelInstance* first = xModelInstanceAllocReuse(atomic, ent, 0, 0, nullptr, reuse);
    if (first != nullptr) {
        for (RpAtomic* next = iModelFile_RWMultiAtomic(atomic); next != nullptr;
             next = iModelFile_RWMultiAtomic(next)) {
            xModelInstance* inst = xModelInstanceAllocReuse(next, ent, 8, 0, nullptr, nullptr);
            if (inst == nullptr)
                break;
            xModelInstanceAttach(inst, first);
        }
    }
    if (ent != nullptr)
        ent->model = first;
    return first;
}

void xEntSetupPipeline(xSurface* surface, RpAtomic* atomic) {
    // Cleared on every call, so a later restore undoes only this call's texture swap.
    setMaterialTextureRestore = false;
    xEntSurfacePipe pipe{};
    if (surface == nullptr || sHooks.surfacePipe == nullptr || !sHooks.surfacePipe(surface, &pipe))
        return;

    // Flip bit 0x1 replaces the material texture until xEntRestorePipeline.
    if ((pipe.flipFlags & 0x1) && pipe.flipTexture[0] != nullptr) {
        iModelSetMaterialTexture(atomic, pipe.flipTexture[0]);
        setMaterialTextureRestore = true;
    }

    RwTexture* second = nullptr;
    // The second layer is the second flip texture, otherwise the surface's second-layer texture
    // when transform bit 0x2 is set; setting null clears it.
    if (pipe.flipFlags & 0x2)
        second = pipe.flipTexture[1];
    else if (pipe.transformFlags & 0x2)
        second = pipe.secondLayerTexture;
    xFXanimUV2PSetTexture(second);
    bool uvAnim = second != nullptr;

    if (pipe.transformFlags & 0x3) {
        float* trans[2] = {xFXanimUVTrans, xFXanimUV2PTrans};
        float* scale[2] = {xFXanimUVScale, xFXanimUV2PScale};
        float* rot0[2] = {xFXanimUVRotMat0, xFXanimUV2PRotMat0};
        float* rot1[2] = {xFXanimUVRotMat1, xFXanimUV2PRotMat1};
        for (int i = 0; i < 2; i++) {
            // Degrees become radians. A rotation of 90 gives c = 0 and s = 1, so the rows are (0,
            // -1) and (1, 0).
            const float angle = pipe.layer[i].rotation * (3.14159265f / 180.0f);
            const float c = std::cos(angle), s = std::sin(angle);
            trans[i][0] = pipe.layer[i].offset[0];
            trans[i][1] = pipe.layer[i].offset[1];
            scale[i][0] = pipe.layer[i].scale[0];
            scale[i][1] = pipe.layer[i].scale[1];
            rot0[i][0] = c;
            rot0[i][1] = -s;
            rot1[i][0] = s;
            rot1[i][1] = c;
        }
        uvAnim = true;
    }

    if (uvAnim)
        xFXanimUVAtomicSetup(atomic, (pipe.transformFlags & 0x2) != 0);
}

// Uses the instance's own surface and atomic.
void xEntSetupPipeline(xModelInstance* model) {
    xEntSetupPipeline(model->Surface, model->Atomic);
}

void xEntRestorePipeline(xSurface*, RpAtomic* atomic) {
    // Does nothing unless the previous setup swapped the texture, so every setup should be
    // followed by a restore on the same atomic.
    if (!setMaterialTextureRestore)
        return;
    iModelResetMaterial(atomic);
    setMaterialTextureRestore = false;
}

void xEntRestorePipeline(xModelInstance* model) {
    xEntRestorePipeline(model->Surface, model->Atomic);
}
