/*
 * Writes model streams as nested little-endian chunks and builds the test models put into them.
 * chunkWriter keeps one byte buffer and a stack of open chunk headers, so every begin() needs a
 * matching end() in reverse order. writeGeometry, mdlWriteClump, mdlWriteWorld and mdlWriteTexDict
 * each drive one writer and hand its buffer back. The builders (boxes, balls, tori, the figure,
 * the car and text-described rigs) fill mdlClump and mdlGeometry records for those writers.
 * Skinned builders keep one skin index and weight entry per vertex alongside the positions.
 * mdlAttachCollTree, mdlAddTag and the forge helpers change a geometry or a stream that is already
 * built.
 */
#include "tools/lib/mdlWriter.h"

#include "tools/lib/collTreeWriter.h"
#include "tools/lib/gxTexEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Little-endian chunks, nested: begin() writes a header whose size end() fills in.
class chunkWriter {
  public:
    // The stamp is computed once from the version and written as the third word of every header.
    explicit chunkWriter(uint32_t version) : mStamp(mdlStamp(version)) {}

    void begin(uint32_t type) {
        u32(type);
        // mOpen keeps the offset of the size field, not of the type, so end() can patch it in
        // place.
        mOpen.push_back(mBytes.size());
        u32(0);
        u32(mStamp);
    }
    void end() {
        const size_t at = mOpen.back();
        mOpen.pop_back();
        // The size counts the bytes after the 12-byte header: a chunk begun on an empty buffer
        // with one u32 inside ends at 16 bytes, and 16 - 4 - 8 = 4.
        put(at, static_cast<uint32_t>(mBytes.size() - at - 8));
    }
    void u8(uint8_t v) { mBytes.push_back(v); }
    // Multi-byte values go out least significant byte first.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        mBytes.insert(mBytes.end(), b, b + n);
    }
    // The string and its NUL go in, then zeros until the whole buffer length is a multiple of
    // four: on an aligned buffer "abc" takes four bytes and "abcd" eight.
    void string(const std::string& s) {
        begin(0x02);
        bytes(s.c_str(), s.size() + 1);
        while (mBytes.size() % 4)
            u8(0);
        end();
    }
    // A 0x03 chunk with nothing inside, its size 0.
    void emptyExtension() {
        begin(0x03);
        end();
    }
    std::vector<uint8_t>& data() { return mBytes; }

  private:
    void put(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            mBytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t mStamp;
    std::vector<uint8_t> mBytes;
    std::vector<size_t> mOpen;
};

// Writes a centre and radius: the centre of the vertices' bounding box and the largest distance
// from it to any vertex, which encloses them all though it need not be the smallest such sphere.
// No vertices give four zeros.
void writeSphere(chunkWriter& w, const mdlGeometry& g) {
    if (g.positions.empty()) {
        for (int i = 0; i < 4; i++)
            w.f32(0);
        return;
    }
    mdlVec3 lo = g.positions[0], hi = g.positions[0];
    for (const mdlVec3& p : g.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const mdlVec3 c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    float r2 = 0;
    for (const mdlVec3& p : g.positions) {
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    w.f32(c.x);
    w.f32(c.y);
    w.f32(c.z);
    w.f32(std::sqrt(r2));
}

// Writes one 0x0F chunk. It holds a 0x01 struct of counts and per-vertex data, then the 0x08
// material list, then a 0x03 extension with the optional skin, collision tree and user data chunks
// in that order.
void writeGeometry(chunkWriter& w, const mdlGeometry& g) {
    const uint32_t nv = static_cast<uint32_t>(g.positions.size());
    // Flag bits say which lists follow: 0x02 always, 0x04 for uvs, 0x08 for prelit colours, 0x10
    // for normals with 0x20 added when lit, and 0x40 for modulate. Nothing here checks that the
    // lists hold nv entries each.
    uint32_t flags = 0x02;
    if (!g.uvs.empty())
        flags |= 0x04;
    if (!g.prelit.empty())
        flags |= 0x08;
    if (!g.normals.empty())
        flags |= g.lit ? 0x30 : 0x10;
    if (g.modulate)
        flags |= 0x40;
    w.begin(0x0F);
    w.begin(0x01);
    w.u32(flags);
    w.u32(static_cast<uint32_t>(g.triangles.size()));
    w.u32(nv);
    w.u32(1);
    for (const auto& c : g.prelit)
        w.bytes(c.data(), 4);
    for (const auto& uv : g.uvs) {
        w.f32(uv[0]);
        w.f32(uv[1]);
    }
    // Each triangle takes four 16-bit words: three vertex indices, then its material index.
    for (const mdlTriangle& t : g.triangles) {
        w.u16(t.v[0]);
        w.u16(t.v[1]);
        w.u16(t.v[2]);
        w.u16(t.material);
    }
    writeSphere(w, g);
    // Positions are written only with keepPositions, while the normals flag word comes first
    // either way.
    w.u32(g.keepPositions ? 1 : 0);
    w.u32(g.normals.empty() ? 0 : 1);
    if (g.keepPositions)
        for (const mdlVec3& p : g.positions) {
            w.f32(p.x);
            w.f32(p.y);
            w.f32(p.z);
        }
    for (const mdlVec3& n : g.normals) {
        w.f32(n.x);
        w.f32(n.y);
        w.f32(n.z);
    }
    w.end();

    // Inside the list, a 0x01 struct holds the count. Each material then gets a 0x07 chunk with
    // its colour and a texture flag word. When its texture name is not empty, a 0x06 chunk carries
    // the texture and mask names.
    w.begin(0x08);
    w.begin(0x01);
    w.u32(static_cast<uint32_t>(g.materials.size()));
    w.end();
    for (const mdlMaterial& m : g.materials) {
        w.begin(0x07);
        w.begin(0x01);
        w.u32(0);
        w.bytes(m.rgba.data(), 4);
        w.u32(0);
        w.u32(m.texture.empty() ? 0 : 1);
        w.f32(1);
        w.f32(1);
        w.f32(1);
        w.end();
        if (!m.texture.empty()) {
            w.begin(0x06);
            w.begin(0x01);
            w.u32(0x1106);
            w.end();
            w.string(m.texture);
            w.string(m.mask);
            w.emptyExtension();
            w.end();
        }
        w.emptyExtension();
        w.end();
    }
    w.end();

    w.begin(0x03);
    // Skin data: bone count, used-bone count, maximum weights and a zero byte, the used-bone list,
    // four index bytes and four weights per vertex, then one 12-float matrix per bone.
    if (g.hasSkin) {
        const mdlSkin& s = g.skin;
        w.begin(0x116);
        w.u8(s.numBones);
        w.u8(static_cast<uint8_t>(s.usedBones.size()));
        w.u8(s.maxWeights);
        w.u8(0);
        w.bytes(s.usedBones.data(), s.usedBones.size());
        for (uint32_t v = 0; v < nv; v++) {
            // Vertices past the end of the index or weight lists get zeros, so both arrays always
            // hold nv entries.
            const std::array<uint8_t, 4> i =
                v < s.indices.size() ? s.indices[v] : std::array<uint8_t, 4>{};
            w.bytes(i.data(), 4);
        }
        for (uint32_t v = 0; v < nv; v++) {
            const std::array<float, 4> k =
                v < s.weights.size() ? s.weights[v] : std::array<float, 4>{};
            for (float f : k)
                w.f32(f);
        }
        for (uint32_t b = 0; b < s.numBones; b++) {
            // A bone without its own matrix gets the identity with no translation.
            std::array<float, 12> m = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            if (b < s.skinToBone.size())
                m = s.skinToBone[b];
            for (float f : m)
                w.f32(f);
        }
        w.end();
    }
    if (g.hasCollTree) {
        const mdlCollTree& t = g.collTree;
        w.begin(0x11D);
        w.u32(static_cast<uint32_t>(t.branches.size()));
        w.u32(t.slots);
        w.u32(t.hasMap ? 1 : 0);
        for (float f : {t.sup.x, t.sup.y, t.sup.z, t.inf.x, t.inf.y, t.inf.z})
            w.f32(f);
        // Each child reference packs as a type byte, a count byte and a 16-bit index.
        auto ref = [&](const mdlCollRef& r) {
            w.u8(r.type);
            w.u8(r.count);
            w.u16(r.index);
        };
        for (const mdlCollBranch& b : t.branches) {
            ref(b.left);
            w.f32(b.leftValue);
            ref(b.right);
            w.f32(b.rightValue);
        }
        // The map of 16-bit triangle numbers follows the branches only when hasMap is set.
        if (t.hasMap)
            for (uint16_t m : t.map)
                w.u16(m);
        w.end();
    }
    if (!g.userData.empty()) {
        w.begin(0x11F);
        w.u32(static_cast<uint32_t>(g.userData.size()));
        for (const mdlUserData& u : g.userData) {
            w.u32(static_cast<uint32_t>(u.name.size() + 1));
            w.bytes(u.name.c_str(), u.name.size() + 1);
            w.u32(u.format);
            // Format 3 entries carry NUL-terminated strings, each after its length including the
            // NUL; every other format carries 32-bit words.
            if (u.format == 3) {
                w.u32(static_cast<uint32_t>(u.strings.size()));
                for (const std::string& s : u.strings) {
                    w.u32(static_cast<uint32_t>(s.size() + 1));
                    w.bytes(s.c_str(), s.size() + 1);
                }
            } else {
                w.u32(static_cast<uint32_t>(u.words.size()));
                for (uint32_t v : u.words)
                    w.u32(v);
            }
        }
        w.end();
    }
    // These close the 0x03 extension and then the 0x0F geometry chunk.
    w.end();
    w.end();
}

mdlVec3 sub(mdlVec3 a, mdlVec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

// Subtracts 0x30000 from the version, moves bits 8 to 17 up by 14 and the low six bits up by 16,
// dropping bits 6 and 7. Version 0x31003 gives v = 0x1003 and the stamp 0x4000000 | 0x30000 =
// 0x4030000.
uint32_t mdlStamp(uint32_t version) {
    const uint32_t v = version - 0x30000;
    return ((v & 0x3FF00) << 14) | ((v & 0x3F) << 16);
}

// Writes one 0x10 chunk. It holds a struct with the atomic count and the frame list with one
// matrix, parent and zero per frame, plus one extension per frame. Then follow the geometry list,
// one 0x14 chunk per atomic and a closing empty extension.
std::vector<uint8_t> mdlWriteClump(const mdlClump& c, uint32_t version) {
    chunkWriter w(version);
    w.begin(0x10);
    w.begin(0x01);
    w.u32(static_cast<uint32_t>(c.atomics.size()));
    w.u32(0);
    w.u32(0);
    w.end();

    w.begin(0x0E);
    w.begin(0x01);
    w.u32(static_cast<uint32_t>(c.frames.size()));
    for (const mdlFrame& f : c.frames) {
        for (float v : f.matrix)
            w.f32(v);
        // A negative parent becomes its value modulo 2^32, so -1 is written as 0xFFFFFFFF.
        w.u32(static_cast<uint32_t>(f.parent));
        w.u32(0);
    }
    w.end();
    for (const mdlFrame& f : c.frames) {
        w.begin(0x03);
        // A frame gets a 0x11E chunk only when it has a node id or a hierarchy; the hierarchy's
        // flag and size words are written only when it has entries.
        if (f.hasNodeID || !f.hierarchy.empty()) {
            w.begin(0x11E);
            w.u32(0x100);
            w.u32(static_cast<uint32_t>(f.nodeID));
            w.u32(static_cast<uint32_t>(f.hierarchy.size()));
            if (!f.hierarchy.empty()) {
                w.u32(f.hierarchyFlags);
                w.u32(36);
                // Each entry writes its id, its own position in the list and its flags.
                for (size_t i = 0; i < f.hierarchy.size(); i++) {
                    w.u32(static_cast<uint32_t>(f.hierarchy[i].id));
                    w.u32(static_cast<uint32_t>(i));
                    w.u32(f.hierarchy[i].flags);
                }
            }
            w.end();
        }
        w.end();
    }
    w.end();

    w.begin(0x1A);
    w.begin(0x01);
    w.u32(static_cast<uint32_t>(c.geometries.size()));
    w.end();
    for (const mdlGeometry& g : c.geometries)
        writeGeometry(w, g);
    w.end();

    for (const mdlAtomic& a : c.atomics) {
        w.begin(0x14);
        w.begin(0x01);
        w.u32(a.frame);
        // Each atomic names its frame and its geometry by index into the lists written above.
        w.u32(a.geometry);
        w.u32(5);
        w.u32(0);
        w.end();
        w.emptyExtension();
        w.end();
    }
    w.emptyExtension();
    w.end();
    return std::move(w.data());
}

// A 0x0B chunk holding only a 0x01 struct of six floats, the box's hi corner before its lo.
std::vector<uint8_t> mdlWriteWorld(mdlVec3 lo, mdlVec3 hi, uint32_t version) {
    chunkWriter w(version);
    w.begin(0x0B);
    w.begin(0x01);
    for (float v : {hi.x, hi.y, hi.z, lo.x, lo.y, lo.z})
        w.f32(v);
    w.end();
    w.end();
    return std::move(w.data());
}

// Writes one 0x16 dictionary: a struct with the texture count as a 16-bit word, then per texture a
// 0x15 chunk with its header struct and an empty extension.
std::vector<uint8_t> mdlWriteTexDict(const std::vector<mdlTexture>& textures, uint32_t version) {
    chunkWriter w(version);
    w.begin(0x16);
    w.begin(0x01);
    w.u16(static_cast<uint16_t>(textures.size()));
    w.u16(0);
    w.end();
    for (const mdlTexture& t : textures) {
        w.begin(0x15);
        w.begin(0x01);
        w.u32(t.filterAddressing);
        // Names and masks fill fixed 32-byte fields: strncpy copies at most 31 characters into
        // zeroed arrays, so a longer name is cut and each field keeps a NUL.
        char name[32] = {}, mask[32] = {};
        std::strncpy(name, t.name.c_str(), 31);
        std::strncpy(mask, t.mask.c_str(), 31);
        w.bytes(name, 32);
        w.bytes(mask, 32);
        w.u32(t.width);
        w.u32(t.height);
        w.u32(t.format);
        w.u32(t.paletteFormat);
        w.u32(t.mips);
        // Stored bytes are written as given; otherwise palette and texels come from gxTexEncode,
        // and when it returns false the struct carries the header only.
        if (!t.stored.empty()) {
            w.bytes(t.stored.data(), t.stored.size());
        } else {
            std::vector<uint8_t> palette, texels;
            if (gxTexEncode(t.format, t.paletteFormat, t.width, t.height, t.mips, t.rgba, &palette,
                            &texels)) {
                w.bytes(palette.data(), palette.size());
                w.bytes(texels.data(), texels.size());
            }
        }
        w.end();
        w.emptyExtension();
        w.end();
    }
    w.emptyExtension();
    w.end();
    return std::move(w.data());
}

// Adds 24 vertices and 12 triangles, four vertices per face so each face has its own normal and
// its uvs run from (0,1) round to (0,0). Skin entries are added only when the geometry already has
// a skin, bound wholly to `bone`, or to bone 0 when bone is negative.
void mdlAddBox(mdlGeometry& g, mdlVec3 lo, mdlVec3 hi, uint16_t material, int bone) {
    // Each face: its normal, then its four corners counter-clockwise seen from outside.
    struct face {
        mdlVec3 n;
        mdlVec3 c[4];
    };
    const face faces[6] = {
        {{1, 0, 0},
         {{hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}}},
        {{-1, 0, 0},
         {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}},
        {{0, 1, 0},
         {{lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}},
        {{0, -1, 0},
         {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {{0, 0, 1},
         {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
        {{0, 0, -1},
         {{hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}}},
    };
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const face& f : faces) {
        const uint16_t base = static_cast<uint16_t>(g.positions.size());
        for (int k = 0; k < 4; k++) {
            g.positions.push_back(f.c[k]);
            g.normals.push_back(f.n);
            g.prelit.push_back({255, 255, 255, 255});
            g.uvs.push_back({uv[k][0], uv[k][1]});
            if (g.hasSkin) {
                const uint8_t b = static_cast<uint8_t>(bone < 0 ? 0 : bone);
                g.skin.indices.push_back({b, 0, 0, 0});
                g.skin.weights.push_back({1, 0, 0, 0});
            }
        }
        g.triangles.push_back(
            {{base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)}, material});
        g.triangles.push_back(
            {{base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)}, material});
    }
}

// One frame, one geometry with a single material and one atomic joining them; the white prelit
// colours and unit normals come from mdlAddBox.
mdlClump mdlBox(mdlVec3 lo, mdlVec3 hi, std::array<uint8_t, 4> rgba, const std::string& texture) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = rgba;
    m.texture = texture;
    g.materials.push_back(m);
    mdlAddBox(g, lo, hi, 0);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// Lays (rings+1)*(segments+1) vertices, ring i at polar angle pi*i/rings from +y, repeating the
// seam column so uvs reach 1; 6 rings and 8 segments give 63 vertices.
mdlClump mdlBall(float r, int rings, int segments, std::array<uint8_t, 4> rgba,
                 const std::string& texture) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = rgba;
    m.texture = texture;
    g.materials.push_back(m);
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; i++) {
        const float theta = pi * float(i) / float(rings);
        for (int j = 0; j <= segments; j++) {
            const float phi = 2.0f * pi * float(j) / float(segments);
            const mdlVec3 n = {std::sin(theta) * std::cos(phi), std::cos(theta),
                               std::sin(theta) * std::sin(phi)};
            g.positions.push_back({n.x * r, n.y * r, n.z * r});
            g.normals.push_back(n);
            g.prelit.push_back({255, 255, 255, 255});
            g.uvs.push_back({float(j) / float(segments), float(i) / float(rings)});
        }
    }
    // Each quad counter-clockwise seen from outside: a, the next longitude, then down.
    const int row = segments + 1;
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < segments; j++) {
            const uint16_t a = uint16_t(i * row + j), b = uint16_t((i + 1) * row + j);
            const uint16_t d = uint16_t(a + 1), e = uint16_t(b + 1);
            // The top band skips the triangle that uses row 0 twice and the bottom band the one
            // that uses the last row twice, since each of those rows is a single pole point; 6
            // rings and 8 segments give 80 triangles, and a single ring gives none.
            if (i > 0)
                g.triangles.push_back({{a, d, e}, 0});
            if (i < rings - 1)
                g.triangles.push_back({{a, e, b}, 0});
        }
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// The tube's centre circles the z axis at radius r in the xy plane; (segments+1)*(sides+1)
// vertices repeat both seams, and 2*segments*sides triangles cover the surface with none skipped.
mdlClump mdlTorus(float r, float tube, int segments, int sides, std::array<uint8_t, 4> rgba,
                  const std::string& texture) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = rgba;
    m.texture = texture;
    g.materials.push_back(m);
    const float pi = 3.14159265f;
    for (int i = 0; i <= segments; i++) {
        const float a = 2.0f * pi * float(i) / float(segments);
        const float ca = std::cos(a), sa = std::sin(a);
        for (int j = 0; j <= sides; j++) {
            const float b = 2.0f * pi * float(j) / float(sides);
            // The normal points from the ring centre at (r cos a, r sin a, 0) to the vertex and is
            // already unit length.
            const mdlVec3 n = {std::cos(b) * ca, std::cos(b) * sa, std::sin(b)};
            const float d = r + tube * std::cos(b);
            g.positions.push_back({d * ca, d * sa, tube * std::sin(b)});
            g.normals.push_back(n);
            g.prelit.push_back({255, 255, 255, 255});
            g.uvs.push_back({float(i) / float(segments), float(j) / float(sides)});
        }
    }
    // Each quad counter-clockwise seen from outside the tube.
    const int row = sides + 1;
    for (int i = 0; i < segments; i++)
        for (int j = 0; j < sides; j++) {
            const uint16_t a = uint16_t(i * row + j), b = uint16_t((i + 1) * row + j);
            const uint16_t d = uint16_t(a + 1), e = uint16_t(b + 1);
            g.triangles.push_back({{a, b, e}, 0});
            g.triangles.push_back({{a, e, d}, 0});
        }
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

mdlVec3 mdlFigureJoint(int bone) {
    // bone indexes the table directly and must lie in 0..MDL_FIGURE_BONES-1; the joints are in
    // model space.
    static const mdlVec3 joints[MDL_FIGURE_BONES] = {
        {0, 0, 0},         {0, 0.95f, 0},     {0, 1.05f, 0},      {0, 1.5f, 0},
        {0.12f, 0.92f, 0}, {0.12f, 0.48f, 0}, {-0.12f, 0.92f, 0}, {-0.12f, 0.48f, 0},
    };
    return joints[bone];
}

// Appends one tag at p to the geometry's "VJ_Tags" entry, made on first use, whose first word
// counts the tags. Each tag adds eight words: x, y, z as float bits, the nearest vertex's four
// bone bytes packed low byte first, and its four weights as float bits.
void mdlAddTag(mdlGeometry& g, mdlVec3 p) {
    mdlUserData* tags = nullptr;
    // When several entries share the name, the last one is used.
    for (mdlUserData& u : g.userData)
        if (u.name == "VJ_Tags")
            tags = &u;
    if (tags == nullptr) {
        g.userData.push_back({"VJ_Tags", 1, {0}, {}});
        // The pointer is taken after push_back, so that growth of userData does not leave it
        // dangling.
        tags = &g.userData.back();
    }
    size_t best = 0;
    float bestD = 0.0f;
    for (size_t i = 0; i < g.positions.size(); i++) {
        const mdlVec3 d = sub(g.positions[i], p);
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Nearest by squared distance; the strict < keeps the earliest vertex on ties, and with no
        // vertices best stays 0.
        if (i == 0 || d2 < bestD) {
            best = i;
            bestD = d2;
        }
    }
    std::array<uint8_t, 4> bones = {};
    std::array<float, 4> weights = {};
    // Without a skin, or without skin entries for that vertex, the tag carries zero bones and
    // weights.
    if (g.hasSkin && best < g.skin.indices.size() && best < g.skin.weights.size()) {
        bones = g.skin.indices[best];
        weights = g.skin.weights[best];
    }
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    tags->words[0]++;
    tags->words.insert(tags->words.end(),
                       {bits(p.x), bits(p.y), bits(p.z),
                        uint32_t(bones[0]) | uint32_t(bones[1]) << 8 | uint32_t(bones[2]) << 16 |
                            uint32_t(bones[3]) << 24,
                        bits(weights[0]), bits(weights[1]), bits(weights[2]), bits(weights[3])});
}

// Frame 0 is the model's root and bone b is frame b+1, so a parent bone p becomes frame p+1 and
// the root bone hangs from frame 0. Each frame's translation (matrix words 9 to 11) is its joint
// less its parent's joint, and node ids are 100+b.
mdlClump mdlFigure(bool withHierarchy) {
    mdlClump c;
    c.frames.push_back(mdlFrame{}); // the model's root
    // Depth-first bone order: a bone with a later sibling pushes its parent's matrix, a leaf
    // pops back to the matrix saved last.
    const uint32_t nodeFlags[MDL_FIGURE_BONES] = {0, 0, 2, 1, 2, 1, 0, 1};
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        mdlFrame f;
        const int p = MDL_FIGURE_PARENT[b];
        const mdlVec3 local = p < 0 ? mdlFigureJoint(b) : sub(mdlFigureJoint(b), mdlFigureJoint(p));
        f.matrix[9] = local.x;
        f.matrix[10] = local.y;
        f.matrix[11] = local.z;
        f.parent = p < 0 ? 0 : p + 1;
        f.hasNodeID = true;
        f.nodeID = 100 + b;
        c.frames.push_back(f);
    }
    // The hierarchy sits on frame 1, the root bone's frame, and lists every bone in order.
    if (withHierarchy) {
        for (int b = 0; b < MDL_FIGURE_BONES; b++)
            c.frames[1].hierarchy.push_back({100 + b, nodeFlags[b]});
    }

    mdlGeometry g;
    g.hasSkin = true;
    g.skin.numBones = MDL_FIGURE_BONES;
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        if (b != 0) // the root weighs on no vertex
            g.skin.usedBones.push_back(static_cast<uint8_t>(b));
        const mdlVec3 j = mdlFigureJoint(b);
        // Each bone's skin matrix is the identity moved by minus its joint, which brings that
        // joint to the origin.
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, -j.x, -j.y, -j.z});
    }
    mdlMaterial skin;
    skin.rgba = {200, 150, 110, 255};
    mdlMaterial cloth;
    cloth.rgba = {40, 80, 200, 255};
    // Material 0 is cloth and 1 skin; each box below names its material and the one bone it weighs
    // on wholly.
    g.materials = {cloth, skin};
    mdlAddBox(g, {-0.2f, 0.85f, -0.12f}, {0.2f, 1.05f, 0.12f}, 0, 1);   // hips
    mdlAddBox(g, {-0.22f, 1.05f, -0.13f}, {0.22f, 1.5f, 0.13f}, 0, 2);  // torso
    mdlAddBox(g, {-0.13f, 1.52f, -0.13f}, {0.13f, 1.8f, 0.13f}, 1, 3);  // head
    mdlAddBox(g, {0.04f, 0.48f, -0.08f}, {0.2f, 0.92f, 0.08f}, 0, 4);   // left thigh
    mdlAddBox(g, {0.05f, 0.0f, -0.07f}, {0.19f, 0.48f, 0.07f}, 1, 5);   // left shin
    mdlAddBox(g, {-0.2f, 0.48f, -0.08f}, {-0.04f, 0.92f, 0.08f}, 0, 6); // right thigh
    mdlAddBox(g, {-0.19f, 0.0f, -0.07f}, {-0.05f, 0.48f, 0.07f}, 1, 7); // right shin
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// Bones not listed sit at the origin.
mdlVec3 mdlCarJoint(int bone) {
    switch (bone) {
    case 1:
        return {0, 0.35f, 0};
    case 2:
        return {0.85f, 0.35f, 1.05f};
    case 4:
        return {-0.85f, 0.35f, 1.05f};
    case 6:
        return {0.85f, 0.35f, -1.05f};
    case 8:
        return {-0.85f, 0.35f, -1.05f};
    case 9:
        return {0, 1.05f, 0};
    case 11:
        return {0, 1.75f, -0.4f};
    case 13:
        return {0, 0.9f, -1.6f};
    case 25:
        return {0.9f, 0.6f, -1.5f};
    case 26:
        return {-0.9f, 0.6f, -1.5f};
    case 29:
        return {0.55f, 0.6f, -1.62f};
    case 30:
        return {-0.55f, 0.6f, -1.62f};
    default:
        return {0, 0, 0};
    }
}

// damage picks the paint row by its low two bits, so damage 5 paints as 1, and from 2 on the
// propeller is left out. Frames follow mdlFigure's layout with node ids 200+b, but every bone but
// the root bone hangs from frame 1. Each frame's translation is its joint as given, since bone 0's
// joint is the origin.
mdlClump mdlCar(int damage) {
    mdlClump c;
    c.frames.push_back(mdlFrame{}); // the model's root
    for (int b = 0; b < MDL_CAR_BONES; b++) {
        mdlFrame f;
        const mdlVec3 at = mdlCarJoint(b);
        f.matrix[9] = at.x;
        f.matrix[10] = at.y;
        f.matrix[11] = at.z;
        f.parent = b == 0 ? 0 : 1; // every bone hangs from the root bone
        f.hasNodeID = true;
        f.nodeID = 200 + b;
        c.frames.push_back(f);
    }
    // Depth first: the root, then 31 leaves, each but the last pushing and popping.
    for (int b = 0; b < MDL_CAR_BONES; b++)
        c.frames[1].hierarchy.push_back({200 + b, b == 0 ? 0u : (b + 1 < MDL_CAR_BONES ? 3u : 1u)});

    mdlGeometry g;
    g.hasSkin = true;
    g.skin.numBones = MDL_CAR_BONES;
    for (int b = 0; b < MDL_CAR_BONES; b++) {
        const mdlVec3 j = mdlCarJoint(b);
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, -j.x, -j.y, -j.z});
    }
    // The bones the boxes below weigh on, bone 11 included whatever the damage.
    g.skin.usedBones = {1, 2, 4, 6, 8, 9, 11, 13, 29, 30};
    // Paint by damage: chassis, bun, tyres, propeller, lights.
    static const std::array<uint8_t, 4> chassis[4] = {
        {200, 40, 30, 255}, {170, 50, 40, 255}, {120, 60, 50, 255}, {50, 40, 35, 255}};
    static const std::array<uint8_t, 4> bun[4] = {
        {235, 180, 90, 255}, {210, 150, 80, 255}, {160, 110, 60, 255}, {60, 45, 30, 255}};
    mdlMaterial m[5];
    m[0].rgba = chassis[damage & 3];
    m[1].rgba = bun[damage & 3];
    m[2].rgba = {30, 30, 30, 255};
    m[3].rgba = {90, 160, 220, 255};
    m[4].rgba = {120, 10, 10, 255};
    g.materials.assign(m, m + 5);
    mdlAddBox(g, {-0.9f, 0.3f, -1.6f}, {0.9f, 0.95f, 1.6f}, 0, 1);   // chassis
    mdlAddBox(g, {-0.7f, 0.95f, -1.3f}, {0.7f, 1.6f, 1.1f}, 1, 9);   // the bun on top
    mdlAddBox(g, {-0.25f, 1.6f, -0.6f}, {0.25f, 1.7f, -0.2f}, 1, 9); // the mast
    for (int t = 0; t < 4; t++) {
        const mdlVec3 j = mdlCarJoint(2 + 2 * t);
        // Tyres shift 0.1 outward from their joint: at x 0.85 the tyre spans 0.83 to 1.07.
        const float out = j.x > 0 ? 1.0f : -1.0f;
        mdlAddBox(g, {j.x - 0.12f + 0.1f * out, 0.0f, j.z - 0.35f},
                  {j.x + 0.12f + 0.1f * out, 0.7f, j.z + 0.35f}, 2, 2 + 2 * t);
    }
    if (damage < 2) // the propeller: one blade across the roof
        mdlAddBox(g, {-0.6f, 1.72f, -0.45f}, {0.6f, 1.78f, -0.35f}, 3, 11);
    mdlAddBox(g, {-0.1f, 0.8f, -1.7f}, {0.1f, 1.0f, -1.6f}, 2, 13); // the nozzle
    for (int b = 29; b <= 30; b++) {                                // the unlit brake lamps
        const mdlVec3 j = mdlCarJoint(b);
        mdlAddBox(g, {j.x - 0.15f, j.y - 0.1f, -1.65f}, {j.x + 0.15f, j.y + 0.1f, -1.6f}, 4, b);
    }
    // mdlAddBox pushed white prelit colours; clearing them leaves the 0x08 flag off, and modulate
    // sets 0x40.
    g.prelit.clear();
    g.modulate = true;
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// Pixel (x, y) takes a where x/cell + y/cell is even and b where it is odd: with cell 2, pixel (2,
// 0) sums to 1 and takes b. Pixels go row by row, four bytes each.
mdlTexture mdlChecker(const std::string& name, uint32_t size, uint32_t cell,
                      std::array<uint8_t, 4> a, std::array<uint8_t, 4> b) {
    mdlTexture t;
    t.name = name;
    t.width = t.height = size;
    t.rgba.resize(static_cast<size_t>(size) * size * 4);
    for (uint32_t y = 0; y < size; y++)
        for (uint32_t x = 0; x < size; x++) {
            const auto& c = ((x / cell + y / cell) % 2) ? b : a;
            std::memcpy(&t.rgba[(static_cast<size_t>(y) * size + x) * 4], c.data(), 4);
        }
    return t;
}

// Builds a collision tree over the geometry's triangles and attaches it; a geometry without
// triangles is left untouched. sup and inf bound the corners the triangles use, not every
// position.
void mdlAttachCollTree(mdlGeometry& g, int leafSize, bool sortTriangles) {
    if (g.triangles.empty())
        return;
    std::vector<std::array<std::array<float, 3>, 3>> corners;
    mdlVec3 lo = g.positions[g.triangles[0].v[0]], hi = lo;
    for (const mdlTriangle& t : g.triangles) {
        std::array<std::array<float, 3>, 3> c;
        for (int k = 0; k < 3; k++) {
            const mdlVec3 p = g.positions[t.v[k]];
            c[size_t(k)] = {p.x, p.y, p.z};
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        corners.push_back(c);
    }
    // leafSize is clamped to 1..254, below 0xFF, the count byte written for an inner child.
    const collTreePartition part = collTreeSplit(corners, std::clamp(leafSize, 1, 254), 32);
    mdlCollTree& tree = g.collTree;
    tree = mdlCollTree{};
    tree.sup = hi;
    tree.inf = lo;
    tree.slots = static_cast<uint32_t>(g.triangles.size());
    for (const collTreeBranch& b : part.branches) {
        auto ref = [&](const collTreeChild& c) {
            mdlCollRef r;
            // Both children of a branch carry the branch's split axis shifted up by two in their
            // type byte; a leaf keeps its count, an inner child gets 0xFF.
            r.type = static_cast<uint8_t>(b.axis << 2);
            r.count = c.leaf ? static_cast<uint8_t>(c.count) : 0xFF;
            r.index = static_cast<uint16_t>(c.index);
            return r;
        };
        tree.branches.push_back({ref(b.left), b.leftValue, ref(b.right), b.rightValue});
    }
    // Sorting reorders the triangles into the partition's order so leaves index them directly;
    // otherwise the triangles stay put and the map gives, slot by slot, each one's original index.
    if (sortTriangles) {
        std::vector<mdlTriangle> sorted;
        for (uint32_t t : part.order)
            sorted.push_back(g.triangles[t]);
        g.triangles = std::move(sorted);
    } else {
        tree.hasMap = true;
        for (uint32_t t : part.order)
            tree.map.push_back(static_cast<uint16_t>(t));
    }
    g.hasCollTree = true;
}

// Overwrites the third header word of the stream's first chunk, its stamp; a stream shorter than
// one header is left alone.
void mdlForgeStamp(std::vector<uint8_t>& stream, uint32_t stamp) {
    if (stream.size() < 12)
        return;
    for (int i = 0; i < 4; i++)
        stream[8 + i] = static_cast<uint8_t>(stamp >> (8 * i));
}

// Cuts the stream to `size` bytes; a size at or past its length changes nothing.
void mdlForgeCut(std::vector<uint8_t>& stream, size_t size) {
    if (size < stream.size())
        stream.resize(size);
}

bool mdlParseRig(const std::string& text, mdlRigDesc* out, std::string* error) {
    *out = {};
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const char* why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        lineNo++;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string what;
        if (!(words >> what))
            continue;
        if (what == "bone") {
            int32_t parent = 0;
            mdlVec3 j{};
            if (!(words >> parent >> j.x >> j.y >> j.z))
                return fail("bone PARENT JX JY JZ");
            const int32_t n = static_cast<int32_t>(out->parents.size());
            // Only the first bone may be the root (-1); every later parent must name an earlier
            // bone.
            if (parent < -1 || parent >= n || (parent == -1 && n != 0) || (parent != -1 && n == 0))
                return fail("a bone's parent is an earlier bone; only the first is the root");
            if (n >= 64)
                return fail("more than 64 bones");
            // Depth first: the parent is the previous bone or one of its ancestors.
            bool onPath = parent == -1;
            // Walks up from the previous bone through its ancestors looking for the parent. With
            // bones 0 (root), 1 under 0 and 2 under 1, a fourth bone under 0 passes via 2, 1, 0;
            // after it, a bone under 2 fails, since the walk from bone 3 goes 3, 0 and stops at
            // -1.
            for (int32_t a = n - 1; a >= 0 && !onPath; a = out->parents[static_cast<size_t>(a)])
                onPath = a == parent;
            if (!onPath)
                return fail(
                    "bones come depth first: a parent is the previous bone or its ancestor");
            out->parents.push_back(parent);
            out->joints.push_back(j);
            continue;
        }
        if (out->parents.empty())
            return fail("a part before the first bone");
        mdlRigPart p;
        // A part belongs to the bone declared last before it.
        p.bone = static_cast<int>(out->parents.size()) - 1;
        int r = 0, g = 0, b = 0;
        if (what == "box") {
            if (!(words >> p.lo.x >> p.lo.y >> p.lo.z >> p.hi.x >> p.hi.y >> p.hi.z >> r >> g >> b))
                return fail("box LX LY LZ HX HY HZ R G B");
        } else if (what == "ball") {
            p.ball = true;
            // For a ball, lo holds the centre and hi.x the radius, which must be above 0.
            if (!(words >> p.lo.x >> p.lo.y >> p.lo.z >> p.hi.x >> r >> g >> b) || p.hi.x <= 0)
                return fail("ball CX CY CZ RADIUS R G B");
        } else {
            return fail("not a bone, box or ball");
        }
        // Colour components are clamped to 0..255 and alpha is always 255.
        p.rgba = {uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                  uint8_t(std::clamp(b, 0, 255)), 255};
        out->parts.push_back(p);
    }
    if (out->parents.empty()) {
        lineNo = 0;
        return fail("no bones");
    }
    return true;
}

// Lays frames as mdlFigure does, with node ids 300+b. Each part gets a material of its own, and
// skin entries bind the part's vertices wholly to its bone. usedBones lists, in order, the bones
// that carry a part.
mdlClump mdlRig(const mdlRigDesc& rig) {
    mdlClump c;
    c.frames.push_back(mdlFrame{}); // the model's root
    const int n = static_cast<int>(rig.parents.size());
    for (int b = 0; b < n; b++) {
        mdlFrame f;
        const int p = rig.parents[b];
        const mdlVec3 local = p < 0 ? rig.joints[b] : sub(rig.joints[b], rig.joints[p]);
        f.matrix[9] = local.x;
        f.matrix[10] = local.y;
        f.matrix[11] = local.z;
        f.parent = p < 0 ? 0 : p + 1;
        f.hasNodeID = true;
        f.nodeID = 300 + b;
        c.frames.push_back(f);
    }
    // Depth first: a bone with a later sibling pushes its parent's matrix, a leaf pops back.
    for (int b = 0; b < n; b++) {
        // A bone is a leaf when no later bone names it as parent, and has a later sibling when a
        // later bone shares its parent; bone 0 never has one. Parents -1, 0, 1, 0 give flags 0, 2,
        // 1, 1.
        bool leaf = true, laterSibling = false;
        for (int k = b + 1; k < n; k++) {
            if (rig.parents[k] == b)
                leaf = false;
            if (rig.parents[k] == rig.parents[b] && b != 0)
                laterSibling = true;
        }
        c.frames[1].hierarchy.push_back({300 + b, (laterSibling ? 2u : 0u) | (leaf ? 1u : 0u)});
    }

    mdlGeometry g;
    g.hasSkin = true;
    g.skin.numBones = static_cast<uint8_t>(n);
    for (int b = 0; b < n; b++) {
        const mdlVec3 j = rig.joints[b];
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, -j.x, -j.y, -j.z});
    }
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (const mdlRigPart& p : rig.parts) {
        const uint16_t material = static_cast<uint16_t>(g.materials.size());
        mdlMaterial m;
        m.rgba = p.rgba;
        g.materials.push_back(m);
        used[static_cast<size_t>(p.bone)] = true;
        if (!p.ball) {
            mdlAddBox(g, p.lo, p.hi, material, p.bone);
            continue;
        }
        // Balls come from mdlBall with 6 rings and 8 segments, moved to the centre in lo; their
        // indices are shifted by the vertex count before them.
        const mdlClump ball = mdlBall(p.hi.x, 6, 8, p.rgba, "");
        const mdlGeometry& bg = ball.geometries[0];
        const uint16_t base = static_cast<uint16_t>(g.positions.size());
        for (size_t i = 0; i < bg.positions.size(); i++) {
            g.positions.push_back({bg.positions[i].x + p.lo.x, bg.positions[i].y + p.lo.y,
                                   bg.positions[i].z + p.lo.z});
            g.normals.push_back(bg.normals[i]);
            g.prelit.push_back({255, 255, 255, 255});
            g.uvs.push_back(bg.uvs[i]);
            g.skin.indices.push_back({static_cast<uint8_t>(p.bone), 0, 0, 0});
            g.skin.weights.push_back({1, 0, 0, 0});
        }
        for (const mdlTriangle& t : bg.triangles)
            g.triangles.push_back(
                {{static_cast<uint16_t>(base + t.v[0]), static_cast<uint16_t>(base + t.v[1]),
                  static_cast<uint16_t>(base + t.v[2])},
                 material});
    }
    for (int b = 0; b < n; b++)
        if (used[static_cast<size_t>(b)])
            g.skin.usedBones.push_back(static_cast<uint8_t>(b));
    // As in mdlCar, the prelit colours are cleared and modulate set, so the 0x08 flag stays off
    // and 0x40 is on.
    g.prelit.clear();
    g.modulate = true;
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}
