// The rendering kit's cameras: a camera hangs on a frame, looks along the frame's at
// axis with its up axis up (the right axis shows towards the left of the screen, the
// world being right-handed), and draws into its own colour and depth rasters between
// begin and end of its update. Showing its raster copies the picture into the next
// external frame buffer and waits for the retrace that shows it.
#pragma once

#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"

struct RpWorld;

enum RwCameraClearMode {
    rwCAMERACLEARIMAGE = 0x1,
    rwCAMERACLEARZ = 0x2,
    rwCAMERACLEARSTENCIL = 0x4,
};

enum RwCameraProjection { rwNACAMERAPROJECTION = 0, rwPERSPECTIVE = 1, rwPARALLEL = 2 };

enum RwFrustumTestResult { rwSPHEREOUTSIDE = 0, rwSPHEREBOUNDARY = 1, rwSPHEREINSIDE = 2 };

enum RwRasterFlipMode { rwRASTERFLIPDONTWAIT = 0, rwRASTERFLIPWAITVSYNC = 1 };

// A plane: a point p is on its outer side when p . normal - distance > 0.
struct RwPlane {
    RwV3d normal;
    RwReal distance;
};

struct RwCamera {
    RwObjectHasFrame object;
    RwCameraProjection projectionType;
    RwRaster* frameBuffer;
    RwRaster* zBuffer;
    RwV2d viewWindow; // half extents of the view at distance 1
    RwV2d viewOffset;
    RwReal nearPlane;
    RwReal farPlane;
    RwReal fogPlane;     // where fog starts
    RwMatrix viewMatrix; // world to camera, set when the update begins
    RpWorld* world;
    RwCamera* nextInWorld;
    // The view volume in world space, set when the update begins: near, far, then the
    // sides (x+, x-, y+, y- of the camera), unit normals pointing out of the volume.
    RwPlane frustumPlanes[6];
};

RwCamera* RwCameraCreate();
RwBool RwCameraDestroy(RwCamera* camera);
RwCamera* RwCameraSetFrame(RwCamera* camera, RwFrame* frame);
RwFrame* RwCameraGetFrame(const RwCamera* camera);
RwCamera* RwCameraSetRaster(RwCamera* camera, RwRaster* raster);
RwRaster* RwCameraGetRaster(const RwCamera* camera);
RwCamera* RwCameraSetZRaster(RwCamera* camera, RwRaster* raster);
RwRaster* RwCameraGetZRaster(const RwCamera* camera);
RwCamera* RwCameraSetViewWindow(RwCamera* camera, const RwV2d* viewWindow);
const RwV2d* RwCameraGetViewWindow(const RwCamera* camera);
RwCamera* RwCameraSetViewOffset(RwCamera* camera, const RwV2d* offset);
RwCamera* RwCameraSetNearClipPlane(RwCamera* camera, RwReal nearClip);
RwReal RwCameraGetNearClipPlane(const RwCamera* camera);
RwCamera* RwCameraSetFarClipPlane(RwCamera* camera, RwReal farClip);
RwReal RwCameraGetFarClipPlane(const RwCamera* camera);
RwCamera* RwCameraSetFogDistance(RwCamera* camera, RwReal fogDistance);
RwReal RwCameraGetFogDistance(const RwCamera* camera);
RwCamera* RwCameraSetProjection(RwCamera* camera, RwCameraProjection projection);
RwCameraProjection RwCameraGetProjection(const RwCamera* camera);
RwMatrix* RwCameraGetViewMatrix(RwCamera* camera);

// Fills the colour raster and/or resets the depth raster (to far).
RwCamera* RwCameraClear(RwCamera* camera, const RwRGBA* colour, RwInt32 clearMode);
// One camera at a time is in update; null when another one is.
RwCamera* RwCameraBeginUpdate(RwCamera* camera);
RwCamera* RwCameraEndUpdate(RwCamera* camera);
// The camera in update, or null.
RwCamera* RwCameraGetCurrentCamera();
// Sets the camera's frustum planes from its frame and view settings (beginning the update
// does it).
void hostRwCameraUpdateFrustum(RwCamera* camera);
// The picture becomes the displayed frame at the next retrace that is at least the
// minimum retrace count after the previous show; the call returns after that retrace.
// Without a camera nothing is shown, but the call still waits for one retrace.
RwCamera* RwCameraShowRaster(RwCamera* camera, void* device, RwUInt32 flags);
RwFrustumTestResult RwCameraFrustumTestSphere(RwCamera* camera, const RwSphere* sphere);
// Makes what a camera drew into a camera-texture raster (type rwRASTERTYPECAMERATEXTURE)
// the raster's texture; a camera draws straight into its raster here, so this only takes
// note of the picture's alpha. Other rasters are left alone. The flag is not used.
void RwGameCubeCameraTextureFlush(RwRaster* raster, RwBool);

// ---------------------------------------------------------------------------------------
// Host side.

// The camera in update, checked for use by the drawing code: the caller must hold the
// CPU baton and be the console thread that began the update (else the console halts).
RwCamera* hostRwDrawingCamera(const char* caller);
// No camera in update, nothing shown yet: the kit's power-on state.
void hostRwCameraReset();
