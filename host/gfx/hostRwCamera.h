// The rendering kit's cameras: a camera draws into its own colour and depth rasters and
// shows them on the screen.
#pragma once

#include <cstdint>

struct RwRGBA {
    uint8_t red, green, blue, alpha;
};

enum RwCameraClearMode {
    rwCAMERACLEARIMAGE = 0x1,
    rwCAMERACLEARZ = 0x2,
};

struct RwCamera {
    int width;
    int height;
};

RwCamera* RwCameraCreateSized(int width, int height);
void RwCameraDestroy(RwCamera* camera);
int RwCameraClear(RwCamera* camera, const RwRGBA* colour, int clearMode);
RwCamera* RwCameraBeginUpdate(RwCamera* camera);
RwCamera* RwCameraEndUpdate(RwCamera* camera);
// Shows the camera's raster: the picture becomes the next displayed frame, at the next
// retrace.
RwCamera* RwCameraShowRaster(RwCamera* camera, void* device, uint32_t flags);
