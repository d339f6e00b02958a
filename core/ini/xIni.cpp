/*
 * Parses INI text in place into one allocated block: the record, a value array with room for one
 * entry per line, a section array with room for one per "[" and a copy of the text's last line.
 * xIniParse sizes and fills that block, cuts the text into lines and hands each line to parseLine,
 * which appends keys and sections. The getters scan the values in order, and the whole result is
 * freed by the single RwFree in xIniDestroy.
 */
#include "core/ini/xIni.h"

#include "core/str/xString.h"
#include "host/gfx/hostRwEngine.h"

#include <cstdlib>
#include <cstring>

namespace {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks at the start are skipped by moving the pointer; those at the end are overwritten with
// NULs.
char* trim(char* s) {
    while (isBlank(*s))
        s++;
    char* end = s + std::strlen(s);
    while (end > s && isBlank(end[-1]))
        *--end = '\0';
    return s;
}

void parseLine(xIniFile* ini, char* line) {
    line = trim(line);
    if (*line == '\0' || *line == '#')
        return;

    if (*line == '[') {
        char* close = std::strchr(line + 1, ']');
        if (!close)
            return;
        *close = '\0';
        char* name = trim(line + 1);
        if (*name == '\0')
            return;
        // There is room for every section, since each section line holds at least one "[" counted
        // by xIniParse.
        xIniSection& sec = ini->Sections[ini->NumSections++];
        sec.sec = name;
        // The section starts at the next value's index; values before the first section belong to
        // no section.
        sec.first = ini->NumValues;
        sec.count = 0;
        return;
    }

    char* eq = std::strchr(line, '=');
    if (!eq)
        return;
    *eq = '\0';
    char* key = trim(line);
    if (*key == '\0')
        return;
    char* val = eq + 1;
    // A "#" anywhere in the value ends it.
    if (char* hash = std::strchr(val, '#'))
        *hash = '\0';
    val = trim(val);

    xIniValue& v = ini->Values[ini->NumValues++];
    v.tok = key;
    v.val = val;
    if (ini->NumSections > 0)
        ini->Sections[ini->NumSections - 1].count++;
}

} // namespace

xIniFile* xIniParse(char* text, int length) {
    if (length < 0)
        length = 0;

    // Every line but the last ends in at least one break character, so the breaks plus
    // one bound the number of lines whatever mix of CR, LF and CRLF the text uses.
    int breaks = 0;
    int brackets = 0;
    int lastBreak = -1;
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            breaks++;
            lastBreak = i;
        } else if (c == '[') {
            brackets++;
        }
    }
    int lineCap = breaks + 1;
    // For "a=1\nb=2" (length 7): lastBreak 3, so lastLen is 3 and "b=2" is copied out.
    int lastLen = length - lastBreak - 1;

    size_t bytes = sizeof(xIniFile) + sizeof(xIniValue) * lineCap + sizeof(xIniSection) * brackets +
                   static_cast<size_t>(lastLen) + 1;
    uint8_t* block = static_cast<uint8_t*>(RwMalloc(bytes, 0));
    xIniFile* ini = reinterpret_cast<xIniFile*>(block);
    ini->NumValues = 0;
    ini->NumSections = 0;
    ini->Values = reinterpret_cast<xIniValue*>(block + sizeof(xIniFile));
    ini->Sections = reinterpret_cast<xIniSection*>(ini->Values + lineCap);
    char* lastLine = reinterpret_cast<char*>(ini->Sections + brackets);

    // An empty text may come without a buffer at all: nothing to copy, and no pointer
    // arithmetic on a null text.
    if (lastLen > 0)
        std::memcpy(lastLine, text + (lastBreak + 1), static_cast<size_t>(lastLen));
    // The copy gets its own NUL because the text may lack one; the text's last break becomes a
    // NUL, so tokenizing the text stops there. With no break, text[0] is cleared and every line
    // comes from the copy.
    lastLine[lastLen] = '\0';
    if (length > 0)
        text[lastBreak >= 0 ? lastBreak : 0] = '\0';

    char* save = nullptr;
    char* line = (length > 0) ? xStrTok(text, "\n\r", &save) : nullptr;
    bool inLast = false;
    for (;;) {
        if (!line) {
            if (inLast)
                break;
            // The tokenizer then runs again on the copied last line.
            inLast = true;
            line = xStrTok(lastLine, "\n\r", &save);
            continue;
        }
        parseLine(ini, line);
        line = xStrTok(nullptr, "\n\r", &save);
    }
    return ini;
}

void xIniDestroy(xIniFile* ini) {
    RwFree(ini);
}

const char* xIniGetString(xIniFile* ini, const char* key, const char* def) {
    for (int i = 0; i < ini->NumValues; i++)
        if (xStricmp(ini->Values[i].tok, key) == 0)
            return ini->Values[i].val;
    return def;
}

const char* xIniGetString(xIniFile* ini, const char* key, const char* def, int& index) {
    // A negative index starts the scan at entry 0.
    for (int i = index < 0 ? 0 : index; i < ini->NumValues; i++) {
        if (xStricmp(ini->Values[i].tok, key) == 0) {
            index = i + 1;
            return ini->Values[i].val;
        }
    }
    index = -1;
    return def;
}

int xIniGetInt(xIniFile* ini, const char* key, int def) {
    const char* v = xIniGetString(ini, key, nullptr);
    // Text that is not a number gives 0 here, not def.
    return v ? std::atoi(v) : def;
}

float xIniGetFloat(xIniFile* ini, const char* key, float def) {
    const char* v = xIniGetString(ini, key, nullptr);
    return v ? static_cast<float>(std::atof(v)) : def;
}
