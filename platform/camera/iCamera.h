// Platform cameras: a rendering-kit camera with a frame and colour and depth rasters of a
// given size.
#pragma once

struct RwCamera;

// A camera with rasters of the given size, the standard near and far clip distances and
// a 1 x 1 view window; `main` non-zero registers it as the main game camera. Null when
// the kit cannot make the camera.
RwCamera* iCameraCreate(int width, int height, int main);
// Takes the camera out of its world and destroys it with its frame and rasters.
void iCameraDestroy(RwCamera* camera);
void iCameraShowRaster(RwCamera* camera);
// Does nothing yet. Once built: sets the main camera's near and far clip planes (0 and 0 put
// back the standard ones).
void iCameraSetNearFarClip(float nearPlane, float farPlane);
RwCamera* RwCameraBeginUpdateWrapper(RwCamera* camera);

// Does nothing yet. Once built: switch the kit's fog on or off (only when the scene has fog with
// its near distance below its far distance), and set the fog colour, type and distances from the
// scene's fog.
inline void iCameraSetFog(bool) {}         // hook: until iCamera
inline void iCameraSetFogRenderStates() {} // hook: until iCamera
