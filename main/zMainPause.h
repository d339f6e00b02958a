// The pause menu's stand-in, until the menus are built. The pause menu is data: its elements
// hear the pad (a Start press arrives as the pad signal PadPressStart) and answer through
// event links, the way out of the pause being a set-state event to a dispatcher. The
// elements that turn pad presses into those signals are not built yet, so this module hands
// a Start press on the active pad, while the game is paused, to the scene's object named
// "PAUSE MENU" as PadPressStart (71); that object's links do what the menu's will (the demo's
// ask for play again). A scene without such an object stays paused, as it would without a
// pause menu.
#pragma once

// Starts watching the frames for such presses. Call before the console runs.
void zMainPauseWatch();
