// The player object of this game.
#pragma once

struct xEnt;

class zPlayerVQ {
  public:
    // Restores the player's start values.
    void Reset() {}
    // Places the camera behind the player.
    static void SetCamera() {}
    static void StoreCheckPoint() {}
    static void LoadCheckPoint() {}
    static void SceneSetup() {}
};

// Resets the player.
void zPlayerReset(xEnt* player);
