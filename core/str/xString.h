// String helpers: the name hash that turns names into asset ids, case-insensitive
// comparisons and the tokenisers. None of them allocates.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t xStrHash(const char* name);
uint32_t xStrHash(const char* name, unsigned long n);
uint32_t xStrHashCat(uint32_t h, const char* more);

int xStricmp(const char* a, const char* b);
int xMemicmp(const void* a, const void* b, size_t n);
char* xStrupr(char* s);

char* xStrTok(char* text, const char* delims, char** save);
