// What the boss fights offer the rest of the game.
#pragma once

// Set by the boss that needs a pass before the camera's begin-render, cleared when it goes;
// the game loop calls it when set.
extern void (*zQV27_BossPreRender)();
