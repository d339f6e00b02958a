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
