/*
 * A fixed table of up to ten system pointers, filled by add and walked by every phase in the order
 * the systems were added. The manager never deletes them.
 */
#include "game/fx/zLightweight.h"

namespace z {

namespace {
lightweight_system* sSystems[lightweight_manager::MAX_SYSTEMS];
int32_t sSystemCount = 0;
} // namespace

void lightweight_manager::setup() {
    // Only the count is reset. Old pointers stay in the table but are never reached, and add
    // overwrites them.
    sSystemCount = 0;
}

bool lightweight_manager::add(lightweight_system* system) {
    // A null or surplus system is refused and will get no phase calls.
    if (system == nullptr || sSystemCount >= MAX_SYSTEMS)
        return false;
    sSystems[sSystemCount++] = system;
    return true;
}

int32_t lightweight_manager::count() {
    return sSystemCount;
}

void lightweight_manager::scene_setup() {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->scene_setup();
}

void lightweight_manager::reset() {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->reset();
}

void lightweight_manager::update(float dt) {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->update(dt);
}

void lightweight_manager::render() {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->render();
}

void lightweight_manager::post_render_3d() {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->post_render_3d();
}

void lightweight_manager::post_render_2d() {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->post_render_2d();
}

void lightweight_manager::exit() {
    for (int32_t i = 0; i < sSystemCount; i++)
        sSystems[i]->exit();
}

} // namespace z
