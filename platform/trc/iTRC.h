// Disc errors and the reset button.
#pragma once

namespace iTRCDisk {
void Init();
// Checks the disc once; on an error shows the message and waits until it is resolved.
void TRCCheck();
} // namespace iTRCDisk

namespace ResetButton {
// Resets the console. Until the reset handling is in place it only reports the request.
void ResetSystem();
} // namespace ResetButton
