/*
 * Draws the current line of a timed subtitle asset in a fixed band at the bottom of the screen.
 * xSubTitlesRender asks the query hook and finds the asset by id, remembering it and the last line
 * shown. xSubTitlesRenderAsset checks the line table and the chosen text against the asset's size,
 * picks the line whose span holds the time, and lays it out in one shared text box through the
 * cached temporary layout. The read callback copies each loaded asset into the active heap.
 */
#include "core/text/xSubTitles.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "core/text/xTextBox.h"
#include "core/util/xAssetView.h"

#include <cstring>

namespace {

// Stays null until xSubTitlesSetOnQuery runs, which keeps subtitles off.
bool (*sSubtitlesOn)() = nullptr;
const void* sRemembered = nullptr;
uint32_t sRememberedSize = 0;
// The search starts at this line once time has passed its start, so steady playback skips the
// lines already over.
uint32_t sLastLine = 0;
xtextbox sSubtitleBox;

// The header holds the id, the unread word and the two 16-bit fields, 12 bytes in all. Each line
// holds three 4-byte fields.
constexpr uint64_t HEADER = 12;
constexpr uint64_t LINE = 12;

} // namespace

void* xSubTitlesRead(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 0;
    if (!indata || insize == 0)
        return nullptr;
    void* copy = xMemAlloc(gActiveHeap, insize, 0);
    if (!copy)
        return nullptr;
    std::memcpy(copy, indata, insize);
    *outsize = insize;
    return copy;
}

void xSubTitlesUnloaded(void*, uint32_t) {}

void xSubTitlesSetOnQuery(bool (*on)()) {
    sSubtitlesOn = on;
}

const void* xSubTitlesRemembered() {
    return sRemembered;
}

uint32_t xSubTitlesLastLine() {
    return sLastLine;
}

bool xSubTitlesRender(uint32_t id, float time) {
    if (id == 0 || sSubtitlesOn == nullptr || !sSubtitlesOn())
        return false;
    // The asset is looked up each time and remembered while it stays the same, so a level
    // that went away never leaves a stale asset behind.
    uint32_t size = 0;
    const void* found = xSTFindAssetOfType(id, xFourCC('S', 'U', 'B', 'T'), &size);
    // A different pointer or size means another asset, so the remembered line restarts at 0.
    if (found != sRemembered || size != sRememberedSize) {
        sRemembered = found;
        sRememberedSize = size;
        sLastLine = 0;
    }
    return xSubTitlesRenderAsset(sRemembered, sRememberedSize, id, time);
}

bool xSubTitlesRenderAsset(const void* asset, uint32_t assetSize, uint32_t id, float time) {
    if (asset == nullptr)
        return false;
    const xAssetView v(const_cast<void*>(asset), assetSize);
    if (v.u32(0) != id)
        return false;
    const uint32_t n = v.u16(8);
    if (n == 0 || !v.fits(HEADER, LINE, n))
        return false;
    auto start = [&](uint32_t i) { return v.f32(HEADER + LINE * i); };
    auto end = [&](uint32_t i) { return v.f32(HEADER + LINE * i + 4); };
    if (time >= end(n - 1) || time < start(0))
        return false;
    uint32_t shown = n;
    for (uint32_t i = (sLastLine < n && time > start(sLastLine)) ? sLastLine : 0; i < n; i++) {
        if (time < start(i))
            break;
        if (time < end(i)) {
            shown = i;
            break;
        }
    }
    if (shown >= n)
        return false;
    sLastLine = shown;
    const uint64_t textArea = HEADER + LINE * n;
    // Offsets count from the end of the line table. The 64-bit sum keeps a large stored offset
    // from wrapping before the size check.
    const uint64_t at = textArea + v.u32(HEADER + LINE * shown + 8);
    if (at >= v.size)
        return false;
    const char* text = reinterpret_cast<const char*>(v.data + at);
    if (std::memchr(text, '\0', v.size - at) == nullptr)
        return false;

    xtextbox& tb = sSubtitleBox;
    // Rebuilt from defaults and constants on each call, so no earlier state of the shared box
    // carries over. set_text keeps only a pointer into the asset.
    tb = xtextbox::create();
    tb.font.width = 0.03125f;
    tb.font.height = 0.0416667f;
    tb.font.space = 0.0f;
    tb.font.color = {184, 196, 200, 255};
    tb.font.shadow_color = {0, 0, 0, 255};
    tb.font.shadow_x = 2.0f;
    tb.font.shadow_y = 2.0f;
    tb.flags = xtextbox::JUSTIFY_CENTRE;
    tb.bounds = {0.05f, 1.0f - XSUBTITLES_BAND, 0.9f, XSUBTITLES_BAND};
    tb.font.clip = tb.bounds;
    tb.set_text(text);
    tb.render(tb.temp_layout(true), 0, -1);
    return true;
}
