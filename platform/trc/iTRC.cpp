#include "platform/trc/iTRC.h"

#include "host/os/hostOS.h"

namespace iTRCDisk {
void Init() {}
void TRCCheck() {}
} // namespace iTRCDisk

namespace ResetButton {
void ResetSystem() {
    OSReport("ResetButton: reset requested\n");
}
} // namespace ResetButton
