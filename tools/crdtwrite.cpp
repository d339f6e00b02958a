// crdtwrite: writes a credits asset ("CRDT") from a text description.
//
//     crdtwrite DESCRIPTION OUTPUT
//
// The description has one statement a line ("#" starts a comment; texts are in double
// quotes, "\n" a line break):
//
//     length SECONDS                         the roll's length
//     scramble                               scramble the bytes from 24 on with the roll's key
//     chunk START_POS END_POS FI0 FI1 FO0 FO1   a new chunk: its path and its fades
//     preset KIND STYLE1 [STYLE2]            a preset of the chunk (kind 0 centre, 1 left,
//                                            2 right, 3 inner, 4 texture)
//         a style is FONT R G B A CHAR_W CHAR_H BOX_W BOX_H
//     texture NAME LEFT WIDTH HEIGHT         the last preset's texture (by asset name)
//     item PRESET START END "TEXT1" ["TEXT2"]  an item of the chunk
//     caption "TEXT"                         the last item's caption (texture items)

#include "core/str/xString.h"
#include "tools/lib/crdtWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool readQuoted(std::istringstream& in, std::string* out) {
    in >> std::ws;
    if (in.peek() != '"')
        return false;
    in.get();
    out->clear();
    for (int c = in.get(); c != EOF; c = in.get()) {
        if (c == '"')
            return true;
        if (c == '\\') {
            const int e = in.get();
            out->push_back(e == 'n' ? '\n' : static_cast<char>(e));
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    return false;
}

bool readStyle(std::istringstream& in, crdtStyle* s) {
    unsigned font = 0, r = 0, g = 0, b = 0, a = 0;
    if (!(in >> font >> r >> g >> b >> a >> s->charW >> s->charH >> s->boxW >> s->boxH))
        return false;
    s->font = font;
    s->color[0] = static_cast<uint8_t>(r);
    s->color[1] = static_cast<uint8_t>(g);
    s->color[2] = static_cast<uint8_t>(b);
    s->color[3] = static_cast<uint8_t>(a);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crdtwrite DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "crdtwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    crdtDesc d;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "crdtwrite: %s line %d: %s\n", argv[1], lineNo, what);
        return 1;
    };
    while (std::getline(file, line)) {
        lineNo++;
        std::istringstream in(line);
        std::string op;
        if (!(in >> op) || op[0] == '#')
            continue;
        if (op == "length") {
            if (!(in >> d.length))
                return fail("length needs seconds");
        } else if (op == "scramble") {
            d.scramble = true;
        } else if (op == "chunk") {
            crdtChunk c;
            if (!(in >> c.startPos >> c.endPos >> c.fades[0] >> c.fades[1] >> c.fades[2] >>
                  c.fades[3]))
                return fail("chunk needs its path and four fades");
            d.chunks.push_back(c);
        } else if (op == "preset") {
            if (d.chunks.empty())
                return fail("preset outside a chunk");
            crdtPreset p;
            if (!(in >> p.kind) || !readStyle(in, &p.style1))
                return fail("preset needs a kind and a style");
            in >> std::ws;
            if (in.eof())
                p.style2 = p.style1;
            else if (!readStyle(in, &p.style2))
                return fail("bad second style");
            d.chunks.back().presets.push_back(p);
        } else if (op == "texture") {
            if (d.chunks.empty() || d.chunks.back().presets.empty())
                return fail("texture without a preset");
            crdtPreset& p = d.chunks.back().presets.back();
            std::string name;
            if (!(in >> name >> p.left >> p.width >> p.height))
                return fail("texture needs a name, left edge, width and height");
            p.texture = xStrHash(name.c_str());
        } else if (op == "item") {
            if (d.chunks.empty())
                return fail("item outside a chunk");
            crdtItem it;
            if (!(in >> it.preset >> it.start >> it.end) || !readQuoted(in, &it.text1))
                return fail("item needs a preset, start, end and a text");
            in >> std::ws;
            if (!in.eof() && !readQuoted(in, &it.text2))
                return fail("bad second text");
            d.chunks.back().items.push_back(it);
        } else if (op == "caption") {
            if (d.chunks.empty() || d.chunks.back().items.empty())
                return fail("caption without an item");
            if (!readQuoted(in, &d.chunks.back().items.back().caption))
                return fail("caption needs a text");
        } else {
            return fail("unknown statement");
        }
    }
    const std::vector<uint8_t> bytes = crdtWrite(d);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "crdtwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
