// The loading screen that the loading thread draws while the game loads a scene: menu
// elements listed by a group asset of the packs already open (controllers, texts, boxes and
// images; other members are skipped), made in the rendering kit's memory outside the level
// heaps, and reaching one another through their links. A missing group gives a screen
// without elements: the loading thread's clear colour alone. Brightened elements are drawn in
// a glow pass first.
#pragma once

#include "core/base/xBase.h"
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

    static constexpr uint32_t GROUP_ID = 0x7F67BBC4;

    // Main thread, before the loading thread starts: builds the elements (at most 16, in at
    // most 32 blocks; the rest are left out), sorts them as the menu manager does and makes
    // each visible, its "Visible" links reaching the screen's own elements.
    void Init() override;
    // Loading thread: the visible elements' updates, without pad buttons.
    void Update(float dt) override;
    void Render() override;
    // Main thread, once the loading thread has been told to stop: returns every block the
    // screen took to the rendering kit.
    void Exit() override;

    int32_t ElementCount() const { return elementCount; }
    zUI* Element(int32_t i) const { return i >= 0 && i < elementCount ? elements[i] : nullptr; }
    int32_t BlockCount() const { return blockCount; }

  private:
    void* Take(uint32_t size);
    static void* CustomStaticAllocator(uint32_t size, void* user);
    static void CustomSignalHandler(xBase* from, uint32_t dstID, uint32_t dstEvent,
                                    const float* param, xParamWidget widget, uint32_t widgetID,
                                    void* user);

    zUI* elements[MAX_ELEMENTS] = {};
    int32_t elementCount = 0;
    void* blocks[MAX_BLOCKS] = {};
    int32_t blockCount = 0;
};
