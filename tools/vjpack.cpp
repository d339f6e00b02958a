// vjpack: builds a pack file (".VJP") from a text description.
//
//     vjpack DESCRIPTION OUTPUT [--depfile FILE] [--gen DIR]
//
// --gen names the folder of data that other tools wrote at build time ("$GEN/..." paths).
// With --depfile it also writes a make-style dependency file naming the description and
// every file it reads, so a build reruns it when any of them changes.
//
// Description format. One directive per line; blanks separate words; "#" starts a
// comment; double quotes group words ("a name with blanks", \" and \\ inside them).
//
// Pack header (all optional):
//     version 1|2            sub-version (default 2); 2 adds the asset checksums, the
//                            creation date text and the layers' "LDBG" values
//     client N               client version, handed to whoever opens the pack (default 0xA000F)
//     compat N               compatible version (default 1)
//     flags N                the pack's flags word (default 0)
//     created N, modified N  times (default 0)
//     date "TEXT"            creation date text (version 2)
//     platform "GC" "NTSC" "A" "B"   the four platform texts
//
// Other descriptions:
//     include PATTERN        takes in the lines of the files PATTERN names, relative to this
//                            file; a "*" in the last component matches any name, and the
//                            matches are taken in name order (none is fine)
//
// Layers and assets. Assets belong to the layer started last; a layer's assets lie in
// the file in the order given, and every layer starts on a 2048-byte boundary.
//     layer TYPE [debug=N]   TYPE: DEFAULT TEXTURE TEXTURE_STRM BSP MODEL ANIMATION VRAM
//                            SRAM SNDTOC CUTSCENE CUTSCENETOC JSPINFO, or a number
//     asset CODE NAME [OPTIONS]
//         CODE: the asset type, up to four characters, padded with blanks ("SND" is "SND ")
//         NAME: the asset's name; its id is the name's hash unless id= is given
//         OPTIONS:
//             file=PATH      the data is the file's bytes (PATH relative to the description,
//                            or "$GEN/NAME" in the --gen folder)
//             empty          the asset has no data (size 0)
//             flags=N        the flags word kept with the asset
//             align=N        the data's alignment inside its layer, a power of two (default
//                            16; in a TEXTURE_STRM or CUTSCENE layer at least 32, as their
//                            data is streamed from whole 32-byte sectors)
//             id=N           an explicit asset id
//             source=TEXT    the source file name kept in the debug block
//         Without file= or empty, the data follows inline, one directive per line, up
//         to a line holding only "end":
//             u8 N...  u16 N...  u32 N...   big-endian numbers (decimal, 0x hex, negative)
//             f32 X...                      big-endian 32-bit floats
//             hash NAME...                  the 32-bit name hash of each name
//             fourcc CODE...                four-character codes as 32-bit words
//             text "TEXT"...                each text followed by a NUL byte
//             zero N                        N zero bytes
//             bytes HEX...                  raw bytes, two hex digits each ("00ff10")
//             string "TEXT"                 a text asset's body: the length of the text in
//                                           bytes, the text in the game's encoding, a NUL
//             subtitle START END "TEXT"     one line of a "SUBT" asset (seconds); an asset of
//                                           such lines only becomes the subtitle asset: its id,
//                                           the line count, the lines and their texts
//         In "string" and "subtitle" texts (UTF-8), a character of Windows-1252 beyond ASCII
//         becomes its two-byte code, "\xHH" is the Windows-1252 character HH (so "\xFC" is u-umlaut),
//         "\uHHHH" the character code HHHH (up to 3FFF) and "\n" a line feed.
//
// Example:
//     version 2
//     layer DEFAULT
//     asset PICK "PICKUP TABLE"
//         u32 0 1
//         hash "Nitro"
//         u8 0 0
//         zero 6
//         hash "nitro_bind.dff"
//         u32 0
//     end
//     asset RAW "NOTES" file=notes.bin

#include "tools/lib/vjpDesc.h"
#include "tools/lib/vjpWriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string dirOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Make-style dependency file; blanks in names are escaped.
bool writeDepfile(const std::string& path, const std::string& target,
                  const std::vector<std::string>& deps) {
    auto esc = [](const std::string& s) {
        std::string r;
        for (char c : s) {
            if (c == ' ' || c == '#' || c == '\\')
                r += '\\';
            r += c;
        }
        return r;
    };
    std::ofstream f(path);
    f << esc(target) << ":";
    for (const std::string& d : deps)
        f << " \\\n  " << esc(d);
    f << "\n";
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
    std::string desc, out, depfile, genDir;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--depfile") == 0 && i + 1 < argc)
            depfile = argv[++i];
        else if (std::strcmp(argv[i], "--gen") == 0 && i + 1 < argc)
            genDir = argv[++i];
        else if (desc.empty())
            desc = argv[i];
        else if (out.empty())
            out = argv[i];
        else
            desc.clear(), i = argc;
    }
    if (desc.empty() || out.empty()) {
        std::fprintf(stderr, "usage: vjpack DESCRIPTION OUTPUT [--depfile FILE] [--gen DIR]\n");
        return 2;
    }
    std::ifstream f(desc, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "vjpack: cannot read %s\n", desc.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

    vjpPack pack;
    std::string error;
    std::vector<std::string> files{desc};
    if (!vjpParseDescription(text, dirOf(desc), &pack, &error, &files, genDir)) {
        std::fprintf(stderr, "%s: %s\n", desc.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!vjpWritePack(pack, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", desc.c_str(), error.c_str());
        return 1;
    }
    if (!vjpWriteFile(out, bytes)) {
        std::fprintf(stderr, "vjpack: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!depfile.empty() && !writeDepfile(depfile, out, files)) {
        std::fprintf(stderr, "vjpack: cannot write %s\n", depfile.c_str());
        return 1;
    }
    return 0;
}
