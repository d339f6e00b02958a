// The platform's controller layer.
#pragma once

// Stops the rumble motors at once (the disc-error handling calls it).
void iPadStopRumble();
