// The rendering kit's engine: start-up with the program's memory hooks. The drawing
// parts of the kit grow beside this file.
#pragma once

#include <cstddef>
#include <cstdint>

// The program's memory hooks, handed to the kit when the engine starts. Every request
// made through RwMalloc and friends goes through them.
struct RwMemoryFunctions {
    void* (*rwmalloc)(size_t size, uint32_t hint);
    void (*rwfree)(void* p);
    void* (*rwrealloc)(void* p, size_t size, uint32_t hint);
    void* (*rwcalloc)(size_t count, size_t size, uint32_t hint);
};

// Starts the engine with the program's memory hooks and the size of its resource arena.
// Returns non-zero on success.
int RwEngineInit(const RwMemoryFunctions* memFuncs, uint32_t initFlags, uint32_t resArenaSize);
int RwEngineTerm();

// The least number of video retraces a shown frame stays on screen.
void RwGameCubeSetMinRetraceCount(uint32_t count);
uint32_t RwGameCubeGetMinRetraceCount();

// Allocation through the installed hooks. Before the engine starts (tools and tests that
// do not bring the console up) they fall back to the process allocator.
void* RwMalloc(size_t size, uint32_t hint);
void RwFree(void* p);
void* RwRealloc(void* p, size_t size, uint32_t hint);
void* RwCalloc(size_t count, size_t size, uint32_t hint);
