// A morph-target face drawn through the morph path at two keys of its sequence: at the
// first key the face is at rest, at the second its mouth is open and its brows raised.
#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/model/xMorph.h"
#include "host/gfx/hostRpClump.h"
#include "platform/model/iModel.h"
#include "testGolden.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/morphWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kSide = 7; // a 7 x 7 grid of vertices, 1 unit across

// Rows from the top: brows on row 1, eyes on row 2 (columns 2 and 4), the mouth on row 5
// (columns 2 to 4).
bool eye(int r, int c) {
    return r == 2 && (c == 2 || c == 4);
}
bool mouth(int r, int c) {
    return r == 5 && c >= 2 && c <= 4;
}

mdlClump faceModel() {
    mdlClump clump;
    clump.frames.push_back(mdlFrame{});
    mdlGeometry g;
    for (int r = 0; r < kSide; r++)
        for (int c = 0; c < kSide; c++) {
            g.positions.push_back({c / 6.0f - 0.5f, 0.5f - r / 6.0f, 0.0f});
            std::array<uint8_t, 4> colour = {230, 180, 140, 255};
            if (eye(r, c) || mouth(r, c))
                colour = {60, 20, 20, 255};
            if (r == 1 && c >= 1 && c <= 5 && c != 3)
                colour = {90, 60, 30, 255};
            g.prelit.push_back(colour);
        }
    for (int r = 0; r + 1 < kSide; r++)
        for (int c = 0; c + 1 < kSide; c++) {
            const uint16_t a = static_cast<uint16_t>(r * kSide + c);
            const uint16_t b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + kSide),
                           e = static_cast<uint16_t>(a + kSide + 1);
            // Facing the camera, which looks along +z.
            g.triangles.push_back({{a, d, b}, 0});
            g.triangles.push_back({{b, d, e}, 0});
        }
    g.materials.push_back(mdlMaterial{});
    clump.geometries.push_back(g);
    clump.atomics.push_back({0, 0});
    return clump;
}

// The rest face, and the face with the mouth open and the brows raised; in millimetres.
std::vector<int16_t> faceTarget(bool open) {
    std::vector<int16_t> v;
    for (int r = 0; r < kSide; r++)
        for (int c = 0; c < kSide; c++) {
            float x = c / 6.0f - 0.5f, y = 0.5f - r / 6.0f;
            if (open && r == 6 && c >= 2 && c <= 4)
                y -= 0.12f; // the chin drops
            if (open && r == 5 && c >= 2 && c <= 4)
                y -= 0.08f;
            if (open && r == 1)
                y += 0.06f;
            v.insert(v.end(), {static_cast<int16_t>(std::lround(x * 1000)),
                               static_cast<int16_t>(std::lround(y * 1000)), 0});
        }
    return v;
}

void* sFace = nullptr;
std::vector<uint8_t> sTargets;
void* findFace(uint32_t id, char*, uint32_t* size, uint32_t* type) {
    if (id == 1) {
        *size = 0;
        *type = XMORPH_TYPE_MODEL;
        return sFace;
    }
    if (id == 2) {
        *size = static_cast<uint32_t>(sTargets.size());
        *type = XMORPH_TYPE_TARGETS;
        return sTargets.data();
    }
    return nullptr;
}

TEST(xMorphDraw, TheFaceAtTwoKeysOfItsSequence) {
    ASSERT_TRUE(startKit(64, 64));
    xMemInit();
    xMemPushBase();
    testCamera cam(64, 64);
    const RwV2d window = {0.5f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);

    std::vector<uint8_t> file = mdlWriteClump(faceModel());
    RpAtomic* atomic = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_NE(atomic, nullptr);
    sFace = atomic;
    morphTargetsDesc t;
    t.vertexCount = kSide * kSide;
    t.scale = 0.001f;
    t.targets = {faceTarget(false), faceTarget(true)};
    sTargets = morphWriteTargets(t);
    // Key 0 at 0 s: rest to open over a second; key 1 at 1 s: open, held.
    morphSeqDesc s;
    s.models = {{1, 2, "", ""}};
    s.keys = {{0.0f, 0, 1.0f, 1.0f / 16384, {0, 1, -1, -1}, {16384, 0, 0, 0}, {0, 16384, 0, 0}},
              {1.0f, 0, 0.0f, 1.0f / 16384, {1, -1, -1, -1}, {16384, 0, 0, 0}, {16384, 0, 0, 0}}};
    std::vector<uint8_t> seq = morphWriteSeq(s);
    xMorphSeqSetup(seq.data(), static_cast<uint32_t>(seq.size()), findFace);
    ASSERT_EQ(xMorphSeqDuration(reinterpret_cast<xMorphSeqFile*>(seq.data())), 1.0f);

    // The player of a morph file: one morph single at the time drawn.
    void* raw[1] = {seq.data()};
    xAnimFile anim{};
    anim.FileFlags = XANIM_FILE_MORPH;
    anim.Duration = 1.0f;
    anim.RawData = raw;
    xAnimState state{};
    state.Data = &anim;
    xAnimSingle single{};
    single.SingleFlags = 0x8000;
    single.State = &state;
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;

    // Two faces side by side: key 0 on the left of the picture (the camera's +x is to its
    // left), key 1 on the right.
    for (int k = 0; k < 2; k++) {
        xMat4x3 mat{};
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        mat.pos = {k == 0 ? 0.55f : -0.55f, 0.0f, 2.4f};
        xModelInstance m{};
        m.Atomic = atomic;
        m.Mat = &mat;
        m.Flags = XMODEL_BOUNDED | XMODEL_MORPH;
        m.Alpha = 1.0f;
        m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
        m.Anim = &play;
        single.Time = static_cast<float>(k);
        xModelRender(&m);
    }
    RwCameraEndUpdate(cam.camera);
    expectGoldenPicture("morph_face_two_keys", cam.picture(), 64, 64);
    iModelUnload(atomic);
    xMemPopBase(-1);
}

} // namespace
