// The player object.
#pragma once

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
