/*
 * Keeps the sound groups read from packs and the table of voices that play them. A group lookup
 * finds the pack asset by id and binds it to a record in a fixed table, which is pruned of
 * unloaded assets when it fills; groups made at run time live in the level heap instead. Voices
 * [0, XSND_REAL_VOICES) have platform channels and the rest are virtual. A looping 3D sound that
 * leaves its range is parked on a virtual voice and moved back to a real one when it returns.
 * xSndMgrPlay picks an entry, applies the voice caps, fills a voice and tests its range before
 * starting it. Each frame the listener is refreshed before every voice's position is updated.
 */
#include "core/snd/xSndMgr.h"
#include "core/snd/xSoundFX.h"

#include "core/cutscene/xCutscene.h"
#include "core/debug/xDebug.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "platform/snd/iSnd.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// State shared with the platform layer through the service table registered below: the voices, the
// listener and camera, the player matrices and the paused bits.
xSndGlobals gSnd;

namespace {

// Records of the pack groups looked up since the table was last pruned.
constexpr int GROUP_RECORDS = 1024;
// A record whose view is empty is free; the others tie an asset's data pointer to its id and name.
xSndGroup sGroups[GROUP_RECORDS];
int sGroupsUsed = 0; // records 0 .. sGroupsUsed - 1 have been handed out

// Runs at power-on and from xSndMgrInit, and drops every record, including those still in use.
void forgetGroups() {
    for (xSndGroup& g : sGroups)
        g = xSndGroup{};
    sGroupsUsed = 0;
}
// The records point into memory that a power-on lays out anew.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetGroups);

// A record that no open pack provides any more reads as the null group; it is free for the
// next asset looked up.
void pruneGroups() {
    for (int i = 0; i < sGroupsUsed; i++) {
        xSndGroup& g = sGroups[i];
        if (g.record.empty())
            continue;
        const uint32_t id = g.assetId;
        // The record is freed when the id no longer resolves to the same data pointer, whether the
        // asset is gone or now sits elsewhere.
        if (xSTFindAsset(id, nullptr) != g.record.data) {
            g = xSndGroup{};
            continue;
        }
        // The pack's names may have been laid out anew with the packs around it.
        g.name = xSTAssetName(id);
    }
    // Only trailing free records are trimmed. With 5 in use and records 3 and 4 empty, the count
    // drops to 3; a free record in the middle stays for groupRecordFor to reuse.
    while (sGroupsUsed > 0 && sGroups[sGroupsUsed - 1].record.empty())
        sGroupsUsed--;
}

// Repeated lookups of one asset share one record. Otherwise the first free record is used, then a
// fresh one. Null only when all 1024 are handed out and none is free.
xSndGroup* groupRecordFor(void* data) {
    xSndGroup* free = nullptr;
    for (int i = 0; i < sGroupsUsed; i++) {
        if (sGroups[i].record.data == data)
            return &sGroups[i];
        if (free == nullptr && sGroups[i].record.empty())
            free = &sGroups[i];
    }
    if (free == nullptr && sGroupsUsed < GROUP_RECORDS)
        free = &sGroups[sGroupsUsed++];
    return free;
}

const xSndGroupHeader* headerOf(iSndGroupHandle group) {
    return group != nullptr ? group->record.at<xSndGroupHeader>(0) : nullptr;
}

// Handed to the platform as its allocator, so its allocations go to the active level heap.
void* activeLevelAlloc(uint32_t size) {
    return xMemAlloc(gActiveHeap, size, 0);
}

} // namespace

// One block holds the xSndGroup followed by its record: a header, then count entries. Asset id 0
// and an empty name mark it as made at run time, and it never enters the pruned table. The
// defaults are 10 voices, priority 128, radii 25 and 100, and for each entry volume 1 with a pitch
// range of 0..0.
iSndGroupHandle xSndMgr_AllocGroup(uint8_t count) {
    const uint32_t recordBytes = sizeof(xSndGroupHeader) + sizeof(xSndGroupEntry) * count;
    uint8_t* block =
        static_cast<uint8_t*>(xMemAlloc(gActiveHeap, sizeof(xSndGroup) + recordBytes, 0));
    if (block == nullptr)
        return nullptr;
    xSndGroup* group = new (block) xSndGroup{};
    group->record = xAssetView(block + sizeof(xSndGroup), recordBytes);
    group->assetId = 0;
    group->name = "";
    xSndGroupHeader* head = group->record.at<xSndGroupHeader>(0);
    head->choiceState = 0;
    head->count = count;
    head->choiceCounter = 0;
    head->maxVoices = 10;
    head->priority = 128;
    head->flags = 0;
    head->category = 0;
    head->magic = XSND_GROUP_MAGIC;
    head->innerRadius = 25.0f;
    head->outerRadius = 100.0f;
    for (uint32_t i = 0; i < count; i++) {
        xSndGroupEntry* e = xSndMgrGroupEntry(group, i);
        e->soundId = 0;
        e->volume = 1.0f;
        e->pitchLower = 0.0f;
        e->pitchUpper = 0.0f;
    }
    return group;
}

// Id 0 or an id that no open pack holds gives null. When the table is full it is pruned once and
// the lookup tried again.
iSndGroupHandle xSndMgrGetSoundGroup(uint32_t id) {
    if (id == 0)
        return nullptr;
    uint32_t size = 0;
    void* data = xSTFindAsset(id, &size);
    if (data == nullptr)
        return nullptr;
    xSndGroup* group = groupRecordFor(data);
    if (group == nullptr) {
        pruneGroups();
        group = groupRecordFor(data);
        if (group == nullptr)
            return nullptr;
    }
    // The view, id and name are refreshed on every lookup, so a record found again follows the
    // pack's current layout.
    group->record = xAssetView(data, size);
    group->assetId = id;
    group->name = xSTAssetName(id);
    const xSndGroupHeader* head = group->record.at<xSndGroupHeader>(0);
    // Rejected when the view lacks room for the header plus count entries or the magic differs.
    if (head == nullptr ||
        !group->record.fits(sizeof(xSndGroupHeader), sizeof(xSndGroupEntry), head->count) ||
        head->magic != XSND_GROUP_MAGIC)
        return nullptr;
    return group;
}

// 0 for a null handle, so callers can loop over the entries without a separate check.
uint32_t xSndMgrGetSoundCount(iSndGroupHandle group) {
    const xSndGroupHeader* head = headerOf(group);
    return head != nullptr ? head->count : 0;
}

uint32_t xSndMgrGetSoundId(iSndGroupHandle group, uint32_t index) {
    const xSndGroupEntry* e = xSndMgrGroupEntry(group, index);
    return e != nullptr ? uint32_t(e->soundId) : 0;
}

xSndGroupHeader* xSndMgrGroupHeader(iSndGroupHandle group) {
    return group != nullptr ? group->record.at<xSndGroupHeader>(0) : nullptr;
}

// Null for a null group or an index at or past count. The offset is computed in 64 bits before the
// view checks it; index 2 lies at the header size plus two entry sizes.
xSndGroupEntry* xSndMgrGroupEntry(iSndGroupHandle group, uint32_t index) {
    const xSndGroupHeader* head = headerOf(group);
    if (head == nullptr || index >= head->count)
        return nullptr;
    return group->record.at<xSndGroupEntry>(sizeof(xSndGroupHeader) +
                                            uint64_t(index) * sizeof(xSndGroupEntry));
}

// Only records in the lookup table are searched; a null pointer never matches.
const xSndGroup* xSndMgrGroupRecordOf(const void* assetData) {
    for (int i = 0; i < sGroupsUsed; i++)
        if (assetData != nullptr && sGroups[i].record.data == assetData)
            return &sGroups[i];
    return nullptr;
}

// The choice state and counter live in the group's header. Successive plays of the same group
// therefore carry on one sequence under the header's rule. xrand_RandomChoice updates the local
// copies, which are then written back. A null group gives index 0.
uint32_t xSndMgr_ChooseEntry(iSndGroupHandle group) {
    xSndGroupHeader* head = xSndMgrGroupHeader(group);
    if (head == nullptr)
        return 0;
    unsigned int state = head->choiceState;
    unsigned char counter = head->choiceCounter;
    const unsigned int index = xrand_RandomChoice(state, counter, head->count,
                                                  static_cast<xRandomChoiceRule>(head->choiceRule));
    head->choiceState = state;
    head->choiceCounter = counter;
    return index;
}

bool xSndMgr_EntryPitchBounds(iSndGroupHandle group, uint32_t index, float* lower, float* upper) {
    xSndGroupEntry* e = xSndMgrGroupEntry(group, index);
    if (e == nullptr)
        return false;
    // A bound of exactly 100 counts as unset. Both bounds are zeroed in the entry itself, which
    // for a pack group is the asset's data, so later reads see 0..0.
    if (float(e->pitchLower) == 100.0f || float(e->pitchUpper) == 100.0f) {
        e->pitchLower = 0.0f;
        e->pitchUpper = 0.0f;
    }
    *lower = e->pitchLower;
    *upper = e->pitchUpper;
    return true;
}

// ---------------------------------------------------------------------------------------
// Voices, categories and the listener.

namespace {

// Caps a voice's distance, and stands in for the outer radius of a 3D voice that has none.
constexpr float FAR_AWAY = 100000.0f;
constexpr float ONE_SHOT_REACH = 1.2f; // a one-shot this much beyond its range is not started
// Base priority of a voice whose sound record is streamed, used in place of the group's priority.
constexpr uint8_t STREAM_PRIORITY = 224;
constexpr float SCENE_DAMPING = 0.23f;
constexpr float CATEGORY_5_DAMPING = 0.435f;
// One paused bit in stateFlags per category. Category 4 has none, so it never reads as paused and
// a remembered pause never includes it.
constexpr uint32_t PAUSED_BITS[XSND_CAT_COUNT] = {0x4, 0x8, 0x10, 0x20, 0, 0x40};

// Each hook may be null, and every use checks for that.
xSndMgrGameHooks sGame{};
float sUserVolume[XSND_CAT_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
// Subtracted from the user volume by xSndMgrGetDampedVolume; set for each scene in
// xSndMgrSceneInit.
float sDamping[XSND_CAT_COUNT];
// The effect last sent to the platform, so that setting the same one again sends nothing.
xSndEffect m_eCurrentEffect = 0;

// This also sets every user volume to 1. xSndMgrInit later sets music to 0.8.
void voicesPowerOn() {
    // The voices name the sounds of the run switched off, in memory a new run lays out anew:
    // none plays until the new run's start-up.
    std::memset(static_cast<void*>(&gSnd), 0, sizeof(gSnd));
    for (xSndVoiceInfo& v : gSnd.voices)
        v.handle = -1;
    for (float& v : sUserVolume)
        v = 1.0f;
    for (float& d : sDamping)
        d = 0.0f;
    m_eCurrentEffect = 0;
}
const bool sVoicesPowerOnHooked = hostAddPowerOnHook(voicesPowerOn);

bool cutscenePlaying() {
    return sGame.cutscenePlaying != nullptr && sGame.cutscenePlaying();
}

// 0 without a hook, which makes every entity velocity zero.
float frameTime() {
    return sGame.frameTime != nullptr ? sGame.frameTime() : 0.0f;
}

// Selector -3 takes every category, -2 every one but music, and any other value one exact
// category.
bool inCategory(int16_t category, int16_t selector) {
    return selector == -3 || (selector == -2 && category != XSND_CAT_MUSIC) || category == selector;
}

// Selector -3 gives 0x4|0x8|0x10|0x20|0x40 = 0x7C. A single category gives its own bit, or 0 for
// category 4.
uint32_t pausedBits(int16_t selector) {
    uint32_t bits = 0;
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        if (inCategory(c, selector))
            bits |= PAUSED_BITS[c];
    return bits;
}

// Compares addresses, so it only works for voices inside gSnd.voices.
bool isReal(const xSndVoiceInfo& v) {
    return &v < gSnd.voices + XSND_REAL_VOICES;
}

// A null record, as for an external stream, counts as not looping.
bool recordLoops(const iSndSoundRecord* record) {
    return record != nullptr && (record->flags & ISND_SOUND_LOOP) != 0;
}

bool loops(const xSndVoiceInfo& v) {
    return recordLoops(v.soundInfo);
}

// Flags 0 frees the slot for xSndMgr_GetFreeVirtualVoiceInfo. Position, radii and volume stay as
// they were.
void clearVoice(xSndVoiceInfo& v) {
    v.flags = 0;
    v.soundId = 0;
    v.group = nullptr;
    v.handle = -1;
    v.channel = -1;
    v.stream = nullptr;
}

// A real voice stops on the kit; a parked one is cleared whole; one waiting for its stream
// only leaves use (the platform drops it from its queue).
void stopVoice(xSndVoiceInfo& v) {
    if (isReal(v)) {
        iSndStop(&v);
        v.flags &= ~uint32_t(XSND_VOICE_IN_USE);
    } else if (v.flags & XSND_VOICE_PARKED) {
        clearVoice(v);
    } else {
        v.flags &= ~uint32_t(XSND_VOICE_IN_USE);
    }
}

float length(const xVec3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

xVec3 sub(const xVec3& a, const xVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Velocity of an entity over the last frame; zero for a frame too short to tell.
xVec3 entityVelocity(const xEnt* ent, float minFrame) {
    const float dt = frameTime();
    // The frame must be longer than minFrame either way. With minFrame 0.01, a 0.005 frame gives
    // zero velocity rather than dividing by a tiny dt.
    if (ent->frame == nullptr || !(dt > minFrame || dt < -minFrame))
        return {0.0f, 0.0f, 0.0f};
    const xVec3 d = sub(ent->frame->transform.pos, ent->frame->prevTransform.pos);
    return {d.x / dt, d.y / dt, d.z / dt};
}

// Reads the model matrix's position. Returns false without a model or matrix and leaves pos
// untouched.
bool entityPosition(const xEnt* ent, xVec3* pos) {
    if (ent->model == nullptr || ent->model->Mat == nullptr)
        return false;
    *pos = ent->model->Mat->pos;
    return true;
}

// Listener mode 1 hears a sound far from the player but near the camera closer than it is:
// pulled toward the player to the mean of its distances to both.
xVec3 audiblePosition(const xVec3& pos) {
    if (gSnd.listenerMode != 1)
        return pos;
    const xVec3& player = gSnd.playerMat.pos;
    const float dP = length(sub(pos, player));
    const float dC = length(sub(pos, gSnd.cameraMat.pos));
    if (dP <= dC)
        return pos;
    // With 40 to the player and 10 to the camera, k = 50 / 80 = 0.625. The sound is placed 25 from
    // the player in the same direction, the mean of 40 and 10.
    const float k = (dP + dC) / (2.0f * dP);
    const xVec3 d = sub(pos, player);
    return {player.x + d.x * k, player.y + d.y * k, player.z + d.z * k};
}

// A looping sound out of range waits on a virtual voice; false when none is free.
bool park(xSndVoiceInfo& v) {
    xSndVoiceInfo* to = xSndMgr_GetFreeVirtualVoiceInfo();
    if (to == nullptr)
        return false;
    *to = v;
    iSndStop(&v);
    clearVoice(v);
    to->channel = -1;
    to->flags |= XSND_VOICE_PARKED;
    return true;
}

// A parked sound back in range gets a real voice again, when one is to be had.
void setAudible(xSndVoiceInfo& parked) {
    // When no real voice is free, or the platform fails to start it, the parked copy stays as it
    // is. The next position update tries again.
    xSndVoiceInfo* v = iSndGetFreeVoiceInfo(parked.priority, parked.flags);
    if (v == nullptr)
        return;
    *v = parked;
    v->flags &= ~uint32_t(XSND_VOICE_PARKED);
    v->channel = -1;
    if (!iSndPlay(v)) {
        v->flags = 0;
        v->channel = -1;
        return;
    }
    // Handle and category are read before clearVoice wipes them. xSndMgrPause then finds the new
    // real voice by that handle.
    const iSndHandle handle = parked.handle;
    const int16_t category = parked.category;
    clearVoice(parked);
    if (xSndMgrIsPaused(category))
        xSndMgrPause(handle, true);
}

// Modes 0 and 1 take orientation from the camera and velocity from the player. Position comes from
// the player in mode 1 and the camera in mode 0. Other modes leave the listener untouched.
void refreshListener() {
    if (gSnd.listenerMode == 0 || gSnd.listenerMode == 1) {
        gSnd.listenerRight = gSnd.cameraMat.right;
        gSnd.listenerUp = gSnd.cameraMat.up;
        gSnd.listenerAt = gSnd.cameraMat.at;
        gSnd.listenerPos = gSnd.listenerMode == 1 ? gSnd.playerMat.pos : gSnd.cameraMat.pos;
        gSnd.listenerVel = gSnd.playerVel;
    }
}

void updatePositions() {
    // Refreshed first, because each voice's distance and Doppler factor are measured from the
    // listener.
    refreshListener();
    for (xSndVoiceInfo& v : gSnd.voices)
        xSndMgr_UpdateVoicePosition(&v);
}

void resetEffect() {
    if (m_eCurrentEffect != 0) {
        m_eCurrentEffect = 0;
        // Sent only when an effect was set, so repeated resets do not reach the platform.
        iSndSetEnvironmentalEffect(0);
    }
}

void managerPrint(const char* format, ...) {
    // The engine's debug print takes no argument list; the line is only formatted here.
    char line[128];
    va_list ap;
    va_start(ap, format);
    // Lines longer than 127 characters are cut short.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    xprintf("%s", line);
}

iSndManager managerServices() {
    // Aggregate order must follow iSndManager's fields, because the platform calls back through
    // them.
    return {&gSnd,
            xSndMgr_SetInaudible,
            xSndMgrStopSounds,
            xSndMgrIsPaused,
            xSndMgrGetUserVolume,
            xSndMgrSetUserVolume,
            xSndMgrPauseSounds,
            xSndMgrUpdate,
            xSndMgrGetDampedVolume,
            xSndMgrGetEffect,
            cutscenePlaying,
            iCSSoundGetData,
            managerPrint};
}

// The platform layer knows the voice table from the start, so that the voice queries answer
// before the manager has started.
const bool sManagerRegistered = (iSndSetManager(managerServices()), true);

} // namespace

// Copied whole; members left null disable the cutscene check, the frame time and the scene id.
void xSndMgrSetGameHooks(const xSndMgrGameHooks& hooks) {
    sGame = hooks;
}

void xSndMgrInit() {
    forgetGroups();
    // Cleared before the platform is told of the manager and started, so iSndInit sees an empty
    // voice table.
    std::memset(static_cast<void*>(&gSnd), 0, sizeof(gSnd));
    iSndSetEngineServices(
        {xSTAssetCountByType, xSTGetAssetInfoByType, xST_xAssetID_VJPFullPath, activeLevelAlloc});
    iSndSetManager(managerServices());
    iSndInit();
    for (xSndVoiceInfo& v : gSnd.voices) {
        v.flags = 0;
        v.group = nullptr;
        v.handle = -1;
    }
    // Music starts at 0.8 and every other category at 1.
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        sUserVolume[c] = c == XSND_CAT_MUSIC ? 0.8f : 1.0f;
    gSnd.listenerMode = 1;
    m_eCurrentEffect = 0;
    iSndSetEnvironmentalEffect(0);
    iSndSuspendCD(1);
}

void xSndMgrExit() {
    iSndExit();
}

// Prunes the groups of packs gone with the last scene and drops any effect. Categories 0..2 and
// music are damped by 0.23, except that music is undamped in the listed scenes. Category 4 is
// undamped and 5 is damped by 0.435.
void xSndMgrSceneInit() {
    pruneGroups();
    resetEffect();
    for (int c = 0; c < 3; c++)
        sDamping[c] = SCENE_DAMPING;
    static const uint32_t kUndampedMusic[] = {
        xFourCC('B', '1', '0', '1'), xFourCC('B', '2', '0', '1'), xFourCC('B', '4', '0', '1'),
        xFourCC('D', 'E', '0', '2'), xFourCC('T', 'R', '0', '1'), xFourCC('S', 'C', '0', '2')};
    const uint32_t scene = sGame.sceneId != nullptr ? sGame.sceneId() : 0;
    sDamping[XSND_CAT_MUSIC] = SCENE_DAMPING;
    for (uint32_t id : kUndampedMusic)
        if (scene == id)
            sDamping[XSND_CAT_MUSIC] = 0.0f;
    sDamping[4] = 0.0f;
    sDamping[5] = CATEGORY_5_DAMPING;

    // Camera, player and listener sit far off, so no 3D sound is in range until the game supplies
    // real matrices.
    xMat4x3 far{};
    far.right = {0.0f, 1.0f, 0.0f};
    far.up = {0.0f, 0.0f, 1.0f};
    far.at = {1.0f, 0.0f, 0.0f};
    far.pos = {999999.0f, 999999.0f, 999999.0f};
    gSnd.cameraMat = far;
    gSnd.playerMat = far;
    gSnd.listenerRight = far.right;
    gSnd.listenerUp = far.up;
    gSnd.listenerAt = far.at;
    gSnd.listenerPos = far.pos;
    gSnd.listenerMode = 1;
    iSndUpdate();
}

void xSndMgrSceneExit() {
    // Stops every voice, paused ones too. Then positions and the platform are updated so the stops
    // take effect before the platform and effects leave the scene. Remembered pauses of every
    // category are dropped last.
    xSndMgrStopSounds(-3, false);
    resetEffect();
    updatePositions();
    iSndUpdate();
    iSndSceneExit();
    xSoundFXSceneExit();
    gSnd.stateFlags &= ~pausedBits(-3);
}

void xSndMgrUpdate() {
    updatePositions();
    iSndUpdate();
}

// An out-of-range category, or a stored volume below 0, reads as 0.
float xSndMgrGetUserVolume(int16_t category) {
    if (category < 0 || category >= XSND_CAT_COUNT)
        return 0.0f;
    return sUserVolume[category] > 0.0f ? sUserVolume[category] : 0.0f;
}

// Stored as given: the reading clamps below 0, the damped volume to 0..1.
void xSndMgrSetUserVolume(int16_t category, float volume) {
    if (category >= 0 && category < XSND_CAT_COUNT) {
        sUserVolume[category] = volume;
        return;
    }
    // -2 and -3 set several categories through inCategory; any other value outside the range is
    // ignored.
    if (category != -2 && category != -3)
        return;
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        if (inCategory(c, category))
            sUserVolume[c] = volume;
}

// User 0.8 less damping 0.23 gives 0.57; user 1.5 with no damping gives 1. A NaN difference gives
// 0.
float xSndMgrGetDampedVolume(int16_t category) {
    if (category < 0 || category >= XSND_CAT_COUNT)
        return 0.0f;
    const float v = sUserVolume[category] - sDamping[category];
    return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
}

xSndEffect xSndMgrGetEffect() {
    return m_eCurrentEffect;
}

void xSndMgrSetEffect(xSndEffect effect) {
    if (effect == m_eCurrentEffect)
        return;
    m_eCurrentEffect = effect;
    iSndSetEnvironmentalEffect(effect);
}

void xSndMgrSelectListenerMode(xSndListener mode) {
    gSnd.listenerMode = mode;
}

// Only real voices are paused on the platform. Pausing with remember sets the category bits;
// pausing without remember, or resuming, clears them.
void xSndMgrPauseSounds(int16_t category, bool pause, bool remember) {
    for (int i = 0; i < XSND_REAL_VOICES; i++) {
        xSndVoiceInfo& v = gSnd.voices[i];
        if ((v.flags & XSND_VOICE_IN_USE) == 0 || !inCategory(v.category, category))
            continue;
        iSndPause(&v, pause);
        v.flags = pause ? v.flags | XSND_VOICE_PAUSED : v.flags & ~uint32_t(XSND_VOICE_PAUSED);
    }
    const uint32_t bits = pausedBits(category);
    gSnd.stateFlags = pause && remember ? gSnd.stateFlags | bits : gSnd.stateFlags & ~bits;
}

// Only -2, -3 and real categories are checked; others give false. -2 reads as paused when any
// non-music category bit is set.
bool xSndMgrIsPaused(int16_t category) {
    if (category != -2 && category != -3 && (category < 0 || category >= XSND_CAT_COUNT))
        return false;
    return (gSnd.stateFlags & pausedBits(category)) != 0;
}

// With skipPaused, paused voices keep playing state. Only selector -3 also shuts down auxiliary
// effect 0.
void xSndMgrStopSounds(int16_t category, bool skipPaused) {
    for (xSndVoiceInfo& v : gSnd.voices) {
        if ((v.flags & XSND_VOICE_IN_USE) == 0 || !inCategory(v.category, category))
            continue;
        if (skipPaused && (v.flags & XSND_VOICE_PAUSED) != 0)
            continue;
        stopVoice(v);
    }
    if (category == -3)
        FSOUND_AUXFX_ShutdownEffect(0);
}

void xSndMgrStopChildren(const xEnt* parent) {
    for (xSndVoiceInfo& v : gSnd.voices)
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.parent == parent)
            stopVoice(v);
}

// Stops the first in-use voice with the handle. The caller's handle is set to -1 whether or not
// one was found.
void xSndMgrStop(iSndHandle& handle) {
    if (handle == -1)
        return;
    for (xSndVoiceInfo& v : gSnd.voices) {
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.handle == handle) {
            stopVoice(v);
            break;
        }
    }
    handle = -1;
}

void xSndMgrPause(iSndHandle handle, bool pause) {
    if (handle == -1)
        return;
    // Only real voices are scanned. A parked voice is paused by setAudible when it returns and its
    // category is paused.
    for (int i = 0; i < XSND_REAL_VOICES; i++) {
        xSndVoiceInfo& v = gSnd.voices[i];
        if ((v.flags & XSND_VOICE_IN_USE) == 0 || v.handle != handle)
            continue;
        iSndPause(&v, pause);
        v.flags = pause ? v.flags | XSND_VOICE_PAUSED : v.flags & ~uint32_t(XSND_VOICE_PAUSED);
    }
}

void xSndMgrSetVolume(iSndHandle handle, float volume) {
    if (handle == -1)
        return;
    for (xSndVoiceInfo& v : gSnd.voices) {
        if ((v.flags & XSND_VOICE_IN_USE) == 0 || v.handle != handle)
            continue;
        // Stored on every matching voice, but sent only to real ones. A parked voice carries the
        // value to the real voice setAudible copies it to.
        v.volume = volume;
        if (isReal(v))
            iSndSetVol(&v, volume);
    }
}

void xSndMgrSetPitch(iSndHandle handle, float pitch) {
    if (handle == -1)
        return;
    for (xSndVoiceInfo& v : gSnd.voices) {
        if ((v.flags & XSND_VOICE_IN_USE) == 0 || v.handle != handle)
            continue;
        v.pitch = pitch;
        if (isReal(v))
            iSndSetPitch(&v, pitch);
    }
}

bool xSndMgrIsReady(iSndHandle handle) {
    // Only checks the handle; the voice may have ended already.
    return handle != -1;
}

uint32_t xSndMgrGetSoundId(iSndHandle handle) {
    if (handle == -1)
        return 0;
    for (const xSndVoiceInfo& v : gSnd.voices)
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.handle == handle)
            return v.soundId;
    return 0;
}

void xSndMgrStartStereo(iSndHandle a, iSndHandle b) {
    iSndStartStereo(a, b);
}

bool xSndMgrIsPlaying(iSndHandle handle) {
    if (handle == -1)
        return false;
    for (const xSndVoiceInfo& v : gSnd.voices)
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.handle == handle)
            return true;
    return false;
}

bool xSndMgrIsPlaying(iSndGroupHandle group) {
    if (group == nullptr)
        return false;
    for (const xSndVoiceInfo& v : gSnd.voices)
        if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.group == group)
            return true;
    return false;
}

bool xSndMgrVoiceAvailable(int32_t kind, uint32_t priority) {
    // Kind 0 asks for a streamed voice; any other kind asks with no flags.
    return iSndGetFreeVoiceInfo(priority, kind == 0 ? uint32_t(XSND_VOICE_STREAMED) : 0u) !=
           nullptr;
}

void xSndMgrProcessSoundPosition(xVec3* out, const xVec3* in) {
    *out = audiblePosition(*in);
}

xSndVoiceInfo* xSndMgr_GetFreeVirtualVoiceInfo() {
    // Scans only the virtual slots, past XSND_REAL_VOICES, for flags 0. Null when all are taken.
    for (int i = XSND_REAL_VOICES; i < XSND_VOICES; i++)
        if (gSnd.voices[i].flags == 0)
            return &gSnd.voices[i];
    return nullptr;
}

bool xSndMgr_SetInaudible(xSndVoiceInfo* v) {
    // The platform calls this through the service table. Returns false only when a looping,
    // non-streamed voice was moved to a virtual slot.
    if ((v->flags & XSND_VOICE_STREAMED) != 0 || !loops(*v))
        return true;
    return !park(*v);
}

bool xSndMgr_UpdateVoicePosition(xSndVoiceInfo* voice) {
    xSndVoiceInfo& v = *voice;
    if ((v.flags & XSND_VOICE_IN_USE) == 0)
        return true;
    if ((v.flags & XSND_VOICE_3D) == 0) {
        // A sound without a place is never out of range: parked only because the kit took
        // its channel, it comes back as soon as a voice is free.
        if (v.flags & XSND_VOICE_PARKED)
            setAudible(v);
        return true;
    }
    // With a source pointer the voice copies it. With a parent it reads the parent's model, but
    // not while the category is paused. A disabled parent stops the following and keeps the last
    // position.
    if (v.flags & XSND_PLAY_FOLLOW) {
        if (v.positionSource != nullptr) {
            v.position = *v.positionSource;
            if (v.velocitySource != nullptr)
                v.velocity = *v.velocitySource;
        } else if (v.parent != nullptr) {
            if (!xBaseIsEnabled(&v.parent->base)) {
                v.flags &= ~uint32_t(XSND_PLAY_FOLLOW);
            } else if (!xSndMgrIsPaused(v.category) && entityPosition(v.parent, &v.position) &&
                       (v.flags & XSND_PLAY_DOPPLER) != 0) {
                v.velocity = entityVelocity(v.parent, 0.00001f);
            }
        }
    }
    // Listener modes other than 0 and 1 leave the audible position where it was.
    if (gSnd.listenerMode == 0 || gSnd.listenerMode == 1)
        v.audiblePosition = audiblePosition(v.position);
    // n points from source to listener, and f = (c - lv) / (c - sv). If c were 340, a source
    // closing at 34 gives 340 / 306 ≈ 1.11. A near-zero distance keeps the previous factor, and a
    // non-positive f becomes 1.
    if (v.flags & XSND_PLAY_DOPPLER) {
        const xVec3 d = sub(gSnd.listenerPos, v.position);
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (d2 > 0.00001f || d2 < -0.00001f) {
            const float len = std::sqrt(d2);
            const xVec3 n = {d.x / len, d.y / len, d.z / len};
            const float c = xSndGlobals::speedOfSound;
            const float lv =
                gSnd.listenerVel.x * n.x + gSnd.listenerVel.y * n.y + gSnd.listenerVel.z * n.z;
            const float sv = v.velocity.x * n.x + v.velocity.y * n.y + v.velocity.z * n.z;
            const float f = (c - lv) / (c - sv);
            v.dopplerFactor = f > 0.0f ? f : 1.0f;
        }
    }
    const float d = length(sub(v.audiblePosition, gSnd.listenerPos));
    v.distance = d < FAR_AWAY ? d : FAR_AWAY;

    if ((v.flags & XSND_VOICE_PARKED) == 0) {
        // With outer 100, a one-shot at 110 still returns true and starts, while at 130 it is past
        // 1.2 × 100 and returns false. A real looping sample past 100 is parked, and it keeps
        // playing if no virtual voice is free.
        if (!(v.distance > v.outerRadius))
            return true;
        if (!loops(v))
            return !(v.distance > ONE_SHOT_REACH * v.outerRadius);
        if ((v.flags & XSND_VOICE_STREAMED) != 0 || !isReal(v))
            return true;
        return !park(v);
    }
    // A parked voice back within its outer radius is moved to a real voice when one is free.
    if (!(v.distance > v.outerRadius))
        setAudible(v);
    return true;
}

iSndHandle xSndMgrPlay(iSndGroupHandle group, uint32_t flags, const xVec3* pos, const xVec3* vel,
                       xEnt* parent, const float* volume, const float* pitch) {
    const xSndGroupHeader* head = headerOf(group);
    if (head == nullptr || head->count == 0)
        return -1;
    // Refused while any in-use voice plays this group for the same parent; a null parent matches
    // null.
    if (flags & XSND_PLAY_ONCE)
        for (const xSndVoiceInfo& v : gSnd.voices)
            if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.group == group && v.parent == parent)
                return -1;

    const uint32_t index = xSndMgr_ChooseEntry(group);
    const xSndGroupEntry* entry = xSndMgrGroupEntry(group, index);
    if (entry == nullptr)
        return -1;
    const uint32_t soundId = entry->soundId;
    const int16_t category = head->category;
    // The caller's flags minus the voice state bits, which this function sets itself.
    uint32_t work = flags & ~uint32_t(XSND_VOICE_STATE_BITS);
    const iSndSoundRecord* record = nullptr;
    // An external sound has no record: it is streamed, has no reverb, and counts as not looping.
    if (flags & XSND_PLAY_EXTERNAL) {
        work |= XSND_VOICE_STREAMED;
    } else {
        record = iSndLookup(soundId);
        if (record == nullptr)
            return -1;
        work |= (record->flags & ISND_SOUND_STREAMED) ? XSND_VOICE_STREAMED : XSND_VOICE_SAMPLE;
        // Reverb applies only to categories up to 2 without XSND_PLAY_NO_REVERB.
        if (category <= 2 && (flags & XSND_PLAY_NO_REVERB) == 0)
            work |= XSND_VOICE_REVERB;
    }
    if (work & XSND_VOICE_STREAMED) {
        if (head->flags & XSND_GROUP_LOOP)
            work |= XSND_PLAY_LOOP_STREAM;
        // While a cutscene plays, only streams of category 4 start.
        if (cutscenePlaying() && category != 4)
            return -1;
    }

    const int maxVoices = head->maxVoices;
    // maxVoices of 1..95 caps the in-use voices, real and virtual, whose group header has the same
    // id. With a cap of 2 and two playing, a third gives -1. Other values set no cap.
    if (maxVoices >= 1 && maxVoices <= 95) {
        int count = 0;
        for (const xSndVoiceInfo& v : gSnd.voices) {
            // A voice out of use may still name a group of a scene gone since: only the
            // voices playing are asked for their group.
            if ((v.flags & XSND_VOICE_IN_USE) == 0)
                continue;
            const xSndGroupHeader* other = headerOf(v.group);
            if (other != nullptr && other->id == head->id)
                count++;
        }
        if (count >= maxVoices)
            return -1;
    }

    // Category 4 first stops every category 2 voice. Category 2 is refused while the speech state
    // flag is set.
    if (category == 4)
        xSndMgrStopSounds(2, false);
    else if (category == 2 && (gSnd.stateFlags & XSND_STATE_SPEECH) != 0)
        return -1;

    xSndVoiceInfo* voice = iSndGetFreeVoiceInfo(head->priority, work);
    if (voice == nullptr)
        return -1;

    float lower = 0.0f, upper = 0.0f;
    xSndMgr_EntryPitchBounds(group, index, &lower, &upper);

    // Header priority 128, category 2 and a looping sample give 128 + 2 + 10 = 140. A looping
    // streamed record in category 3 gives 224 + 3 + 10 = 237. The result is capped at 255.
    uint32_t priority = head->priority;
    if (record != nullptr && (record->flags & ISND_SOUND_STREAMED) != 0)
        priority = STREAM_PRIORITY;
    priority += static_cast<uint32_t>(category);
    if (recordLoops(record))
        priority += 10;

    xSndVoiceInfo& v = *voice;
    if (pitch != nullptr) {
        v.pitch = *pitch;
    } else {
        // r weights the bounds: r = 0.25 with bounds -1..1 gives 0.25 - 0.75 = -0.5.
        const float r = xrand_GenRandFloat();
        v.pitch = r * upper + (1.0f - r) * lower;
    }
    v.volume = volume != nullptr ? *volume : float(entry->volume);
    v.priority = static_cast<uint8_t>(priority < 255 ? priority : 255);
    v.soundId = soundId;
    v.soundInfo = record;
    v.dopplerFactor = 1.0f;
    v.flags = work | XSND_VOICE_IN_USE;
    v.category = category;
    // Handles come from a counter, so one handle names one play.
    v.handle = static_cast<iSndHandle>(++gSnd.handleCounter);
    v.group = group;
    v.stream = nullptr;
    v.channel = -1;

    const float outer = head->outerRadius;
    // Only category 0 is placed in the world, and a parent wins over pos. pos is kept as a pointer
    // and re-read on each update under XSND_PLAY_FOLLOW, so it has to outlive the voice.
    if (category == 0 && parent != nullptr) {
        v.flags |= XSND_VOICE_3D;
        v.parent = parent;
        v.positionSource = nullptr;
        v.velocitySource = nullptr;
        if (!entityPosition(parent, &v.position))
            v.position = gSnd.listenerPos;
        v.velocity =
            (flags & XSND_PLAY_DOPPLER) ? entityVelocity(parent, 0.01f) : xVec3{0.0f, 0.0f, 0.0f};
    } else if (category == 0 && pos != nullptr) {
        v.flags |= XSND_VOICE_3D;
        v.parent = nullptr;
        v.positionSource = pos;
        v.position = *pos;
        v.velocitySource = vel;
        v.velocity = vel != nullptr ? *vel : xVec3{0.0f, 0.0f, 0.0f};
    } else {
        v.parent = nullptr;
        v.positionSource = nullptr;
        v.velocitySource = nullptr;
        v.position = gSnd.listenerPos;
        v.velocity = {0.0f, 0.0f, 0.0f};
    }
    v.innerRadius = head->innerRadius;
    v.outerRadius = outer;
    // A 3D voice with no positive outer radius gets FAR_AWAY, which keeps it in range.
    if ((v.flags & XSND_VOICE_3D) != 0 && !(outer > 0.0f))
        v.outerRadius = FAR_AWAY;
    v.audiblePosition = v.position;
    v.distance = 0.0f;

    const iSndHandle handle = v.handle;
    bool started;
    // Non-3D voices start directly, and 3D ones after the range test. A looping voice parked by
    // that test counts as started while its handle is in use on the virtual slot; a one-shot too
    // far away fails.
    if ((v.flags & XSND_VOICE_3D) == 0 || xSndMgr_UpdateVoicePosition(voice)) {
        started = iSndPlay(voice);
        if (started && xSndMgrIsPaused(category))
            xSndMgrPause(handle, true);
    } else {
        started = recordLoops(record) && xSndMgrIsPlaying(handle);
    }
    // A failed start frees the slot by clearing its flags.
    if (!started) {
        voice->flags = 0;
        return -1;
    }
    return handle;
}
