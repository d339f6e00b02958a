// The per-cutscene effect tables.
#pragma once

void zCineFXStartup();
// Prepares the cinematic effects once the scene is set up.
void zCineFXSceneSetup();
