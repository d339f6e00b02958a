#include "game/zVar.h"

zVarEntry* zVarEntryTable = nullptr;

void var_init() {}
void zVarInit(zVarEntry*) {}
void zVarNewGame() {}
