/*
 * Turns a level description into the "JSP " pieces the level reader takes, and reads that
 * description from text. jspParseText fills a jspLevel statement by statement, building each
 * shape's node through jspBox or jspRamp, whose shapeBuilder lays quads and triangles with baked
 * face shading and world-scaled texture coordinates. jspWrite writes one clump stream per
 * non-empty piece through mdlWriteClump. It then adds an own-data piece of little-endian chunks
 * holding the collision tree, the big-endian information block and the optional corner and extra
 * chunks. Node records, corners and collision triangles all follow visitingOrder, the reverse of
 * stream order, so every list that numbers nodes is built from it.
 */
#include "tools/lib/jspWriter.h"

#include "tools/lib/collTreeWriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Big-endian writers for the information block and corner data; only chunk headers use le32.
void be32(std::vector<uint8_t>& v, uint32_t w) {
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(w >> (24 - 8 * i)));
}
void be16(std::vector<uint8_t>& v, uint16_t w) {
    v.push_back(uint8_t(w >> 8));
    v.push_back(uint8_t(w));
}
// The float's bit pattern goes out as one big-endian word; memcpy copies the bits without reading
// the float through an integer type.
void bef(std::vector<uint8_t>& v, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    be32(v, w);
}
void le32(std::vector<uint8_t>& v, uint32_t w) {
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(w >> (8 * i)));
}
// A chunk: little-endian header, then the body; `size` is the header's size field.
void chunk(std::vector<uint8_t>& out, uint32_t type, const std::vector<uint8_t>& body,
           uint32_t size) {
    le32(out, type);
    le32(out, size);
    // Every header's third word is the stamp mdlStamp makes of MDL_VERSION, the same word
    // chunkWriter puts in its headers.
    le32(out, mdlStamp(MDL_VERSION));
    out.insert(out.end(), body.begin(), body.end());
}

mdlVec3 sub(mdlVec3 a, mdlVec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
mdlVec3 cross(mdlVec3 a, mdlVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(mdlVec3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Light baked into the colours: tops as given, sides darker, bottoms darkest.
std::array<uint8_t, 4> shade(std::array<uint8_t, 4> rgba, mdlVec3 n) {
    const float len = length(n);
    // A zero-length normal keeps the 0.65 factor. Past 0.5 in y a face counts as a top (1.0),
    // below -0.5 as a bottom (0.5). Other faces take 0.8 when they face more along x than z, and
    // 0.65 otherwise.
    float k = 0.65f;
    if (len > 0) {
        n = {n.x / len, n.y / len, n.z / len};
        if (n.y > 0.5f)
            k = 1.0f;
        else if (n.y < -0.5f)
            k = 0.5f;
        else if (std::fabs(n.x) >= std::fabs(n.z))
            k = 0.8f;
    }
    // Each colour channel is scaled and rounded, alpha kept: 200 on an x-facing side gives
    // 200*0.8+0.5 = 160.5, stored as 160.
    return {uint8_t(rgba[0] * k + 0.5f), uint8_t(rgba[1] * k + 0.5f), uint8_t(rgba[2] * k + 0.5f),
            rgba[3]};
}

// Collects one mesh: every vertex carries position, unit normal, shaded prelit colour and uv, the
// four lists growing together, and every triangle uses material 0, the only material startShape
// adds.
struct shapeBuilder {
    mdlGeometry g;
    std::array<uint8_t, 4> rgba;
    float tile;

    void vertex(mdlVec3 p, mdlVec3 n, float u, float v) {
        g.positions.push_back(p);
        const float len = length(n);
        // Normals are stored unit length; a zero normal is stored as it is.
        g.normals.push_back(len > 0 ? mdlVec3{n.x / len, n.y / len, n.z / len} : n);
        g.prelit.push_back(shade(rgba, n));
        g.uvs.push_back({u, v});
    }
    // Corners counter-clockwise seen from outside.
    void quad(mdlVec3 c0, mdlVec3 c1, mdlVec3 c2, mdlVec3 c3) {
        // The normal follows the winding, so corners given counter-clockwise from outside make it
        // point outward; its length does not matter since vertex() and shade() both normalize it.
        const mdlVec3 n = cross(sub(c1, c0), sub(c2, c0));
        // Texture coordinates scale with the edge lengths so the texture repeats every `tile`
        // units: a 4-unit edge with tile 2 gives u = 2.
        const float u = length(sub(c1, c0)) / tile, v = length(sub(c3, c0)) / tile;
        // Each quad gets four vertices of its own, so neighbouring faces share no normals or
        // colours; indices are 16-bit.
        const uint16_t base = uint16_t(g.positions.size());
        vertex(c0, n, 0, v);
        vertex(c1, n, u, v);
        vertex(c2, n, u, 0);
        vertex(c3, n, 0, 0);
        // The two triangles split the quad along the c0 to c2 diagonal, both keeping the quad's
        // winding.
        g.triangles.push_back({{base, uint16_t(base + 1), uint16_t(base + 2)}, 0});
        g.triangles.push_back({{base, uint16_t(base + 2), uint16_t(base + 3)}, 0});
    }
    // The top face of a box from lo to hi as a grid of cells about `cell` wide (so that
    // lights that reach only part of it light that part), its texture laid as quad() lays
    // a whole top.
    void gridTop(mdlVec3 lo, mdlVec3 hi, float cell) {
        // Cell counts round to the nearest whole number, at least one: a top 10 wide with cell 3
        // gives lround(3.33) = 3 cells, each 3.33 wide.
        const int nx = std::max(1, int(std::lround((hi.x - lo.x) / cell)));
        const int nz = std::max(1, int(std::lround((hi.z - lo.z) / cell)));
        const mdlVec3 up{0, 1, 0};
        // The grid has (nx+1)*(nz+1) shared vertices in rows of nx+1 along x, one row per z step,
        // all with the up normal.
        const uint16_t base = uint16_t(g.positions.size());
        for (int j = 0; j <= nz; j++)
            for (int i = 0; i <= nx; i++) {
                const float x = lo.x + (hi.x - lo.x) * float(i) / float(nx);
                const float z = lo.z + (hi.z - lo.z) * float(j) / float(nz);
                // uv grows with x and z from lo, matching the whole-top quad, whose u is 0 at lo.x
                // and v is 0 at lo.z.
                vertex({x, hi.y, z}, up, (x - lo.x) / tile, (z - lo.z) / tile);
            }
        for (int j = 0; j < nz; j++)
            for (int i = 0; i < nx; i++) {
                // a and b are a cell's corners on row j, c and d the corners above them on row
                // j+1, at greater z.
                const uint16_t a = uint16_t(base + j * (nx + 1) + i), b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + nx + 1), d = uint16_t(c + 1);
                // Counter-clockwise seen from above, as quad() turns the top.
                g.triangles.push_back({{c, d, b}, 0});
                g.triangles.push_back({{c, b, a}, 0});
            }
    }
    // Lays u along c0 to c1 and v by the length of c1 to c2, with c0 and c1 on the v edge and c2
    // at v 0, as quad() treats its first three corners.
    void triangle(mdlVec3 c0, mdlVec3 c1, mdlVec3 c2) {
        const mdlVec3 e1 = sub(c1, c0), e2 = sub(c2, c0);
        const mdlVec3 n = cross(e1, e2);
        const float u = length(e1) / tile, v = length(sub(c2, c1)) / tile;
        const uint16_t base = uint16_t(g.positions.size());
        vertex(c0, n, 0, v);
        vertex(c1, n, u, v);
        vertex(c2, n, u, 0);
        g.triangles.push_back({{base, uint16_t(base + 1), uint16_t(base + 2)}, 0});
    }
};

// The single material holds only the texture; the colour goes into the prelit vertex colours. A
// tile of 0 or below becomes 1 so the uv division stays finite.
shapeBuilder startShape(std::array<uint8_t, 4> rgba, const std::string& texture, float tile) {
    shapeBuilder b;
    b.rgba = rgba;
    b.tile = tile > 0 ? tile : 1.0f;
    mdlMaterial m;
    m.texture = texture;
    b.g.materials.push_back(m);
    return b;
}

// The nodes in visiting order: the last piece's last node first.
std::vector<const jspNode*> visitingOrder(const jspLevel& level) {
    // Pieces [[A, B], [C]] flatten to A, B, C and come back as C, B, A, so C is node 0.
    std::vector<const jspNode*> order;
    for (const auto& piece : level.pieces)
        for (const jspNode& n : piece)
            order.push_back(&n);
    return std::vector<const jspNode*>(order.rbegin(), order.rend());
}

// Each node's corners: its triangles material by material, three corners each.
std::vector<mdlVec3> nodeCorners(const jspNode& n) {
    // Corners are grouped by material index in ascending order; a triangle whose material is not
    // below the material count contributes none.
    std::vector<mdlVec3> out;
    for (size_t m = 0; m < n.geometry.materials.size(); m++)
        for (const mdlTriangle& t : n.geometry.triangles)
            if (t.material == m)
                for (uint16_t v : t.v)
                    out.push_back(n.geometry.positions[v]);
    return out;
}

} // namespace

// Flattens every node's corners in visiting order, the order the version 5 block and the corner
// chunk write them in.
std::vector<std::array<float, 3>> jspCorners(const jspLevel& level) {
    std::vector<std::array<float, 3>> out;
    for (const jspNode* n : visitingOrder(level))
        for (mdlVec3 c : nodeCorners(*n))
            out.push_back({c.x, c.y, c.z});
    return out;
}

bool jspWrite(const jspLevel& level, std::vector<std::vector<uint8_t>>* pieces,
              std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // These two checks run before *pieces is cleared, so a bad version or an empty level leaves it
    // as it was.
    if (level.version != 3 && level.version != 5)
        return fail("version must be 3 or 5");
    const std::vector<const jspNode*> nodes = visitingOrder(level);
    if (nodes.empty())
        return fail("no nodes");
    pieces->clear();
    // Empty pieces write no clump; each clump has one default frame that every node's atomic hangs
    // from, with geometries and atomics in node order.
    for (const auto& piece : level.pieces) {
        if (piece.empty())
            continue;
        mdlClump c;
        c.frames.push_back(mdlFrame{});
        for (const jspNode& n : piece) {
            c.atomics.push_back({0, uint32_t(c.geometries.size())});
            c.geometries.push_back(n.geometry);
        }
        pieces->push_back(mdlWriteClump(c));
    }

    // Collision triangles in corner order: node by node, mesh by mesh.
    const uint32_t count = uint32_t(nodes.size());
    std::vector<collTreeTriangle> tris;
    for (uint32_t i = 0; i < count; i++) {
        // nodeCorners yields whole triangles, three corners each, so k steps by 3 through a node's
        // list.
        const std::vector<mdlVec3> corners = nodeCorners(*nodes[i]);
        // This check runs on the nodes' own corners even when level.triangles later replaces them.
        if (corners.empty())
            return fail("a node without triangles");
        for (size_t k = 0; k + 2 < corners.size(); k += 3) {
            collTreeTriangle t{};
            for (int c = 0; c < 3; c++) {
                t.corner[c][0] = corners[k + c].x;
                t.corner[c][1] = corners[k + c].y;
                t.corner[c][2] = corners[k + c].z;
            }
            t.flags = nodes[i]->collFlags;
            // node is the visiting index and atomic the node's place in stream order, so with
            // three nodes visiting node 0 is atomic 2; vertex is the offset of the triangle's
            // first corner in the node's corner list.
            t.node = uint16_t(i);
            t.atomic = uint16_t(count - 1 - i);
            t.vertex = uint16_t(k);
            tris.push_back(t);
        }
    }
    // Given triangles replace the built ones whole, keeping their own node, atomic and vertex
    // numbers.
    if (!level.triangles.empty())
        tris = level.triangles;
    collTreeOptions opt;
    opt.version = int(level.version);
    opt.leafSize = level.leafSize;
    collTreeOutput tree;
    std::string why;
    // On failure the tree builder's message is passed up; the clump pieces already written stay in
    // *pieces.
    if (!collTreeBuild(tris, opt, &tree, &why))
        return fail(why);

    std::vector<uint8_t> block;
    // Layout: magic, version, node count, for version 5 a 32-byte head with two 16-bit fields at
    // its offsets 20 and 22, then one 8-byte record per node (material, flags, zero).
    block.insert(block.end(), {'J', 'S', 'P', 0});
    be32(block, level.version);
    be32(block, count);
    if (level.version == 5) {
        block.insert(block.end(), 20, 0);
        be16(block, level.extra16a);
        be16(block, level.extra16b);
        block.insert(block.end(), 8, 0);
    }
    for (const jspNode* n : nodes) {
        be32(block, n->material);
        be16(block, n->flags);
        be16(block, 0);
    }
    const std::vector<std::array<float, 3>> corners = jspCorners(level);
    if (level.version == 5) {
        // One run over every node.
        be32(block, 0);
        be32(block, 0);
        be32(block, count);
        be32(block, 0);
        for (uint32_t i = 0; i < count; i++) {
            // A node without positions keeps the starting box, lo 1e38 and hi -1e38.
            float lo[3] = {1e38f, 1e38f, 1e38f}, hi[3] = {-1e38f, -1e38f, -1e38f};
            for (mdlVec3 p : nodes[i]->geometry.positions) {
                const float c[3] = {p.x, p.y, p.z};
                for (int a = 0; a < 3; a++) {
                    lo[a] = std::min(lo[a], c[a]);
                    hi[a] = std::max(hi[a], c[a]);
                }
            }
            be32(block, i);
            be32(block, i == 0 ? count : 0);
            for (float f : hi)
                bef(block, f);
            for (float f : lo)
                bef(block, f);
        }
        // The corner count, then x, y, z of each corner as big-endian floats.
        be32(block, uint32_t(corners.size()));
        for (const auto& c : corners)
            for (float f : c)
                bef(block, f);
    }

    std::vector<uint8_t> own;
    // Chunk order in the own-data piece: tree, information, then corners and extra when asked for.
    chunk(own, JSP_CHUNK_COLLTREE, tree.body, uint32_t(tree.body.size()));
    chunk(own, JSP_CHUNK_INFO, block, uint32_t(block.size()));
    if (level.version == 3 && level.cornerChunk) {
        std::vector<uint8_t> body;
        be32(body, uint32_t(corners.size()));
        for (const auto& c : corners)
            for (float f : c)
                bef(body, f);
        // The size field counts the corner floats, 12 bytes a corner, and leaves out the leading
        // count word.
        chunk(own, JSP_CHUNK_CORNERS, body, uint32_t(12 * corners.size()));
    }
    // The extra chunk's size field is always 28, the length of level.extra.
    if (level.extraChunk)
        chunk(own, JSP_CHUNK_EXTRA, std::vector<uint8_t>(level.extra.begin(), level.extra.end()),
              28);
    pieces->push_back(std::move(own));
    return true;
}

// Faces in order +x, -x, top, bottom, +z, -z, each counter-clockwise from outside; with grid above
// 0 the top is laid as a grid so its vertices sit closer together.
jspNode jspBox(mdlVec3 lo, mdlVec3 hi, std::array<uint8_t, 4> rgba, const std::string& texture,
               float tile, float grid) {
    shapeBuilder b = startShape(rgba, texture, tile);
    b.quad({hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z});
    b.quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z});
    if (grid > 0)
        b.gridTop(lo, hi, grid);
    else
        b.quad({lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z});
    b.quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z});
    b.quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
    b.quad({hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z});
    jspNode n;
    n.geometry = std::move(b.g);
    return n;
}

// The slope runs from the lo.x edge at lo.y up to the hi.x edge at hi.y. The high end gets a wall
// and the two z sides are triangles. The low end has no face since it has no height.
jspNode jspRamp(mdlVec3 lo, mdlVec3 hi, std::array<uint8_t, 4> rgba, const std::string& texture,
                float tile) {
    shapeBuilder b = startShape(rgba, texture, tile);
    b.quad({lo.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, lo.y, lo.z});
    b.quad({hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z});
    b.quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z});
    b.triangle({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z});
    b.triangle({hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {hi.x, hi.y, lo.z});
    jspNode n;
    n.geometry = std::move(b.g);
    return n;
}

namespace {

// strtoll with base 0 takes decimal, 0x hex and leading-0 octal, so "010" reads as 8; the whole
// word must be consumed.
bool number(const std::string& s, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(s.c_str(), &end, 0);
    return !s.empty() && end && *end == 0;
}

// As with number(), the whole word must parse; infinities and NaN are refused.
bool real(const std::string& s, float* out) {
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && std::isfinite(*out);
}

} // namespace

// Resets *level and opens the first piece before reading, so a text without any piece statement
// still fills one piece.
bool jspParseText(const std::string& text, jspLevel* level, std::string* error) {
    *level = jspLevel{};
    level->pieces.emplace_back();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        lineNo++;
        // Everything from '#' on is dropped before splitting into words.
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        long long v = 0;
        if (w[0] == "version") {
            if (w.size() != 2 || !number(w[1], &v) || (v != 3 && v != 5))
                return fail("version 3 or 5 expected");
            level->version = uint32_t(v);
        } else if (w[0] == "corners") {
            level->cornerChunk = true;
        } else if (w[0] == "extra") {
            if (w.size() != 29)
                return fail("extra takes 28 bytes");
            for (int i = 0; i < 28; i++) {
                if (!number(w[1 + i], &v) || v < 0 || v > 255)
                    return fail("extra bytes are 0..255");
                level->extra[i] = uint8_t(v);
            }
            level->extraChunk = true;
        } else if (w[0] == "piece") {
            // A piece statement opens a new piece only when the current one has a node, so
            // repeated or leading piece lines add no empty pieces.
            if (!level->pieces.back().empty())
                level->pieces.emplace_back();
        } else if (w[0] == "box" || w[0] == "wall" || w[0] == "ramp") {
            // Words 1 to 6 are the two corners and 7 to 10 the colour; options start at word 11.
            if (w.size() < 11)
                return fail("a shape takes two corners and a colour");
            float c[6];
            for (int i = 0; i < 6; i++)
                if (!real(w[1 + i], &c[i]))
                    return fail("bad coordinate '" + w[1 + i] + "'");
            std::array<uint8_t, 4> rgba;
            for (int i = 0; i < 4; i++) {
                if (!number(w[7 + i], &v) || v < 0 || v > 255)
                    return fail("colour components are 0..255");
                rgba[i] = uint8_t(v);
            }
            std::string texture;
            float tile = 1.0f;
            uint32_t material = 0;
            uint16_t flags = 0;
            uint8_t coll = 0x04;
            float grid = 0.0f;
            for (size_t i = 11; i < w.size(); i++) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("option NAME=VALUE expected");
                const std::string key = w[i].substr(0, eq), val = w[i].substr(eq + 1);
                if (key == "tex") {
                    texture = val;
                } else if (key == "tile") {
                    if (!real(val, &tile) || tile <= 0)
                        return fail("tile must be above 0");
                } else if (key == "flags") {
                    if (!number(val, &v) || v < 0 || v > 0xFFFF)
                        return fail("flags are 16 bits");
                    flags = uint16_t(v);
                } else if (key == "mat") {
                    if (!number(val, &v) || v < 0 || v > 0xFFFFFFFFll)
                        return fail("material is 32 bits");
                    material = uint32_t(v);
                } else if (key == "grid") {
                    // Only box takes grid; wall and ramp reject it.
                    if (w[0] != "box" || !real(val, &grid) || grid <= 0)
                        return fail("grid is a box's, above 0");
                } else if (key == "coll") {
                    if (!number(val, &v) || v < 0 || v > 0xFF)
                        return fail("collision flags are 8 bits");
                    coll = uint8_t(v);
                } else {
                    return fail("unknown option '" + key + "'");
                }
            }
            // Corners may come in either order, since min and max make lo and hi; an axis without
            // extent is refused because its faces would have no area.
            const mdlVec3 lo{std::min(c[0], c[3]), std::min(c[1], c[4]), std::min(c[2], c[5])};
            const mdlVec3 hi{std::max(c[0], c[3]), std::max(c[1], c[4]), std::max(c[2], c[5])};
            if (lo.x == hi.x || lo.y == hi.y || lo.z == hi.z)
                return fail("a shape needs extent along every axis");
            // Only ramp builds a wedge; box and wall both call jspBox, and for wall grid stays 0.
            jspNode n = w[0] == "ramp" ? jspRamp(lo, hi, rgba, texture, tile)
                                       : jspBox(lo, hi, rgba, texture, tile, grid);
            n.material = material;
            n.flags = flags;
            n.collFlags = coll;
            level->pieces.back().push_back(std::move(n));
        } else {
            return fail("unknown statement '" + w[0] + "'");
        }
    }
    // The trailing piece is dropped when empty; a text with no shapes then fails with the last
    // line's number.
    if (level->pieces.back().empty())
        level->pieces.pop_back();
    if (level->pieces.empty())
        return fail("no shapes");
    return true;
}
