#include "game/ui/zUICustomExtras.h"

namespace zUICustomExtrasManager {
void ResetExtrasStatus() {}
} // namespace zUICustomExtrasManager
