/*
 * Keeps a table of up to 10 JSP-to-group pairs, filled as objects load. It registers two functions
 * with the environment, so that showing or hiding a JSP switches its paired groups' culling and
 * its objects. ClearGroupAssociations empties the table, so pairs loaded before it are lost.
 */
#include "game/render/zJSPExtraData.h"

#include "core/base/xBaseKind.h"
#include "core/env/xEnv.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "host/os/hostOS.h"
#include "platform/env/iEnv.h"

namespace {

constexpr uint32_t EVENT_ON = 38;
constexpr uint32_t EVENT_OFF = 39;
constexpr uint32_t EVENT_VISIBILITY_CULL_ON = 727;
constexpr uint32_t EVENT_VISIBILITY_CULL_OFF = 728;

struct groupPair {
    uint32_t jspAssetId;
    uint32_t groupAssetId;
    xBase* group; // found on first use
    xBase* object;
};

groupPair sJspGroupPairs[ZJSP_MAX_GROUP_PAIRS];
int sNumPairs = 0;

} // namespace

void zJSPExtraData::Load(xBase* object, xAssetView asset, const xBaseKind& kind) {
    xDynObjectInit(object, asset, kind);
    const zJSPExtraDataAsset* a = asset.at<zJSPExtraDataAsset>(0);
    // A short asset gets no links and no pair.
    if (a == nullptr) {
        object->linkCount = 0;
        OSReport("JSP Extra Data %08X: too short for its record\n", unsigned(object->id));
        return;
    }
    // Past the table's end the object keeps its links but is never switched by a JSP.
    if (sNumPairs >= ZJSP_MAX_GROUP_PAIRS) {
        OSReport("JSP Extra Data %08X: more than %d in the scene, left out\n", unsigned(object->id),
                 ZJSP_MAX_GROUP_PAIRS);
        return;
    }
    sJspGroupPairs[sNumPairs++] = {a->jspAssetId, a->groupAssetId, nullptr, object};
}

void zJSPExtraData::ClearGroupAssociations() {
    sNumPairs = 0;
    iEnvSetShowGroupFunc(ShowAssociatedGroup);
    xEnvSetShowAllGroupsFunc(ShowAllAssociatedGroups);
}

void zJSPExtraData::ShowAssociatedGroup(uint32_t jspAssetId, bool show) {
    for (int i = 0; i < sNumPairs; i++) {
        groupPair& p = sJspGroupPairs[i];
        if (p.jspAssetId != jspAssetId)
            continue;
        // A group id of 0 is never looked up, so that pair switches only its object.
        if (p.group == nullptr && p.groupAssetId != 0)
            p.group = zSceneFindObject(p.groupAssetId);
        if (p.group != nullptr)
            zEntEvent(p.group, show ? EVENT_VISIBILITY_CULL_OFF : EVENT_VISIBILITY_CULL_ON);
        zEntEvent(p.object, show ? EVENT_ON : EVENT_OFF);
    }
}

void zJSPExtraData::ShowAllAssociatedGroups(bool show) {
    for (int i = 0; i < sNumPairs; i++) {
        groupPair& p = sJspGroupPairs[i];
        // Looked up anew on every call, replacing the cached group, with null when the lookup
        // finds nothing.
        p.group = zSceneFindObject(p.groupAssetId);
        if (p.group != nullptr)
            zEntEvent(p.group, show ? EVENT_VISIBILITY_CULL_OFF : EVENT_VISIBILITY_CULL_ON);
    }
}

int zJSPExtraData::PairCount() {
    return sNumPairs;
}

const xBaseKind zJSPExtraDataKind = {
    .name = "JSP Extra Data",
    .baseType = 125,
    .size = sizeof(zJSPExtraData),
    .linksAt = sizeof(zJSPExtraDataAsset),
    .init = zJSPExtraData::Load,
};
