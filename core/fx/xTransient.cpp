/*
 * Makes the scene's one tree at scene entry, empties it on reset and forgets it at scene exit.
 */
#include "core/fx/xTransient.h"

namespace xTransient {

xSpacePartitionTree2D space_tree;

void scene_enter(const xBox& box) {
    space_tree.create(box.lower.x - 5.0f, box.lower.z - 5.0f, box.upper.x + 5.0f,
                      box.upper.z + 5.0f, 0.5f, 5.0f, 500);
}

void reset() {
    space_tree.clear();
}

void scene_exit() {
    space_tree = xSpacePartitionTree2D{};
}

} // namespace xTransient
