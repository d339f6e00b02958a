// The points widgets of the demo's HUD (packs/MNUI/meters.txt) stay clear of the boss meter
// in every boss fight of the demo: each boss row's start is played, and at every frame the
// boss stands in its scene the screen rectangle of the points widgets as that scene loaded
// them (the bar, its marker and the points over the whole of the bar they travel along, the
// upgrade bound and the upgrade icon) is compared with the rectangle of the boss's meter (its
// icon and its bars, laid out from the boss's own meter record and projected through the HUD
// camera as the renderer projects its points).
#include "core/entity/xEnt.h"
#include "core/hud/xHud.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMEKorToo.h"
#include "game/boss/zNMEKorvish.h"
#include "game/boss/zNMEZorvath.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/hud/zHud.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/os/hostOS.h"
#include "testDemoTable.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

// A rectangle on the screen in fractions of its width and height, y down.
struct screenBox {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool empty() const { return x1 < x0 || y1 < y0; }
    void add(float x, float y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const screenBox& b) {
        if (!b.empty()) {
            add(b.x0, b.y0);
            add(b.x1, b.y1);
        }
    }
    bool overlaps(const screenBox& b) const {
        return !empty() && !b.empty() && x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1;
    }
    std::string str() const {
        char s[96];
        std::snprintf(s, sizeof s, "(%.1f, %.1f)-(%.1f, %.1f) of 640 x 480", x0 * 640, y0 * 480,
                      x1 * 640, y1 * 480);
        return s;
    }
};

// The boss meter's quads as the renderer places them: a meter point (x, y) drawn at
// (-1.3 x, 1.74 y, 1) in the HUD camera's space, projected onto a screen of 1 x 1.
screenBox bossMeterBox(const NMEHealthMeter::MeterData& m) {
    screenBox box;
    const RwCamera* cam = zHud::HudCamera();
    if (cam == nullptr)
        return box;
    hostCamProjection proj{};
    hostRwCamProjectionSet(proj, cam);
    proj.halfW = proj.halfH = 0.5f;
    static NMEHealthMeter::MeterQuad quads[1024];
    const int32_t n = m.Layout(quads, 1024);
    for (int32_t i = 0; i < n; i++) {
        const NMEHealthMeter::MeterQuad& q = quads[i];
        for (int k = 0; k < 2; k++)
            for (int row = 0; row < 2; row++) {
                const float mx = q.x + q.rect[0] + static_cast<float>(k) * q.rect[2];
                const float my = row == 0 ? q.rect[1] : q.rect[1] - q.rect[3];
                hostCamVertex v{};
                v.x = -1.3f * mx;
                v.y = 1.74f * my;
                v.z = 1.0f;
                const hostRenderVertex p = hostRwCamProject(proj, v);
                box.add(p.x, p.y);
            }
    }
    return box;
}

screenBox homeBox(const xhud::widget& w) {
    screenBox b;
    b.add(w.home.x, w.home.y);
    b.add(w.home.x + w.home.w, w.home.y + w.home.h);
    return b;
}

// The points widgets of the scene: the bar, the marker and the points (each moved along the
// bar by as much as the bar is long; the points printed with up to five digits), the upgrade
// bound and the upgrade icon. Empty when the scene has none of them; `found` counts them.
screenBox pointsBox(int* found) {
    screenBox all;
    *found = 0;
    xhud::model_widget* bar = zHud::find_model_widget("HUD_MODEL_MANILESS_POINTS");
    const float travel = bar != nullptr ? bar->home.w : 0.0f;
    if (bar != nullptr) {
        all.add(homeBox(*bar));
        ++*found;
    }
    if (xhud::model_widget* notch = zHud::find_model_widget("HUD_MODEL_MANILESS_POINTS_NOTCH")) {
        screenBox b = homeBox(*notch);
        b.x1 += travel;
        all.add(b);
        ++*found;
    }
    if (xhud::font_meter_widget* points = zHud::find_font_meter("HUD_FONT_MANLINESS_POINTS")) {
        screenBox b = homeBox(*points);
        b.x1 = b.x0 + 5.0f * (points->home.w + std::max(0.0f, points->home_style.space)) + travel;
        all.add(b);
        ++*found;
    }
    if (xhud::text_widget* bound = zHud::find_text_widget("HUD_TEXT_MANLINESS_UPGRADE")) {
        all.add(homeBox(*bound));
        ++*found;
    }
    if (xhud::model_widget* icon = zHud::find_model_widget("HUD_MODEL_UPGRADE_ICON")) {
        all.add(homeBox(*icon));
        ++*found;
    }
    return all;
}

struct bossHudLog {
    int framesChecked = 0;
    int overlaps = 0;
    int firstOverlapFrame = -1;
    screenBox meter, points;
    int widgetsFound = 0;
};

bool sArmed = false;
bossHudLog sLog;
const NMEHealthMeter::MeterData* (*sMeterOf)() = nullptr;

const xEnt* entityNamed(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind || !xBaseIsEntity(b))
        return nullptr;
    return xEntFromBase(b);
}

const NMEHealthMeter::MeterData* frogfishMeter() {
    xBase* b = zSceneFindObject(xStrHash("FROG_FISH_NME"));
    if (b == nullptr || !xBaseIsEntity(b))
        return nullptr;
    const zNMEFrogfish* f = zNMEFrogfishFromEnt(xEntFromBase(b));
    return f != nullptr ? &f->meter : nullptr;
}

const NMEHealthMeter::MeterData* korvishMeter() {
    const xEnt* e = entityNamed("KORVISH_ENEMY_01");
    const auto* kor = e != nullptr
                          ? dynamic_cast<zNMEKorvish*>(zNMECommonFromEnt(const_cast<xEnt*>(e)))
                          : nullptr;
    return kor != nullptr ? &kor->meter : nullptr;
}

const NMEHealthMeter::MeterData* korTooMeter() {
    const xEnt* e = entityNamed("KORVISH_ENEMY_01");
    const auto* kor =
        e != nullptr ? dynamic_cast<zNMEKorToo*>(zNMECommonFromEnt(const_cast<xEnt*>(e))) : nullptr;
    return kor != nullptr ? &kor->healthBar : nullptr;
}

const NMEHealthMeter::MeterData* zorvathMeter() {
    return Zorvath::me != nullptr ? &Zorvath::health_meter : nullptr;
}

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    if (!sArmed || sMeterOf == nullptr || sc == nullptr || hostIsPoisoned(sc))
        return;
    const NMEHealthMeter::MeterData* m = sMeterOf();
    if (m == nullptr)
        return;
    int found = 0;
    const screenBox points = pointsBox(&found);
    const screenBox meter = bossMeterBox(*m);
    if (found == 0 || meter.empty())
        return;
    sLog.framesChecked++;
    sLog.widgetsFound = found;
    sLog.meter = meter;
    sLog.points = points;
    if (points.overlaps(meter)) {
        if (sLog.overlaps++ == 0)
            sLog.firstOverlapFrame = static_cast<int>(frame);
    }
}

// Plays the first `frames` frames of the boss row `name`, checking every frame its boss
// stands in the scene.
void playBossStart(const char* name, int frames, const NMEHealthMeter::MeterData* (*meterOf)()) {
    const std::string dir = scratchDir(std::string("bosshud_") + name);
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow(name, row));
    std::vector<std::string> args = {"-data=" QV27_DEMO_DIR, "-ini=" + row.ini,
                                     "-input=" QV27_DEMO_DIR "/" + row.pad,
                                     "-frames=" + std::to_string(frames), "-pngdir=" + dir};
    sLog = {};
    sMeterOf = meterOf;
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    sMeterOf = nullptr;

    ASSERT_GT(sLog.framesChecked, 0) << "the boss of " << name << " never stood in its scene";
    EXPECT_EQ(sLog.widgetsFound, 5) << "the points widgets the scene holds";
    EXPECT_EQ(sLog.overlaps, 0) << "from frame " << sLog.firstOverlapFrame << " the points "
                                << sLog.points.str() << " lie on the boss meter "
                                << sLog.meter.str();
}

} // namespace

TEST(zMainDemoBossHud, ThePointsStayClearOfTheFrogfishMeter) {
    QV27_NEEDS_DEMO();
    playBossStart("frogfish", 150, frogfishMeter);
}

TEST(zMainDemoBossHud, ThePointsStayClearOfKorvishsMeterInTheJunkyard) {
    QV27_NEEDS_DEMO();
    playBossStart("korvish1", 150, korvishMeter);
}

TEST(zMainDemoBossHud, ThePointsStayClearOfKorvishsMeterOnThePier) {
    QV27_NEEDS_DEMO();
    playBossStart("korvish2", 150, korTooMeter);
}

TEST(zMainDemoBossHud, ThePointsStayClearOfZorvathsMeter) {
    QV27_NEEDS_DEMO();
    playBossStart("zorvath", 150, zorvathMeter);
}
