// Disc errors and the reset button.
#pragma once

// Set by the disc handling after a disc error; the game loop clears it.
extern bool gWasDiskError;

namespace iTRCDisk {
void Init();
// Checks the disc once; on an error shows the message and waits until it is resolved.
void TRCCheck();
} // namespace iTRCDisk

namespace ResetButton {
// Resets the console. Until the reset handling is in place it only reports the request.
void ResetSystem();
} // namespace ResetButton
