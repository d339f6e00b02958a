#include "core/snd/xSndMgr.h"

#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "host/os/hostOS.h"
#include "platform/snd/iSnd.h"

#include <new>

xSndGlobals gSnd;

namespace {

// Records of the pack groups looked up since the table was last pruned.
constexpr int GROUP_RECORDS = 1024;
xSndGroup sGroups[GROUP_RECORDS];
int sGroupsUsed = 0; // records 0 .. sGroupsUsed - 1 have been handed out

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
        if (xSTFindAsset(id, nullptr) != g.record.data) {
            g = xSndGroup{};
            continue;
        }
        // The pack's names may have been laid out anew with the packs around it.
        g.name = xSTAssetName(id);
    }
    while (sGroupsUsed > 0 && sGroups[sGroupsUsed - 1].record.empty())
        sGroupsUsed--;
}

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

void* activeLevelAlloc(uint32_t size) {
    return xMemAlloc(gActiveHeap, size, 0);
}

} // namespace

void xSndMgrInit() {
    forgetGroups();
    iSndSetEngineServices(
        {xSTAssetCountByType, xSTGetAssetInfoByType, xST_xAssetID_VJPFullPath, activeLevelAlloc});
    iSndInit();
}

void xSndMgrSceneInit() {
    // hook: until the voice table (categories, listener and the platform update come with it)
    pruneGroups();
}

void xSndMgrSceneExit() {
    // hook: until the voice table (stopping every voice and the listener come with it)
    iSndSceneExit();
}

namespace {
float sUserVolume[XSND_CAT_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
} // namespace

float xSndMgrGetUserVolume(int16_t category) {
    if (category < 0 || category >= XSND_CAT_COUNT)
        return 0.0f;
    return sUserVolume[category];
}

void xSndMgrSetUserVolume(int16_t category, float volume) {
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    if (category >= 0 && category < XSND_CAT_COUNT) {
        sUserVolume[category] = volume;
        return;
    }
    if (category != -2 && category != -3)
        return;
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        if (category == -3 || c != XSND_CAT_MUSIC)
            sUserVolume[c] = volume;
}

xSndEffect xSndMgrGetEffect() {
    return 0;
}
void xSndMgrSetEffect(xSndEffect) {}
void xSndMgrStopSounds(int16_t, bool) {}
void xSndMgrUpdate() {}

void xSndMgrPauseSounds(int16_t, bool, bool) {}
void xSndMgrStop(iSndHandle&) {}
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
    group->record = xAssetView(data, size);
    group->assetId = id;
    group->name = xSTAssetName(id);
    const xSndGroupHeader* head = group->record.at<xSndGroupHeader>(0);
    if (head == nullptr ||
        !group->record.fits(sizeof(xSndGroupHeader), sizeof(xSndGroupEntry), head->count) ||
        head->magic != XSND_GROUP_MAGIC)
        return nullptr;
    return group;
}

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

xSndGroupEntry* xSndMgrGroupEntry(iSndGroupHandle group, uint32_t index) {
    const xSndGroupHeader* head = headerOf(group);
    if (head == nullptr || index >= head->count)
        return nullptr;
    return group->record.at<xSndGroupEntry>(sizeof(xSndGroupHeader) +
                                            uint64_t(index) * sizeof(xSndGroupEntry));
}

const xSndGroup* xSndMgrGroupRecordOf(const void* assetData) {
    for (int i = 0; i < sGroupsUsed; i++)
        if (assetData != nullptr && sGroups[i].record.data == assetData)
            return &sGroups[i];
    return nullptr;
}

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
    if (float(e->pitchLower) == 100.0f || float(e->pitchUpper) == 100.0f) {
        e->pitchLower = 0.0f;
        e->pitchUpper = 0.0f;
    }
    *lower = e->pitchLower;
    *upper = e->pitchUpper;
    return true;
}

iSndHandle xSndMgrPlay(iSndGroupHandle, uint32_t, const xVec3*, const xVec3*, xEnt*, const float*,
                       const float*) {
    return -1;
}
bool xSndMgrIsPlaying(iSndHandle) {
    return false;
}

// hook: until the sound manager's voice table
bool xSndMgrIsPlaying(iSndGroupHandle) {
    return false;
}

void xSndMgrSelectListenerMode(int32_t mode) {
    gSnd.listenerMode = mode;
}

namespace {
// hook: until the sound manager's voice table
bool anyVoiceFree(int32_t, int32_t) {
    return true;
}
bool (*sVoiceAvailable)(int32_t, int32_t) = anyVoiceFree;
} // namespace

void xSndMgrSetVoiceAvailableFunc(bool (*fn)(int32_t, int32_t)) {
    sVoiceAvailable = fn != nullptr ? fn : anyVoiceFree;
}

bool xSndMgrVoiceAvailable(int32_t kind, int32_t flags) {
    return sVoiceAvailable(kind, flags);
}
