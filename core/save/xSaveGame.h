// The save-game engine.
#pragma once

void xSGStartup();
