/*
 * Builds and writes a collision tree: builder median-splits triangle sets recursively into
 * preorder branch records and a leaf order, collTreeSplit runs it over bare corners, and
 * collTreeBuild checks its input, runs the split and writes the header, 16-byte branch records and
 * 8-byte triangle records, plus the corner array for version 5. collTreeParseText turns text lines
 * into the triangles collTreeBuild takes.
 */
#include "tools/lib/collTreeWriter.h"
#include "tools/lib/beBytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <bit>
#include <limits>
#include <numeric>

namespace {

// A child reference holds its kind in bits 0-1, the parent's axis from bit 2 and its index from
// bit 12, leaving 20 bits for the index, hence the 2^20 limit.
constexpr uint32_t kLeaf = 1, kBranch = 2;
constexpr uint32_t kIndexLimit = 1u << 20;

using cornerSet = std::array<std::array<float, 3>, 3>;

// Keeps a reference to the caller's corners, so they must outlive it; out grows as build recurses.
struct builder {
    const std::vector<cornerSet>& tris;
    int leafSize;
    int maxDepth;
    collTreePartition out;

    float centre(uint32_t t, int axis) const {
        const auto& c = tris[t];
        return (c[0][axis] + c[1][axis] + c[2][axis]) / 3.0f;
    }

    // Builds the subtree over ids; `level` is the number of branch nodes a branch made here
    // would have on its path.
    collTreeChild build(std::vector<uint32_t> ids, int level) {
        int axis = -1;
        // A set may split only when larger than leafSize and within maxDepth; otherwise, or when
        // no axis has a positive spread, axis stays -1 and a leaf is made. The strict comparison
        // keeps the earlier axis on a tie.
        if (ids.size() > size_t(leafSize) && level <= maxDepth) {
            float spread = 0.0f;
            for (int a = 0; a < 3; a++) {
                float lo = std::numeric_limits<float>::max(), hi = -lo;
                for (uint32_t t : ids) {
                    lo = std::min(lo, centre(t, a));
                    hi = std::max(hi, centre(t, a));
                }
                if (hi - lo > spread) {
                    spread = hi - lo;
                    axis = a;
                }
            }
        }
        if (axis < 0) {
            // A leaf records its first place in out.order and its triangle count.
            collTreeChild leaf{true, uint32_t(out.order.size()), uint32_t(ids.size())};
            out.order.insert(out.order.end(), ids.begin(), ids.end());
            return leaf;
        }
        // Depth grows only where a branch is made, so a single-leaf tree keeps 0.
        out.depth = std::max(out.depth, level);
        std::stable_sort(ids.begin(), ids.end(),
                         [&](uint32_t a, uint32_t b) { return centre(a, axis) < centre(b, axis); });
        // Rounded down: five triangles send two left and three right.
        size_t half = ids.size() / 2;
        std::vector<uint32_t> left(ids.begin(), ids.begin() + half);
        std::vector<uint32_t> right(ids.begin() + half, ids.end());
        collTreeBranch rec;
        rec.axis = axis;
        rec.leftValue = -std::numeric_limits<float>::max();
        rec.rightValue = std::numeric_limits<float>::max();
        for (uint32_t t : left)
            for (const auto& c : tris[t])
                rec.leftValue = std::max(rec.leftValue, c[axis]);
        for (uint32_t t : right)
            for (const auto& c : tris[t])
                rec.rightValue = std::min(rec.rightValue, c[axis]);
        // Pushed before its children so numbering is preorder, then filled in by index, since the
        // recursive calls may reallocate out.branches and a held reference would dangle.
        uint32_t index = uint32_t(out.branches.size());
        out.branches.push_back(rec);
        collTreeChild l = build(std::move(left), level + 1);
        collTreeChild r = build(std::move(right), level + 1);
        out.branches[index].left = l;
        out.branches[index].right = r;
        return {false, index, 0};
    }
};

using beBytes::put32;
using beBytes::putF;

} // namespace

collTreePartition collTreeSplit(const std::vector<cornerSet>& corners, int leafSize, int maxDepth) {
    // Arguments are clamped, not rejected; level starts at 1, so maxDepth 0 permits no branch and
    // yields one leaf.
    builder b{corners, std::max(leafSize, 1), std::clamp(maxDepth, 0, 32), {}};
    std::vector<uint32_t> all(corners.size());
    std::iota(all.begin(), all.end(), 0u);
    b.build(std::move(all), 1);
    return std::move(b.out);
}

bool collTreeBuild(const std::vector<collTreeTriangle>& tris, const collTreeOptions& options,
                   collTreeOutput* out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (tris.empty())
        return fail("a collision tree needs at least one triangle");
    // The second test keeps the version 5 corner index, three per triangle, within 32 bits.
    if (tris.size() > kIndexLimit || tris.size() * 3 > std::numeric_limits<uint32_t>::max())
        return fail("too many triangles for a collision tree");
    if (options.version != 3 && options.version != 5)
        return fail("the vertex references are of version 3 or 5");
    if (options.leafSize < 1 || options.maxDepth < 0 || options.maxDepth > 32)
        return fail("leaf size below 1 or depth outside 0..32");

    std::vector<cornerSet> corners(tris.size());
    for (size_t i = 0; i < tris.size(); i++)
        for (int c = 0; c < 3; c++)
            for (int a = 0; a < 3; a++)
                corners[i][size_t(c)][size_t(a)] = tris[i].corner[c][a];
    collTreePartition part = collTreeSplit(corners, options.leafSize, options.maxDepth);
    if (part.branches.size() > kIndexLimit)
        return fail("too many branch nodes for a collision tree");

    *out = collTreeOutput{};
    std::vector<uint8_t>& body = out->body;
    put32(body, 0);
    put32(body, uint32_t(part.branches.size()));
    put32(body, uint32_t(tris.size()));
    // A leaf at order place 5 under an axis-1 branch: 1 | 1 << 2 | 5 << 12 = 0x5005.
    auto refOf = [](const collTreeChild& c, int axis) {
        return (c.leaf ? kLeaf : kBranch) | (uint32_t(axis) << 2) | (c.index << 12);
    };
    for (const collTreeBranch& r : part.branches) {
        put32(body, refOf(r.left, r.axis));
        put32(body, refOf(r.right, r.axis));
        putF(body, r.leftValue);
        putF(body, r.rightValue);
    }
    // Leaves are contiguous in `order`; a record ends its leaf when the next one starts
    // another.
    std::vector<bool> starts(tris.size() + 1, false);
    // The sentinel past the end lets the last record see its leaf end.
    starts[tris.size()] = true;
    if (part.branches.empty())
        starts[0] = true;
    for (const collTreeBranch& r : part.branches)
        for (const collTreeChild& c : {r.left, r.right})
            if (c.leaf)
                starts[c.index] = true;
    for (size_t i = 0; i < part.order.size(); i++) {
        const collTreeTriangle& t = tris[part.order[i]];
        // Version 5 points at the input triangle's first corner, as the corner array below is in
        // input order, not leaf order.
        uint32_t ref =
            options.version == 5 ? part.order[i] * 3 : (uint32_t(t.atomic) << 16) | t.vertex;
        put32(body, ref);
        // Bit 0 of the input flags is replaced: set when the next record is in the same leaf,
        // clear on each leaf's last. A zero byte and the node big-endian complete the eight bytes.
        body.push_back(uint8_t((t.flags & ~1u) | (starts[i + 1] ? 0u : 1u)));
        body.push_back(0);
        body.push_back(uint8_t(t.node >> 8));
        body.push_back(uint8_t(t.node));
    }
    // Nine floats, 36 bytes, per triangle.
    if (options.version == 5)
        for (const collTreeTriangle& t : tris)
            for (const auto& c : t.corner)
                for (float v : c)
                    putF(out->vertices, v);
    out->order = std::move(part.order);
    out->branchCount = uint32_t(part.branches.size());
    out->depth = part.depth;
    return true;
}

bool collTreeParseText(const std::string& text, std::vector<collTreeTriangle>* tris,
                       std::string* error) {
    // Cleared first; on failure it keeps the triangles of the lines before.
    tris->clear();
    size_t pos = 0;
    int lineNo = 0;
    // The <= bound also reads a last line with no newline; a trailing newline gives an empty line,
    // which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        lineNo++;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                i++;
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
                j++;
            if (j > i)
                words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty())
            continue;
        auto fail = [&](const char* why) {
            if (error)
                *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (words.size() != 11 && words.size() != 13)
            return fail("a triangle is nine coordinates, flags and node [atomic vertex]");
        collTreeTriangle t{};
        for (int k = 0; k < 9; k++) {
            char* stop = nullptr;
            float v = std::strtof(words[size_t(k)].c_str(), &stop);
            // The word must parse whole and be finite, so "1.5x" and "nan" are rejected.
            if (stop == words[size_t(k)].c_str() || *stop != '\0' || !std::isfinite(v))
                return fail("a coordinate is not a finite number");
            t.corner[k / 3][k % 3] = v;
        }
        uint32_t ints[4] = {0, 0, 0, 0};
        // Flags fit a byte; node, atomic and vertex 16 bits.
        const uint32_t limits[4] = {0xFF, 0xFFFF, 0xFFFF, 0xFFFF};
        for (size_t k = 9; k < words.size(); k++) {
            char* stop = nullptr;
            unsigned long v = std::strtoul(words[k].c_str(), &stop, 0);
            // A leading minus is refused, as strtoul would wrap it to a large value rather than
            // fail.
            if (stop == words[k].c_str() || *stop != '\0' || words[k][0] == '-' ||
                v > limits[k - 9])
                return fail("flags, node, atomic or vertex out of range");
            ints[k - 9] = uint32_t(v);
        }
        t.flags = uint8_t(ints[0]);
        t.node = uint16_t(ints[1]);
        t.atomic = uint16_t(ints[2]);
        t.vertex = uint16_t(ints[3]);
        tris->push_back(t);
    }
    return true;
}
