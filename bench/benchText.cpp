// Text on the screen, by CPU time on one core: a screen of 1,000 glyphs in marked-up text
// (tags between the words, two-byte characters, line feeds) laid out from scratch and drawn
// shadowed by the software renderer on one thread, against 400 glyphs a millisecond (0.15
// of the 16.7 ms frame for the screen; aim: at least that), and the layout alone against
// 5,000 glyphs a millisecond (aim: at least that). The font is one baked as the demo's.
#include "benchMain.h"
#include "benchScenes.h"

#include "core/font/xFont.h"
#include "core/text/xTextBox.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/system/iSystem.h"

#include <ctime>
#include <string>

namespace {

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

RwTexture* sFont = nullptr;
RwTexture* findFont(uint32_t id) {
    return id == 0x464F4E54 ? sFont : nullptr;
}

// A font of every printable character and the Latin letters, 18 x 22 cells of inked boxes.
void buildFont() {
    if (sFont != nullptr)
        return;
    RwRaster* r = RwRasterCreate(256, 256, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            uint8_t* p = r->pixels + (y * 256 + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = (x % 18 >= 3 && x % 18 < 15 && y % 22 >= 5 && y % 22 < 17) ? 255 : 0;
        }
    sFont = RwTextureCreate(r);
    font_asset row{};
    row.tex_id = 0x464F4E54;
    row.du = 18;
    row.dv = 22;
    row.line_size = 14;
    row.space = {1, 0};
    int n = 0;
    for (int c = 0x21; c < 0x7F; c++)
        row.char_set[n++] = static_cast<char>(c);
    for (int c = 0xC0; c < 0x100 && n < 154; c++)
        row.char_set[n++] = static_cast<char>(c);
    xFontBuild(&row, 1, findFont);
}

// 1,000 glyphs: words of five letters, a tag after every fourth word, a two-byte letter in
// every other word, a line feed after every sixth.
const std::string& screenText(int* glyphs) {
    static std::string s;
    static int count = 0;
    if (s.empty()) {
        for (int w = 0; count < 1000; w++) {
            const int letters = count + 5 <= 1000 ? 5 : 1000 - count;
            for (int i = 0; i < letters; i++) {
                if (i == 2 && (w & 1))
                    s += "\x81\x7C"; // u-umlaut
                else
                    s += static_cast<char>('a' + (w * 7 + i) % 26);
                count++;
            }
            if (w % 4 == 3)
                s += "{ color = FF8000 }";
            s += (w % 6 == 5) ? "\n" : " ";
        }
    }
    *glyphs = count;
    return s;
}

xtextbox screenBox(const std::string& text) {
    xtextbox tb = xtextbox::create();
    tb.font.width = 0.02f;
    tb.font.height = 0.03f;
    tb.bounds = {0.02f, 0.02f, 0.96f, 0.96f};
    tb.set_text(text.c_str());
    return tb;
}

void BM_TextScreen(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    const int oldThreads = hostRenderGetThreads();
    hostRenderSetThreads(1);
    const uint32_t oldW = FB_XRES, oldH = FB_YRES;
    FB_XRES = kBenchWidth;
    FB_YRES = kBenchHeight;
    buildFont();
    int glyphs = 0;
    const xtextbox tb = screenBox(screenText(&glyphs));
    RwCameraBeginUpdate(kit.camera);
    int64_t drawn = 0;
    const double t0 = threadSeconds();
    for (auto _ : state) {
        xtextbox::layout& l = tb.temp_layout(false);
        tb.render(l, 0, -1);
        drawn += glyphs;
    }
    RwCameraEndUpdate(kit.camera);
    const double ms = (threadSeconds() - t0) * 1000.0;
    hostRenderSetThreads(oldThreads);
    FB_XRES = oldW;
    FB_YRES = oldH;
    benchReport(state, "1,000-glyph marked-up screen laid out and drawn shadowed (one core)",
                "glyphs/ms", static_cast<double>(drawn) / ms, 400.0, 1.0, true,
                "BM_TextScreen: CPU time of the calling thread over all iterations");
}
BENCHMARK(BM_TextScreen)->Unit(benchmark::kMicrosecond);

void BM_TextLayout(benchmark::State& state) {
    buildFont();
    int glyphs = 0;
    const xtextbox tb = screenBox(screenText(&glyphs));
    int64_t laid = 0;
    const double t0 = threadSeconds();
    for (auto _ : state) {
        xtextbox::layout& l = tb.temp_layout(false);
        benchmark::DoNotOptimize(l.jots_size);
        laid += glyphs;
    }
    const double ms = (threadSeconds() - t0) * 1000.0;
    benchReport(state, "1,000-glyph marked-up screen laid out (one core)", "glyphs/ms",
                static_cast<double>(laid) / ms, 5000.0, 1.0, true,
                "BM_TextLayout: CPU time of the calling thread over all iterations");
}
BENCHMARK(BM_TextLayout)->Unit(benchmark::kMicrosecond);

} // namespace
