/*
 * Turns a pack's text description into the writer's vjpPack record. expandIncludes first flattens
 * the text and every included file into lines that remember their file and number.
 * vjpParseDescription then tokenizes each line. Top-level directives set pack fields or append
 * layers and assets. An asset with neither a file nor "empty" opens an inline block whose lines,
 * up to "end", are encoded by dataLine into its data. Alternatively the block holds "subtitle"
 * lines that become a SUBT asset at the "end". Texts bound for the game pass through
 * encodeGameText. Every error is returned with a "FILE line N:" prefix.
 */
#include "tools/lib/vjpDesc.h"

#include "core/str/xString.h"
#include "core/util/xUtil.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// quoted is set once any part of the token stood in quotes, so `""` still yields a token, with
// empty text.
struct token {
    std::string text;
    bool quoted = false;
};

// Splits a line into blank-separated tokens. Double quotes group text with blanks
// (\" and \\ escape inside them); "#" outside quotes starts a comment.
bool tokenize(const std::string& line, std::vector<token>* out, std::string* error) {
    out->clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        if (c == '#')
            break;
        // A token runs across quotes until an unquoted blank, so ab"c d"e becomes the single token
        // `abc de`.
        token t;
        while (i < line.size()) {
            c = line[i];
            if (c == ' ' || c == '\t' || c == '\r')
                break;
            if (c != '"') {
                t.text += c;
                i++;
                continue;
            }
            t.quoted = true;
            i++;
            bool closed = false;
            while (i < line.size()) {
                c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    c = line[i++];
                    // Character escapes of texts stay for the directives that read them.
                    if (c == 'x' || c == 'u' || c == 'n')
                        t.text += '\\';
                }
                t.text += c;
            }
            if (!closed) {
                *error = "unterminated quote";
                return false;
            }
        }
        out->push_back(t);
    }
    return true;
}

// strtoll with base 0 reads "0x10" as 16, "010" as 8 and "10" as 10. Trailing text, ERANGE
// overflow, or a value outside lo..hi is rejected, and *v is written only on success.
bool parseInt(const std::string& s, int64_t lo, int64_t hi, int64_t* v) {
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long r = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end != '\0' || r < lo || r > hi)
        return false;
    *v = r;
    return true;
}

// The range starts at INT32_MIN so negative numbers wrap: "-1" gives 0xFFFFFFFF.
bool parseU32(const std::string& s, uint32_t* v) {
    int64_t r;
    if (!parseInt(s, INT32_MIN, UINT32_MAX, &r))
        return false;
    *v = static_cast<uint32_t>(r);
    return true;
}

// Appends the low `bytes` bytes of v, most significant first: v = 0x1234 with 2 bytes gives 12 34,
// and -1 cast to uint64_t with 1 byte gives FF.
void putBE(std::vector<uint8_t>& d, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--)
        d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// An absolute name, or an empty folder, gives the name unchanged. The separator is only added when
// dir lacks a trailing slash, so "a/" and "b" give "a/b", not "a//b".
std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || (!name.empty() && name[0] == '/'))
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// One line of a description with where it came from, for messages.
struct srcLine {
    std::string text;
    std::string file; // empty: the description itself
    int number = 0;
};

// Resolves a path named by a description: "$GEN/..." lies in the generated-data folder,
// anything else is relative to the description's folder.
std::string resolvePath(const std::string& baseDir, const std::string& genDir,
                        const std::string& name) {
    // substr(5) drops the "$GEN/" prefix. Without a genDir the name falls back to the
    // description's folder.
    if (name.rfind("$GEN/", 0) == 0)
        return joinPath(genDir.empty() ? baseDir : genDir, name.substr(5));
    return joinPath(baseDir, name);
}

// Splits a text into lines and replaces each "include PATTERN" line by the lines of the
// files it names ("*" in the last path component matches any name; matches are taken in
// name order, and a pattern with "*" may match nothing). Includes nest at most 8 deep.
bool expandIncludes(const std::string& text, const std::string& file, const std::string& baseDir,
                    int depth, std::vector<srcLine>* out, std::vector<std::string>* files,
                    std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        std::vector<token> t;
        std::string msg;
        // A line counts as an include only if it tokenizes into exactly "include" and one path.
        // Any other line, including one with a bad quote, passes through and is reported by the
        // parser later.
        if (tokenize(line, &t, &msg) && t.size() == 2 && t[0].text == "include") {
            auto where = [&] {
                return (file.empty() ? "" : file + " ") + "line " + std::to_string(lineNo) + ": ";
            };
            // The top text runs at depth 0, so an include line inside a file already eight levels
            // down fails.
            if (depth >= 8) {
                *error = where() + "includes nest too deep";
                return false;
            }
            // The pattern is relative to the folder of the file holding the include line.
            std::string pattern = joinPath(baseDir, t[1].text);
            std::vector<std::string> names;
            size_t slash = pattern.rfind('/');
            std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash);
            std::string leaf = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
            // Only the first "*" splits the leaf. The size test keeps prefix and suffix from
            // overlapping: "lvl*.txt" matches "lvl.txt" and "lvl1.txt", while "ab*ba" does not
            // match "aba". The error code swallows a folder that cannot be listed, which then
            // counts as matching nothing.
            size_t star = leaf.find('*');
            if (star == std::string::npos) {
                names.push_back(pattern);
            } else {
                std::string pre = leaf.substr(0, star), post = leaf.substr(star + 1);
                std::error_code ec;
                for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
                    std::string n = e.path().filename().string();
                    if (e.is_regular_file() && n.size() >= pre.size() + post.size() &&
                        n.compare(0, pre.size(), pre) == 0 &&
                        n.compare(n.size() - post.size(), post.size(), post) == 0)
                        names.push_back(joinPath(dir, n));
                }
                // Directory iteration order is unspecified, so sorting the full paths gives the
                // same line order on every run.
                std::sort(names.begin(), names.end());
            }
            for (const std::string& n : names) {
                std::ifstream f(n, std::ios::binary);
                if (!f) {
                    *error = where() + "cannot read \"" + n + "\"";
                    return false;
                }
                std::string sub((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
                // Included files are recorded as build dependencies.
                if (files)
                    files->push_back(n);
                // The recursion gets the included file's own folder, so nested includes resolve
                // from there.
                std::string subDir =
                    n.rfind('/') == std::string::npos ? "." : n.substr(0, n.rfind('/'));
                if (!expandIncludes(sub, n, subDir, depth + 1, out, files, error))
                    return false;
            }
            continue;
        }
        // Lines of the top text carry an empty file name, which fail() prints as "line N:".
        out->push_back({line, file, lineNo});
    }
    return true;
}

// A text in the game's encoding: ASCII as it is, every other UTF-8 character of the
// description as the two-byte code of its Windows-1252 character; "\xHH" is the Windows-1252
// character HH,
// "\uHHHH" the character code HHHH (up to 3FFF, two bytes from 0x80 on) and "\n" a line
// feed.
bool encodeGameText(const std::string& in, std::string* out, std::string* error) {
    out->clear();
    // Codes below 0x80 take one byte. Higher codes take two, holding bits 13..7 and 6..0, so only
    // codes up to 0x3FFF fit. For example, 0xE9 gives 81 E9.
    auto put = [&](uint32_t code) {
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else {
            // The second byte keeps its top bit too (reading masks it off): a code whose low
            // seven bits are 0 would otherwise put a NUL into the text.
            out->push_back(static_cast<char>(0x80 | (code >> 7)));
            out->push_back(static_cast<char>(0x80 | (code & 0x7F)));
        }
    };
    // Index k stands for Windows-1252 code 0x80 + k, and the entry is the Unicode code point of
    // that character, 0 where there is none. The loop at 252 searches it in reverse.
    static const uint16_t cp1252High[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (size_t i = 0; i < in.size(); i++) {
        const uint8_t c = static_cast<uint8_t>(in[i]);
        if (c >= 0x80) {
            // A UTF-8 character of the description: its Windows-1252 code.
            const int extra = (c & 0xE0) == 0xC0   ? 1
                              : (c & 0xF0) == 0xE0 ? 2
                              : (c & 0xF8) == 0xF0 ? 3
                                                   : -1;
            uint32_t u = extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
            // All continuation bytes must lie inside the string and have the form 10xxxxxx.
            bool ok = extra > 0 && i + static_cast<size_t>(extra) < in.size();
            for (int k = 1; ok && k <= extra; k++) {
                const uint8_t b = static_cast<uint8_t>(in[i + static_cast<size_t>(k)]);
                ok = (b & 0xC0) == 0x80;
                u = (u << 6) | (b & 0x3Fu);
            }
            uint32_t code = 0;
            // U+00A0..U+00FF keep their number in Windows-1252. So "é" (C3 A9) decodes to 0xE9 and
            // is put as 81 E9.
            if (ok && u >= 0xA0 && u <= 0xFF)
                code = u;
            for (uint32_t k = 0; ok && code == 0 && k < 32; k++)
                if (cp1252High[k] == u)
                    code = 0x80 + k;
            if (!ok || code == 0) {
                *error = "a character of \"" + in + "\" is not in Windows-1252";
                return false;
            }
            put(code);
            i += static_cast<size_t>(extra);
            continue;
        }
        // A backslash that ends the text is an ordinary character.
        if (c != '\\' || i + 1 >= in.size()) {
            put(c);
            continue;
        }
        const char e = in[i + 1];
        if (e == 'n') {
            put('\n');
            i++;
            continue;
        }
        const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 0;
        if (digits == 0) {
            put(c);
            continue;
        }
        int64_t v;
        if (i + 2 + digits > in.size() ||
            !parseInt("0x" + in.substr(i + 2, digits), 0, 0x3FFF, &v) || in[i + 2] == '-' ||
            in[i + 2] == '+') {
            *error = "bad escape in \"" + in + "\"";
            return false;
        }
        put(static_cast<uint32_t>(v));
        // Together with the loop's own increment this skips the backslash, the letter and the
        // digits.
        i += 1 + digits;
    }
    return true;
}

// One subtitle line of a "SUBT" asset being described.
struct subtitleLine {
    float start, end;
    std::string text; // encoded
};

// The "SUBT" asset of the lines: its id, a word, the count, a half-word, the lines (start,
// end, offset of the text in the text area) and the text area of NUL-terminated texts.
std::vector<uint8_t> subtitleAsset(uint32_t id, const std::vector<subtitleLine>& lines) {
    // Twelve header bytes come first, then twelve per line, then the texts. Offsets count from the
    // start of the text area, so "Hi" and "Yo!" get offsets 0 and 3. putBE keeps only the low 16
    // bits of the line count.
    std::vector<uint8_t> d;
    putBE(d, id, 4);
    putBE(d, 0, 4);
    putBE(d, lines.size(), 2);
    putBE(d, 0, 2);
    uint32_t offset = 0;
    for (const subtitleLine& l : lines) {
        putBE(d, std::bit_cast<uint32_t>(l.start), 4);
        putBE(d, std::bit_cast<uint32_t>(l.end), 4);
        putBE(d, offset, 4);
        offset += static_cast<uint32_t>(l.text.size()) + 1;
    }
    for (const subtitleLine& l : lines) {
        d.insert(d.end(), l.text.begin(), l.text.end());
        d.push_back(0);
    }
    return d;
}

// One line of inline data: a directive and its values.
bool dataLine(const std::vector<token>& t, std::vector<uint8_t>& d, std::string* error) {
    const std::string& op = t[0].text;
    // Applies fn to every value after the directive and stops at the first bad one. Bytes already
    // appended stay, but the error aborts the whole parse.
    auto each = [&](auto fn) {
        if (t.size() < 2) {
            *error = "\"" + op + "\" needs values";
            return false;
        }
        for (size_t i = 1; i < t.size(); i++)
            if (!fn(t[i]))
                return false;
        return true;
    };
    auto bad = [&](const token& v) {
        *error = "bad " + op + " value \"" + v.text + "\"";
        return false;
    };
    if (op == "u8" || op == "u16" || op == "u32") {
        int bytes = op == "u8" ? 1 : op == "u16" ? 2 : 4;
        // Each width takes signed and unsigned values alike: u8 takes -128..255, and "u16 -1" is
        // stored as FF FF.
        int64_t hi = (int64_t(1) << (8 * bytes)) - 1;
        int64_t lo = -(int64_t(1) << (8 * bytes - 1));
        return each([&](const token& v) {
            int64_t r;
            if (!parseInt(v.text, lo, hi, &r))
                return bad(v);
            putBE(d, static_cast<uint64_t>(r), bytes);
            return true;
        });
    }
    if (op == "f32") {
        return each([&](const token& v) {
            char* end = nullptr;
            // strtof also takes forms such as "1e3". The float's bit pattern is stored big-endian.
            float f = std::strtof(v.text.c_str(), &end);
            if (v.text.empty() || *end != '\0')
                return bad(v);
            putBE(d, std::bit_cast<uint32_t>(f), 4);
            return true;
        });
    }
    if (op == "hash") {
        return each([&](const token& v) {
            // This is the value vjpAssetId gives an asset of that name when it has no id= option.
            putBE(d, xStrHash(v.text.c_str()), 4);
            return true;
        });
    }
    if (op == "fourcc") {
        return each([&](const token& v) {
            uint32_t c;
            if (!vjpTypeFromName(v.text, &c))
                return bad(v);
            putBE(d, c, 4);
            return true;
        });
    }
    if (op == "string") {
        if (t.size() != 2) {
            *error = "\"string\" takes one text";
            return false;
        }
        std::string enc;
        if (!encodeGameText(t[1].text, &enc, error))
            return false;
        // The length excludes the NUL. "string Hé" gives 00 00 00 03 48 81 E9 00.
        putBE(d, enc.size(), 4);
        d.insert(d.end(), enc.begin(), enc.end());
        d.push_back(0);
        return true;
    }
    if (op == "text") {
        return each([&](const token& v) {
            d.insert(d.end(), v.text.begin(), v.text.end());
            d.push_back(0);
            return true;
        });
    }
    if (op == "zero") {
        return each([&](const token& v) {
            int64_t n;
            // At most 1 << 24 zero bytes per value.
            if (!parseInt(v.text, 0, 1 << 24, &n))
                return bad(v);
            d.insert(d.end(), static_cast<size_t>(n), 0);
            return true;
        });
    }
    if (op == "bytes") {
        return each([&](const token& v) {
            const std::string& h = v.text;
            // Each value is an even-length run of hex pairs, so "0A0b" gives 0A 0B.
            if (h.empty() || h.size() % 2)
                return bad(v);
            for (size_t i = 0; i < h.size(); i += 2) {
                int64_t b;
                if (!parseInt("0x" + h.substr(i, 2), 0, 255, &b) || h[i] == '-' || h[i] == '+')
                    return bad(v);
                d.push_back(static_cast<uint8_t>(b));
            }
            return true;
        });
    }
    *error = "unknown data directive \"" + op + "\"";
    return false;
}

} // namespace

bool vjpTypeFromName(const std::string& name, uint32_t* type) {
    if (name.empty() || name.size() > 4)
        return false;
    char c[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < name.size(); i++)
        c[i] = name[i];
    *type = xFourCC(c[0], c[1], c[2], c[3]);
    return true;
}

bool vjpParseDescription(const std::string& text, const std::string& baseDir, vjpPack* pack,
                         std::string* error, std::vector<std::string>* files,
                         const std::string& genDir) {
    *pack = vjpPack{};
    std::vector<srcLine> lines;
    std::string msg;
    // Includes are expanded before any parsing, so each line's file and number come from where it
    // was written.
    if (!expandIncludes(text, "", baseDir, 0, &lines, files, &msg)) {
        if (error)
            *error = msg;
        return false;
    }
    std::string line, lineFile;
    int lineNo = 0;
    auto fail = [&](const std::string& m) {
        if (error)
            *error = (lineFile.empty() ? "" : lineFile + " ") + "line " + std::to_string(lineNo) +
                     ": " + m;
        return false;
    };
    // This points into pack->assets. Inside a block no asset directive is accepted (it fails as an
    // unknown data directive), so the vector does not grow and the pointer stays valid.
    vjpAsset* inlineAsset = nullptr;     // the asset whose data lines are being read
    std::vector<subtitleLine> subtitles; // its subtitle lines, put together at its "end"
    int inlineLine = 0;
    std::string inlineFile;
    std::vector<token> t;

    for (const srcLine& sl : lines) {
        line = sl.text;
        lineNo = sl.number;
        lineFile = sl.file;
        if (!tokenize(line, &t, &msg))
            return fail(msg);
        if (t.empty())
            continue;
        const std::string& op = t[0].text;

        if (inlineAsset) {
            // "end" with extra tokens is passed to dataLine and rejected there.
            if (op == "end" && t.size() == 1) {
                // The subtitle asset is built at "end" from the asset's id, which is why it cannot
                // share the block with data lines.
                if (!subtitles.empty()) {
                    if (!inlineAsset->data.empty())
                        return fail("subtitle lines and other data do not mix");
                    inlineAsset->data = subtitleAsset(vjpAssetId(*inlineAsset), subtitles);
                    subtitles.clear();
                }
                inlineAsset = nullptr;
                continue;
            }
            if (op == "subtitle") {
                subtitleLine l;
                char* e1 = nullptr;
                char* e2 = nullptr;
                // Exactly four tokens, so a text with blanks must be quoted.
                if (t.size() != 4)
                    return fail("\"subtitle\" takes a start, an end and a text");
                l.start = std::strtof(t[1].text.c_str(), &e1);
                l.end = std::strtof(t[2].text.c_str(), &e2);
                if (t[1].text.empty() || t[2].text.empty() || *e1 != '\0' || *e2 != '\0')
                    return fail("bad subtitle time");
                if (!encodeGameText(t[3].text, &l.text, &msg))
                    return fail(msg);
                subtitles.push_back(l);
                continue;
            }
            if (!dataLine(t, inlineAsset->data, &msg))
                return fail(msg);
            continue;
        }

        auto one = [&](uint32_t* field) {
            // Goes through parseU32, so negative numbers wrap to their 32-bit form.
            if (t.size() != 2 || !parseU32(t[1].text, field))
                return fail("\"" + op + "\" takes one number");
            return true;
        };
        if (op == "version") {
            if (!one(&pack->subVersion))
                return false;
            if (pack->subVersion != 1 && pack->subVersion != 2)
                return fail("the sub-version is 1 or 2");
        } else if (op == "client") {
            if (!one(&pack->clientVersion))
                return false;
        } else if (op == "compat") {
            if (!one(&pack->compatVersion))
                return false;
        } else if (op == "flags") {
            if (!one(&pack->flags))
                return false;
        } else if (op == "created") {
            if (!one(&pack->created))
                return false;
        } else if (op == "modified") {
            if (!one(&pack->modified))
                return false;
        } else if (op == "date") {
            if (t.size() != 2)
                return fail("\"date\" takes one text");
            // date and platform texts are stored as written, not encoded for the game.
            pack->date = t[1].text;
        } else if (op == "platform") {
            if (t.size() != 5)
                return fail("\"platform\" takes four texts");
            for (int i = 0; i < 4; i++)
                pack->platform[i] = t[i + 1].text;
        } else if (op == "layer") {
            vjpLayer l;
            if (t.size() < 2 || !vjpLayerTypeFromName(t[1].text, &l.type))
                return fail("\"layer\" needs a layer type");
            // Only "debug=N" is accepted, and a later option overrides an earlier one.
            for (size_t i = 2; i < t.size(); i++) {
                const std::string& o = t[i].text;
                if (o.rfind("debug=", 0) != 0 || !parseU32(o.substr(6), &l.debug))
                    return fail("unknown layer option \"" + o + "\"");
            }
            pack->layers.push_back(l);
        } else if (op == "asset") {
            // An asset joins the most recently declared layer.
            if (pack->layers.empty())
                return fail("an asset needs a layer before it");
            if (t.size() < 3)
                return fail("\"asset\" needs a type and a name");
            vjpAsset a;
            if (!vjpTypeFromName(t[1].text, &a.type))
                return fail("bad asset type \"" + t[1].text + "\"");
            a.name = t[2].text;
            if (a.name.empty())
                return fail("an asset needs a name");
            bool hasData = false, empty = false;
            for (size_t i = 3; i < t.size(); i++) {
                const std::string& o = t[i].text;
                size_t eq = o.find('=');
                std::string key = eq == std::string::npos ? o : o.substr(0, eq);
                std::string val = eq == std::string::npos ? "" : o.substr(eq + 1);
                if (key == "empty" && eq == std::string::npos) {
                    empty = true;
                } else if (key == "file" && !val.empty()) {
                    std::string path = resolvePath(baseDir, genDir, val);
                    if (!readFile(path, &a.data))
                        return fail("cannot read \"" + path + "\"");
                    if (files)
                        files->push_back(path);
                    if (a.source.empty())
                        a.source = val;
                    hasData = true;
                } else if (key == "flags" && parseU32(val, &a.flags)) {
                } else if (key == "align" && parseU32(val, &a.align) && a.align > 0 &&
                           std::has_single_bit(a.align)) {
                } else if (key == "id" && parseU32(val, &a.id) && a.id != 0) {
                } else if (key == "source" && eq != std::string::npos) {
                    a.source = val;
                } else {
                    return fail("bad asset option \"" + o + "\"");
                }
            }
            if (hasData && empty)
                return fail("an asset is either empty or has data");
            // Streamed textures and cutscenes are read from whole 32-byte sectors of the file.
            const uint32_t layerType = pack->layers.back().type;
            // Only raises the alignment: an align of 64 stays 64, and 1 or 8 becomes 32.
            if ((layerType == VJP_LAYER_TEXTURE_STRM || layerType == VJP_LAYER_CUTSCENE) &&
                a.align < 32)
                a.align = 32;
            // Compares the derived ids, so a name whose hash equals another asset's id is caught
            // too.
            for (const vjpAsset& b : pack->assets)
                if (vjpAssetId(b) == vjpAssetId(a))
                    return fail("asset \"" + a.name + "\" has the id of \"" + b.name + "\"");
            // The layer stores the asset's index in pack->assets.
            pack->layers.back().assets.push_back(pack->assets.size());
            pack->assets.push_back(a);
            // With neither a file nor "empty", the following lines up to "end" hold the data. The
            // asset's line is kept for the error at 601.
            if (!hasData && !empty) {
                inlineAsset = &pack->assets.back();
                inlineLine = lineNo;
                inlineFile = lineFile;
            }
        } else {
            return fail("unknown directive \"" + op + "\"");
        }
    }
    if (inlineAsset) {
        // An unclosed block is reported at the line of the asset that opened it.
        lineNo = inlineLine;
        lineFile = inlineFile;
        return fail("asset \"" + inlineAsset->name + "\" has no \"end\"");
    }
    return true;
}
