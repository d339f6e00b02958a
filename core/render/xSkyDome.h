// Sky domes.
#pragma once

// Sets up the scene's sky domes.
void xSkyDome_Setup();
// Draws the scene's sky domes.
inline void xSkyDome_Render() {}
