// Engine effects and the glow pass.
#pragma once

// Effect start-up once the rendering kit runs.
void xFXInit();
void xFXHighDynamicRangeInit();
