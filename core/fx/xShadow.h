// Shadows drawn through a shadow camera.
#pragma once

// Start-up once the rendering kit runs: the shadow camera and its rasters.
void xShadowInit();
