#include "core/str/xString.h"

namespace {

// The hash folds a byte with bits 6 and 5 both set by clearing bit 5, so letters hash
// without regard to case.
inline uint32_t hashFold(unsigned char c) {
    return ((c & 0x60) == 0x60) ? (c & ~0x20u) : c;
}

inline int upperAZ(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// 256-bit delimiter set; the string's NUL is always a member.
struct delimSet {
    uint32_t bits[8] = {};
    explicit delimSet(const char* delims) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(delims);
        do {
            bits[*d >> 5] |= 1u << (*d & 31);
        } while (*d++);
    }
    bool has(unsigned char c) const { return bits[c >> 5] & (1u << (c & 31)); }
};

} // namespace

uint32_t xStrHash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        h = h * 131u + hashFold(*p);
    return h;
}

uint32_t xStrHash(const char* name, unsigned long n) {
    uint32_t h = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    for (unsigned long i = 0; i < n && p[i]; i++)
        h = h * 131u + hashFold(p[i]);
    return h;
}

uint32_t xStrHashCat(uint32_t h, const char* more) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(more); *p; p++)
        h = h * 131u + hashFold(*p);
    return h;
}

int xStricmp(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; p++, q++) {
        int ca = upperAZ(*p);
        int cb = upperAZ(*q);
        if (ca != cb)
            return ca > cb ? 1 : -1;
        if (ca == 0)
            return 0;
    }
}

int xMemicmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; i++)
        if (upperAZ(p[i]) != upperAZ(q[i]))
            return 1;
    return 0;
}

char* xStrupr(char* s) {
    for (char* p = s; *p; p++)
        *p = static_cast<char>(upperAZ(static_cast<unsigned char>(*p)));
    return s;
}

char* xStrTok(char* text, const char* delims, char** save) {
    delimSet set(delims);
    char* p = text ? text : *save;
    if (!p)
        return nullptr;
    while (*p && set.has(static_cast<unsigned char>(*p)))
        p++;
    if (!*p) {
        *save = p;
        return nullptr;
    }
    char* token = p;
    while (!set.has(static_cast<unsigned char>(*p)))
        p++;
    if (*p) {
        *p = '\0';
        *save = p + 1;
    } else {
        *save = p;
    }
    return token;
}
