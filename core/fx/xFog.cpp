/*
 * Builds fog objects from "FOG " scene assets and answers their events by handing the stored fog
 * setting to the camera or clearing it. Init keeps the asset pointer only when the asset holds the
 * whole record, so the event callback reads the record at offset 8 with no size check of its own;
 * the kind table ties init, save, load and update into the scene's object set.
 */
#include "core/fx/xFog.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "core/util/xAssetView.h"
#include "platform/camera/iCamera.h"

namespace {

constexpr uint32_t kEventOn = 38;
constexpr uint32_t kEventOff = 39;
// The 8-byte head plus the 28-byte record; the static_assert below keeps the struct in step with
// this size.
constexpr uint64_t kRecordSize = 36;

// The "FOG " record after its 8-byte head, big-endian as stored.
struct fogRecord {
    uint8_t background[4]; // red, green, blue, alpha
    uint8_t colour[4];
    be<float> density;
    be<float> start;
    be<float> end; // also the far clip while this fog is in force
    be<float> transition;
    be<uint32_t> unused;
};
static_assert(sizeof(fogRecord) == kRecordSize - 8);

} // namespace

void xFogClearFog() {
    iCameraSetFogParams(nullptr, 0.0f);
}

void xFogInit(_xFog* fog, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&fog->base, asset);
    fog->base.eventFunc = xFogEventCB;
    // A shorter asset keeps no pointer and no links, so nothing reads past its end.
    fog->asset = view.size >= kRecordSize ? asset : nullptr;
    if (fog->asset == nullptr)
        fog->base.linkCount = 0;
    else
        xBaseSetLinks(&fog->base, view, kRecordSize);
}

int32_t xFogEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    // The scene made this object from its row, so the record behind `to` is a fog object.
    _xFog* fog = reinterpret_cast<_xFog*>(to);
    switch (event) {
    case kEventOn: {
        if (fog->asset == nullptr)
            return 1;
        const auto* rec =
            reinterpret_cast<const fogRecord*>(static_cast<const uint8_t*>(fog->asset) + 8);
        // Value-initialised, so every field not set below is 0.
        iFogParams p{};
        p.type = 1;
        p.start = rec->start;
        p.stop = rec->end;
        p.density = rec->density;
        for (int i = 0; i < 4; i++) {
            p.fogcolor[i] = rec->colour[i];
            p.bgcolor[i] = rec->background[i];
        }
        p.table = 0;
        // The transition is the fade time the camera gets; the record's end goes in as the stop
        // distance.
        iCameraSetFogParams(&p, rec->transition);
        return 1;
    }
    case kEventOff:
        iCameraSetFogParams(nullptr, 0.0f);
        return 1;
    case XEVENT_RESET:
        if (fog->asset != nullptr)
            xBaseReset(to, static_cast<const xBaseAsset*>(fog->asset));
        return 1;
    default:
        return 1;
    }
}

const xBaseKind xFogKind = {
    .name = "Fog",
    .baseType = BT_FOG,
    .size = sizeof(_xFog),
    .init = xKindInit<xFogInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
    .update = xFogUpdate,
};
