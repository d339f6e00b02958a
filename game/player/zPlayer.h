// The player object of this game.
#pragma once

struct xEnt;

class zPlayer {
  public:
    static void PostRenderCleanup() {}
    static void RenderCustomUI() {}
};

class zPlayerVQ {
  public:
    // Draws the player's effects.
    void RenderEffects() {}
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
