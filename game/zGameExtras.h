// Cheats and calendar extras.
#pragma once

#include <cstdint>

class xSerial;

// The cheats switched on.
extern uint32_t g_flg_chEnabled;

// Writes the low 16 bits of the cheat flags as one integer.
void zGameExtras_Save(xSerial* s);
// Reads one integer (0 when nothing can be read) and adds its bits to the cheat flags.
void zGameExtras_Load(xSerial* s);
void zGameExtras_SceneReset();

struct EGGItem;

// What a calendar item does once it is enabled; each entry may be null.
struct EGGItemFuncs {
    void (*update)(float dt, EGGItem* item);
    void (*init)(EGGItem* item);
    void (*reset)(EGGItem* item);
    void (*done)(EGGItem* item);
};

// A calendar item; the table ends with a row whose check is null.
struct EGGItem {
    int32_t (*check)(EGGItem* item);
    EGGItemFuncs* funcs;
    int32_t enabled;
    int32_t spare;
};

extern EGGItem g_eggBasket[];
// True when at least one item was enabled at set-up.
extern bool g_enableGameExtras;
// The date read at set-up; 0 when extras are shut down.
extern int32_t g_currMonth;
extern int32_t g_currDay;

int32_t EGG_check_ExtrasFlags(EGGItem* item);

// The cheat input; acts only in the Pause mode.
void zGameCheatsUpdate(float dt);

// Does nothing yet (0). Once built: the number of treasure chests the extras screen asks for.
int32_t zGameExtras_ChestsNeeded();
