// The player's animation tables: the state machines through which every move of the
// characters is played. Each builder makes its table from rows of states and transitions,
// in a fixed order (transitions of equal priority are tried in the order they were added to
// a state), and is called by the animation-table asset reader through the creator table.
#pragma once

struct xAnimTable;

// The first character ("VQ"): 76 states and 136 transitions, and the bubble bash's miss
// effect 0.4 s into "BbashStart01".
xAnimTable* zEntPlayer_AnimTable();
// The second character ("Dorrel"): 62 states, 89 transitions.
xAnimTable* zDorrel_AnimTable();
// Both characters sliding together ("TambQel"): 14 states, 17 transitions.
xAnimTable* zTambQel_AnimTable();
// The first character's tongue model ("VQTongue"): 7 looping poses, no transitions.
xAnimTable* zTamblorTongue_AnimTable();
// The rolling ball ("BoulderVehicleTable"): standing and moving.
xAnimTable* zEntPlayer_BoulderVehicleAnimTable();
