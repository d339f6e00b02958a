/*
 * Defines the boss pre-render hook, null until a boss sets it.
 */
#include "game/boss/zBoss.h"

void (*zQV27_BossPreRender)() = nullptr;
