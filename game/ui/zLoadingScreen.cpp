#include "game/ui/zLoadingScreen.h"

#include "host/gfx/hostRwEngine.h"

uint32_t zLoadingScreen::sceneID = 0;

// hook: until the menu elements (the screen's group asset and its "ui:" members)
void zLoadingScreen::Init() {
    elementCount = 0;
    blockCount = 0;
}

// hook: until the menu elements
void zLoadingScreen::Update(float) {}

// hook: until the menu elements
void zLoadingScreen::Render() {}

void zLoadingScreen::Exit() {
    for (int32_t i = 0; i < blockCount; i++)
        RwFree(blocks[i]);
    blockCount = 0;
    // The elements lay in those blocks.
    for (zUI*& e : elements)
        e = nullptr;
    elementCount = 0;
}
