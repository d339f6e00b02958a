// Sky domes.
#pragma once

// Sets up the scene's sky domes.
void xSkyDome_Setup();
