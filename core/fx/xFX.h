// Engine effects and the glow pass.
#pragma once

void xFXHighDynamicRangeInit();
