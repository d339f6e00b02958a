/*
 * Runs the Essaly character and its companion figures. Setup reads the talk and close ranges, task
 * boxes, text box and player number from the asset record, and system events start and stop talks,
 * the screen and the celebration. Each frame drives a talk state machine, then, for
 * NPC_TYPE_ESSALY only, the screen flicker and the pose. The state fields are shared with the
 * animation table's transition callbacks, which poll shellState and celebrate and advance them as
 * the shell and celebration animations change. HashAnims fills the hash tables lazily before any
 * lookup.
 */
#include "game/enemy/zNMEEssaly.h"

#include "core/anim/xAnim.h"
#include "core/anim/xJaw.h"
#include "core/debug/xDebug.h"
#include "core/entity/xEnt.h"
#include "core/math/xQuat.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMEMsg.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zTaskBox.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>

const char* const g_strz_chumanim[CHUM_ANIM_COUNT] = {
    "Unknown", "Idle01", "Idle02", "Idle03", "Idle04", "Talk01", "Talk02", "Talk03", "Talk04",
};
uint32_t g_hash_chumanim[CHUM_ANIM_COUNT] = {};

const char* const zNMEEssaly::essalyAnims[ESSALY_ANIM_COUNT] = {
    "Unknown", "Celebration01", "Idle01", "Idle02",   "Idle03", "Idle04", "Close01",
    "Open01",  "Opened01",      "Talk01", "Talk02",   "Talk03", "Talk04",
};
uint32_t zNMEEssaly::hashEssalyAnims[ESSALY_ANIM_COUNT] = {};

const zNMEEssaly::ScreenKey zNMEEssaly::tvStaticTimes[7] = {
    {0.0f, 1, 0}, {0.1f, 0, 1}, {0.2f, 1, 0}, {0.3f, 0, 1},
    {0.4f, 1, 0}, {0.5f, 0, 1}, {0.6f, 0, 0},
};
const zNMEEssaly::ScreenKey zNMEEssaly::essalyAppearTimes[7] = {
    {0.0f, 1, 0},  {0.05f, 0, 1}, {0.15f, 1, 0}, {0.25f, 0, 1},
    {0.35f, 1, 0}, {0.45f, 0, 1}, {0.55f, 0, 0},
};
const zNMEEssaly::ScreenKey* zNMEEssaly::currentStaticTimes = zNMEEssaly::tvStaticTimes;
float zNMEEssaly::oldMusicVolume = 0.0f;

namespace Essaly {
const NMEHelpBound::BndData bindInfo = {
    XBOUND_TYPE_SPHERE, 0, 0, 0.7f, {0.0f, 0.75f, 0.35f}, {}, {}};
} // namespace Essaly

namespace {

// The pad bit read in talk state 1, the ±5 height band both range checks use, and the minimum jaw
// time that keeps the jaw moving before the sound reports playing.
constexpr uint32_t kTalkButton = 0x1000;
constexpr float kHeightBand = 5.0f;
constexpr float kMinJawTime = 0.2f;
constexpr float kRiseReset = 0.5f;
constexpr float kSettleSnap = 0.001f;
constexpr float kCelebrateMusicFade = 0.2f;
constexpr float kRestoreMusicFade = 0.75f;
constexpr float kRewardFov = 75.0f;
constexpr uint32_t kOwnerTalkBox = 0x10;
constexpr uint32_t kOwnerPickup = 0x1000;
constexpr uint32_t kTrackReward = 0x80;
// Every entity of this type gets the pickup-complete event when a celebration ends.
constexpr uint32_t kDispatcherType = 30;
// Each screen table has seven keys; stepping past the last ends the sequence.
constexpr int32_t kKeyEnd = 7;
constexpr float kBlend = 0.15f;

// Hashes on first use, so no caller sees an unfilled table.
uint32_t anim(int32_t i) {
    zNMEEssaly::HashAnims();
    return zNMEEssaly::hashEssalyAnims[i];
}

// Walks the model's Next chain: 1 and 2 are the layers UpdateTVStatic calls picture and noise. It
// gives null when the chain is shorter than n.
xModelInstance* instance(const zNMECommon& nme, int32_t n) {
    xModelInstance* m = nme.ent.model;
    for (int32_t i = 0; i < n && m != nullptr; i++)
        m = m->Next;
    return m;
}

// Showing sets both low flag bits; hiding clears only bit 0.
void showInstance(xModelInstance* m, bool on) {
    if (m == nullptr)
        return;
    if (on)
        m->Flags |= 0x3;
    else
        m->Flags &= static_cast<uint16_t>(~0x1u);
}

void setAlpha(xModelInstance* m, float a) {
    if (m != nullptr)
        m->Alpha = a;
}

// The character whose entity the animation player hands to a callback.
zNMEEssaly* essalyOf(void* object) {
    // A non-enemy, or an enemy typed outside NPC_TYPE_ESSALY..NPC_TYPE_LAST, gives null, so every
    // callback leaves such an entity alone.
    xEnt* e = static_cast<xEnt*>(object);
    if (!zNMECommonIsEnemy(e))
        return nullptr;
    zNMECommon* nme = zNMECommonFromEnt(e);
    if (nme->typeId < NPC_TYPE_ESSALY || nme->typeId > NPC_TYPE_LAST)
        return nullptr;
    return static_cast<zNMEEssaly*>(nme);
}

ztaskbox* taskBoxOf(uint32_t id) {
    // An id of 0 or an object of another kind gives null, so a record naming the wrong object
    // leaves that box unset.
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    return b != nullptr && b->kind == &zTaskBoxKind ? reinterpret_cast<ztaskbox*>(b) : nullptr;
}

ztextbox* textBoxOf(uint32_t id) {
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    return b != nullptr && b->kind == &zTextBoxKind ? reinterpret_cast<ztextbox*>(b) : nullptr;
}

// The player's frame position first, then its model's. With neither, this gives false and
// PlayerInTalkRange counts the player as out of range.
bool playerPos(xVec3* out) {
    const xEnt* p = globals.player.ent;
    if (p == nullptr)
        return false;
    if (p->frame != nullptr) {
        *out = p->frame->transform.pos;
        return true;
    }
    if (p->model != nullptr && p->model->Mat != nullptr) {
        *out = p->model->Mat->pos;
        return true;
    }
    return false;
}

xAnimState* addState(xAnimTable* t, const char* name, uint32_t flags, uint32_t user) {
    return xAnimTableNewState(t, name, flags, user, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                              nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
}

void addTran(xAnimTable* t, const char* from, const char* to, xAnimTransitionConditional check,
             xAnimTransitionConditional cb, uint32_t flags, uint16_t priority) {
    // Every transition passes the same kBlend value and no user data.
    xAnimTableNewTransition(t, from, to, check, cb, flags, 0, 0.0f, 0.0f, priority, 0, kBlend,
                            nullptr);
}

void setRotation(xMat4x3* to, const xMat3x3& from) {
    to->right = from.right;
    to->up = from.up;
    to->at = from.at;
}

} // namespace

// The Idle01 hash doubles as the filled flag: once it is nonzero, both tables are taken as filled.
void zNMEEssaly::HashAnims() {
    if (hashEssalyAnims[ESSALY_ANIM_IDLE01] != 0)
        return;
    for (int32_t i = 0; i < ESSALY_ANIM_COUNT; i++)
        hashEssalyAnims[i] = xStrHash(essalyAnims[i]);
    for (int32_t i = 0; i < CHUM_ANIM_COUNT; i++)
        g_hash_chumanim[i] = xStrHash(g_strz_chumanim[i]);
}

// ---- The friendly figure ------------------------------------------------------------------

xAnimTable* zNMEFriendly::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEFriendly", 0);
    if (table == nullptr)
        return nullptr;
    addState(table, "Idle01", 0x10, 1);
    return table;
}

uint32_t zNMEFriendly::AnimPick(int32_t, en_npcgspot, xGoal*) {
    zNMEEssaly::HashAnims();
    // Always the chum table's Idle01, whatever goal or spot asks.
    return g_hash_chumanim[1];
}

// ---- The hint-giver and the figures -------------------------------------------------------

xAnimTable* zNMEEssaly::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEEssaly", 0);
    if (table == nullptr)
        return nullptr;
    // Eight looping states every kind gets; the type then chooses between the shell cycle and the
    // celebration.
    static const char* const kLoops[] = {"Idle01", "Idle02", "Idle03", "Idle04",
                                         "Talk01", "Talk02", "Talk03", "Talk04"};
    for (const char* name : kLoops)
        addState(table, name, 0x10, 1);
    constexpr const char* kIdles = "Idle01 Idle02 Idle03 Idle04";
    if (typeId == NPC_TYPE_ESSALY) {
        addState(table, "Open01", 0x20, 0);
        addState(table, "Opened01", 0x10, 0);
        addState(table, "Close01", 0x20, 0);
        // shellState runs 0 closed, 1 asked to open, 2 open, 3 asked to close. The checks wait for
        // 1 and 3, and the Done callbacks set 2 and then 0 on the transitions out of Open01 and
        // Close01.
        addTran(table, kIdles, "Open01", OpenShellCheck, nullptr, 0, 5);
        addTran(table, "Open01", "Opened01", nullptr, OpenShellDone, 0x10, 0);
        addTran(table, "Opened01", "Close01", CloseShellCheck, nullptr, 0, 5);
        addTran(table, "Close01", "Idle01", nullptr, CloseShellDone, 0x10, 0);
    } else {
        addState(table, "Celebration01", 0x20, 128);
        // Celebration leaves through four idles at priorities 4 to 1. All four ask
        // VirarovGrabStopCB, which guards its steps with celebrationEnded.
        addTran(table, kIdles, "Celebration01", VirarovGrabCheck, VirarovGrabCB, 0, 5);
        addTran(table, "Celebration01", "Idle01", VirarovGrabStopCB, nullptr, 0x10, 4);
        addTran(table, "Celebration01", "Idle02", VirarovGrabStopCB, nullptr, 0x10, 3);
        addTran(table, "Celebration01", "Idle03", VirarovGrabStopCB, nullptr, 0x10, 2);
        addTran(table, "Celebration01", "Idle04", VirarovGrabStopCB, nullptr, 0x10, 1);
    }
    return table;
}

void zNMEEssaly::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    ent.flags &= static_cast<uint8_t>(~0x40u);
}

void zNMEEssaly::Setup() {
    zNMECommon::Setup();
    HashAnims();
    assetRec = dynAsset;
    // Every state, the sway and rise tuning and the ranges start fixed here. Ranges and boxes stay
    // zero or null unless the record below is long enough.
    talkState = 0;
    shellState = 0;
    screenState = 0;
    celebrate = 0;
    appearPending = 0;
    vanishPending = 0;
    screenTimer = 0.0f;
    screenKey = 0;
    swayPitch = swayYaw = swayRoll = 0.0f;
    ampPitch = 0.0f;
    ratePitch = 0.0f;
    ampYaw = 0.0f;
    // With the pitch and yaw amplitudes at 0, the default sway is roll alone, 0.1 at rate 1.2.
    rateYaw = 0.5f;
    ampRoll = 0.1f;
    rateRoll = 1.2f;
    bobStep = 0.003f;
    bobRate = 1.0f;
    settleRate = 4.0f;
    riseSpeed = 0.5f;
    riseTime = 0.5f;
    riseScale = 1.0f;
    staticFadeStep = 0.18f;
    turnBlend = 0.0f;
    farRange = 30.0f;
    // farRangeSq is set as 30² = 900 and is not recomputed from farRange.
    farRangeSq = 900.0f;
    talkRangeSq = 0.0f;
    closeRangeSq = 0.0f;
    textBox = nullptr;
    taskBoxA = nullptr;
    taskBoxB = nullptr;
    assetPlayer = 0;
    recordOk = 0;

    // Her words sit in the record's fixed part, before the links: a record (a generic one, say)
    // too short for them leaves her without ranges or boxes.
    const uint64_t links = 32u * uint64_t(ent.base.linkCount);
    // Each link takes 32 bytes. Example: 3 links in a 200-byte record leave 200 − 96 = 104 bytes,
    // which must reach ESSALY_REC_SIZE. Subtracting only after the size check, in 64 bits, keeps a
    // short record from wrapping round.
    if (dynAsset == nullptr || uint64_t(dynAssetSize) < links ||
        uint64_t(dynAssetSize) - links < ESSALY_REC_SIZE)
        return;
    const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
    // Stored squared so the frame's checks compare squared distances without a root.
    const float talk = rec.f32(ESSALY_REC_TALK_RANGE);
    const float close = rec.f32(ESSALY_REC_CLOSE_RANGE);
    talkRangeSq = talk * talk;
    closeRangeSq = close * close;
    taskBoxA = taskBoxOf(rec.u32(ESSALY_REC_TASKBOX_A));
    textBox = textBoxOf(rec.u32(ESSALY_REC_TEXTBOX));
    // The player number that uses task box A; any other player gets B in talk state 1.
    assetPlayer = rec.u32(ESSALY_REC_PLAYER);
    taskBoxB = taskBoxOf(rec.u32(ESSALY_REC_TASKBOX_B));
    // Process checks this first; without it the character only runs its timers.
    recordOk = 1;
}

void zNMEEssaly::PostSetup() {
    // home is the rotation both the sway and the turn are built on. Without a model it keeps its
    // old value.
    if (ent.model != nullptr && ent.model->Mat != nullptr)
        home = *ent.model->Mat;
}

void zNMEEssaly::Reset() {
    zNMECommon::Reset();
    shellState = 0;
    screenState = 0;
    // Both screen layers made opaque again.
    setAlpha(instance(*this, 1), 1.0f);
    setAlpha(instance(*this, 2), 1.0f);
    riseSpeed = kRiseReset;
    riseTime = kRiseReset;
}

void zNMEEssaly::BUpdate(xVec3* pos) {
    Essaly::bindInfo.UpdateBound(&ent.bound, this, pos);
}

void zNMEEssaly::Render() {
    xEntRender(&ent);
}

// ---- Events -------------------------------------------------------------------------------

int32_t zNMEEssaly::TypeHandleMail(NMEMsg* mail) {
    // Only system events are handled; any other mail returns 0.
    if (mail == nullptr || mail->kind != NME_MSG_SYSEVENT)
        return 0;
    return EssalySysMail(&mail->data.sysevent);
}

int32_t zNMEEssaly::EssalySysMail(NMESysEvent* e) {
    switch (e->event) {
    // State 3 blocks a new prompt until the player leaves talk range.
    case ESSALY_EV_SPEAK_STOP:
        talkState = 3;
        StopTalking();
        return 1;
    case ESSALY_EV_SPEAK_START: {
        talkState = 2;
        if (textBox != nullptr)
            textBox->deactivate();
        // Only 0 to 3 name a talk; anything else (-1 asks for it) picks one at random.
        const float p = e->param[0];
        // Example: 2.7 gives talk 2; 4.0 or −1 gives −1, a random talk.
        const int32_t n = p >= 0.0f && p < 4.0f ? static_cast<int32_t>(p) : -1;
        // The event's widget names the sound group whose first sound carries the jaw data.
        StartTalking(n, xSndMgrGetSoundGroup(e->widgetId));
        return 1;
    }
    case ESSALY_EV_CELEBRATE:
        celebrate = 1;
        return 1;
    case ESSALY_EV_START_CONVERSATION:
        if (textBox != nullptr)
            textBox->deactivate();
        talkState = 2;
        // An open shell stays open; otherwise opening is requested.
        if (shellState != 2)
            shellState = 1;
        return 1;
    case ESSALY_EV_END_CONVERSATION:
        // Without a text box the talk state is left unchanged, though the talk still stops.
        if (textBox != nullptr)
            talkState = 3;
        StopTalking();
        return 1;
    case ESSALY_EV_ESSALY_START:
        // Only from a blank screen, so a second start while a sequence runs is ignored. For
        // players other than 0 and 1, a closed shell jumps straight to open (2), so
        // OpenShellCheck, which waits for 1, does not fire.
        if (screenState == 0) {
            appearPending = 1;
            vanishPending = 0;
            screenTimer = 0.0f;
            screenKey = 0;
            screenState = 1;
            if (shellState == 0 && gCurrentPlayer != 0 && gCurrentPlayer != 1)
                shellState = 2;
        }
        return 1;
    case ESSALY_EV_ESSALY_END:
        // Ending restarts the keys in state 4, whatever state the screen was in.
        appearPending = 0;
        vanishPending = 1;
        screenTimer = 0.0f;
        screenKey = 0;
        screenState = 4;
        return 1;
    default:
        return DfltSysEventMail(e);
    }
}

void zNMEEssaly::StartTalking(int32_t animNo, iSndGroupHandle group) {
    // Without a group, or without jaw data for its first sound, no talk starts and talkAnim is
    // left as it was.
    jawData = group != nullptr ? xJaw_FindData(xSndMgrGetSoundId(group, 0)) : nullptr;
    if (jawData == nullptr)
        return;
    talkAnim = animNo >= 0 && animNo <= 3 ? animNo
                                          : static_cast<int32_t>((xrand_GenRandInt32() >> 13) & 3);
    speechGroup = group;
    jawTime = 0.0f;
    AnimStart(anim(ESSALY_ANIM_TALK01 + talkAnim), 0);
}

void zNMEEssaly::StopTalking() {
    // −1 means not talking, so a repeated stop does nothing.
    if (talkAnim == -1)
        return;
    talkAnim = -1;
    if (ent.model != nullptr && ent.model->Anim != nullptr && ent.model->Anim->NumSingle > 0)
        ent.model->Anim->Single[0].BilinearLerp[0] = 0.0f;
    // The Essaly type goes back to Opened01; the figures go to a random idle.
    if (typeId == NPC_TYPE_ESSALY)
        AnimStart(anim(ESSALY_ANIM_OPENED01), 0);
    else
        AnimStart(anim(ESSALY_ANIM_IDLE01 + static_cast<int32_t>((xrand_GenRandInt32() >> 13) & 3)),
                  0);
}

// ---- The animation callbacks --------------------------------------------------------------

uint32_t zNMEEssaly::OpenShellCheck(xAnimTransition*, xAnimSingle*, void* object) {
    const zNMEEssaly* e = essalyOf(object);
    return e != nullptr && e->shellState == 1 ? 1u : 0u;
}

uint32_t zNMEEssaly::OpenShellDone(xAnimTransition*, xAnimSingle*, void* object) {
    if (zNMEEssaly* e = essalyOf(object))
        e->shellState = 2;
    return 1;
}

uint32_t zNMEEssaly::CloseShellCheck(xAnimTransition*, xAnimSingle*, void* object) {
    const zNMEEssaly* e = essalyOf(object);
    return e != nullptr && e->shellState == 3 ? 1u : 0u;
}

uint32_t zNMEEssaly::CloseShellDone(xAnimTransition*, xAnimSingle*, void* object) {
    if (zNMEEssaly* e = essalyOf(object)) {
        e->shellState = 0;
        e->screenState = 0;
        // A model of fewer than three instances has no layers to reset.
        setAlpha(instance(*e, 1), 1.0f);
        setAlpha(instance(*e, 2), 1.0f);
    }
    return 1;
}

uint32_t zNMEEssaly::VirarovGrabCheck(xAnimTransition*, xAnimSingle*, void* object) {
    const zNMEEssaly* e = essalyOf(object);
    return e != nullptr && e->celebrate != 0 ? 1u : 0u;
}

uint32_t zNMEEssaly::VirarovGrabCB(xAnimTransition*, xAnimSingle*, void* object) {
    if (zNMEEssaly* e = essalyOf(object)) {
        e->celebrate = 0;
        // Cleared so the stop steps run once for this celebration.
        e->celebrationEnded = 0;
    }
    zCameraSetReward(1);
    zCameraDisableInput();
    // Music is remembered and lowered only when no talk box owns the controls. VirarovGrabStopCB
    // restores it under the same test, so the two stay paired.
    if ((globals.player.controlOwner & kOwnerTalkBox) == 0) {
        oldMusicVolume = zMusicGetCurrentVolume();
        zMusicSetVolume(gDialogueMusicLevel, kCelebrateMusicFade);
    }
    return 1;
}

uint32_t zNMEEssaly::VirarovGrabStopCB(xAnimTransition*, xAnimSingle*, void* object) {
    zNMEEssaly* e = essalyOf(object);
    if (e == nullptr || e->typeId != 102)
        return 0;
    const xAnimSingle* s = e->AnimCurSingle();
    // Only while Celebration01 is the current state.
    if (s == nullptr || s->State == nullptr || s->State->ID != anim(ESSALY_ANIM_CELEBRATION01))
        return 0;
    // The four end transitions of the celebration all ask this check as it ends: its steps
    // run once for the celebration, not once per transition.
    if (e->celebrationEnded != 0)
        return 0;
    e->celebrationEnded = 1;
    // The end steps: an armed autosave, reward camera off with a field of view of 75, music
    // restored, input and player control back, and the pickup-complete event to type 30.
    if (globals.autoSaveArmed != 0)
        zSaveLoad_TriggerAutoSave();
    zCameraEnableTracking(kTrackReward);
    globals.camera.fov = kRewardFov;
    zCameraSetReward(0);
    if ((globals.player.controlOwner & kOwnerTalkBox) == 0)
        zMusicSetVolume(oldMusicVolume, kRestoreMusicFade);
    zCameraEnableInput();
    zEntPlayerControlOn(kOwnerPickup);
    zEntEventAllOfType(ESSALY_EV_TOKEN_PICKUP_COMPLETE, kDispatcherType);
    return 0;
}

// ---- The frame ----------------------------------------------------------------------------

xVec3 zNMEEssaly::PlacedPos() const {
    // The placed position, which is the reference for both range checks and the settle; the origin
    // when there is no asset.
    if (ent.asset == nullptr)
        return {};
    return {ent.asset->pos[0].get(), ent.asset->pos[1].get(), ent.asset->pos[2].get()};
}

bool zNMEEssaly::PlayerInTalkRange() const {
    xVec3 p;
    if (!playerPos(&p))
        return false;
    const xVec3 h = PlacedPos();
    const float dx = p.x - h.x;
    const float dz = p.z - h.z;
    const float dy = p.y - h.y;
    // Horizontal distance against the talk range, height within ±5. Example: talk range 4 gives
    // 16; a player 3 across and 3 along gives 18 > 16, so out of range.
    return dx * dx + dz * dz <= talkRangeSq && dy <= kHeightBand && dy >= -kHeightBand;
}

bool zNMEEssaly::CameraAway(float rangeSq) const {
    // For player 2 the camera is never away, so the figure keeps its full visual work and the
    // close range never shuts the shell.
    if (gCurrentPlayer == 2)
        return false;
    const xVec3& c = zCamGetMatrix()->pos;
    const xVec3 h = PlacedPos();
    const float dx = c.x - h.x;
    const float dz = c.z - h.z;
    const float dy = c.y - h.y;
    // Uses >= here, so a stored close range of 0 counts the camera as always away.
    return dx * dx + dz * dz >= rangeSq || dy > kHeightBand || dy < -kHeightBand;
}

bool zNMEEssaly::TaskBoxRuns() const {
    // is_running is a static check, not tied to either of her boxes.
    return (taskBoxA != nullptr || taskBoxB != nullptr) && ztaskbox::is_running();
}

void zNMEEssaly::Process(float dt) {
    // A record without her words leaves her inert.
    if (recordOk == 0) {
        Common_TimerUpd(dt);
        return;
    }

    // 1. Talking.
    const bool flagsOk = xEntIsVisible(&ent);
    // talkState: 0 out of range, 1 prompting, 2 talking, 3 finished until the player leaves range.
    switch (talkState) {
    case 0:
        // Entering range shows the prompt and asks the shell to open. A camera beyond the close
        // range closes the shell unless it is already closed or closing.
        if (flagsOk && !TaskBoxRuns()) {
            if (PlayerInTalkRange()) {
                if (textBox != nullptr)
                    textBox->activate(false);
                talkState = 1;
                shellState = 1;
            } else if (CameraAway(closeRangeSq) && shellState != 0 && shellState != 3) {
                shellState = 3;
            }
        }
        break;
    case 1:
        if (PlayerInTalkRange() && flagsOk && !TaskBoxRuns()) {
            const _tagxPad* pad = globals.pad[0];
            // The talk button starts the task box for the current player and marks the shell open
            // and the talk begun.
            if (pad != nullptr && (pad->pressed & kTalkButton) != 0) {
                if (textBox != nullptr)
                    textBox->deactivate();
                ztaskbox* box = static_cast<int32_t>(assetPlayer) == gCurrentPlayer ? taskBoxA
                                                                                     : taskBoxB;
                if (box != nullptr)
                    box->start_talk(nullptr);
                shellState = 2;
                talkState = 2;
            }
            // While prompting, the shell is kept opening or open.
            if (shellState != 1 && shellState != 2)
                shellState = 1;
        } else {
            if (textBox != nullptr)
                textBox->deactivate();
            talkState = 0;
            // Rewound so the rise plays again before the float resumes.
            riseTime = kRiseReset;
        }
        break;
    case 2:
        if (!TaskBoxRuns()) {
            talkState = 3;
            StopTalking();
        } else if (jawData != nullptr) {
            // The jaw follows the speech while it plays, and for at least 0.2 s even before the
            // sound starts. When the speech ends, the shell is left open and the talk stops.
            if (jawTime < kMinJawTime || xSndMgrIsPlaying(speechGroup)) {
                jawTime += dt;
                const float v = xJaw_EvalData(jawData, jawTime);
                if (ent.model != nullptr && ent.model->Anim != nullptr &&
                    ent.model->Anim->NumSingle > 0)
                    ent.model->Anim->Single[0].BilinearLerp[0] = v;
            } else {
                shellState = 2;
                StopTalking();
            }
        }
        break;
    case 3:
        if (!PlayerInTalkRange()) {
            talkState = 0;
            riseTime = kRiseReset;
        }
        break;
    default:
        break;
    }

    // 2. Far away: no visual work, no pooled shadows.
    if (CameraAway(farRangeSq)) {
        Common_TimerUpd(dt);
        ShadStufIAmDead();
        return;
    }

    // 3. Shadows.
    ShadStufUpdate();

    xMat4x3* mat = ent.model != nullptr ? ent.model->Mat : nullptr;
    if (typeId != NPC_TYPE_ESSALY) {
        // 4. The figures only idle, talk and celebrate.
        const xAnimSingle* s = AnimCurSingle();
        xprintf("Anim State:%15s\n",
                s != nullptr && s->State != nullptr && s->State->Name != nullptr ? s->State->Name
                                                                                 : "");
        Common_TimerUpd(dt);
        return;
    }

    // 5. The screen.
    switch (shellState) {
    case 2:
        UpdateTVStatic(dt);
        break;
    case 0:
        showInstance(instance(*this, 1), true);
        showInstance(instance(*this, 2), true);
        screenTimer = 0.0f;
        screenKey = 0;
        break;
    default:
        screenTimer = 0.0f;
        screenKey = 0;
        break;
    }

    const xVec3 placed = PlacedPos();
    if (mat == nullptr) {
        Common_TimerUpd(dt);
        return;
    }

    // 6. The car and the pair stand her still at her place.
    if (gCurrentPlayer != 0 && gCurrentPlayer != 1) {
        // −1 makes a return to players 0 or 1 float at once instead of rising.
        riseTime = -1.0f;
        mat->pos = placed;
        Common_TimerUpd(dt);
        return;
    }

    // 7. Her pose.
    if (shellState == 0) {
        // Closed, idle and done rising: y takes a sine nudge each frame. The rotation is rebuilt
        // from home before the sway, so the sway never builds up.
        if (talkState == 0 && riseTime <= 0.0f) {
            floatClock += dt;
            mat->pos.y += bobStep * std::sin(bobRate * floatClock);
            setRotation(mat, home);
            swayYaw = ampYaw * std::sin(rateYaw * floatClock);
            swayPitch = ampPitch * std::sin(ratePitch * floatClock);
            swayRoll = ampRoll * std::sin(rateRoll * floatClock);
            xMat3x3 sway;
            xMat3x3Euler(&sway, swayYaw, swayPitch, swayRoll);
            xMat4x3RMul3x3(mat, &sway, mat);
            turnBlend = 0.0f;
        } else if (riseTime > 0.0f) {
            mat->pos.y += riseScale * riseSpeed * dt / 0.5f;
            riseTime -= riseScale * dt;
            if (riseTime < 0.0f)
                riseTime = -1.0f;
        }
    } else {
        // Restarted so the next float starts at sin(0).
        floatClock = 0.0f;
        const float gap = placed.y - mat->pos.y;
        // Within 0.001 of the placed height it snaps to the placed position, x and z too.
        // Otherwise y closes settleRate·gap·dt each frame; for example gap 1, rate 4 and dt 1/60
        // give about 0.067.
        if (std::fabs(gap) <= kSettleSnap)
            mat->pos = placed;
        else
            mat->pos.y += settleRate * gap * dt;
        // turnBlend climbs at settleRate a second, so at 4 the slerp from the last sway to home
        // with its at axis reversed takes a quarter second. Past 1 it is parked at 1.05 and the
        // rotation is left as last written.
        if (turnBlend > 1.0f) {
            turnBlend = 1.05f;
        } else {
            xMat3x3 sway;
            xMat3x3Euler(&sway, swayYaw, swayPitch, swayRoll);
            xQuat q0, q1, r;
            xQuatFromMat(&q0, &sway);
            xMat3x3 pose{};
            pose.right = home.right;
            pose.up = home.up;
            pose.at = {-home.at.x, -home.at.y, -home.at.z};
            xQuatFromMat(&q1, &pose);
            xQuatSlerp(&r, &q0, &q1, turnBlend);
            xMat3x3 rot;
            xQuatToMat(&r, &rot);
            // The slerped rotation is applied on top of home, not on the previous frame's matrix.
            setRotation(mat, home);
            xMat4x3RMul3x3(mat, &rot, mat);
            turnBlend += settleRate * dt;
        }
    }

    // 8. The countdowns.
    Common_TimerUpd(dt);
}

void zNMEEssaly::UpdateTVStatic(float dt) {
    // Either layer may be missing. Without the noise layer, the fades end at once.
    xModelInstance* picture = instance(*this, 1);
    xModelInstance* noise = instance(*this, 2);
    // screenState: 0 idle flicker, 1 appearing, 2 noise fading out, 3 shown, 4 vanishing, 5 noise
    // fading back in.
    switch (screenState) {
    case 3:
        return;
    case 2:
        screenTimer += dt;
        // Per frame, whatever the frame's length: six frames from opaque to clear.
        if (noise != nullptr) {
            noise->Alpha -= staticFadeStep;
            if (noise->Alpha < 0.0f) {
                noise->Alpha = 0.0f;
                screenState = 3;
                screenTimer = 0.0f;
                screenKey = 0;
            }
        } else {
            screenState = 3;
            screenTimer = 0.0f;
            screenKey = 0;
        }
        return;
    case 5:
        screenTimer += dt;
        if (noise != nullptr) {
            // The mirror of the fade-out: about six frames back to opaque, then the screen returns
            // to the idle flicker.
            noise->Alpha += staticFadeStep;
            if (noise->Alpha > 1.0f) {
                noise->Alpha = 1.0f;
                screenState = 0;
                screenTimer = 0.0f;
                screenKey = 0;
            }
        } else {
            screenState = 0;
            screenTimer = 0.0f;
            screenKey = 0;
        }
        return;
    default:
        break;
    }

    if (screenState == 1) {
        // The appear runs only during a talk and the vanish only outside one; the idle flicker
        // also pauses while talking.
        if (appearPending == 0 || screenTimer < 0.0f || talkState != 2)
            return;
        currentStaticTimes = essalyAppearTimes;
    } else if (screenState == 4) {
        if (vanishPending == 0 || screenTimer < 0.0f || talkState == 2)
            return;
        // The vanish replays the appear table; tvStaticTimes drives only the idle flicker.
        currentStaticTimes = essalyAppearTimes;
    } else {
        if (screenTimer < 0.0f || talkState == 2)
            return;
        currentStaticTimes = tvStaticTimes;
    }

    const ScreenKey* keys = currentStaticTimes;
    screenTimer += dt;
    // A key applies only while the timer lies between its time and the next key's. Example: at
    // 0.25 s the idle table's key 2 (0.2 to 0.3) sets both layers. The seventh key only marks the
    // end.
    if (screenKey >= 0 && screenKey < 6 && keys[screenKey].time <= screenTimer &&
        screenTimer < keys[screenKey + 1].time) {
        showInstance(picture, keys[screenKey].showPicture != 0);
        showInstance(noise, keys[screenKey].showStatic != 0);
    }
    // Advances at most one key per frame once the timer passes its time, so a long frame makes the
    // table lag.
    if (screenKey >= 0 && screenKey < kKeyEnd && screenTimer > keys[screenKey].time)
        screenKey++;

    // At the end, the appear hands over to the fade-out (2). The vanish clears the noise first and
    // hands over to the fade-in (5), and the idle flicker just restarts.
    if (screenKey >= kKeyEnd) {
        screenTimer = 0.0f;
        screenKey = 0;
        if (screenState == 1) {
            appearPending = 0;
            screenState = 2;
        } else if (screenState == 4) {
            vanishPending = 0;
            screenState = 5;
            setAlpha(noise, 0.0f);
        }
    }
}
