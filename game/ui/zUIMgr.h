// The user-interface manager.
#pragma once

struct zScene;

// Does nothing yet. Once built: collects the scene's user-interface elements.
inline void zUIMgrInit(zScene*) {}   // hook: until zUIMgr
inline void zUIMgrEnableHDR(bool) {} // hook: until zUIMgr
// Does nothing yet. Once built: forgets the scene's user-interface elements.
inline void zUIMgrExit(zScene*) {} // hook: until zUIMgr
// Does nothing yet. Once built: the manager's per-frame update and drawing.
inline void zUIMgrUpdate(float) {} // hook: until zUIMgr
inline void zUIMgrRender() {}      // hook: until zUIMgr
