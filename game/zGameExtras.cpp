#include "game/zGameExtras.h"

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
