

#include "host/os/hostOS.h"
#include "platform/trc/iTRC.h"

namespace iTRCDisk {
void Init() {}
void TRCCheck() {}
} // namespace iTRCDisk

namespace ResetButton {
void ResetSystem() {
    OSReport("ResetButton: reset requested\n");
}
} // namespace ResetButton

bool gWasDiskError = false;
