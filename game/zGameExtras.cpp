

#include "core/save/xSerial.h"
#include "game/zGameExtras.h"

uint32_t g_flg_chEnabled = 0;

void zGameExtras_Save(xSerial* s) {
    s->Write(static_cast<int>(g_flg_chEnabled & 0xFFFF));
}

void zGameExtras_Load(xSerial* s) {
    int flags = 0;
    s->Read(&flags);
    g_flg_chEnabled |= static_cast<uint32_t>(flags);
}

void zGameExtras_SceneReset() {}

EGGItem g_eggBasket[] = {
    {EGG_check_ExtrasFlags, nullptr, 0, 0},
    {nullptr, nullptr, 0, 0},
};
bool g_enableGameExtras = false;
int32_t g_currMonth = 0;
int32_t g_currDay = 0;

int32_t EGG_check_ExtrasFlags(EGGItem*) {
    return 0;
}

void zGameCheatsUpdate(float) {}

// hook: until the extras screen
int32_t zGameExtras_ChestsNeeded() {
    return 0;
}
