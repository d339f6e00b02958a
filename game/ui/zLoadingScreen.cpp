/*
 * Builds the loading screen's menu elements from the member list of one group asset and draws them
 * while a scene loads. Init must run first: it resolves each member to a "DYNA" asset of a known
 * element kind and builds it in a zeroed block from Take. While the allocator hook is set, zUI
 * allocations also come from Take. A signal handler routes the elements' link events to one
 * another. Update and Render then walk the elements in drawing order on the loading thread, and
 * Exit frees every block Take recorded.
 */
#include "game/ui/zLoadingScreen.h"

#include "core/base/xBaseKind.h"
#include "core/fx/xFX.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/ui/zUI.h"
#include "game/ui/zUICustom.h"
#include "game/ui/zUIMgr.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRenderState.h"

#include <cstring>

uint32_t zLoadingScreen::sceneID = 0;

namespace {

// Members are looked up with this type tag only, so a member of another type is not found and is
// skipped.
constexpr uint32_t ASSET_DYNA = xFourCC('D', 'Y', 'N', 'A');
constexpr uint32_t EV_VISIBLE = 3;

// The member types the screen builds; any other is skipped.
const xBaseKind* const kKinds[] = {&zUIControllerKind, &zUITextKind, &zUIBoxKind, &zUIImageKind};

// Reads a big-endian 32-bit word: bytes 01 02 03 04 give 0x01020304.
uint32_t u32At(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

// Each call is its own RwMalloc, zeroed and recorded so that Exit can free it. The result is null,
// with the count unchanged, once 32 blocks are held or when RwMalloc fails.
void* zLoadingScreen::Take(uint32_t size) {
    if (blockCount >= MAX_BLOCKS)
        return nullptr; // more than the screen keeps: left out
    void* b = RwMalloc(size, 0);
    if (b == nullptr)
        return nullptr;
    // Zeroed so that each kind's init starts from cleared fields, as the header's note on Init
    // relies on.
    std::memset(b, 0, size);
    blocks[blockCount++] = b;
    return b;
}

// User is the screen that Init passed with the hook, so element allocations land in that screen's
// blocks.
void* zLoadingScreen::CustomStaticAllocator(uint32_t size, void* user) {
    return static_cast<zLoadingScreen*>(user)->Take(size);
}

void zLoadingScreen::CustomSignalHandler(xBase* from, uint32_t dstID, uint32_t dstEvent,
                                         const float* param, xParamWidget widget,
                                         uint32_t widgetID, void* user) {
    // The event goes to the first element whose id matches the link's destination. A link to any
    // object outside the screen is dropped.
    zLoadingScreen& s = *static_cast<zLoadingScreen*>(user);
    for (int32_t i = 0; i < s.elementCount; i++) {
        zUI* e = s.elements[i];
        if (e->base.id == dstID) {
            zUIEventHandler(from, &e->base, dstEvent, param, widget, widgetID);
            return;
        }
    }
}

void zLoadingScreen::Init() {
    elementCount = 0;
    blockCount = 0;
    zUISetStaticAllocator(CustomStaticAllocator, this);
    uint32_t size = 0;
    const uint8_t* group = static_cast<const uint8_t*>(xSTFindAsset(GROUP_ID, &size));
    // The member count is checked against the group's bytes: members past them are not there.
    uint32_t members = 0;
    // The group record holds its member count as a big-endian 16-bit value at bytes 8 and 9,
    // followed by 4-byte ids from byte 12. With size 20 and a count of 5, the count becomes min(5,
    // (20 - 12) / 4) = 2.
    if (group != nullptr && size >= 12) {
        members = static_cast<uint32_t>((group[8] << 8) | group[9]);
        members = std::min<uint32_t>(members, (size - 12) / 4);
    }
    for (uint32_t m = 0; m < members && elementCount < MAX_ELEMENTS; m++) {
        const uint32_t id = u32At(group + 12 + 4 * m);
        uint32_t asize = 0;
        void* data = xSTFindAssetOfType(id, ASSET_DYNA, &asize);
        // The member must exist and be at least as long as the dyn asset header before its type
        // can be read.
        if (data == nullptr || asize < sizeof(xDynAsset))
            continue;
        const uint32_t typeHash = static_cast<const xDynAsset*>(data)->type;
        const xBaseKind* kind = nullptr;
        // The loop keeps the last matching kind, so if two names hashed alike, the later entry in
        // kKinds would win.
        for (const xBaseKind* k : kKinds)
            if (xStrHash(k->name) == typeHash)
                kind = k;
        if (kind == nullptr)
            continue;
        // The loop stops at the first block Take refuses, so this member and every later one are
        // left out.
        xBase* b = static_cast<xBase*>(Take(kind->size));
        if (b == nullptr)
            break;
        kind->init(b, xAssetView(data, asize), *kind);
        b->kind = kind;
        // A block whose object yields no zUI stays held until Exit but is not drawn or updated.
        if (zUI* e = zUIOf(b))
            elements[elementCount++] = e;
    }
    // The hook is removed before any element runs, so later allocations go elsewhere. The signal
    // handler is installed before the visible events below, so the links those events fire reach
    // the elements.
    zUISetStaticAllocator(nullptr, nullptr);
    zUISetSignalHandler(CustomSignalHandler, this);

    // The manager's drawing order; an insertion sort keeps equal elements in group order.
    for (int32_t i = 1; i < elementCount; i++) {
        zUI* e = elements[i];
        int32_t j = i;
        while (j > 0 && zUIMgrElementBefore(*e, *elements[j - 1])) {
            elements[j] = elements[j - 1];
            j--;
        }
        elements[j] = e;
    }
    // The element handles the visible event itself, then its "Visible" links fire through
    // CustomSignalHandler.
    for (int32_t i = 0; i < elementCount; i++) {
        zUI& e = *elements[i];
        zUIEventHandler(nullptr, &e.base, EV_VISIBLE, nullptr, xParamWidget::none(), 0);
        zUISignal(e, EV_VISIBLE);
    }
}

void zLoadingScreen::Update(float dt) {
    for (int32_t i = 0; i < elementCount; i++) {
        zUI& e = *elements[i];
        // Hidden elements are skipped, so an element shown by another element's link starts
        // updating from the next pass.
        if (!e.visible)
            continue;
        if (e.custom != nullptr)
            e.custom->PreUpdate(dt);
        zUIDoUpdate(e, dt, 0);
        if (e.custom != nullptr)
            e.custom->PostUpdate(dt);
    }
}

namespace {

void drawElement(zUI& e) {
    // A custom part that refuses PreRender suppresses both the drawing and its PostRender.
    if (e.custom != nullptr && !e.custom->PreRender())
        return;
    zUIDoRender(e);
    if (e.custom != nullptr)
        e.custom->PostRender();
}

} // namespace

void zLoadingScreen::Render() {
    // The glow configuration is swapped in for this screen only and the saved one is put back at
    // the end.
    xFXHighDynamicRangeConfiguration saved{};
    xFXHighDynamicRangeGetConfiguration(saved);
    xFXHighDynamicRangeConfiguration glow = saved;
    glow.background_glow = 0;
    glow.background_darken = 0;
    glow.downsamples = 3;
    glow.overbrighten = 1.0f;
    glow.blur_faster = false;
    xFXHighDynamicRangeSetConfiguration(glow);
    xFXHighDynamicRangeStartRender();

    bool glowed = false;
    // The walk runs from last to first in the sorted order.
    for (int32_t i = elementCount; i-- > 0;) {
        zUI& e = *elements[i];
        if (!e.visible)
            continue;
        if (e.brighten) {
            // The glow pass: the element's glow level scales its alpha; an element that
            // blends writes only alpha here and is drawn normally after, one that does not
            // blend writes colour and alpha and is done.
            const bool blends = zUIBlends(e);
            GXSetColorUpdate(blends ? 0 : 1);
            GXSetAlphaUpdate(1);
            const uint8_t alpha = e.color[3];
            // The glow level scales alpha: an alpha of 200 with a glow of 128 gives 200 * 128 /
            // 255 = 100.
            e.color[3] = static_cast<uint8_t>(alpha * e.glow / 255);
            int32_t testFn = 0, testRef = 0;
            // The alpha test is forced to always pass so that faint glow alpha is still written.
            // Afterwards the read function is restored, or greater-equal when none was read or it
            // was zero.
            const bool hadFn = RwRenderStateGet(rwRENDERSTATEALPHATESTFUNCTION, &testFn) != 0;
            const bool hadRef = RwRenderStateGet(rwRENDERSTATEALPHATESTFUNCTIONREF, &testRef) != 0;
            RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTION,
                             rwIntState(rwALPHATESTFUNCTIONALWAYS));
            e.hdrPass = 1;
            drawElement(e);
            e.hdrPass = 0;
            e.color[3] = alpha;
            GXSetColorUpdate(1);
            GXSetAlphaUpdate(0);
            RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTION,
                             rwIntState(hadFn && testFn != 0 ? testFn
                                                             : rwALPHATESTFUNCTIONGREATEREQUAL));
            if (hadRef)
                RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTIONREF, rwIntState(testRef));
            glowed = true;
            if (!blends)
                continue;
        }
        drawElement(e);
    }
    // The glow composite runs only when at least one element drew in the glow pass.
    if (glowed)
        xFXHighDynamicRangeRender(nullptr);
    // Colour on and alpha off is left in place as the state for drawing after the screen.
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(0);
    xFXHighDynamicRangeSetConfiguration(saved);
}

void zLoadingScreen::Exit() {
    for (int32_t i = 0; i < elementCount; i++)
        zUIDoExit(*elements[i]); // the controller's exit, then the element's own
    zUISetSignalHandler(nullptr, nullptr);
    for (int32_t i = 0; i < blockCount; i++)
        RwFree(blocks[i]);
    blockCount = 0;
    // The elements lay in those blocks.
    for (zUI*& e : elements)
        e = nullptr;
    elementCount = 0;
}
