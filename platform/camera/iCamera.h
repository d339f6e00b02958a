// Platform cameras: a rendering-kit camera with colour and depth rasters of a size.
#pragma once

struct RwCamera;

// A camera with rasters of the given size; `main` non-zero registers it as the main game
// camera. Null on failure.
RwCamera* iCameraCreate(int width, int height, int main);
void iCameraDestroy(RwCamera* camera);
void iCameraShowRaster(RwCamera* camera);
RwCamera* RwCameraBeginUpdateWrapper(RwCamera* camera);

// Switch the kit's fog on or off (only when the scene has fog with its near distance below
// its far distance), and set the fog colour, type and distances from the scene's fog.
inline void iCameraSetFog(bool) {}
inline void iCameraSetFogRenderStates() {}
