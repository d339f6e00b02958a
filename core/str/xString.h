// String helpers: the name hash that turns names into asset ids, case-insensitive
// comparisons, the tokenisers, the number-list parser and the slice helpers of the text
// layout. None of them allocates, and none keeps state between calls beyond what the
// caller passes in.
#pragma once

#include <cstddef>
#include <cstdint>

// Name hash: h = h * 131 + byte, letters folded so that case does not matter. 0 means
// "no name".
uint32_t xStrHash(const char* name);
// Hashes at most n bytes, stopping earlier at a NUL.
uint32_t xStrHash(const char* name, unsigned long n);
// Continues a running hash: xStrHashCat(xStrHash(a), b) == xStrHash(a joined with b).
uint32_t xStrHashCat(uint32_t h, const char* more);

// 0 when equal without regard to case ('a'..'z' fold to upper case), 1 when a sorts after
// b, -1 otherwise.
int xStricmp(const char* a, const char* b);
// 0 when the first n bytes match without regard to case, non-zero otherwise.
int xMemicmp(const void* a, const void* b, size_t n);
// Upper-cases 'a'..'z' in place; returns s.
char* xStrupr(char* s);

// A slice of text that owns nothing. It need not be NUL-terminated.
struct substr {
    const char* text;
    unsigned long size;
};

// Case-blind slice comparison (bit 5 set on every byte with bit 6 set): the difference of
// the first differing folded bytes, else by size (1 when a is longer, -1 when shorter).
int icompare(const substr& a, const substr& b);
// The same folding over exactly n bytes; 0 when equal.
int imemcmp(const void* a, const void* b, unsigned long n);
// First byte of s (within its size, stopping at a NUL) that is one of the bytes of set;
// null when none, or when either text is null or set is empty.
const char* find_char(const substr& s, const substr& set);
// Value of up to 8 leading hexadecimal digits of s; `used` receives the number of digits
// read. A null text returns 0 and leaves `used` alone.
uint32_t atox(const substr& s, unsigned long& used);

// Parses up to max numbers of the text into out; returns how many were stored. The text
// is only read. A null text gives 0.
int xStrParseFloatList(float* out, const char* text, int max);

// Re-entrant in-place tokeniser: the token is NUL-terminated inside text, *save keeps the
// position for the next call (text null continues there). Null when no token is left.
char* xStrTok(char* text, const char* delims, char** save);
// The same walk over a read-only text: the buffer starts with the saved position (one
// pointer), and the token is copied NUL-terminated right behind it. A token longer than
// the buffer has room for is cut to fit; the walk still continues behind the whole token.
// Null when no token is left or the buffer cannot hold the position and a NUL.
char* xStrTokBuffer(const char* text, const char* delims, void* buffer, size_t bufferSize);
// Number of tokens in the text; *longest (when not null) receives the longest length.
int xStrTokCount(const char* text, const char* delims, unsigned int* longest);
