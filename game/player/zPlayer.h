// The player object of this game.
#pragma once

struct xEnt;

// Resets the player.
void zPlayerReset(xEnt* player);
