/*
 * Runs electric generator entities. Init builds the entity, its links and an optional "On"
 * animation table. Set-up counts the usable arc targets and then resets. Turning on draws one
 * target at random and spawns two lightning bolts from a model-relative source point to that
 * target. Each update re-places the source point and, for boulder or entity targets, the arc's
 * end, then passes both ends to the live bolts and counts the on time down, switching off when it
 * runs out. Events show, hide, toggle and change collision, and a few are forwarded to the common
 * entity handler.
 */
#include "game/entity/zEGenerator.h"

#include "core/event/xEvent.h"
#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEntBoulder.h"
#include "core/entity/xMovePoint.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

namespace {

// Event numbers this callback matches by value; the other events it handles come by name from the
// event headers.
constexpr uint32_t EV_VISIBLE = 3, EV_INVISIBLE = 4, EV_RESET = 10, EV_TOGGLE = 15, EV_ON = 38,
                   EV_OFF = 39, EV_COLLISION_ON = 83, EV_COLLISION_OFF = 84,
                   EV_COLLISION_VISIBLE_ON = 85, EV_COLLISION_VISIBLE_OFF = 86,
                   EV_FAST_VISIBLE = 503, EV_FAST_INVISIBLE = 504, EV_COLLISION_RESET = 747;
// Collision check mask given whenever the generator collides, the bits for player and enemy.
constexpr uint8_t COLLIDED_BY_PLAYER_AND_ENEMY = 0x18;
// Bit of the entity asset's moreFlags that leaves the generator with no collision checks at reset.
constexpr uint8_t MORE_FLAG_NOT_COLLIDED = 0x4;

// A model counts only when it has a matrix; callers treat null as having no model to place points
// on.
xModelInstance* placedModel(xEnt* e) {
    return e->model != nullptr && e->model->Mat != nullptr ? e->model : nullptr;
}

// A point in the entity model's frame, in the world; the origin without a placed model.
xVec3 modelPoint(xEnt* e, const xVec3& local) {
    xModelInstance* m = placedModel(e);
    if (m == nullptr)
        return {};
    const xMat4x3& mat = *m->Mat;
    // Transforms by the matrix's right, up and at axes plus its position; local (0,1,0) on an
    // unrotated model at (5,0,0) gives (5,1,0).
    return mat.right * local.x + mat.up * local.y + mat.at * local.z + mat.pos;
}

// Without an asset, src_pos keeps its earlier value (zero from init).
void sourcePoint(zEGenerator* gen) {
    if (gen->asset == nullptr)
        return;
    const xVec3 off = {gen->asset->src_dpos[0], gen->asset->src_dpos[1], gen->asset->src_dpos[2]};
    gen->src_pos = modelPoint(&gen->ent.ent, off);
}

// Only a generator that built its own On animation file changes the speed, and only that of the
// model's first single player.
void setAnimSpeed(zEGenerator* gen, float speed) {
    if (gen->afile == nullptr)
        return;
    xModelInstance* m = gen->ent.ent.model;
    if (m != nullptr && m->Anim != nullptr && m->Anim->NumSingle > 0)
        m->Anim->Single[0].CurrentSpeed = speed;
}

// Each slot is nulled after the kill, so TurnOn and TurnOff can call this repeatedly without
// killing a bolt twice.
void killBolts(zEGenerator* gen) {
    for (zLightning*& b : gen->lfx) {
        if (b != nullptr)
            zLightningKill(b);
        b = nullptr;
    }
}

// What an arc may end at, by the object's kind.
enum targetKind { TARGET_NONE, TARGET_MOVE_POINT, TARGET_BOULDER, TARGET_ENTITY };

// Boulders are tested before the generic entity check, so a boulder target gets its bound's centre
// rather than a model point.
targetKind kindOf(const xBase* b) {
    if (b == nullptr)
        return TARGET_NONE;
    if (b->kind == &zMovePointKind)
        return TARGET_MOVE_POINT;
    if (xEntBoulder_Is(b))
        return TARGET_BOULDER;
    if (xBaseIsEntity(b))
        return TARGET_ENTITY;
    return TARGET_NONE;
}

// An arc to a boulder ends at its bound's centre, and the link's offset is not applied.
xVec3 boulderCentre(xBase* b) {
    return xBoundCenter(xEntFromBase(b)->bound);
}

// The r-th usable target among the Arcto links (r below the count set-up made). Only the
// targets set-up counted take part, so each is equally likely: an object of another kind
// named by an Arcto link is passed over without taking a turn.
void chooseTarget(zEGenerator* gen) {
    const xBase& base = gen->ent.ent.base;
    // With no usable targets, dst and dst_pos keep their earlier values, so the bolts reach the
    // old end point.
    if (gen->num_dsts == 0 || base.link == nullptr)
        return;
    // With three usable targets and a random value of 7, r is 1, which picks the second usable
    // Arcto target in link order.
    const uint32_t r = xrand_GenRandInt32() % gen->num_dsts;
    uint32_t counter = 0;
    for (uint32_t i = 0; i < base.linkCount; i++) {
        const xLinkAsset& l = base.link[i];
        xBase* dst = zSceneFindObject(l.dstAssetID);
        gen->dst_off = {l.param[0], l.param[1], l.param[2]};
        if (l.dstEvent != ZEGEN_EVENT_ARCTO)
            continue;
        const targetKind k = kindOf(dst);
        if (k == TARGET_NONE)
            continue;
        // Only usable targets advance the counter, which keeps r in step with the count set-up
        // made.
        if (counter != r) {
            counter++;
            continue;
        }
        switch (k) {
        case TARGET_MOVE_POINT:
            // A move point's end is fixed when it is chosen, because update does not move it
            // again.
            gen->dst_pos = *xMovePointGetPos(reinterpret_cast<xMovePoint*>(dst)) + gen->dst_off;
            break;
        case TARGET_BOULDER:
            gen->dst_pos = boulderCentre(dst);
            break;
        default:
            gen->dst_pos = modelPoint(xEntFromBase(dst), gen->dst_off);
            break;
        }
        gen->dst = dst;
        return;
    }
}

// Shared by scene reset and event 10. The entity is reset first, then the on bit is reloaded from
// the asset so TurnOn or TurnOff starts or stops the animation and bolts. The collision mask comes
// last, followed by a bound refresh.
void resetGenerator(zEGenerator* gen) {
    zEntReset(&gen->ent);
    xEnt& e = gen->ent.ent;
    gen->flags = gen->asset != nullptr ? gen->asset->flags : 0;
    if (gen->flags & 0x1)
        zEGenerator_TurnOn(gen);
    else
        zEGenerator_TurnOff(gen);
    const bool notCollided = e.asset != nullptr && (e.asset->moreFlags & MORE_FLAG_NOT_COLLIDED);
    e.collCheckMask = notCollided ? 0 : COLLIDED_BY_PLAYER_AND_ENEMY;
    zEntBoundUpdate(&e);
}

} // namespace

void zEGenerator_Init(zEGenerator* gen, xAssetView view) {
    // The entity head and the generator record are read from the same bytes at offset 0. A view
    // too short for the record leaves asset null, so the generator gets no links and no animation.
    zEntInit(&gen->ent, view.at<xEntAsset>(0), xFourCC('E', 'G', 'E', 'N'));
    gen->asset = view.at<zEGenAsset>(0);
    xEnt& e = gen->ent.ent;
    if (gen->asset != nullptr)
        xBaseSetLinks(&e.base, view, sizeof(zEGenAsset));
    else
        e.base.linkCount = 0;
    e.update = zEGenerator_Update;
    e.move = zEGenerator_Move;
    e.base.eventFunc = zEGeneratorEventCB;
    e.render = zEGenerator_Render;
    gen->flags = 0;
    gen->num_dsts = 0;
    gen->tmr = 0.0f;
    gen->src_pos = gen->dst_pos = gen->dst_off = {};
    gen->dst = nullptr;
    gen->lfx[0] = gen->lfx[1] = nullptr;
    gen->afile = nullptr;
    // Each piece of the On animation is optional: a missing ID, pack data, file or table stops
    // init there.
    const uint32_t animID = gen->asset != nullptr ? gen->asset->onAnimID.get() : 0u;
    void* data = animID != 0 ? xSTFindAsset(animID, nullptr) : nullptr;
    if (data == nullptr)
        return;
    gen->afile = xAnimFileNew(data, "", 0, nullptr);
    if (gen->afile == nullptr)
        return;
    xAnimTable* table = xAnimTableNew("", 0);
    if (table == nullptr)
        return;
    gen->ent.atbl = table;
    // A single state named "On" is built with flags 0x10 and the file added to it. A player is
    // taken from the scene pool only when the entity has a model.
    xAnimTableNewState(table, "On", 0x10, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                       xAnimDefaultBeforeEnter, nullptr, nullptr);
    xAnimTableAddFile(table, gen->afile, "On");
    if (e.model != nullptr && xAnimScenePool != nullptr)
        xAnimPoolAlloc(xAnimScenePool, gen, table, e.model);
}

// Counts the Arcto links whose destination exists and is a move point, boulder or entity.
// chooseTarget uses the same filter, so its random index stays within this count.
void zEGenerator_Setup(zEGenerator* gen, xScene*) {
    zEntSetup(&gen->ent);
    const xBase& base = gen->ent.ent.base;
    uint32_t count = 0;
    for (uint32_t i = 0; base.link != nullptr && i < base.linkCount; i++) {
        const xLinkAsset& l = base.link[i];
        if (l.dstEvent != ZEGEN_EVENT_ARCTO)
            continue;
        const xBase* dst = zSceneFindObject(l.dstAssetID);
        const targetKind k = kindOf(dst);
        if (k != TARGET_NONE)
            count++;
    }
    // Stored in 16 bits.
    gen->num_dsts = static_cast<uint16_t>(count);
}

void zEGenerator_Reset(zEGenerator* gen, xScene*) {
    resetGenerator(gen);
}

void zEGenerator_TurnOff(zEGenerator* gen) {
    // Clears only bit 0 and leaves tmr alone, so a pending on time keeps counting down in update.
    gen->flags &= static_cast<uint16_t>(~0x1u);
    setAnimSpeed(gen, 0.0f);
    killBolts(gen);
}

void zEGenerator_TurnOn(zEGenerator* gen) {
    gen->flags |= 0x1;
    setAnimSpeed(gen, 1.0f);
    // An ontime of 0 or less leaves tmr non-positive, so update never times the generator out.
    gen->tmr = gen->asset != nullptr ? gen->asset->ontime.get() : 0.0f;
    sourcePoint(gen);
    chooseTarget(gen);
    killBolts(gen);

    // Both bolts share their settings and their endpoint pointers, which update rewrites every
    // frame. They differ only in colour: (200,200,255) for the first and (80,100,255) for the
    // second.
    _tagLightningAdd add = {};
    add.type = 3;
    add.start = &gen->src_pos;
    add.end = &gen->dst_pos;
    add.thickness = 0.3f;
    add.density = 3.0f;
    add.color[0] = 200;
    add.color[1] = 200;
    add.color[2] = 255;
    add.color[3] = 200;
    // With no time limit a bolt lives until killBolts ends it.
    add.flags = ZLIGHTNING_NO_TIME_LIMIT;
    add.mainTexture = add.branchTexture = xStrHash("lightning");
    add.sound = -1;
    gen->lfx[0] = zLightningAdd(&add);
    add.color[0] = 80;
    add.color[1] = 100;
    add.color[2] = 255;
    gen->lfx[1] = zLightningAdd(&add);
}

void zEGenerator_Update(xEnt* ent, xScene* sc, float dt) {
    zEGenerator* gen = reinterpret_cast<zEGenerator*>(ent);
    xEntUpdate(ent, sc, dt);
    sourcePoint(gen);
    // A move point's end stays where chooseTarget put it, while a boulder or entity end follows
    // its target.
    switch (kindOf(gen->dst)) {
    case TARGET_BOULDER:
        gen->dst_pos = boulderCentre(gen->dst);
        break;
    case TARGET_ENTITY:
        gen->dst_pos = modelPoint(xEntFromBase(gen->dst), gen->dst_off);
        break;
    default:
        break;
    }
    for (zLightning* b : gen->lfx)
        if (b != nullptr)
            zLightningModifyEndpoints(b, &gen->src_pos, &gen->dst_pos);
    // Runs whether the generator is on or off. Reaching zero calls TurnOff and sends Off to this
    // generator, forced if it is enabled.
    if (gen->tmr > 0.0f) {
        gen->tmr -= dt;
        if (gen->tmr <= 0.0f) {
            zEGenerator_TurnOff(gen);
            zEntEvent(nullptr, 0, &ent->base, EV_OFF, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_IF_ENABLED);
        }
    }
}

// A generator stands where it was placed: its move callback does nothing.
void zEGenerator_Move(xEnt*, xScene*, float, xEntFrame*) {}

void zEGenerator_Render(xEnt* ent) {
    xEntRender(ent);
}

// Returns 1 for every event, handled or not.
int32_t zEGeneratorEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                           uint32_t widgetID) {
    zEGenerator* gen = xKindRecord<zEGenerator>(to);
    xEnt& e = gen->ent.ent;
    switch (event) {
    case EV_VISIBLE:
    case EV_FAST_VISIBLE:
        xEntShow(&e);
        break;
    case EV_INVISIBLE:
    case EV_FAST_INVISIBLE:
        xEntHide(&e);
        break;
    case EV_RESET:
        resetGenerator(gen);
        break;
    case EV_TOGGLE:
        if (gen->flags & 0x1)
            zEGenerator_TurnOff(gen);
        else
            zEGenerator_TurnOn(gen);
        break;
    case EV_ON:
        zEGenerator_TurnOn(gen);
        break;
    case EV_OFF:
        zEGenerator_TurnOff(gen);
        break;
    case EV_COLLISION_VISIBLE_ON:
        xEntShow(&e);
        // Showing falls through into turning collision on.
        [[fallthrough]];
    case EV_COLLISION_ON:
        e.collCheckMask = COLLIDED_BY_PLAYER_AND_ENEMY;
        zEntBoundUpdate(&e);
        break;
    case EV_COLLISION_VISIBLE_OFF:
        xEntHide(&e);
        [[fallthrough]];
    case EV_COLLISION_OFF:
        // Turning collision off does not refresh the bound; only turning it on does.
        e.collCheckMask = 0;
        break;
    // Forwarded with no parameters and no shrapnel velocity.
    case XEVENT_LAUNCH_SHRAPNEL:
    case XEVENT_CAMERA_COLLIDE_OFF:
    case XEVENT_CAMERA_COLLIDE_ON:
    case XEVENT_CAMERA_COLLIDE_PARTIAL:
    case XEVENT_SET_LIGHTKIT:
        zEntEventCommon(&e, event, nullptr, widgetID);
        break;
    case EV_COLLISION_RESET: {
        const bool notCollided =
            e.asset != nullptr && (e.asset->moreFlags & MORE_FLAG_NOT_COLLIDED);
        e.collCheckMask = notCollided ? 0 : COLLIDED_BY_PLAYER_AND_ENEMY;
        zEntBoundUpdate(&e);
        break;
    }
    default:
        break;
    }
    return 1;
}

// Only the base entity's state goes through the serializer; the on bit, timer, target and bolts
// are not stored.
void zEGenerator_Save(zEGenerator* gen, xSerial* s) {
    zEntSave(&gen->ent, s);
}

void zEGenerator_Load(zEGenerator* gen, xSerial* s) {
    zEntLoad(&gen->ent, s);
}

const xBaseKind zEGeneratorKind = {
    .name = "EGenerator",
    .baseType = BT_GENERATOR,
    .size = sizeof(zEGenerator),
    .linksAt = sizeof(zEGenAsset),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEGenerator_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            // Targets are counted before the reset, so a TurnOn during that reset can already
            // choose among them.
            zEGenerator_Setup(xKindRecord<zEGenerator>(b), sc);
            zEGenerator_Reset(xKindRecord<zEGenerator>(b), sc);
        },
    .reset = [](xBase* b, xScene* sc) { zEGenerator_Reset(xKindRecord<zEGenerator>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEGenerator_Save(xKindRecord<zEGenerator>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEGenerator_Load(xKindRecord<zEGenerator>(b), s); },
};
