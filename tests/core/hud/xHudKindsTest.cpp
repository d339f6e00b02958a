// The HUD widget kinds: what each reads from its record, the meters' counting, ticks and
// units, the text widget's default style and length, the walks over the scene's widgets in
// kind order, and drawing through the HUD camera over the frame camera's picture.
#include "core/hud/xHud.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace xhud;

namespace {

constexpr float DT = 1.0f / 60.0f;

// A widget record of `size` bytes with the common part and big-endian words put at offsets.
struct recordBuilder {
    std::vector<uint8_t> bytes;
    recordBuilder(uint32_t size, float x, float y, float w, float h) : bytes(size, 0) {
        word(0, 0x4242);
        const float f[5] = {x, y, 0.0f, w, h};
        for (int i = 0; i < 5; i++)
            real(16 + 4 * i, f[i]);
    }
    recordBuilder& word(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        return *this;
    }
    recordBuilder& real(size_t at, float v) { return word(at, std::bit_cast<uint32_t>(v)); }
    recordBuilder& byte(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
};

// Objects of each kind made from records, held in arrays as the scene holds them.
struct sceneArrays {
    std::vector<uint8_t> mem[5];
    int32_t count[5] = {};
    std::vector<std::vector<uint8_t>> records;
    static const xBaseKind* kindAt(int k) {
        static const xBaseKind* const kinds[5] = {&xHudImageWidgetKind, &xHudModelWidgetKind,
                                                  &xHudUnitMeterWidgetKind,
                                                  &xHudFontMeterWidgetKind, &xHudTextWidgetKind};
        return kinds[k];
    }
    static int slot(const xBaseKind& kind) {
        for (int k = 0; k < 5; k++)
            if (kindAt(k) == &kind)
                return k;
        return -1;
    }
    // Makes one more object of the kind (at most 4 a kind).
    template <typename T> T* make(const xBaseKind& kind, const recordBuilder& r) {
        const int k = slot(kind);
        if (mem[k].empty())
            mem[k].assign(4 * kind.size, 0);
        records.push_back(r.bytes);
        xBase* b = reinterpret_cast<xBase*>(mem[k].data() + count[k] * kind.size);
        kind.init(b, xAssetView(records.back().data(), static_cast<uint32_t>(r.bytes.size())),
                  kind);
        b->kind = &kind;
        count[k]++;
        return reinterpret_cast<T*>(b);
    }
};

sceneArrays* gScene = nullptr;

xBase* objectsOf(const xBaseKind& kind, int32_t* count) {
    *count = 0;
    const int k = gScene != nullptr ? sceneArrays::slot(kind) : -1;
    if (k < 0 || gScene->count[k] == 0)
        return nullptr;
    *count = gScene->count[k];
    return reinterpret_cast<xBase*>(gScene->mem[k].data());
}

recordBuilder meterRecord(uint32_t size, float start, float min, float max, float inc, float dec) {
    recordBuilder r(size, 64, 48, 32, 24);
    r.real(40, start).real(44, min).real(48, max).real(52, inc).real(56, dec);
    return r;
}

class xHudKindsTest : public ::testing::Test {
  protected:
    sceneArrays scene;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        widget::scene_enter();
        gScene = &scene;
        set_game_services({objectsOf, nullptr, nullptr});
        destroy();
        init();
    }
    void TearDown() override {
        destroy();
        set_game_services({});
        gScene = nullptr;
        xMemPopBase(-1);
    }
};

} // namespace

TEST_F(xHudKindsTest, KindsAnswerTheirTypeNamesAndTheirBases) {
    auto* u =
        scene.make<unit_meter_widget>(xHudUnitMeterWidgetKind, meterRecord(412, 0, 0, 3, 0, 0));
    auto* f =
        scene.make<font_meter_widget>(xHudFontMeterWidgetKind, meterRecord(352, 0, 0, 3, 0, 0));
    auto* t = scene.make<text_widget>(xHudTextWidgetKind, recordBuilder(396, 0, 0, 10, 10));
    EXPECT_EQ(u->type(), xStrHash("hud:meter:unit"));
    EXPECT_TRUE(u->is(xStrHash("hud:meter")));
    EXPECT_TRUE(f->is(xStrHash("hud")));
    EXPECT_FALSE(f->is(xStrHash("hud:meter:unit")));
    EXPECT_TRUE(t->is(xStrHash("hud:text")));
    EXPECT_FALSE(t->is(xStrHash("hud:meter")));
    // Finding by kind: a font meter is a meter, not a model widget; a refused record is none.
    EXPECT_EQ(as_meter(&f->base), f);
    EXPECT_EQ(as_model_widget(&f->base), nullptr);
    EXPECT_EQ(as_font_meter(&u->base), nullptr);
    auto* cut = scene.make<text_widget>(xHudTextWidgetKind, recordBuilder(395, 0, 0, 10, 10));
    EXPECT_EQ(as_text_widget(&cut->base), nullptr);
    xBase other{};
    EXPECT_EQ(as_widget(&other), nullptr);
}

TEST_F(xHudKindsTest, TextWidgetWithoutABoxKeepsTheDefaultStyleAndCutsAt127) {
    auto* t = scene.make<text_widget>(xHudTextWidgetKind,
                                      recordBuilder(396, 64, 96, 320, 48).word(40, 0x51515151));
    t->setup();
    EXPECT_EQ(t->tb.font.id, 0u);
    EXPECT_EQ(t->tb.font.width, 0.0f);
    EXPECT_EQ(t->tb.font.height, 0.0f);
    const std::string longText(200, 'x');
    t->set_text(longText.c_str());
    EXPECT_EQ(std::strlen(t->text), 127u);
    t->set_text("GOAL!");
    t->enabled = 1;
    update(DT);
    EXPECT_STREQ(t->tb.texts != nullptr ? t->tb.texts[0] : "", "GOAL!");
    EXPECT_FLOAT_EQ(t->tb.bounds.x, 0.1f);
    EXPECT_FLOAT_EQ(t->tb.bounds.y, 0.2f);
    EXPECT_FLOAT_EQ(t->tb.bounds.w, 0.5f);
    EXPECT_FLOAT_EQ(t->tb.bounds.h, 0.1f);
}

TEST_F(xHudKindsTest, MeterChangesJumpOrRunWithTicks) {
    // Start 0, range 0..10, one second a unit both ways, tick sounds named.
    recordBuilder r = meterRecord(352, 0, 0, 10, 1.0f, 1.0f);
    r.word(64, 0x7100).word(72, 0x7200);
    auto* m = scene.make<font_meter_widget>(xHudFontMeterWidgetKind, r);
    EXPECT_FLOAT_EQ(m->value, 0.0f);
    EXPECT_FLOAT_EQ(m->ping_delay, 10.0f);
    // A change of 0.01 or less jumps.
    m->set_value(0.01f);
    EXPECT_FLOAT_EQ(m->value, 0.01f);
    EXPECT_EQ(m->speed, 0.0f);
    m->set_value_immediate(0.0f);

    m->set_value(10.0f);
    EXPECT_FLOAT_EQ(m->speed, 1.0f);
    EXPECT_FLOAT_EQ(m->accel, 50.0f);
    int ticks = 0;
    float sinceTick = 1.0f;
    for (int frame = 0; frame < 120 && m->speed != 0.0f; frame++) {
        const int before = static_cast<int>(m->value);
        const uint32_t next = m->ping_next;
        m->updater(DT);
        sinceTick += DT;
        if (m->ping_next != next) {
            ticks++;
            EXPECT_NE(static_cast<int>(m->value), before) << "a tick without a whole step";
            EXPECT_GT(sinceTick, 0.05f) << "two ticks within 0.05 s";
            sinceTick = 0.0f;
        }
        // At most four ticks outstanding.
        EXPECT_LE((m->ping_next + 5 - m->ping_oldest) % 5, 4u);
    }
    EXPECT_FLOAT_EQ(m->value, 10.0f);
    EXPECT_EQ(m->speed, 0.0f);
    EXPECT_GE(ticks, 5);
    EXPECT_LT(ticks, 10); // fast whole steps come closer than 0.05 s: some go unticked
    EXPECT_EQ((m->ping_next + 5 - m->ping_oldest) % 5, 4u);

    // A fall below a change time of 0.01 s jumps.
    recordBuilder quick = meterRecord(352, 5, 0, 10, 1.0f, 0.005f);
    auto* q = scene.make<font_meter_widget>(xHudFontMeterWidgetKind, quick);
    q->set_value(2.0f);
    EXPECT_FLOAT_EQ(q->value, 2.0f);
}

TEST_F(xHudKindsTest, FontMeterFadesItsDigitsAndPrintsOnChange) {
    recordBuilder r = meterRecord(352, 7, 0, 99, 0, 0);
    r.byte(104, 200).byte(105, 100).byte(106, 50).byte(107, 255);
    r.byte(108, 0).byte(109, 0).byte(110, 0).byte(111, 128);
    auto* m = scene.make<font_meter_widget>(xHudFontMeterWidgetKind, r);
    EXPECT_EQ(m->last_value, 7 - 20);
    m->enabled = 1;
    m->current.a = 0.5f;
    update(DT);
    EXPECT_EQ(m->style.color.a, 128);
    EXPECT_EQ(m->style.shadow_color.a, 64);
    EXPECT_EQ(m->style.color.r, 200);
    EXPECT_STREQ(m->value_text, "7");
    EXPECT_FLOAT_EQ(m->font.width, 0.05f);
    EXPECT_FLOAT_EQ(m->font.height, 0.05f);
    // The text is printed again only when the rounded value changes.
    std::strcpy(m->value_text, "marked");
    m->set_value_immediate(7.4f);
    update(DT);
    EXPECT_STREQ(m->value_text, "marked");
    m->set_value_immediate(7.6f);
    update(DT);
    EXPECT_STREQ(m->value_text, "8");
}

// A record's start value that is not a number or lies past the 32-bit range: the meter counts
// its whole part as 0 or the range's end, and still prints on its first update.
TEST_F(xHudKindsTest, FontMeterStartValuesPastTheIntegerRange) {
    const struct {
        float start;
        int32_t last;
        const char* printed;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), -20, "0"},
        {1e30f, INT32_MAX - 20, "2147483647"},
        {std::numeric_limits<float>::infinity(), INT32_MAX - 20, "2147483647"},
        {-1e30f, INT32_MAX, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        recordBuilder r = meterRecord(352, c.start, 0, 99, 0, 0);
        r.byte(107, 255);
        auto* m = scene.make<font_meter_widget>(xHudFontMeterWidgetKind, r);
        EXPECT_EQ(m->last_value, c.last);
        m->enabled = 1;
        m->current.a = 1.0f;
        update(DT);
        EXPECT_STREQ(m->value_text, c.printed);
    }
}

TEST_F(xHudKindsTest, UnitMetersShowUpToSixAndFillFromEitherEnd) {
    const struct {
        float max, value;
        uint32_t forward;
        uint32_t units;
        bool full[6];
    } cases[] = {
        {3.4f, 2.0f, 1, 3, {true, true, false}},
        {3.4f, 2.0f, 0, 3, {false, true, true}},
        {3.6f, 4.0f, 1, 4, {true, true, true, true}},
        {10.0f, 3.0f, 1, 6, {true, true, true, false, false, false}},
        {0.2f, 1.0f, 1, 0, {}},
    };
    for (const auto& c : cases) {
        recordBuilder r = meterRecord(412, c.value, 0, c.max, 0, 0);
        r.real(80, 10.0f).real(132, 32.0f).real(136, 48.0f).word(144, c.forward);
        auto* u = scene.make<unit_meter_widget>(xHudUnitMeterWidgetKind, r);
        EXPECT_EQ(unit_meter_count(*u), c.units) << c.max;
        for (uint32_t i = 0; i < c.units; i++)
            EXPECT_EQ(unit_meter_full(*u, i), c.full[i]) << c.max << " unit " << i;
        // Pixel values become screen fractions.
        EXPECT_FLOAT_EQ(u->step_x, 0.05f);
        EXPECT_FLOAT_EQ(u->step_y, 0.1f);
        EXPECT_FLOAT_EQ(u->unit[0].x, 10.0f / 640.0f);
        scene.count[2] = 0;
        scene.mem[2].clear();
    }
}

namespace {
std::vector<std::string> gWalk;
bool noteKind(widget& w, motive&, float) {
    gWalk.push_back(reinterpret_cast<xBase&>(w).kind->name);
    return true;
}
} // namespace

TEST_F(xHudKindsTest, WalksGoKindByKindInTheFixedOrderOverEnabledWidgets) {
    auto* t = scene.make<text_widget>(xHudTextWidgetKind, recordBuilder(396, 0, 0, 10, 10));
    auto* f =
        scene.make<font_meter_widget>(xHudFontMeterWidgetKind, meterRecord(352, 0, 0, 3, 0, 0));
    auto* u =
        scene.make<unit_meter_widget>(xHudUnitMeterWidgetKind, meterRecord(412, 0, 0, 3, 0, 0));
    auto* m = scene.make<model_widget>(xHudModelWidgetKind, recordBuilder(168, 0, 0, 10, 10));
    auto* i = scene.make<image_widget>(xHudImageWidgetKind, recordBuilder(192, 0, 0, 10, 10));
    auto* off = scene.make<image_widget>(xHudImageWidgetKind, recordBuilder(192, 0, 0, 10, 10));
    widget* all[6] = {t, f, u, m, i, off};
    for (widget* w : all) {
        motive n{};
        n.update = noteKind;
        w->add_motive(n);
        w->enabled = w != off;
    }
    gWalk.clear();
    update(DT);
    EXPECT_EQ(gWalk, (std::vector<std::string>{"hud:image", "hud:model", "hud:meter:unit",
                                               "hud:meter:font", "hud:text"}));
    // A second start of the HUD disables every widget of the scene.
    init();
    for (widget* w : all)
        EXPECT_EQ(w->enabled, 0);
    gWalk.clear();
    update(DT);
    EXPECT_TRUE(gWalk.empty());
}

namespace {

// A unit square in the x-y plane facing the camera, prelit in one colour.
struct squareModel {
    RpAtomic* atomic = nullptr;
    RwFrame* frame = nullptr;
    xMat4x3 mat = g_I3;
    xModelInstance inst{};
    explicit squareModel(RwRGBA colour) {
        RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYPRELIT);
        RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
        const RwV3d v[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        for (int i = 0; i < 4; i++) {
            mt->verts[i] = v[i];
            g->preLitLum[i] = colour;
        }
        const RwUInt16 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < 3; i++)
                g->triangles[k].vertIndex[i] = tris[k][i];
        RpMaterial* mat0 = RpMaterialCreate();
        mat0->color = {255, 255, 255, 255};
        hostRpGeometryAddMaterial(g, mat0);
        RpMaterialDestroy(mat0);
        hostRpGeometryComputeSphere(g);
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        frame = RwFrameCreate();
        RpAtomicSetFrame(atomic, frame);
        inst.Atomic = atomic;
        inst.Mat = &mat;
        inst.Flags = XMODEL_BOUNDED;
    }
    ~squareModel() {
        RpAtomicSetFrame(atomic, nullptr);
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
    }
};

// The HUD camera as the game makes it.
struct hudCamera {
    RwCamera* camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    hudCamera() {
        RwCameraSetFrame(camera, frame);
        const RwV2d window = {1.0f, 1.0f};
        RwCameraSetViewWindow(camera, &window);
        RwCameraSetProjection(camera, rwPARALLEL);
        RwCameraSetNearClipPlane(camera, 0.3f);
        RwCameraSetFarClipPlane(camera, 10000.0f);
    }
    ~hudCamera() {
        RwCameraSetFrame(camera, nullptr);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
    }
};

} // namespace

TEST_F(xHudKindsTest, RenderDrawsThroughTheHudCameraOverTheSceneAndResumesTheFrameCamera) {
    // Layers are laid out in pixels of a 640 x 480 screen: the frame buffer is that size.
    ASSERT_TRUE(qv27test::startKit(640, 480));
    const uint32_t oldW = FB_XRES, oldH = FB_YRES;
    FB_XRES = 640;
    FB_YRES = 480;
    {
        qv27test::testCamera frameCam(640, 480);
        hudCamera hud;
        const RwRGBA blue = {0, 0, 255, 255};
        RwCameraClear(frameCam.camera, &blue, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(frameCam.camera);

        // An image widget over the left half of the screen, a bar layer filled half way.
        auto* img =
            scene.make<image_widget>(xHudImageWidgetKind, recordBuilder(192, 0, 0, 320, 480));
        image_layer layer{};
        layer.type = 9;
        layer.flags = 1;
        layer.u_right = layer.v_bottom = 1.0f;
        layer.fill = 0.5f;
        layer.alpha = 1.0f;
        img->layers = &layer;
        img->layers_update = img->layers_draw = 1;
        img->vertex_capacity = 16;
        img->index_capacity = 32;
        img->enabled = 1;
        // A model widget in the bottom-right quarter.
        squareModel red({255, 0, 0, 255});
        auto* mw =
            scene.make<model_widget>(xHudModelWidgetKind, recordBuilder(168, 320, 240, 320, 240));
        mw->model = &red.inst;
        mw->enabled = 1;
        // A hidden one draws nothing.
        squareModel green({0, 255, 0, 255});
        auto* hidden =
            scene.make<model_widget>(xHudModelWidgetKind, recordBuilder(168, 320, 0, 320, 240));
        hidden->model = &green.inst;
        hidden->enabled = 1;
        hidden->visible = 0;

        render(hud.camera, nullptr);
        EXPECT_EQ(RwCameraGetCurrentCamera(), frameCam.camera);
        EXPECT_EQ(RwCameraGetRaster(hud.camera), nullptr);
        RwCameraEndUpdate(frameCam.camera);

        // The bar: white over the first quarter of the screen's width, the scene behind it.
        EXPECT_EQ(frameCam.pixel(40, 100), (std::array<int, 4>{255, 255, 255, 255}));
        EXPECT_EQ(frameCam.pixel(155, 470)[0], 255);
        EXPECT_EQ(frameCam.pixel(165, 100)[0], 0);
        EXPECT_EQ(frameCam.pixel(165, 100)[2], 255);
        // The model fills its rectangle; the hidden one's place keeps the scene.
        EXPECT_EQ(frameCam.pixel(480, 360)[0], 255);
        EXPECT_EQ(frameCam.pixel(480, 360)[2], 0);
        EXPECT_EQ(frameCam.pixel(330, 250)[0], 255);
        EXPECT_EQ(frameCam.pixel(310, 250)[0], 0);
        EXPECT_EQ(frameCam.pixel(480, 120)[1], 0);
        EXPECT_EQ(frameCam.pixel(480, 120)[2], 255);

        // Before the HUD starts, nothing is drawn.
        destroy();
        RwCameraClear(frameCam.camera, &blue, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(frameCam.camera);
        render(hud.camera, nullptr);
        RwCameraEndUpdate(frameCam.camera);
        EXPECT_EQ(frameCam.pixel(480, 360)[0], 0);
        init();
    }
    FB_XRES = oldW;
    FB_YRES = oldH;
}

TEST_F(xHudKindsTest, AlphaPipeModelsWriteNoDepthAndDrawAt254) {
    ASSERT_TRUE(qv27test::startKit(64, 64));
    qv27test::testCamera frameCam(64, 64);
    hudCamera hud;
    RwCameraSetRaster(hud.camera, RwCameraGetRaster(frameCam.camera));
    RwCameraSetZRaster(hud.camera, RwCameraGetZRaster(frameCam.camera));
    const RwRGBA black = {0, 0, 0, 255};
    squareModel sq({255, 255, 255, 255});
    render_context ctx{};
    ctx.x = ctx.y = 0.25f;
    ctx.w = ctx.h = 0.5f;
    ctx.r = ctx.g = ctx.b = ctx.a = 1.0f;
    for (const bool alphaPipe : {false, true}) {
        RwCameraClear(hud.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        const float cleared = frameCam.depth(32, 32);
        sq.inst.PipeFlags = alphaPipe ? 0x10000 : 0;
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
        RwCameraBeginUpdate(hud.camera);
        render_model(sq.inst, ctx);
        void* write = nullptr;
        RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &write);
        RwCameraEndUpdate(hud.camera);
        EXPECT_EQ(write, rwIntState(1)) << "depth write is put back";
        // The alpha pipe draws at 254: the white square blends 254/255 over black.
        EXPECT_EQ(frameCam.pixel(32, 32)[0], alphaPipe ? 254 : 255);
        if (alphaPipe)
            EXPECT_EQ(frameCam.depth(32, 32), cleared);
        else
            EXPECT_NE(frameCam.depth(32, 32), cleared);
        // The material's alpha is back at 255 after the drawing.
        EXPECT_EQ(sq.atomic->geometry->matList.materials[0]->color.alpha, 255);
    }
    RwCameraSetRaster(hud.camera, nullptr);
    RwCameraSetZRaster(hud.camera, nullptr);
}

TEST_F(xHudKindsTest, ImageLayerTypesPlaceTheirQuads) {
    ASSERT_TRUE(qv27test::startKit(640, 480));
    const uint32_t oldW = FB_XRES, oldH = FB_YRES;
    FB_XRES = 640;
    FB_YRES = 480;
    {
        qv27test::testCamera frameCam(640, 480);
        hudCamera hud;
        // A widget over the screen's middle: (160, 120) to (480, 360).
        auto* img =
            scene.make<image_widget>(xHudImageWidgetKind, recordBuilder(192, 160, 120, 320, 240));
        img->enabled = 1;
        img->vertex_capacity = 16;
        img->index_capacity = 32;
        image_layer layer{};
        layer.flags = 1;
        layer.u_right = layer.v_bottom = 1.0f;
        layer.alpha = 1.0f;
        layer.scale_x = layer.scale_y = 1.0f;
        img->layers = &layer;
        img->layers_update = img->layers_draw = 1;
        const struct {
            uint32_t type;
            float fill;
            int inX, inY;   // a pixel the layer covers
            int outX, outY; // one inside the widget it leaves alone
        } cases[] = {
            // A bar filled from the bottom: the lower quarter.
            {8, 0.25f, 300, 350, 300, 250},
            // A bar filled from the left: the left three quarters.
            {9, 0.75f, 380, 200, 460, 200},
            // Turned a quarter counter-clockwise about the top-left corner: on a screen whose
            // y points down, the rectangle now stands above that corner, x 160..400.
            {6, 0.25f, 300, 60, 300, 240},
            // Turned half a turn about the centre: the same rectangle.
            {7, 0.5f, 300, 240, 100, 100},
        };
        const RwRGBA blue = {0, 0, 255, 255};
        for (const auto& c : cases) {
            layer.type = c.type;
            layer.fill = c.fill;
            RwCameraClear(frameCam.camera, &blue, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
            RwCameraBeginUpdate(frameCam.camera);
            render(hud.camera, nullptr);
            RwCameraEndUpdate(frameCam.camera);
            EXPECT_EQ(frameCam.pixel(c.inX, c.inY)[0], 255) << "type " << c.type;
            EXPECT_EQ(frameCam.pixel(c.outX, c.outY)[0], 0) << "type " << c.type;
        }
        // A layer of alpha 0 draws nothing.
        layer.type = 9;
        layer.fill = 1.0f;
        layer.alpha = 0.0f;
        RwCameraClear(frameCam.camera, &blue, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(frameCam.camera);
        render(hud.camera, nullptr);
        RwCameraEndUpdate(frameCam.camera);
        EXPECT_EQ(frameCam.pixel(300, 240)[0], 0);
    }
    FB_XRES = oldW;
    FB_YRES = oldH;
}

TEST_F(xHudKindsTest, AnImageWithATextureDrawsItsPlateUntilAnOwnerGivesLayers) {
    ASSERT_TRUE(qv27test::startKit(640, 480));
    const uint32_t oldW = FB_XRES, oldH = FB_YRES;
    FB_XRES = 640;
    FB_YRES = 480;
    {
        qv27test::testCamera frameCam(640, 480);
        hudCamera hud;
        // A 2 x 2 texture: red on the left, green on the right.
        RwRaster* tex = RwRasterCreate(2, 2, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        ASSERT_NE(tex, nullptr);
        uint8_t* px = RwRasterLock(tex, 0, rwRASTERLOCKWRITE);
        ASSERT_NE(px, nullptr);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) {
                uint8_t* p = px + y * RwRasterGetStride(tex) + 4 * x;
                p[0] = x == 0 ? 255 : 0;
                p[1] = x == 0 ? 0 : 255;
                p[2] = 0;
                p[3] = 255;
            }
        RwRasterUnlock(tex);
        // Over the screen's middle: (160, 120) to (480, 360).
        auto* img =
            scene.make<image_widget>(xHudImageWidgetKind, recordBuilder(192, 160, 120, 320, 240));
        auto* bare =
            scene.make<image_widget>(xHudImageWidgetKind, recordBuilder(192, 0, 0, 160, 120));
        img->raster = tex;
        img->enabled = bare->enabled = 1;
        img->setup();
        bare->setup();
        EXPECT_EQ(img->layers, &img->plate);
        EXPECT_EQ(img->plate.type, 9u);
        EXPECT_EQ(img->plate.fill, 1.0f);
        EXPECT_EQ(bare->layers, nullptr) << "no texture, no plate";

        const RwRGBA blue = {0, 0, 255, 255};
        RwCameraClear(frameCam.camera, &blue, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(frameCam.camera);
        render(hud.camera, nullptr);
        RwCameraEndUpdate(frameCam.camera);
        // The texture stretched over the rectangle (filtered: red on the left, green on the
        // right); the scene around it and under the bare one.
        const auto left = frameCam.pixel(200, 240), right = frameCam.pixel(440, 240);
        EXPECT_GT(left[0], 150);
        EXPECT_LT(left[1], 100);
        EXPECT_GT(right[1], 150);
        EXPECT_LT(right[0], 100);
        EXPECT_EQ(left[2], 0);
        EXPECT_EQ(right[2], 0);
        EXPECT_EQ(frameCam.pixel(100, 240)[2], 255);
        EXPECT_EQ(frameCam.pixel(80, 60)[2], 255);
        EXPECT_EQ(frameCam.pixel(80, 60)[0], 0);

        // An owner's layers are kept by a later set-up.
        image_layer own{};
        img->layers = &own;
        img->setup();
        EXPECT_EQ(img->layers, &own);
        img->raster = nullptr;
        RwRasterDestroy(tex);
    }
    FB_XRES = oldW;
    FB_YRES = oldH;
}
