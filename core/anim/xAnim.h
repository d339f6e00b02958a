// The animation layer.
#pragma once

// Starts the animation layer for a scene.
void xAnimInit();
