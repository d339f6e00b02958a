// Named steps of the program's ordered sequences (start-up, the main loop, the scene load,
// the scene's passes, the game loop): each announces its name once as it runs, so that a
// watcher can check the order of the steps. Nothing is announced while no watcher is set.
#pragma once

typedef void (*xTraceFunc)(const char* step);

// Sets the one watcher; null stops announcing.
void xTraceSet(xTraceFunc fn);
// Announces a step by name.
void xTrace(const char* step);
// Announces "<pass> <name>", e.g. "update Timer".
void xTrace(const char* pass, const char* name);
