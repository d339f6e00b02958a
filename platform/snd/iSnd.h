// The platform's sound layer.
#pragma once

// Suspend and resume all game sound (the disc-error handling calls them).
void iSndSuspend();
void iSndResume();
// Stops all sound at once (the reset handling calls it).
void iSndKill();
