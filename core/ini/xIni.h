// INI text: lines of key = value, "#" comments and [section] lines. The parser works in
// place on the caller's text buffer; the parsed record points into it.
#pragma once

struct xIniValue {
    char* tok; // key
    char* val; // value
};

struct xIniSection {
    char* sec; // section name
    int first; // index of the first key after the section line
    int count; // keys up to the next section line
};

struct xIniFile {
    int NumValues;
    int NumSections;
    xIniValue* Values;
    xIniSection* Sections;
    // followed in the same block by the key array, the section array and a copy of the
    // text's last line
};

// Parses `length` bytes of `text` (not necessarily NUL-terminated); writes NULs into it,
// so the text must outlive the result. Never null.
xIniFile* xIniParse(char* text, int length);
void xIniDestroy(xIniFile* ini);

const char* xIniGetString(xIniFile* ini, const char* key, const char* def);
// Scans from entry `index` on; sets `index` to the entry after the match, or -1 when no
// match is left (and then returns `def`).
const char* xIniGetString(xIniFile* ini, const char* key, const char* def, int& index);
int xIniGetInt(xIniFile* ini, const char* key, int def);
float xIniGetFloat(xIniFile* ini, const char* key, float def);
