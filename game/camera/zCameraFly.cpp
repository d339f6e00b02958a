/*
 * Plays a recorded camera path over the game camera. A fly-through object's Run event passes its
 * data id to zCameraFlyStart, which finds the "FLY " asset, keeps a view of its bytes in
 * file-scope state, saves the game camera and takes player control. Each zCameraFlyUpdate reads
 * the four frames around the playback time, slerps orientation and lerps position between the
 * middle two into the given camera, then advances the time. zCameraFlyStop undoes what Start set
 * up. Update depends on the data and size that Start stores; after Stop the size is zero, so there
 * are no frames left to play.
 */
#include "game/camera/zCameraFly.h"

#include "core/base/xBaseKind.h"
#include "core/fx/xScrFx.h"
#include "core/math/xQuat.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <bit>
#include <cmath>

// Update honours a skip only once zcam_flytime is past this value, so with 1.0 the first second of
// a path cannot be skipped.
float gSkipTimeFlythrough = 1.0f;

// Set by Start and cleared by Stop; Stop does nothing while it is zero, so a second Stop is
// harmless.
int32_t zcam_fly = 0;
int32_t zcam_flypaused = 0;
float zcam_flytime = 0.0f;
// Update advances the playback time by dt times this rate; Start puts it back to 1.
float zcam_flyrate = 1.0f;
uint32_t zcam_flyasset_current = 0;
// Only Stop sets this; nothing in this file clears it.
int32_t zcam_flyJustStopped = 0;

namespace {

// Event codes this object answers; the tweak objects use the same three values.
constexpr uint32_t EV_ENABLE = 1;
constexpr uint32_t EV_DISABLE = 2;
constexpr uint32_t EV_RUN = 18;

// The frames playing: the "FLY " asset's bytes, read only through the view.
xAssetView zcam_flydata;
// Byte length of the playing data. frameCount divides it by the 64-byte frame size and drops a
// partial tail, so 200 bytes give 3 frames.
uint32_t zcam_flysize = 0;

uint32_t frameCount() {
    return zcam_flysize / ZCAMFLY_FRAME_SIZE;
}

// One frame's rows and position, byte order sorted out; rows as stored (right and at
// negated).
struct flyFrame {
    xVec3 right, up, at, pos;
};

// Returns an all-zero frame when the view yields no pointer at frame i's offset. The offset is
// widened to 64 bits before the multiply.
flyFrame readFrame(uint32_t i) {
    flyFrame f = {};
    const zCameraFlyFrame* p = zcam_flydata.at<zCameraFlyFrame>(uint64_t(i) * ZCAMFLY_FRAME_SIZE);
    if (p == nullptr)
        return f;
    // Reads three consecutive little-endian words as floats, starting at word w, so vec(1) covers
    // words 1-3 and vec(10) covers words 10-12.
    auto vec = [p](int w) {
        return xVec3{p->word[w].getf(), p->word[w + 1].getf(), p->word[w + 2].getf()};
    };
    f.right = vec(1);
    f.up = vec(4);
    f.at = vec(7);
    f.pos = vec(10);
    return f;
}

float dist(const xVec3& a, const xVec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

float absDot(const xVec3& a, const xVec3& b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z);
}

// How far apart two orientations are: the arc cosine of the best-matching row pair.
float rowAngle(const flyFrame& a, const flyFrame& b) {
    float m =
        std::fmax(absDot(a.right, b.right), std::fmax(absDot(a.up, b.up), absDot(a.at, b.at)));
    return std::acos(std::fmin(m, 1.0f));
}

// Undoes the stored negation of the right and at rows, so xQuatFromMat receives the rows as the
// camera uses them.
xQuat frameQuat(const flyFrame& f) {
    xMat3x3 m = {};
    m.right = {-f.right.x, -f.right.y, -f.right.z};
    m.up = f.up;
    m.at = {-f.at.x, -f.at.y, -f.at.z};
    xQuat q;
    xQuatFromMat(&q, &m);
    return q;
}

} // namespace

// Reinterprets the bits assembled by get() rather than converting the integer, so the float is
// decoded little-endian whatever the host byte order.
float zCameraFlyWord::getf() const {
    return std::bit_cast<float>(get());
}

// view.at yields null when the asset is too short for the 20-byte record. In that case the object
// gets a base with no links and no event callback.
void zCameraFly_Init(xBase& object, xAssetView view) {
    zCameraFly& fly = reinterpret_cast<zCameraFly&>(object);
    const zCameraFlyAsset* asset = view.at<zCameraFlyAsset>(0);
    if (asset == nullptr) {
        // Too short for its data id: the base when there is one, no links, deaf.
        xDynAssetBaseInit(object, view, 0);
        object.link = nullptr;
        fly.asset = nullptr;
        return;
    }
    // Giving the record size makes the object's links start right after the flyID.
    xDynAssetBaseInit(object, view, sizeof(zCameraFlyAsset));
    fly.asset = asset;
    object.eventFunc = zCameraFlyEventCB;
}

void zCameraFly_Setup(zCameraFly* fly) {
    fly->base.baseFlags |= 0x2;
}

void zCameraFly_Update(xBase*, xScene*, float) {}

void zCameraFly_Save(zCameraFly* fly, xSerial* s) {
    xBaseSave(&fly->base, s);
}
void zCameraFly_Load(zCameraFly* fly, xSerial* s) {
    xBaseLoad(&fly->base, s);
}

// Answers 1 for every event, even when the object has no asset and does nothing.
int32_t zCameraFlyEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    zCameraFly& fly = *reinterpret_cast<zCameraFly*>(to);
    if (fly.asset == nullptr)
        return 1;
    switch (event) {
    case EV_ENABLE:
        to->baseFlags |= 0x1;
        break;
    case EV_DISABLE:
        to->baseFlags &= ~0x1;
        break;
    case EV_RUN:
        // Run is ignored while the object is disabled, so a disabled fly-through never starts.
        if (xBaseIsEnabled(to))
            zCameraFlyStart(fly.asset->flyID);
        break;
    default:
        break;
    }
    return 1;
}

void zCameraFlyStart(uint32_t id) {
    uint32_t size = 0;
    // The asset is looked up by id and by the four-character type, and its byte size is written
    // out.
    void* data = xSTFindAssetOfType(id, xFourCC('F', 'L', 'Y', ' '), &size);
    // A path needs at least one frame to be a path at all; the level asked for one, so a
    // path that cannot play is named.
    if (data == nullptr || size < ZCAMFLY_FRAME_SIZE) {
        const char* name = xSTAssetName(id);
        if (data == nullptr)
            OSReport("fly-through %s (0x%08X) is not played: no loaded pack holds it\n",
                     name ? name : "?", unsigned(id));
        else
            OSReport("fly-through %s (0x%08X) is not played: its %u bytes are shorter than one "
                     "frame (%u bytes)\n",
                     name ? name : "?", unsigned(id), unsigned(size), unsigned(ZCAMFLY_FRAME_SIZE));
        return;
    }
    if (xCam* follow = zCamGetDefault())
        follow->priority = 127;
    zcam_fly = 1;
    zcam_flypaused = 0;
    zcam_flydata = xAssetView(data, size);
    zcam_flysize = size;
    // Playback begins one frame's time in, at 1/30 s rather than 0.
    zcam_flytime = 1.0f / 30.0f;
    zcam_flyasset_current = id;
    zcam_flyrate = 1.0f;
    zEntPlayerControlOff(ZCAMFLY_CONTROL_OWNER);
    xScrFxLetterbox(1);
    // The camera is backed up here and put back by Stop through zCameraFlyRestoreBackup.
    zcam_backupcam = globals.camera;
}

void zCameraFlyStop() {
    if (!zcam_fly)
        return;
    zcam_fly = 0;
    zcam_flypaused = 0;
    if (xCam* follow = zCamGetDefault())
        follow->priority = 0;
    zEntPlayerControlOn(ZCAMFLY_CONTROL_OWNER);
    xScrFxLetterbox(0);
    // The field of view is forced to 75 after the restore, because zCameraFlyRestoreBackup keeps
    // the current field of view.
    zCameraFlyRestoreBackup(&zcam_backupcam);
    globals.camera.fov = 75.0f;
    zcam_flyasset_current = 0;
    zcam_flyJustStopped = 1;
    // Dropping the view and size makes frameCount zero, so no stale frame is read after the stop.
    zcam_flydata = xAssetView();
    zcam_flysize = 0;
}

int zCameraFlyUpdate(xCamera* cam, float dt) {
    const _tagxPad* pad = globals.pad[0];
    if (pad != nullptr && (pad->pressed & ZCAMFLY_SKIP_BUTTONS) &&
        zcam_flytime > gSkipTimeFlythrough)
        zcam_flytime = float(zcam_flysize) / 30.0f; // past the last frame

    // x is the time in frames: its floor picks frame i and its fraction u blends toward frame i+1.
    // For example, t = 0.51 gives x = 15.3, i = 15 and u = 0.3.
    const float x = 30.0f * zcam_flytime;
    const float fl = std::floor(x);
    float u = x - fl;
    const int64_t n = frameCount();
    const int64_t i = int64_t(fl);
    // Frame i+1 must exist. A 10-frame path plays until i reaches 9, and a one-frame path ends on
    // its first update.
    if (i >= n - 1)
        return 0;

    // At the ends the neighbours are clamped: prev is cur when i is 0, and after is next when i+2
    // would pass the last frame.
    const flyFrame prev = readFrame(uint32_t(i == 0 ? i : i - 1));
    const flyFrame cur = readFrame(uint32_t(i));
    const flyFrame next = readFrame(uint32_t(i + 1));
    const flyFrame after = readFrame(uint32_t(i + 2 >= n ? i + 1 : i + 2));

    // At i = 0 prev equals cur, so the cut test is skipped.
    if (i > 0) {
        // A step far faster than both its neighbours is a cut, not motion.
        const float dP = dist(cur.pos, prev.pos);
        const float dN = dist(after.pos, next.pos);
        // Step lengths are multiplied by 30 to give speeds per second.
        const float s = 30.0f * dist(next.pos, cur.pos);
        // Counts as a cut when the step is faster than 10 and more than five times both
        // neighbouring steps. For example, steps of 0.01, 1.0 and 0.01 give s = 30 against 1.5, so
        // u = 0 and the camera jumps at the frame change instead of sweeping.
        if (s > 10.0f && s > 5.0f * 30.0f * dP && s > 5.0f * 30.0f * dN) {
            u = 0.0f;
        } else {
            const float k = 30.0f * 114.592f;
            const float aP = rowAngle(prev, cur);
            const float aN = rowAngle(next, after);
            const float w = k * rowAngle(cur, next);
            // The same cut test applied to rotation, with threshold 45 on the scaled angles.
            if (w > 45.0f && w > 5.0f * k * aP && w > 5.0f * k * aN)
                u = 0.0f;
        }
    }

    const xQuat qa = frameQuat(cur);
    const xQuat qb = frameQuat(next);
    xQuat q;
    xQuatSlerp(&q, &qa, &qb, u);
    // xQuatToMat writes the whole matrix, so the position is set after it.
    xQuatToMat(&q, &cam->mat);
    cam->mat.pos = {cur.pos.x * (1.0f - u) + next.pos.x * u,
                    cur.pos.y * (1.0f - u) + next.pos.y * u,
                    cur.pos.z * (1.0f - u) + next.pos.z * u};
    // The time advances after the pose is written, so this frame shows the pose for the time
    // before dt.
    zcam_flytime += dt * zcam_flyrate;
    return 1;
}

bool zCameraIsFlyCamRunning() {
    return zcam_fly != 0;
}

// Scans the current scene's objects in order and returns the first fly-through whose asset carries
// flyID. Objects without an asset never match.
zCameraFly* zCameraFlyFindObject(uint32_t flyID) {
    const zScene* scene = globals.sceneCur;
    if (scene == nullptr || scene->objects == nullptr)
        return nullptr;
    for (int32_t k = 0; k < scene->numObjects; k++) {
        xBase* b = scene->objects[k];
        // Objects are recognised by the address of their kind table.
        if (b == nullptr || b->kind != &zCameraFlyKind)
            continue;
        zCameraFly* fly = reinterpret_cast<zCameraFly*>(b);
        if (fly->asset != nullptr && fly->asset->flyID == flyID)
            return fly;
    }
    return nullptr;
}

// The fields that must survive are read out before the whole-struct copy overwrites them, then
// written back, so only the remaining fields come from saved.
void zCameraFlyRestoreBackup(const xCamera* saved) {
    xCamera& cam = globals.camera;
    RwCamera* render = cam.render_camera;
    xMat4x3* target = cam.target_mat;
    xMat4x3* targetPrev = cam.target_prev_mat;
    const xVec3 translate = cam.translate_sum;
    const float fov = cam.fov;
    const float coll = cam.coll_dist;
    const xVec3 vel = cam.vel;
    cam = *saved;
    cam.render_camera = render;
    cam.target_mat = target;
    cam.target_prev_mat = targetPrev;
    cam.translate_sum = translate;
    cam.fov = fov;
    cam.coll_dist = coll;
    cam.vel = vel;
}

// The setup, save and load lambdas adapt the generic xBase calls to this record. The update slot
// is the empty zCameraFly_Update.
const xBaseKind zCameraFlyKind = {
    .name = "game_object:Flythrough",
    .baseType = BT_FLY_THROUGH,
    .size = sizeof(zCameraFly),
    .assetSize = sizeof(zCameraFlyAsset),
    .init = xKindInit<zCameraFly_Init>,
    .setup = [](xBase* b, xScene*) { zCameraFly_Setup(xKindRecord<zCameraFly>(b)); },
    .save = [](xBase* b, xSerial* s) { zCameraFly_Save(xKindRecord<zCameraFly>(b), s); },
    .load = [](xBase* b, xSerial* s) { zCameraFly_Load(xKindRecord<zCameraFly>(b), s); },
    .update = zCameraFly_Update,
};
