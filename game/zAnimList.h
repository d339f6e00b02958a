// The animation list: the scene's animation tables, built from its "ALST" assets.
#pragma once

// Does nothing yet. Once built: builds the tables; at every scene load.
inline void zAnimListInit() {} // hook: until zAnimList
