// Platform cameras: rendering-kit cameras with a frame and colour and depth rasters of a
// given size, their clip distances, view matrices and presentation, and the game's fog with
// its timed blends from one setting to another.
#pragma once

#include "platform/time/iTime.h"

#include <cstdint>

struct RwCamera;
struct iEnv;
struct xMat4x3;
struct xColor_tag;

// One fog setting. A type of 0 is no fog; 1 is the kit's linear fog.
struct iFogParams {
    uint32_t type;
    float start; // where the fog begins
    float stop;  // full fog; also the far clip distance while fog is on
    float density;
    uint8_t fogcolor[4]; // red, green, blue, alpha
    uint8_t bgcolor[4];
    uint32_t table; // carried along, not interpreted here
};
static_assert(sizeof(iFogParams) == 28);

// The game's fog: the setting in force and the two ends of a timed blend. The blend times
// are time-base ticks (iTimeGet); a start of 0 means no blend is running.
struct iCameraFogState {
    iFogParams fog;
    iFogParams fogFrom;
    iFogParams fogTo;
    iTime fogBlendStart;
    iTime fogBlendEnd;
};
extern iCameraFogState gCameraFog;

// The camera last attached to a world, and the camera registered with the screen effects;
// null when none.
extern RwCamera* globalCamera;
extern RwCamera* sMainGameCamera;

// A camera with rasters of the given size, the current clip distances and a 1 x 1 view
// window; `mainGameCamera` non-zero registers it with the screen effects as the main game
// camera. Null when the kit cannot make the camera, its frame or a raster (nothing is left
// behind).
RwCamera* iCameraCreate(int width, int height, int mainGameCamera);
// Takes the camera out of its world, out of the screen effects when it is the main game
// camera, and destroys it with its frame and rasters. Null is ignored.
void iCameraDestroy(RwCamera* camera);
// The kit here keeps no per-camera list of world sectors, so a camera made elsewhere needs
// nothing added.
void iCameraPerformRenderWareHack(RwCamera* camera);
RwCamera* RwCameraBeginUpdateWrapper(RwCamera* camera);
// Places the camera: the matrix becomes its frame's matrix and world matrix, orthonormalised.
void iCameraUpdatePos(RwCamera* camera, const xMat4x3* mat);
// The camera's view matrix (world to camera) as right, up, at and position rows.
void iCamGetViewMatrix(RwCamera* camera, xMat4x3* out);
// Makes the camera the `globalCamera` and adds it to the environment's main world.
void iCameraAssignEnv(RwCamera* camera, iEnv* env);
// The horizontal field of view in degrees, from the view window.
float iCameraGetFOV(RwCamera* camera);
// Presents the frame.
void iCameraShowRaster(RwCamera* camera);
// Clears colour, depth and stencil, the colour to `colour`.
void iCameraClear(RwCamera* camera, const xColor_tag& colour);

// The clip distances new cameras get; the near one also reaches every screen camera at its
// next begin_render. A value of 0 or less puts back the standard one (0.1 near, 400 far).
void iCameraGetNearFarClip(float& nearPlane, float& farPlane);
void iCameraSetNearFarClip(float nearPlane, float farPlane);

// Starts or ends fog. Null or a type of 0 ends it. With a time of 0, or a setting of another
// type than the one in force, the setting takes effect at once; otherwise the fog blends to
// it over `time` seconds of the time base, advanced by iCameraUpdateFog.
void iCameraSetFogParams(const iFogParams* params, float time);
// Advances a running blend to the current time (the camera and the second argument are not
// used). Distances and density move linearly; colour bytes move in truncated whole steps;
// the blend's end lands exactly on the target setting.
void iCameraUpdateFog(RwCamera* camera, iTime now);
// Applies the fog in force to the render states and far clip of the kit's current camera:
// no fog clips at the standard far distance; a start not below the stop switches fog off
// but still clips at the stop. Nothing without a current camera.
void iCameraSetFogRenderStates();
// Switches fog on or off for the following draws, only while the fog in force is on (a type
// other than 0 and its start below its stop).
void iCameraSetFog(bool on);

// The screen's motion-blur amount: 0 or less switches the blur off, more switches it on with
// an alpha of 254 at 1 and above. The amount is kept as given.
void iCameraSetBlurriness(float amount);
float iCameraGetBlurriness();
