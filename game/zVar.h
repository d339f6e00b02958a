// Game variables and text variables.
#pragma once

struct zVarEntry;

extern zVarEntry* zVarEntryTable;

// Registers the text-variable tag with the text-box tag parser.
void var_init();
// Hashes the names of the condition variables.
void zVarInit(zVarEntry* table);
void zVarNewGame();
