// The texture manager: texture memory of the loaded models.
#pragma once

class xTextureManager {
  public:
    static xTextureManager& Get();
    // Releases texture memory that no loaded model references any more.
    void FreeMemory();
    // The same, returning only when the release is done.
    void FreeMemoryBlockingCall();
};
