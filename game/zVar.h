// Game variables and text variables: read-only views of the game's state for data. A
// conditional compares a game variable (named by the hash of its name) with a constant;
// laid-out text inserts a text variable with the tag {var:Name}.
#pragma once

#include "core/text/xTextBox.h"

#include <cstdint>

struct xBase;

// One game variable. The callback reads the variable; the object is the scene object the
// conditional names (only the object-reading variables look at it; null for none).
struct zVarEntry {
    uint32_t entry;
    uint32_t varNameID; // xStrHash of the name, filled at start-up
    const char* varName;
    uint32_t (*varCB)(xBase* object);
};

// The 24 game variables in their fixed order, then an all-zero row.
constexpr int32_t ZVAR_COUNT = 24;
extern zVarEntry* zVarEntryTable;

// Rows whose variable reads the conditional's object: Counter Value, Is Enabled, Is Visible,
// the two timer rows and Is Reference NULL?.
bool zVarReadsObject(uint32_t entry);

// Registers the text-variable tag with the text-box tag parser.
void var_init();
// Hashes the names of the game variables.
void zVarInit(zVarEntry* table);
// New-game hook: nothing to do.
void zVarNewGame();

// The "var" tag: with the operator ":" and a value of at least 2 characters, the text
// variable of that name (case ignored) becomes the jot's inserted text; a name no variable
// has inserts nothing. Other forms leave the jot as the text box prepared it.
void parse_tag_var(xtextbox::jot& j, const xtextbox& laidOut, const xtextbox& caller,
                   const xtextbox::split_tag& tag);

// The text of a text variable by name (case ignored); null when no variable has the name.
const char* zVarText(const char* name);

// The description of saved game `game`: "Empty" for an empty slot, else the save flow's
// name for it.
void zVarGameSlotInfo(int32_t game, char* buf, unsigned long size);
