// The platform sound layer over the sound kit.
#pragma once

// Applies the sound manager's output mode (0 mono, 1 stereo, 2 surround) to the kit.
void iSndSetMode();

// Does nothing yet. Once built: releases the sounds of an unloaded pack.
inline void iSndSceneExit() {} // hook: until iSnd
// Does nothing yet. Once built: switches the sound kit's effects (reverb) on or off for the scene.
inline void iSndEnableEffects(bool) {} // hook: until iSnd
// Does nothing yet. Once built: tells the sound layer that a scene's packs are loaded.
inline void iSndInitSceneLoaded() {} // hook: until iSnd
// Does nothing yet. Once built: suspends (non-zero) or resumes the sound kit's disc streaming.
inline void iSndSuspendCD(int) {} // hook: until iSnd

// Suspend and resume all game sound (the disc-error handling calls them).
void iSndSuspend();
void iSndResume();
// Stops all sound at once (the reset handling calls it).
void iSndKill();
