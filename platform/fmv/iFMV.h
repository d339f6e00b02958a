// The platform's movie layer.
#pragma once

void iFMVSystemInit();
// Suspend, resume and stop movie playback (the disc-error and reset handling call them).
void iFMVSuspend();
void iFMVResume();
void iFMVKill();
