// The platform sound layer over the sound kit.
#pragma once

// Applies the sound manager's output mode (0 mono, 1 stereo, 2 surround) to the kit.
void iSndSetMode();

// Releases the sounds of an unloaded pack.
inline void iSndSceneExit() {}
// Switches the sound kit's effects (reverb) on or off for the scene.
inline void iSndEnableEffects(bool) {}
// Tells the sound layer that a scene's packs are loaded.
inline void iSndInitSceneLoaded() {}
// Suspends (non-zero) or resumes the sound kit's disc streaming.
inline void iSndSuspendCD(int) {}

// Suspend and resume all game sound (the disc-error handling calls them).
void iSndSuspend();
void iSndResume();
// Stops all sound at once (the reset handling calls it).
void iSndKill();
