#include "game/ui/zUICustomExtras.h"

namespace zUICustomExtrasManager {
void ResetExtrasStatus() {}
void InitExtrasList(xIniFile*) {}
} // namespace zUICustomExtrasManager
