#include "game/zGameExtras.h"

#include "core/save/xSerial.h"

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
