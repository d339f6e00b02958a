/*
 * Sets up an enemy's entity and routes the entity system's callbacks to the enemy's own virtual
 * operations. Init fills the entity from its asset and installs the NME_entwrap_* functions. Each
 * later event, update, bound update, move, render, setup or reset then reaches the wrapper found
 * from the entity. The update also sets the model's evaluation bit and marks the enemy as inside
 * Process for the length of that call, between xEntBeginUpdate and xEntEndUpdate.
 */
#include "game/enemy/zNMENPCWrapper.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zEntModelInfo.h"

void zNMENPCWrapper::Init(xEntAsset* asset) {
    xEntInit(&ent, asset);
    atbl = nullptr;
    soundVariant = zNPC::SOUND_VARIANT_NONE;
    setupCB = NME_entwrap_setup;
    resetCB = NME_entwrap_reset;
    ent.base.eventFunc = NME_entwrap_event;
    ent.update = NME_entwrap_update;
    ent.boundUpdate = NME_entwrap_bupdate;
    ent.move = NME_entwrap_move;
    ent.render = NME_entwrap_render;
    zEntParseModelInfo(&ent, asset->modelInfoID);
    ent.flags |= 0x40;
    ent.base.baseFlags &= static_cast<uint16_t>(~0x10u);
    modelParams = zEntGetModelParams(asset->modelInfoID, &modelParamCount);
    paramSource = nullptr;
    overrideParamCount = 0;
    overrideParams = nullptr;
}

void zNMENPCWrapper::Reset() {
    xEntReset(&ent);
}

int32_t NME_entwrap_event(xBase* from, xBase* to, uint32_t event, const float* params,
                          xParamWidget widget, uint32_t widgetID) {
    // An event sent to a base that is not an enemy is reported as unhandled, returning 0.
    zNPC::base* b = zNPC::enemyOf(to);
    if (b == nullptr)
        return 0;
    // SysEvent fills the handled flag, but nothing here reads it. The result returned is
    // SysEvent's own.
    int32_t handled = 0;
    return static_cast<zNMENPCWrapper*>(b)->SysEvent(from, to, event, params, widget, widgetID,
                                                     &handled);
}

void NME_entwrap_update(xEnt* ent, xScene*, float dt) {
    zNMECommon* nme = zNMECommonFromEnt(ent);
    xModelInstance* model = ent->model;
    // With no model, the evaluation bit is left alone. With bit 0 of flg_modelEval set, a visible
    // enemy's bit is also left as it was.
    if (model != nullptr) {
        // An enemy culled at its last render runs its logic without posing its model.
        if ((ent->eventCullState & 0xC0) != 0)
            model->Flags &= static_cast<uint16_t>(~XMODEL_EVAL);
        else if ((nme->flg_modelEval & 0x01) == 0)
            model->Flags |= XMODEL_EVAL;
    }
    xScene* sc = g_xSceneCur;
    xEntBeginUpdate(ent, sc, dt);
    nme->flg_request |= NME_REQ_IN_PROCESS;
    nme->Process(dt);
    nme->flg_request &= static_cast<uint8_t>(~NME_REQ_IN_PROCESS);
    xEntEndUpdate(ent, sc, dt);
}

void NME_entwrap_bupdate(xEnt* ent, xVec3* pos) {
    zNMEWrapperFromEnt(ent)->BUpdate(pos);
}

void NME_entwrap_move(xEnt* ent, xScene*, float dt, xEntFrame*) {
    zNMEWrapperFromEnt(ent)->Move(dt);
}

void NME_entwrap_render(xEnt* ent) {
    zNMEWrapperFromEnt(ent)->Render();
}

void NME_entwrap_setup(xEnt* ent) {
    zNMENPCWrapper* w = zNMEWrapperFromEnt(ent);
    w->Setup();
    w->Reset();
}

void NME_entwrap_reset(xEnt* ent) {
    zNMEWrapperFromEnt(ent)->Reset();
}
