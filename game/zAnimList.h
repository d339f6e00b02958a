// The animation list: one animation table per "ALST" asset of the scene, for simple animated
// entities and menu models. A list names ten animations: an idle one and nine others, each
// playable once ("stop" k, returning to "idle" when there is one) or as a loop ("loop" k).
#pragma once

#include <cstdint>

struct xAnimTable;
struct xAnimTransition;
struct xAnimSingle;

// Builds the tables from the loaded packs (list assets under 40 bytes are left out); at
// every scene initialisation.
void zAnimListInit();
// Forgets the tables; the memory goes with the level.
void zAnimListExit();
// The table built for the list asset with that id, or null.
xAnimTable* zAnimListGetTable(uint32_t id);
// How many animations that table received; 0 when no list has that id.
int32_t zAnimListGetNumUsed(uint32_t id);
// The transition test that always allows the transition.
uint32_t AlwaysConditional(xAnimTransition* tran, xAnimSingle* single, void* object);
