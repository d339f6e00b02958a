#include "game/ui/zUICustomExtras.h"

namespace zUICustomExtrasManager {
zUIExtra sExtrasList[ZUI_EXTRAS_MAX] = {};
int32_t sNumExtras = 0;

void ResetExtrasStatus() {}
void InitExtrasList(xIniFile*) {}
} // namespace zUICustomExtrasManager

bool zUICustomExtrasManager::IsCheatEnabled(int32_t) { // hook: until the extras screen
    return false;
}
