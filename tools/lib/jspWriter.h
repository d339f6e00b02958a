// Writes a piece of level geometry (a JSP) as its "JSP " pieces: one clump piece per group
// of nodes (model streams written by mdlWriter, one atomic per node), then the own-data
// piece: the collision tree chunk (0xBEEF01, built by collTreeWriter over every triangle
// of every node), the information block, and optionally the corner chunk (0xBEEF03,
// version 3 only) and 28 bytes of extra data (0xBEEF04). The layouts are those the level
// reader takes (core/env/xJSP.h).
//
// Node order: the reader's clump visits the atomics in the reverse of their order across
// the pieces (the last piece's last atomic first), and node i is the i-th visited. The
// writer numbers the nodes so: nodes are listed here in stream order, and the node
// records, corners and triangles follow the visiting order.
//
// Version 5 blocks carry a node tree of one run over all nodes, with each node's box.
//
// Text description (jspParseText), one statement a line, "#" starts a comment:
//     version 3|5          format version (3 by default)
//     corners              write the corner chunk (version 3)
//     extra B0 .. B27      write the extra-data chunk with these 28 bytes
//     piece                start the next clump piece (the first starts by itself)
//     box  X0 Y0 Z0 X1 Y1 Z1 R G B A [options]   a box from corner to corner
//     wall X0 Y0 Z0 X1 Y1 Z1 R G B A [options]   the same, a name for thin upright boxes
//     ramp X0 Y0 Z0 X1 Y1 Z1 R G B A [options]   a wedge rising from Y0 at X0 to Y1 at X1
// Options: tex=NAME (a texture, tiled every tile=S units, 1 by default), flags=F (the node
// record's flags), mat=M (its material number), coll=C (the collision triangles' flags;
// 0x04 solid by default, 0 leaves the node out of collision), grid=S (a box's top face as a
// grid of cells about S wide, so that a light reaching part of it lights that part).
// Colours are prelit vertex colours, shaded by face: tops as given, sides darker, bottoms
// darkest.
#pragma once

#include "tools/lib/collTreeWriter.h"
#include "tools/lib/mdlWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct jspNode {
    mdlGeometry geometry; // one material; prelit colours carry the light
    uint32_t material = 0;
    uint16_t flags = 0;
    uint8_t collFlags = 0x04;
};

struct jspLevel {
    std::vector<std::vector<jspNode>> pieces; // clump pieces in reading order
    uint32_t version = 3;
    bool cornerChunk = false;
    bool extraChunk = false;
    std::array<uint8_t, 28> extra{};
    uint16_t extra16a = 0, extra16b = 0;
    int leafSize = 4;
    // Non-empty: the collision tree is built over these triangles as given (their node,
    // atomic and vertex numbers included) instead of the nodes' own. Version 5 still
    // writes the nodes' corners.
    std::vector<collTreeTriangle> triangles;
};

// The chunk types of the own-data piece.
constexpr uint32_t JSP_CHUNK_COLLTREE = 0xBEEF01;
constexpr uint32_t JSP_CHUNK_CORNERS = 0xBEEF03;
constexpr uint32_t JSP_CHUNK_EXTRA = 0xBEEF04;
constexpr uint32_t JSP_CHUNK_INFO = 0xBEEF02; // not checked by the reader

// The pieces: the clump pieces, then the own-data piece. False, with a message, when there
// are no nodes, a node without triangles, or a version other than 3 or 5.
bool jspWrite(const jspLevel& level, std::vector<std::vector<uint8_t>>* pieces, std::string* error);
// The corners of the level in the reader's order (visiting order, mesh by mesh): x, y, z.
std::vector<std::array<float, 3>> jspCorners(const jspLevel& level);

// A node of the description's shapes.
jspNode jspBox(mdlVec3 lo, mdlVec3 hi, std::array<uint8_t, 4> rgba, const std::string& texture = "",
               float tile = 1.0f, float grid = 0.0f);
jspNode jspRamp(mdlVec3 lo, mdlVec3 hi, std::array<uint8_t, 4> rgba,
                const std::string& texture = "", float tile = 1.0f);

// Parses a text description; false, with the line number in the message, on a bad line.
bool jspParseText(const std::string& text, jspLevel* level, std::string* error);
