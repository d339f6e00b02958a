// The loading screen that the loading thread draws while the game loads a scene: menu
// elements listed by a group asset of the packs already open, made in the rendering kit's
// memory outside the level heaps, and reaching one another through their links.
//
// Today the menu elements are not built: the screen holds no element, so the loading
// thread shows only its own clear colour behind it (a screen without elements is what a
// missing group asset gives too).
#pragma once

#include "game/zAsync.h"

#include <cstdint>

struct zUI;

class zLoadingScreen : public zAsync::Screen {
  public:
    static constexpr int32_t MAX_ELEMENTS = 16;
    static constexpr int32_t MAX_BLOCKS = 32;

    // The scene being loaded: the game's initialisation stores it before the screen is
    // built and reads it back afterwards.
    static uint32_t sceneID;

    // Main thread, before the loading thread starts. Today: starts with no element.
    void Init() override;
    // Loading thread. Today: nothing to update or draw.
    void Update(float dt) override;
    void Render() override;
    // Main thread, once the loading thread has been told to stop: returns every block the
    // screen took to the rendering kit.
    void Exit() override;

  private:
    zUI* elements[MAX_ELEMENTS] = {};
    int32_t elementCount = 0;
    void* blocks[MAX_BLOCKS] = {};
    int32_t blockCount = 0;
};
