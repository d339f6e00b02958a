// The platform sound layer over the sound kit.
#pragma once

// Applies the sound manager's output mode (0 mono, 1 stereo, 2 surround) to the kit.
void iSndSetMode();

// Suspend and resume all game sound (the disc-error handling calls them).
void iSndSuspend();
void iSndResume();
// Stops all sound at once (the reset handling calls it).
void iSndKill();
