#include "game/ui/zUICustomExtras.h"

namespace zUICustomExtrasManager {
zUIExtra sExtrasList[ZUI_EXTRAS_MAX] = {};
int32_t sNumExtras = 0;

void ResetExtrasStatus() {}
void InitExtrasList(xIniFile*) {}

namespace {
uint32_t (*sCostumeQuery)(int32_t) = nullptr;
}

// hook: until the extras screen's costume list
uint32_t IsCostumeEnabled(int32_t player) {
    return sCostumeQuery != nullptr ? sCostumeQuery(player) : 0;
}

void SetCostumeQuery(uint32_t (*query)(int32_t)) {
    sCostumeQuery = query;
}
} // namespace zUICustomExtrasManager

bool zUICustomExtrasManager::IsCheatEnabled(int32_t) { // hook: until the extras screen
    return false;
}

// hook: until the extras screen
void zUICustomExtrasManager::GivePlayerTreasureChest(int32_t) {}
