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

// A cheat is an entry of kind 5 whose index is the cheat's id; only switched-on entries count.
bool zUICustomExtrasManager::IsCheatEnabled(int32_t id) {
    const int32_t count = sNumExtras < ZUI_EXTRAS_MAX ? sNumExtras : ZUI_EXTRAS_MAX;
    for (int32_t i = 0; i < count; i++) {
        const zUIExtra& e = sExtrasList[i];
        if (e.type == ZUI_EXTRA_CHEAT && e.index == id && e.enabled != 0)
            return true;
    }
    return false;
}

// hook: until the extras screen
void zUICustomExtrasManager::GivePlayerTreasureChest(int32_t) {}
