// Camera markers and the marker camera: an event on a marker moves the view to the
// marker's pose, eased over the marker's transition time.
#pragma once

#include "core/base/xBase.h"
#include "core/camera/xCam.h"
#include "core/util/xEndian.h"

#include <cstdint>

class xSerial;

// "CAM " asset, used in place; the links follow it.
struct xCamAsset {
    xBaseAsset base;
    be<float> pos[3];
    be<float> at[3];
    be<float> up[3];
    be<float> right[3];
    uint8_t unread56[16];
    be<float> fov;        // degrees
    be<float> transition; // seconds; 0 or less jumps
    uint8_t unread80[56];
};
static_assert(sizeof(xCamAsset) == 136, "the camera marker record is 136 bytes");
static_assert(alignof(xCamAsset) == 1, "asset records are used in place");

struct zCamMarker {
    xBase base;
    const xCamAsset* asset; // null for a record too short: no links, no events
};

// The marker camera: priority 192, entering without a blend and easing from the view it
// was handed to the marker.
class zCamWidget : public xCam {
  public:
    uint8_t pending; // a transition was set since the camera last stopped
    const xCamAsset* asset;
    float elapsed;
    float time; // 0 or less jumps
    float start_fov;
    float end_fov; // radians
    xVec3 start_pos;
    xQuat last_quat;
    xQuat end_quat;
    float last_s;
    xMat4x3 end_mat;

    void create() override;
    void start() override;
    void stop() override;
    void update(xScene& scene, float dt) override;
    // Moves toward the marker over `time` seconds (0 or less: the marker's own time).
    void transition(const xCamAsset* asset, float time);

  private:
    void set_end();
    void begin();
    void jump();
};

// Scene creation of a "CAM " asset (136 bytes, then the links); one too short for its
// record keeps none.
void zCamMarkerInit(zCamMarker* marker, xAssetView view);
// Makes the scene's marker camera (from the active level heap).
void zCamMarkerSceneEnter();
// Takes the marker camera out of the camera group by a cut.
void zCamMarkerReset();
// On and Switch show the marker; End Conversation takes the marker camera away by a cut.
int32_t zCamMarkerEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);
// Forgets the marker camera without touching it: its level is gone.
void zCamMarkerForget();
// The marker camera; null before the first scene entry made it.
zCamWidget* zCamMarkerCamera();

// The saved state of a camera marker is its base record.
inline void zCamMarkerSave(zCamMarker* marker, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(marker), s);
}
inline void zCamMarkerLoad(zCamMarker* marker, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(marker), s);
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCamMarkerKind;
