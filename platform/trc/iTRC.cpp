#include "platform/trc/iTRC.h"

namespace iTRCDisk {
void Init() {}
void TRCCheck() {}
} // namespace iTRCDisk
