// Camera behaviours and the camera group. A behaviour owns a view matrix and a field of view
// and moves them each frame; the group picks which behaviour is shown, by priority, and
// hands over from one to the next by a cut or by a timed blend.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xQuat.h"

#include <cstdint>

struct xScene;
class xCamGroup;
class xCamBlend;

// `xCam::flags`
enum : uint32_t {
    XCAM_RUNNING = 0x1,
    XCAM_HAS_NEXT = 0x4, // the group asks get_next every frame while the camera is active
};

// `xCam::group_flags`
enum : uint32_t {
    XCAM_GROUP_LEAVE_INACTIVE = 0x1, // leaves the group once neither active nor blending
    XCAM_GROUP_REMOVING = 0x4,
    XCAM_GROUP_CUT = 0x8, // switches to (or away from, while removing) it are cuts
    XCAM_GROUP_BLENDING = 0x10,
};

// `coord_type` and `orient_type`
enum : int32_t {
    XCAM_COORD_NONE = -1,
    XCAM_COORD_CARTESIAN = 0,
    XCAM_COORD_CYLINDRICAL = 1,
    XCAM_COORD_SPHERICAL = 2,
    XCAM_ORIENT_NONE = -1,
    XCAM_ORIENT_QUAT = 0,
    XCAM_ORIENT_EULER = 1,
};

class xCam {
  public:
    xMat4x3 mat; // the view: rows right, up, at and the position
    float fov;   // radians
    uint32_t flags;
    xCamGroup* group;
    int32_t coord_type;
    int32_t orient_type;
    // Cartesian: position in 0..2. Cylindrical: origin 0..2, distance 3, height 4, angle 5.
    // Spherical: origin 0..2, distance 3, direction quaternion x, y, z, s in 4..7.
    float coord[8];
    // A quaternion x, y, z, s, or Euler yaw, pitch, roll.
    float orient[4];
    uint8_t priority;    // the highest in the group wins
    float blend_time;    // seconds of the blend into this camera (and out while removing)
    int32_t group_index; // -1 in no group
    uint32_t group_flags;
    xCamBlend* blend_link; // the blend using this camera as source or target

    xCam();
    virtual ~xCam() = default;

    // No flags, no coordinate or orientation form, no group.
    virtual void create();
    virtual void destroy();
    virtual void start();
    virtual void stop();
    virtual void update(xScene& scene, float dt) = 0;
    virtual xCam* get_next();
    virtual bool config_follow();

    bool active() const { return group_index != -1; }
    bool running() const { return (flags & XCAM_RUNNING) != 0; }

    // The world position `coord` describes (unchanged `out` for no form).
    void position(xVec3& out) const;
    // The orientation `orient` describes, as a quaternion (identity for no form).
    void quat(xQuat& out) const;
    // Cartesian position and quaternion from `mat`.
    void set_from_mat();
    // `mat` from `coord` and `orient`; a form of none leaves its rows alone.
    void refresh_mat();

    static void scene_enter();
    static void scene_exit();

    // One step of a critically damped spring with constant k over dt, solved exactly: the
    // distance x0 between `cur` and `goal` becomes (x0 + (v + k x0) dt) e^(-k dt) and the
    // spring velocity v becomes (v + k x0) e^(-k dt) - k x(dt). `out` may be `cur`.
    //
    // Scalar: x0 is cur - goal, signed; the velocity is kept as it comes.
    static void spring_interp(float& out, float& vel, float cur, float goal, float dt, float k);
    // Vector: x0 is the length of cur - goal and out lies on that line. Closer than 0.0001
    // snaps to the goal with no velocity; the velocity never turns positive, and a spring
    // that would pass the goal stops on it.
    static void spring_interp(xVec3& out, float& vel, const xVec3& cur, const xVec3& goal, float dt,
                              float k);
    // Orientation: x0 is the angle between the two (acos of the absolute dot product),
    // with the vector variant's snap, clamp and stop rules.
    static void spring_interp(xQuat& out, float& vel, const xQuat& cur, const xQuat& goal, float dt,
                              float k);
};

// A timed, eased hand-over from `src` to `dst`; the group keeps four of them.
class xCamBlend : public xCam {
  public:
    xCam* src;
    xCam* dst;
    float elapsed;

    void create() override;
    void destroy() override;
    void start() override;
    void stop() override;
    void update(xScene& scene, float dt) override;
    // `dst` once the blend has run its time, the blend itself before.
    xCam* get_next() override;

    void blend_coord(float s);
    void blend_orient(float s);
};

constexpr int32_t XCAMGROUP_MAX_CAMS = 32;
constexpr int32_t XCAMGROUP_BLENDS = 4;

class xCamGroup {
  public:
    xMat4x3 mat;       // the camera matrix of the frame
    xVec3 velocity;    // of the position over the last update
    float fov;         // radians
    float default_fov; // given to a camera when the group starts it
    xCam* current;
    xCam* cams[XCAMGROUP_MAX_CAMS];
    int32_t count;
    xCamBlend* blends[XCAMGROUP_BLENDS];

    // Empties the group and makes its four blends from the active level heap; a blend that
    // cannot be had stays null, and switches that would need it are cuts.
    void create();
    void destroy();
    // Every member leaves (a running one is stopped); no camera is active.
    void reset();
    // A camera already in the group only has its cut bit renewed. A camera of another
    // group, or an add to a full group, is ignored.
    void add(xCam& cam, bool cut);
    // An active or blending camera is only marked and leaves once it is neither; any other
    // member leaves at once without being stopped.
    void remove(xCam& cam, bool cut);
    void update(xScene& scene, float dt);
    // Makes the coming switch to a new winner a cut.
    void priority_force_cut();

  private:
    int32_t candidate() const;
    int32_t get_blend(int32_t cand);
    void take_out(int32_t index);
    void append(xCam& cam);
};
