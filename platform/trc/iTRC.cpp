#include "platform/trc/iTRC.h"

bool gWasDiskError = false;

namespace iTRCDisk {
void Init() {}
void TRCCheck() {}
} // namespace iTRCDisk
