// Code of the renderer's runs eight pixels at a time (hostRenderWide*.cpp,
// hostRenderWideRegs*.cpp), included once in each with QV27_WIDE naming its instruction set,
// QV27_SMALL_BOX_REGS whether the small triangles use the 512-bit set's sixteen lanes,
// QV27_WIDE_TEX the texture filter (TEX_), QV27_WIDE_BLEND the blend (spanContext's
// BLEND_COPY or BLEND_ALPHA) and QV27_WIDE_TABLE the table of the runs it defines (see
// hostRenderDraw.h). One unit an instruction set, filter and blend keeps each unit quick to
// compile.
#if QV27_WIDE_RUNS
namespace hostRenderDraw {
namespace {

#include "host/gfx/hostRenderWideRuns.inl"
#include "host/gfx/hostRenderWideReceding.inl"
#include "host/gfx/hostRenderSmallBox.inl"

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
    w.smallAffine[0] = drawSmallAffine<TEX, BLEND, false>;
    w.smallAffine[1] = drawSmallAffine<TEX, BLEND, true>;
    return w;
}

} // namespace

// (A constant: no code of this unit runs before the table is chosen.)
constinit const wideRuns QV27_WIDE_TABLE = makeWideRuns();

} // namespace hostRenderDraw
#endif
