// The transient space: one 2D space-partition tree spanning the scene, in which short-lived
// effects (explosions, fire, flames) register their areas so that they find each other fast.
#pragma once

#include "core/math/xMath3.h"
#include "core/scene/xSpacePartitionTree2D.h"

namespace xTransient {
extern xSpacePartitionTree2D space_tree;

// At scene init: the tree over the box's x-z rectangle widened by 5 on every side, for 500
// entries, cells from about 5 down to 0.5, from the scene's level heap.
void scene_enter(const xBox& box);
// Empties the tree.
void reset();
// The tree's memory goes with the scene's level heap; the tree forgets it, so nothing can
// reach it once the level is gone.
void scene_exit();
} // namespace xTransient
