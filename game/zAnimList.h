// The animation list: the scene's animation tables, built from its "ALST" assets.
#pragma once

// Builds the tables; at every scene load.
inline void zAnimListInit() {}
