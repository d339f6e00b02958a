#include "core/str/xString.h"

#include <cstdlib>
#include <cstring>

namespace {

// The hash folds a byte with bits 6 and 5 both set by clearing bit 5, so letters hash
// without regard to case.
inline uint32_t hashFold(unsigned char c) {
    return ((c & 0x60) == 0x60) ? (c & ~0x20u) : c;
}

// The slice helpers fold the other way: a byte with bit 6 set gets bit 5 as well, so the
// comparison is effectively lower-case.
inline int sliceFold(unsigned char c) {
    // 'A' (0x41) becomes 'a' (0x61), and '@' (0x40) becomes '`' (0x60); ordering follows the
    // folded bytes.
    return (c & 0x40) ? (c | 0x20) : c;
}

// Only ASCII a..z change; every other byte compares as it is.
inline int upperAZ(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// 256-bit delimiter set; the string's NUL is always a member.
struct delimSet {
    uint32_t bits[8] = {};
    explicit delimSet(const char* delims) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(delims);
        // The do-while also adds the terminating NUL, which lets the token scans stop at the end
        // of the text without a separate check.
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
    // Stops at n bytes or at a NUL, whichever comes first.
    for (unsigned long i = 0; i < n && p[i]; i++)
        h = h * 131u + hashFold(p[i]);
    return h;
}

// Continues the same recurrence, so xStrHashCat(xStrHash("ab"), "c") equals xStrHash("abc").
uint32_t xStrHashCat(uint32_t h, const char* more) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(more); *p; p++)
        h = h * 131u + hashFold(*p);
    return h;
}

// Returns only -1, 0 or 1. Bytes are compared after upper-casing, so '_' (0x5F) sorts after every
// letter.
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

// Reports equality only: 1 at the first differing byte, never a sign.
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

// Writes a NUL over the delimiter that ends the token. A null text resumes from *save; at the end,
// *save is left on the terminating NUL, so later calls keep returning null.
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

// Returns the difference of the first unequal folded bytes, not just its sign. When one text is a
// prefix of the other, the shorter comes first: "ab" against "ABC" gives -1.
int icompare(const substr& a, const substr& b) {
    unsigned long common = a.size < b.size ? a.size : b.size;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a.text);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b.text);
    for (unsigned long i = 0; i < common; i++) {
        int d = sliceFold(p[i]) - sliceFold(q[i]);
        if (d != 0)
            return d;
    }
    if (a.size == b.size)
        return 0;
    return a.size > b.size ? 1 : -1;
}

int imemcmp(const void* a, const void* b, unsigned long n) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (unsigned long i = 0; i < n; i++) {
        int d = sliceFold(p[i]) - sliceFold(q[i]);
        if (d != 0)
            return d;
    }
    return 0;
}

// Returns a pointer into s at its first byte that occurs in the set; the scan of s also stops at a
// NUL.
const char* find_char(const substr& s, const substr& set) {
    if (!s.text || !set.text || set.size == 0)
        return nullptr;
    // Small sets (the tag parser's operator and brace sets) are compared over exactly
    // their size; larger ones stop at their NUL as well, and never read past their size.
    unsigned long setSize = set.size;
    if (setSize > 11) {
        const void* nul = std::memchr(set.text, 0, setSize);
        if (nul)
            setSize = static_cast<unsigned long>(static_cast<const char*>(nul) - set.text);
    }
    for (unsigned long i = 0; i < s.size && s.text[i] != '\0'; i++) {
        if (std::memchr(set.text, s.text[i], setSize))
            return s.text + i;
    }
    return nullptr;
}

// Reads at most 8 hex digits, with no prefix or sign, and stops at the first other byte. Example:
// "1aZ" gives 0x1A with used 2. A null text returns 0 and leaves used unchanged.
uint32_t atox(const substr& s, unsigned long& used) {
    if (!s.text)
        return 0;
    uint32_t value = 0;
    unsigned long n = 0;
    unsigned long limit = s.size < 8 ? s.size : 8;
    for (; n < limit; n++) {
        char c = s.text[n];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        value = (value << 4) | digit;
    }
    used = n;
    return value;
}

namespace {

bool isListSeparator(char c) {
    switch (c) {
    case '\t':
    case ' ':
    case '[':
    case ']':
    case '{':
    case '}':
    case '(':
    case ')':
    case '+':
    case ',':
    case ':':
    case ';':
        return true;
    default:
        return false;
    }
}

bool isNumberChar(char c) {
    // 'E', 'e' and the 'f' suffix are taken as part of a number, so "2.5f" is read whole and
    // strtod stops before the 'f'.
    return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == 'f';
}

// Converts exactly the bytes of one number as the runtime's atof would read them on their
// own, rounded to float. The bytes are copied out rather than cut off with a NUL in the
// caller's text, which may well be read-only. Runs longer than any real number are
// converted from their first bytes.
float convertNumber(const char* start, size_t length) {
    char digits[256];
    if (length > sizeof(digits) - 1)
        length = sizeof(digits) - 1;
    std::memcpy(digits, start, length);
    digits[length] = '\0';
    return static_cast<float>(std::strtod(digits, nullptr));
}

} // namespace

// Returns how many values were stored, at most max. Parsing stops at the end of the text or at a
// token with no digit. Example: "1, -2.5f" gives 1.0 and -2.5. A '+' counts as a separator, so
// "+3" reads as 3.
int xStrParseFloatList(float* out, const char* text, int max) {
    if (!text)
        return 0;
    int count = 0;
    const char* p = text;
    while (*p && count < max) {
        while (isListSeparator(*p))
            p++;
        if (!*p)
            break;
        bool negative = false;
        if (*p == '-') {
            // Blanks are allowed between the minus sign and the digits.
            negative = true;
            p++;
            while (*p == '\t' || *p == ' ')
                p++;
        }
        const char* start = p;
        bool anyDigit = false;
        while (isNumberChar(*p)) {
            if (*p >= '0' && *p <= '9')
                anyDigit = true;
            p++;
        }
        if (!anyDigit)
            break;
        float v = convertNumber(start, static_cast<size_t>(p - start));
        out[count++] = negative ? -v : v;
    }
    return count;
}

// The text is never modified. The buffer holds the saved position in its first pointer-sized
// bytes, then the token copy with its NUL. With 16 bytes and 8-byte pointers, tokens are cut to 7
// characters, but the saved position still moves past the whole token.
char* xStrTokBuffer(const char* text, const char* delims, void* buffer, size_t bufferSize) {
    // The buffer starts with the saved position; it may not be aligned for a pointer.
    if (!buffer || bufferSize < sizeof(const char*) + 1)
        return nullptr;
    char* bytes = static_cast<char*>(buffer);
    char* token = bytes + sizeof(const char*);
    size_t room = bufferSize - sizeof(const char*) - 1;

    const char* p = text;
    // A null text resumes from the position saved in the buffer by the previous call.
    if (!p)
        std::memcpy(&p, bytes, sizeof(p));
    if (!p)
        return nullptr;

    delimSet set(delims);
    while (*p && set.has(static_cast<unsigned char>(*p)))
        p++;
    if (!*p) {
        std::memcpy(bytes, &p, sizeof(p));
        return nullptr;
    }
    const char* start = p;
    while (!set.has(static_cast<unsigned char>(*p)))
        p++;
    size_t length = static_cast<size_t>(p - start);
    if (length > room)
        length = room;
    std::memcpy(token, start, length);
    token[length] = '\0';
    if (*p)
        p++;
    std::memcpy(bytes, &p, sizeof(p));
    return token;
}

// Counts tokens the way xStrTok splits them, without writing to the text; the text is read without
// a null check. When longest is given, it receives the length of the longest token, or 0 when
// there are none.
int xStrTokCount(const char* text, const char* delims, unsigned int* longest) {
    delimSet set(delims);
    int count = 0;
    unsigned int most = 0;
    const char* p = text;
    for (;;) {
        while (*p && set.has(static_cast<unsigned char>(*p)))
            p++;
        if (!*p)
            break;
        const char* start = p;
        while (!set.has(static_cast<unsigned char>(*p)))
            p++;
        unsigned int length = static_cast<unsigned int>(p - start);
        if (length > most)
            most = length;
        count++;
        if (*p)
            p++;
    }
    if (longest)
        *longest = most;
    return count;
}
