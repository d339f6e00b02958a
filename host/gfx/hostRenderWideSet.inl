// Code of the renderer's runs eight pixels at a time (hostRenderWide*.cpp,
// hostRenderWideRegs*.cpp), included once in each with QV27_WIDE naming its instruction set,
// QV27_SMALL_BOX_REGS whether the small triangles use the 512-bit set's sixteen lanes,
// QV27_WIDE_TEX the texture filter (TEX_), QV27_WIDE_BLEND the blend (spanContext's
// BLEND_COPY or BLEND_ALPHA), QV27_WIDE_TABLE the table of the runs and QV27_WIDE_SMALL the
// table of its small triangles' runs (see hostRenderDraw.h). QV27_WIDE_PART says which half
// of the set the unit compiles: QV27_WIDE_PART_RUNS the stepped and perspective runs and the
// table, QV27_WIDE_PART_SMALL the small triangles. One unit an instruction set, filter, blend
// and half keeps each unit quick to compile.
#define QV27_WIDE_PART_RUNS 0
#define QV27_WIDE_PART_SMALL 1
#if QV27_WIDE_RUNS
namespace hostRenderDraw {
namespace {

#include "host/gfx/hostRenderWideRuns.inl"
#if QV27_WIDE_PART == QV27_WIDE_PART_RUNS
#include "host/gfx/hostRenderWideReceding.inl"
#include "host/gfx/hostRenderWideColourRows.inl"
#else
#include "host/gfx/hostRenderSmallBox.inl"
#endif

} // namespace

#if QV27_WIDE_PART == QV27_WIDE_PART_RUNS
namespace {
// Every instantiation the spans call, and no other: the white runs only over a texture.
constexpr wideRuns makeWideRuns() {
    constexpr int TEX = QV27_WIDE_TEX, BLEND = QV27_WIDE_BLEND;
    wideRuns w{};
    w.stepRun[0] = stepRunWide<TEX, BLEND, false>;
    w.stepRun[1] = stepRunWide<TEX, BLEND, TEX != TEX_NONE>;
    w.perspective[0][0] = perspectiveRunWide<TEX, BLEND, false, false>;
    w.perspective[0][1] = perspectiveRunWide<TEX, BLEND, false, true>;
    w.perspective[1][0] = perspectiveRunWide<TEX, BLEND, true, false>;
    w.perspective[1][1] = perspectiveRunWide<TEX, BLEND, true, true>;
    w.smallAffine = QV27_WIDE_SMALL;
    if constexpr (TEX == TEX_NONE) {
        w.colourRows[0] = colourRowsWide<BLEND, false>;
        w.colourRows[1] = colourRowsWide<BLEND, true>;
        w.perspectiveRows[0] = perspectiveColourRowsWide<BLEND, false>;
        w.perspectiveRows[1] = perspectiveColourRowsWide<BLEND, true>;
    }
    return w;
}
} // namespace

// (A constant: no code of this unit runs before the table is chosen.)
constinit const wideRuns QV27_WIDE_TABLE = makeWideRuns();
#else
constinit const smallAffineFn QV27_WIDE_SMALL[2] = {
    drawSmallAffine<QV27_WIDE_TEX, QV27_WIDE_BLEND, false>,
    drawSmallAffine<QV27_WIDE_TEX, QV27_WIDE_BLEND, true>};
#endif

} // namespace hostRenderDraw
#endif
