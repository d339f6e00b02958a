// The console's disc, written for this PC: the disc is a data directory. Paths are the
// disc's own ("/FMV/INTRO.BIK", "QV27.INI"); a path that would leave the directory is
// refused, and names are matched without regard to case, as on the disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Maps a disc path to a file of the data directory. Refuses ".." components, empty
// names and results longer than `outSize`. Returns false when refused or absent.
bool hostDvdResolvePath(const char* discPath, char* out, size_t outSize);

struct DVDFileInfo {
    FILE* fp;
    uint32_t length;
};

bool DVDInit();
bool DVDOpen(const char* discPath, DVDFileInfo* info);
bool DVDClose(DVDFileInfo* info);
// Reads `length` bytes at `offset`; returns the bytes read or -1 on an error.
int32_t DVDReadPrio(DVDFileInfo* info, void* buffer, int32_t length, int32_t offset, int32_t prio);
