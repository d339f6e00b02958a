// The user-interface manager.
#pragma once

struct zScene;

// Collects the scene's user-interface elements.
inline void zUIMgrInit(zScene*) {}
inline void zUIMgrEnableHDR(bool) {}
// The manager's per-frame update and drawing.
inline void zUIMgrUpdate(float) {}
inline void zUIMgrRender() {}
