/*
 * Defines the one game-wide record reached by every module through globals.
 */
#include "game/zGlobals.h"

zGlobals globals;
