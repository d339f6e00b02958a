// Sky domes.
#pragma once

// Sets up the scene's sky domes.
void xSkyDome_Setup();
// Does nothing yet. Once built: draws the scene's sky domes.
inline void xSkyDome_Render() {} // hook: until xSkyDome
