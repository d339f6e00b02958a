#include "game/entity/zEnt.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "game/event/zEvent.h"

#include "core/util/xUtil.h"
#include "game/entity/zEntModelInfo.h"
#include "game/zAnimList.h"

namespace {

// Collision settings per kind: collision type, level, bound type, the hittable bit, and
// whether the kind takes no events of its own.
struct kindSettings {
    uint32_t type;
    uint8_t collisionType;
    uint8_t level;
    uint8_t bound;
    bool hittable;
    bool clearEventCB;
};

constexpr uint8_t LEVEL_KEEP = 0;
constexpr uint8_t LEVEL_4 = 4;
constexpr uint8_t LEVEL_5 = 5;
constexpr uint8_t LEVEL_PRECISE = 0xFF;    // 5 with precise collision, else 4
constexpr uint8_t PRECISE_COLLISION = 0x2; // asset more-flags bit

constexpr kindSettings sKinds[] = {
    {xFourCC('P', 'L', 'Y', 'R'), 16, LEVEL_4, XBOUND_TYPE_SPHERE, false, false},
    {xFourCC('V', 'I', 'L', ' '), 8, LEVEL_4, XBOUND_TYPE_SPHERE, true, false},
    {xFourCC('I', 'T', 'E', 'M'), 2, LEVEL_4, XBOUND_TYPE_SPHERE, false, true},
    {xFourCC('P', 'K', 'U', 'P'), 0, LEVEL_KEEP, XBOUND_TYPE_NONE, false, false},
    {xFourCC('Z', 'L', 'I', 'N'), 4, LEVEL_KEEP, XBOUND_TYPE_OBB, false, false},
    {xFourCC('P', 'L', 'A', 'T'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('P', 'E', 'N', 'D'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('T', 'R', 'I', 'G'), 1, LEVEL_KEEP, XBOUND_TYPE_NONE, false, false},
    {xFourCC('H', 'A', 'N', 'G'), 4, LEVEL_4, XBOUND_TYPE_SPHERE, false, false},
    {xFourCC('S', 'I', 'M', 'P'), 2, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('T', 'R', 'C', 'K'), 2, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('B', 'U', 'T', 'N'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, true, false},
    {xFourCC('D', 'S', 'T', 'R'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, true, false},
    {xFourCC('E', 'G', 'E', 'N'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('T', 'B', 'O', 'X'), 2, LEVEL_5, XBOUND_TYPE_OBB, false, false},
};

// Kinds whose entity loads its model, and of those the ones whose oriented box is placed
// by the model's matrix.
constexpr uint32_t sModelKinds[] = {
    xFourCC('P', 'L', 'Y', 'R'), xFourCC('V', 'I', 'L', ' '), xFourCC('I', 'T', 'E', 'M'),
    xFourCC('H', 'A', 'N', 'G'), xFourCC('Z', 'L', 'I', 'N'), xFourCC('P', 'L', 'A', 'T'),
    xFourCC('P', 'E', 'N', 'D'), xFourCC('S', 'I', 'M', 'P'), xFourCC('T', 'R', 'C', 'K'),
    xFourCC('B', 'U', 'T', 'N'), xFourCC('D', 'S', 'T', 'R'), xFourCC('E', 'G', 'E', 'N'),
    xFourCC('T', 'B', 'O', 'X'),
};
constexpr int kFirstBoundByModel = 4; // from "ZLIN" on

void zEntInitModel(zEnt* ent, xEntAsset* asset, uint32_t type) {
    for (int i = 0; i < static_cast<int>(sizeof(sModelKinds) / sizeof(sModelKinds[0])); i++) {
        if (sModelKinds[i] != type)
            continue;
        zEntParseModelInfo(&ent->ent, asset->modelInfoID);
        if (i >= kFirstBoundByModel && ent->ent.model != nullptr)
            ent->ent.bound.mat = ent->ent.model->Mat;
        return;
    }
}

// The asset's animation list gives the entity its table; a model then gets a player from
// the scene's pool and starts in the table's "idle" state.
void zEntInitAnim(zEnt* ent, xEntAsset* asset) {
    ent->atbl = nullptr;
    const uint32_t listID = asset->animListID;
    if (listID == 0 || zAnimListGetNumUsed(listID) <= 0)
        return;
    ent->atbl = zAnimListGetTable(listID);
    xModelInstance* model = ent->ent.model;
    // A player belongs to a model: an entity without one keeps only the table.
    if (model == nullptr || ent->atbl == nullptr || xAnimScenePool == nullptr)
        return;
    xAnimPlay* play = xAnimPoolAlloc(xAnimScenePool, ent, ent->atbl, model);
    if (play == nullptr || play->NumSingle == 0)
        return;
    xAnimState* idle = xAnimTableGetState(ent->atbl, "idle");
    if (idle == nullptr)
        return;
    xAnimSingle* single = &play->Single[0];
    xAnimPlaySetState(single, idle, 0.0f);
    single->CurrentSpeed = 1.0f;
    xModelEval(model);
}

} // namespace

void zEntInit(zEnt* ent, xEntAsset* asset, uint32_t type) {
    xEntInit(&ent->ent, asset);
    ent->atbl = nullptr;
    for (const kindSettings& k : sKinds) {
        if (k.type != type)
            continue;
        ent->ent.collisionType = k.collisionType;
        if (k.level == LEVEL_PRECISE)
            ent->ent.collisionLevel = (asset->moreFlags & PRECISE_COLLISION) ? 5 : 4;
        else if (k.level != LEVEL_KEEP)
            ent->ent.collisionLevel = k.level;
        ent->ent.bound.type = k.bound;
        if (k.hittable)
            ent->ent.extraFlags |= XENT_HITTABLE;
        if (k.clearEventCB)
            ent->ent.base.eventFunc = nullptr;
        break;
    }
    zEntInitModel(ent, asset, type);
    // Simple and track objects without a model stop here.
    if ((type == xFourCC('S', 'I', 'M', 'P') || type == xFourCC('T', 'R', 'C', 'K')) &&
        ent->ent.model == nullptr)
        return;
    zEntInitAnim(ent, asset);
    xEntInitForType(&ent->ent);
}

bool zEntBoundUpdate(xEnt* ent) {
    if (ent->model == nullptr || ent->model->Mat == nullptr)
        return false;
    xVec3 pos = ent->model->Mat[0].pos;
    if (ent->boundUpdate != nullptr)
        ent->boundUpdate(ent, &pos);
    else
        xEntDefaultBoundUpdate(ent, &pos);
    return true;
}

const xBaseKind zLobMasterKind = {
    .name = "Lob Master",
    .baseType = BT_LOB_MASTER,
    .reset = [](xBase* b, xScene*) { zEntEvent(b, XEVENT_RESET); },
};
