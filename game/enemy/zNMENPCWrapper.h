// The enemy wrapper: adapts the NPC manager's lower-case hooks to the enemy layer's own
// operations, each of which does nothing here (the classes override them), and the entity
// callbacks an enemy installs in itself.
#pragma once

#include "game/npc/zNPC.h"

#include <cstdint>

class xSerial;
struct xScene;
struct xEntFrame;

class zNMENPCWrapper : public zNPC::base {
  public:
    void update_npc(float dt) override { Process(dt); }
    void setup() override {
        Setup();
        Reset();
    }
    void destroy() override { Destroy(); }
    void change_bounds(float, xVec3, bool) override {}

    virtual void InitFromNPCMgr(xEntAsset* asset) { Init(asset); }
    // The entity part of every enemy's initialisation: the entity from its asset, the sound
    // variant unchosen, the callbacks below installed, the model from the model info, visible
    // (0x40) and not receiving shadows (base flag 0x10 cleared), the model's parameters and
    // no override parameters.
    virtual void Init(xEntAsset* asset);
    virtual void PostInit() {}
    virtual void Setup() {}
    virtual void PostSetup() {}
    // xEntReset.
    virtual void Reset();
    virtual void BUpdate(xVec3*) {}
    virtual int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t,
                             int32_t*) {
        return 1;
    }
    virtual void Save(xSerial*) const {}
    virtual void Load(xSerial*) {}
    virtual void Process(float) {}
    virtual void NewTime(float) {}
    virtual void Render() {}
    virtual void RenderExtra() {}
    virtual void RenderHud() {}
    virtual void Move(float) {}
    virtual void Destroy() {}
    virtual void SelfSetup() {}
    virtual void SelfDestroy() {}
    virtual int32_t ColFreqReset() { return -1; }
    virtual void CollideReview() {}
    virtual uint8_t ColChkFlags() const { return 0; }
    virtual uint8_t ColPenFlags() const { return 0; }
    virtual uint8_t ColChkByFlags() const { return 0; }
    virtual uint8_t ColPenByFlags() const { return 0; }
    virtual uint8_t PhysicsFlags() const { return 0; }
    void init(xEntAsset* asset) {
        Init(asset);
        SelfSetup();
    }
    void reset() { Reset(); }
    void render_npc() { Render(); }
};

// The wrapper of an entity record made by the NPC manager.
inline zNMENPCWrapper* zNMEWrapperFromEnt(xEnt* ent) {
    return static_cast<zNMENPCWrapper*>(zNPC::baseFromEnt(ent));
}

// Entity callbacks: each forwards to the enemy's own operation.
int32_t NME_entwrap_event(xBase* from, xBase* to, uint32_t event, const float* params,
                          xParamWidget widget, uint32_t widgetID);
// The per-enemy update: the model's evaluation bit from the cull state, xEntBeginUpdate,
// Process with the in-process request bit set, xEntEndUpdate.
void NME_entwrap_update(xEnt* ent, xScene* scene, float dt);
void NME_entwrap_bupdate(xEnt* ent, xVec3* pos);
void NME_entwrap_move(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);
void NME_entwrap_render(xEnt* ent);
// Setup, then Reset.
void NME_entwrap_setup(xEnt* ent);
void NME_entwrap_reset(xEnt* ent);
