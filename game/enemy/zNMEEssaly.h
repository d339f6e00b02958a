// The friendly characters. The hint-giver (type 101) lives in a shell at a fixed spot and
// shows on a screen inside it: when the player walks up a prompt comes up and the shell
// opens; the talk button starts a conversation in one of two task boxes; while a line plays
// her mouth moves with it; her picture fades in and out of static on the scene's command; the
// shell closes once the camera has gone. The two friendly player-character figures (102,
// 103) idle, speak with the same mouth movement and, on a scene command, celebrate under the
// reward camera; the first of them then autosaves and tells the dispatchers.
//
// None of them has a goal brain: Process and the callbacks of the animation table do it all.
#pragma once

#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"
#include "game/enemy/zNMECommon.h"

#include <cstdint>

class ztaskbox;
class ztextbox;
struct xAnimTransition;
struct xAnimSingle;

// The friendly characters' animation names by index and their hashes (filled on first use).
enum : int32_t {
    ESSALY_ANIM_UNKNOWN,
    ESSALY_ANIM_CELEBRATION01,
    ESSALY_ANIM_IDLE01,
    ESSALY_ANIM_IDLE02,
    ESSALY_ANIM_IDLE03,
    ESSALY_ANIM_IDLE04,
    ESSALY_ANIM_CLOSE01,
    ESSALY_ANIM_OPEN01,
    ESSALY_ANIM_OPENED01,
    ESSALY_ANIM_TALK01,
    ESSALY_ANIM_TALK02,
    ESSALY_ANIM_TALK03,
    ESSALY_ANIM_TALK04,
    ESSALY_ANIM_COUNT
};
enum : int32_t { CHUM_ANIM_COUNT = 9 };
extern const char* const g_strz_chumanim[CHUM_ANIM_COUNT];
extern uint32_t g_hash_chumanim[CHUM_ANIM_COUNT];

// The record words of "Enemy:VQ:Essaly" (120 bytes, then the links).
enum : uint32_t {
    ESSALY_REC_TASKBOX_A = 96,
    ESSALY_REC_TALK_RANGE = 100,
    ESSALY_REC_CLOSE_RANGE = 104,
    ESSALY_REC_TEXTBOX = 108,
    ESSALY_REC_PLAYER = 112,
    ESSALY_REC_TASKBOX_B = 116,
    ESSALY_REC_SIZE = 120,
};

// The events the friendly characters answer.
enum : uint32_t {
    ESSALY_EV_SPEAK_STOP = 230,
    ESSALY_EV_SPEAK_START = 233,
    ESSALY_EV_CELEBRATE = 295,
    ESSALY_EV_START_CONVERSATION = 335,
    ESSALY_EV_END_CONVERSATION = 336,
    ESSALY_EV_ESSALY_START = 731,
    ESSALY_EV_ESSALY_END = 732,
    ESSALY_EV_TOKEN_PICKUP_COMPLETE = 798,
};

namespace Essaly {
// A sphere of 0.7 at 0.75 up and 0.35 forward of the model.
extern const NMEHelpBound::BndData bindInfo;
} // namespace Essaly

// A friendly figure's idle: one looping state "Idle01" picked for everything.
class zNMEFriendly : public zNMECommon {
  public:
    ~zNMEFriendly() override = default;
    // "zNMEFriendly" (when none is given): "Idle01" (flags 0x10, user flags 1).
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // Always "Idle01".
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
};

class zNMEEssaly : public zNMEFriendly {
  public:
    // One key of a screen sequence: its time and whether the picture (second instance) and
    // the static (third) show from it.
    struct ScreenKey {
        float time;
        uint8_t showPicture;
        uint8_t showStatic;
    };
    static const ScreenKey tvStaticTimes[7];
    static const ScreenKey essalyAppearTimes[7];
    static const ScreenKey* currentStaticTimes;
    // The music volume from the start of a celebration.
    static float oldMusicVolume;
    static const char* const essalyAnims[ESSALY_ANIM_COUNT];
    static uint32_t hashEssalyAnims[ESSALY_ANIM_COUNT];
    // Fills both hash lists (once).
    static void HashAnims();

    ~zNMEEssaly() override = default;

    // "zNMEEssaly": the idles and talks for every type; the shell's states for 101, the
    // celebration for 102 and 103.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common initialisation; the entity's flag 0x40 cleared.
    void Init(xEntAsset* asset) override;
    // Her record's words: ranges, boxes (kind-checked), the talking character. A record too
    // short to hold them leaves her inert (no talking, no shell).
    void Setup() override;
    // The model's matrix becomes her home.
    void PostSetup() override;
    // The common reset; shell and screen closed, the picture and static opaque, rising.
    void Reset() override;
    void BUpdate(xVec3* pos) override;
    void Process(float dt) override;
    void Render() override;
    void Destroy() override { SelfDestroy(); }
    // No goal brain.
    void SelfSetup() override {}
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x10; }
    uint8_t ColPenByFlags() const override { return 0x10; }
    uint8_t PhysicsFlags() const override { return 0; }
    // Engine events go to EssalySysMail.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t WannaPoolShadow() override { return 2; }

    // 1 when handled (see the event list above); others go to the common default.
    int32_t EssalySysMail(NMESysEvent* e);
    // The picture and static while the shell is open.
    void UpdateTVStatic(float dt);

    // The animation table's callbacks; `object` is the character's entity.
    static uint32_t OpenShellCheck(xAnimTransition*, xAnimSingle*, void* object);
    static uint32_t OpenShellDone(xAnimTransition*, xAnimSingle*, void* object);
    static uint32_t CloseShellCheck(xAnimTransition*, xAnimSingle*, void* object);
    static uint32_t CloseShellDone(xAnimTransition*, xAnimSingle*, void* object);
    static uint32_t VirarovGrabCheck(xAnimTransition*, xAnimSingle*, void* object);
    static uint32_t VirarovGrabCB(xAnimTransition*, xAnimSingle*, void* object);
    static uint32_t VirarovGrabStopCB(xAnimTransition*, xAnimSingle*, void* object);

    // The speech: the line's mouth data (none: nothing starts), a talk animation (a number
    // outside 0..3 picks one at random).
    void StartTalking(int32_t anim, iSndGroupHandle group);
    void StopTalking();

    // Where she was placed, the player and the camera.
    xVec3 PlacedPos() const;
    bool PlayerInTalkRange() const;
    bool CameraAway(float rangeSq) const;
    bool TaskBoxRuns() const;

    int32_t talkState = 0;  // 0 idle, 1 prompt, 2 conversation, 3 over
    int32_t shellState = 0; // 0 closed, 1 opening wanted, 2 open, 3 closing wanted
    int32_t screenState = 0; // 0 static, 1 appearing, 2 static out, 3 shown, 4 vanishing, 5 in
    float talkRangeSq = 0.0f;
    float closeRangeSq = 0.0f;
    float farRange = 30.0f;
    float farRangeSq = 900.0f;
    const void* assetRec = nullptr;
    ztextbox* textBox = nullptr;
    ztaskbox* taskBoxA = nullptr;
    ztaskbox* taskBoxB = nullptr;
    int32_t talkAnim = -1;
    iSndGroupHandle speechGroup = nullptr;
    void* jawData = nullptr;
    float jawTime = 0.0f;
    uint8_t celebrate = 0;
    float screenTimer = 0.0f;
    int32_t screenKey = 0;
    uint8_t appearPending = 0;
    uint8_t vanishPending = 0;
    float swayPitch = 0.0f, swayYaw = 0.0f, swayRoll = 0.0f;
    float ampPitch = 0.0f, ratePitch = 0.0f;
    float ampYaw = 0.0f, rateYaw = 0.5f;
    float ampRoll = 0.1f, rateRoll = 1.2f;
    float floatClock = 0.0f;
    float bobStep = 0.003f;
    float bobRate = 1.0f;
    float turnBlend = 0.0f;
    xMat4x3 home{};
    float settleRate = 4.0f;
    float riseSpeed = 0.5f;
    float riseTime = 0.5f;
    float riseScale = 1.0f;
    float staticFadeStep = 0.18f;
    // Whether the record held her words; without them she stays inert.
    uint8_t recordOk = 0;
    // The celebration's end has run for this celebration.
    uint8_t celebrationEnded = 0;
    uint32_t assetPlayer = 0;
};
