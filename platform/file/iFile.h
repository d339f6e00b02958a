// Disc file access: opening files on the disc and loading small files whole.
#pragma once

#include <cstdint>

// Loads a whole file. The returned buffer holds the file rounded up to 32 bytes (the
// rest zero-filled); it is allocated through RwMalloc when `buffer` is null, and the
// caller frees it with RwFree. `size` receives the rounded size. Null when the file does
// not exist.
uint32_t* iFileLoad(const char* name, uint32_t* buffer, uint32_t* size);

// Runs the completion callbacks of finished asynchronous reads, on the main thread.
void iFileAsyncService();

// Records a path prefix; file names are opened unchanged.
void iFileSetPath(const char* path);
const char* iFileGetPath();
