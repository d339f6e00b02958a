// The player object: the one scene object that stands for the player. An entity with a
// small class interface: it owns the player entity, chooses which character initialiser
// runs for each player slot of the scene, carries the player's five HUD elements, drives the
// lip-sync of spoken lines and tests the player's path against the scene's triggers. The
// player's behaviour itself is the player entity's (zEntPlayer).
#pragma once

#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"
#include "game/entity/zEnt.h"
#include "game/hud/zHud.h"
#include "game/player/zConfig.h"

#include <cstdint>

struct xAnimSingle;
struct xAnimTransition;
struct xEntFrame;
struct zInteraction;

// Who hurts the player and where; kept for the damage operation's signature.
enum zHitSource : int32_t {};
enum zHitTarget : int32_t {};

class zPlayer : public zEnt {
  public:
    // Object flags.
    enum : uint32_t {
        FLAG_INITIALISED = 0x80,
        FLAG_ENTITY_SET_UP = 0x100,
        FLAG_ENEMY_NEAR = 0x1000,
    };

    // Where the previous trigger test's segment ended; x = NO_POINT means none.
    static constexpr float NO_POINT = 1.0e38f;
    xVec3 triggerPoint = {NO_POINT, 0.0f, 0.0f};
    uint32_t flags = 0;
    // Set once the entity part has been set up since the last Reset: the set-up runs once
    // however many player slots initialise the object.
    uint8_t entityInitialised = 0;

    // The spoken line (one for the whole program).
    struct TalkData {
        int32_t index; // -1 none, else the talk animation 0..3
        iSndGroupHandle group;
        void* jawData;
        float time; // seconds since the line started
    };
    static TalkData playerTalkData;

    zPlayer();
    virtual ~zPlayer();
    zPlayer(const zPlayer&) = delete;
    zPlayer& operator=(const zPlayer&) = delete;

    // Entity set-up from the player asset (its links follow the 80-byte entity head).
    virtual void Init(xAssetView asset);
    virtual void SceneSetup() {}
    virtual void BoundUpdate(xVec3* pos) = 0;
    virtual bool AllowInteraction(zInteraction*) { return true; }
    virtual void AttackHit(bool) {}
    virtual int32_t GetGrabbed() { return 0; }
    virtual void BeginUpdate(float dt) = 0;
    virtual void Update(float dt) = 0;
    virtual void EndUpdate(float dt) = 0;
    virtual void Move(xScene* scene, float dt, xEntFrame* frame) = 0;
    virtual void Render() = 0;
    virtual void HandleEvent(xBase* from, uint32_t event, const float* param, xBase* widget,
                             uint32_t widgetId) = 0;
    virtual void Reset() = 0;
    virtual bool IsDead() = 0;
    virtual void Exit() = 0;
    // When the player is dead and stands on a carrier, it leaves the carrier and stops.
    // Always true.
    virtual bool Damage(xBase* source, int32_t amount, zHitSource hitSource, zHitTarget target,
                        const xVec3* dir);
    virtual void PostRenderCleanup() {}
    virtual void RenderCustomUI() {}
    virtual bool CanTakeDamage() const { return false; }
    virtual void LoadCheckPoint() {}
    virtual void StoreCheckPoint() {}
    virtual void SetCamera() {}
    virtual void RenderEffects() {}
    virtual void SetEnemyIsNear(bool near);

    // Lip-sync of a line the talk box plays: the jaw data of the group's first sound, and a
    // talk animation (index 0..3; -1 a random one). No jaw data: no talk animation.
    static void SpeakStart(iSndGroupHandle group, int32_t index);
    static void SpeakStop();
    // Talk-state checks of the characters' animation tables: the transition's user value
    // 0..3 is the talk animation it stands for.
    static uint32_t TalkCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
    static uint32_t TalkDoneCheck(xAnimTransition* tran, xAnimSingle* single, void* data);

    // Sends the scene's triggers the player's enter, exit and action events for the path
    // from where the last test ended to where the player will be after this frame's move.
    void CollideTrigger(xScene* scene);

    // The entity's event callback: the receiver's HandleEvent.
    static int32_t zPlayerEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t widgetId);
};

class zPlayerVQ : public zPlayer {
  public:
    zHud::ManlinessMeter manliness;
    zHud::WumbbyRovizMeter wumbbyRoviz;
    zHud::TreasureChest treasureChest;
    zHud::WobbinFlinderMeter wobbinFlinder;
    zHud::NitroMeter nitro;

    // Entity set-up once per reset, and in game mode the HUD elements join the HUD.
    void Init(xAssetView asset) override;
    // Initialises the object for player slot `slot` of the current scene: the entity set-up
    // and the slot's character initialiser. An asset shorter than the entity head is not
    // used.
    void Init(xAssetView asset, int32_t slot);
    // The current player kind, the rolling-ball mode and the car camera for a character.
    void InitPlayerSpecifics(ePlayerEnum e);
    zHud::TreasureChest* GetTreasureChestHud() { return &treasureChest; }

    void SceneSetup() override {}
    void BoundUpdate(xVec3*) override {}
    void BeginUpdate(float) override {}
    // The spoken line's jaw, then the player entity's update.
    void Update(float dt) override;
    void EndUpdate(float) override {}
    void Move(xScene*, float, xEntFrame*) override {}
    void Render() override;
    void HandleEvent(xBase* from, uint32_t event, const float* param, xBase* widget,
                     uint32_t widgetId) override;
    void Reset() override;
    bool IsDead() override { return false; }
    // Takes the car camera off the camera stack and leaves the car.
    void Exit() override;
    // The scene goes: the HUD meters forget its widgets, whether they were on the HUD or not
    // (the front end never adds them, yet resets them).
    void SceneExit();
    void LoadCheckPoint() override {}
    void StoreCheckPoint() override {}
    // Puts the camera behind the player, with the car and boss cameras when they exist.
    void SetCamera() override;
    void RenderEffects() override;
};

// The player object whose entity is the given one; only for an entity known to be a player
// object's (its own callbacks).
inline zPlayerVQ* zPlayerFromEnt(xEnt* ent) {
    return static_cast<zPlayerVQ*>(reinterpret_cast<zEnt*>(ent));
}
// The player object whose entity is the globals' player entity; null when there is none or
// the globals hold another entity.
zPlayerVQ* zPlayerGet();

// Calls the player object's Reset, when the entity is the player object's.
void zPlayerReset(xEnt* player);
// The memory the player was made in was laid out anew (a new power-on): the player object is
// forgotten, and the player entity with it when that was the object's.
void zPlayerForget();

// True when the segment from start to end touches the box (bounds included); endInside is
// set to whether end lies in it. Points and box are in the box's own frame.
bool xRayHitsTrigger(const xVec3& start, const xVec3& end, const xBox& box, bool& endInside);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPlayerKind;
