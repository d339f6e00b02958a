// Animation tables read from "ATBL" assets at load: the creator a table's kind names, the
// files built over its raw animations, its states' bindings and effects, and data that must
// not be followed.
#include "game/zAssetTypes.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/model/xMorph.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/npc/zNPC.h"
#include "host/os/hostOS.h"
#include "tools/lib/atblWriter.h"
#include "tools/lib/morphWriter.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

// Packs four characters into a FourCC code, used for scene names ("AT01") and asset types.
uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

uint32_t id(const char* name) {
    return xStrHash(name);
}

// Three bones over `length` seconds; bone 1 walks along x by `length` (root motion to take).
std::vector<uint8_t> walk(float length) {
    // Key 1 of bone 1 moves the bone `length` along x, so a file flagged XANIM_FILE_ROOT_X has
    // motion to pull out into a curve.
    skbAnim a = skbDense(3, {0.0f, length});
    a.bones[1][1].tran[0] = length;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// A morph sequence with keys at 0 and 2 s and no models.
std::vector<uint8_t> sequence() {
    // The key fields other than the time and the -1 model slots are the writer's inputs as they
    // stand; the Face tests read the 2 s duration back.
    morphSeqDesc s;
    s.keys = {{0.0f, 0, 0.5f, 1.0f, {-1, -1, -1, -1}, {}, {}},
              {2.0f, 0, 0.0f, 1.0f, {-1, -1, -1, -1}, {}, {}}};
    return morphWriteSeq(s);
}

// What the test creator saw, and what it made.
int gCreated = 0;
// Holds gxAnimUseGrowAlloc as it was inside the creator: the tests expect 1 there and 0 once
// loading has ended.
uint32_t gGrowWhileCreating = 0;
// The last table the creator made, so a test can check that the loaded asset resolves to that same
// table.
xAnimTable* gLastTable = nullptr;

// Adds a state with speed 1 and every callback and optional argument left null.
xAnimState* newState(xAnimTable* t, const char* name, uint32_t flags) {
    return xAnimTableNewState(t, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
}

// The second character's table as a test builds it: Idle (the head), Walk, Run, Jump
// (returning to Idle), Land, Face and Multi.
xAnimTable* qelTable() {
    // Idle is made first, and the test at 546 expects that first state to be the table's head
    // (StateList). gCreated counts calls, so a test can check that only one kind reached this
    // creator.
    gCreated++;
    gGrowWhileCreating = gxAnimUseGrowAlloc;
    xAnimTable* t = xAnimTableNew("Qel", 0);
    for (const char* name : {"Idle", "Walk", "Run", "Land", "Face", "Multi"})
        newState(t, name, XANIM_STATE_LOOP);
    newState(t, "Jump", XANIM_STATE_AUTO);
    xAnimTableNewTransition(t, "Jump", "Idle", nullptr, nullptr, XANIM_TRAN_AUTO, 0, 0.0f, 0.0f, 0,
                            0, 0.0f, nullptr);
    gLastTable = t;
    return t;
}

// Index of the creator row replaced in SetUp; SetUp checks the row's name before using it.
constexpr int kQel = 2; // the "PlayerQel" row

// Collects whatever the host reports during a test; the failure tests look here for the table's id
// printed in hex.
std::string gReport;
void keepReport(const char* text) {
    gReport += text;
}

class zAssetAnimTableTest : public ::testing::Test {
  protected:
    xAnimTable* (*savedQel)() = nullptr;
    // Small temporary state and transition pools come before loading, and the random generator is
    // seeded here so the sound-chance test can replay the same draws. The Qel creator is swapped
    // in only after zAssetStartup has set up animTable.
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xAnimInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        xrand_RandomInit();
        gCreated = 0;
        gLastTable = nullptr;
        gReport.clear();
        hostSetReportSink(keepReport);
        zAssetStartup();
        ASSERT_STREQ(animTable[kQel].name, "PlayerQel");
        savedQel = animTable[kQel].create;
        animTable[kQel].create = qelTable;
    }
    void TearDown() override {
        // The saved creator goes back first. `loaded` is set before loadScene, so a scene whose
        // load failed is still unloaded.
        animTable[kQel].create = savedQel;
        if (loaded)
            xSTUnLoadSceneMany(code("AT01"), 7);
        zAssetShutdown();
        releaseDisc();
        hostSetReportSink(nullptr);
        xMemPopBase(-1);
    }
    // Loads one pack: the raw animations RAW A (1 s), RAW B (2 s) and RAW SEQ (a morph
    // sequence), the non-animation NOT ANIM, and the tables given.
    void load(const std::vector<std::pair<std::string, atblDesc>>& tables) {
        // Each test writes its pack to a directory named after the test, so tests never share a
        // disc.
        const std::string dir = useDisc(
            std::string("atbl_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        vjpPack p;
        vjpLayer l;
        auto add = [&](const std::string& name, const char* type, std::vector<uint8_t> data) {
            // The layer stores the asset's index, which is the pack's size before the push;
            // swapping these two lines would point every layer entry one asset too far.
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, code(type), std::move(data)));
        };
        add("RAW A", "ANIM", walk(1.0f));
        add("RAW B", "ANIM", walk(2.0f));
        add("RAW SEQ", "ANIM", sequence());
        // Skeletal bytes under a non-animation type, to check that the asset's type decides, not
        // its contents.
        add("NOT ANIM", "RAW ", walk(1.0f));
        for (const auto& [name, desc] : tables)
            add(name, "ATBL", atblWrite(desc));
        p.layers.push_back(l);
        put(dir, "AT01.VJP", build(p));
        loaded = true;
        ASSERT_TRUE(loadScene(code("AT01")));
    }
    xAnimTable* table(const char* name) {
        // Gives null for a table asset the loader left empty.
        return static_cast<xAnimTable*>(xSTFindAsset(id(name), nullptr));
    }
    bool loaded = false;
};

atblDesc qel() {
    atblDesc d;
    // The kind is the hash of the creator row's name, which routes the table to qelTable.
    d.kind = id("PlayerQel");
    return d;
}

// By default the whole raw is used (a negative offset), on a 1×1 grid with no flags; w×h raws make
// a grid.
atblFileDesc file(std::vector<uint32_t> raws, float offset = -1.0f, float duration = 0.0f,
                  uint32_t flags = 0, uint16_t w = 1, uint16_t h = 1) {
    atblFileDesc f;
    f.raws = std::move(raws);
    f.timeOffset = offset;
    f.duration = duration;
    f.flags = flags;
    f.width = w;
    f.height = h;
    return f;
}

atblStateDesc state(const char* name, uint32_t fileIndex, float speed = 1.0f) {
    atblStateDesc s;
    s.id = id(name);
    s.file = fileIndex;
    s.speed = speed;
    return s;
}

} // namespace

TEST_F(zAssetAnimTableTest, TheKindChoosesTheCreatorAndNoTableLeavesTheAssetEmpty) {
    atblDesc nobody, zero;
    nobody.kind = id("Nobody");
    load({{"ATBL QEL", qel()}, {"ATBL NOBODY", nobody}, {"ATBL ZERO", zero}});
    EXPECT_EQ(gCreated, 1);
    ASSERT_NE(gLastTable, nullptr);
    // The asset resolves to the table the creator returned, not to the raw ATBL bytes.
    EXPECT_EQ(table("ATBL QEL"), gLastTable);
    uint32_t size = 0;
    xSTFindAsset(id("ATBL QEL"), &size);
    EXPECT_EQ(size, 24u);
    // The enemy framework builds no table yet: both come out empty, each with its line.
    EXPECT_EQ(table("ATBL NOBODY"), nullptr);
    EXPECT_EQ(table("ATBL ZERO"), nullptr);
    for (const char* name : {"ATBL NOBODY", "ATBL ZERO"}) {
        char hex[16];
        // The id is looked for as "0x" and eight uppercase hex digits.
        std::snprintf(hex, sizeof(hex), "0x%08X", id(name));
        EXPECT_NE(gReport.find(hex), std::string::npos) << gReport;
    }
    // Grow allocation was on while the creator ran and is off again after the load.
    EXPECT_EQ(gGrowWhileCreating, 1u);
    EXPECT_EQ(gxAnimUseGrowAlloc, 0u);
}

TEST_F(zAssetAnimTableTest, UnknownStatesGetFallbacksThatReturnToTheHead) {
    atblDesc d = qel();
    d.raws = {id("RAW A"), id("RAW B")};
    d.files = {file({0}), file({1})};
    // Walk is one of Qel's states; Mystery and Enigma are not, so they become Debug00 and Debug01
    // in list order, and each keeps its own speed and file.
    d.states = {state("Walk", 0, 2.0f), state("Mystery", 1, 0.5f), state("Enigma", 0, 3.0f)};
    load({{"ATBL", d}});
    xAnimTable* t = table("ATBL");
    ASSERT_NE(t, nullptr);
    xAnimState* head = xAnimTableGetState(t, "Idle");
    ASSERT_EQ(t->StateList, head);
    xAnimState* walkState = xAnimTableGetState(t, "Walk");
    EXPECT_EQ(walkState->Speed, 2.0f);
    EXPECT_EQ(walkState->UserFlags, 0u);

    xAnimState* d0 = xAnimTableGetState(t, "Debug00");
    xAnimState* d1 = xAnimTableGetState(t, "Debug01");
    ASSERT_NE(d0, nullptr);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(xAnimTableGetState(t, "Debug02"), nullptr);
    for (xAnimState* s : {d0, d1}) {
        // The fallbacks share Flags 0x20, and the high UserFlags bit tells them apart from states
        // that borrowed a file (0x40000000).
        EXPECT_EQ(s->Flags, 0x20u);
        EXPECT_EQ(s->UserFlags, 0x80000000u);
    }
    EXPECT_EQ(d0->Speed, 0.5f);
    EXPECT_EQ(d1->Speed, 3.0f);
    ASSERT_NE(d0->Data, nullptr);
    EXPECT_EQ(d0->Data->RawData[0], xSTFindAsset(id("RAW B"), nullptr));
    EXPECT_EQ(d1->Data, walkState->Data);
    // Every other state shares the first bound file in list order (Walk's) and says so.
    xAnimState* land = xAnimTableGetState(t, "Land");
    EXPECT_EQ(head->Data, walkState->Data);
    EXPECT_EQ(head->UserFlags, 0x40000000u);
    EXPECT_EQ(land->Data, walkState->Data);
    EXPECT_EQ(land->UserFlags, 0x40000000u);

    // Debug00 plays its 2 s file at half speed once, then blends back to Idle for 0.2 s.
    xModelInstance model{};
    xMat4x3 mats[4] = {};
    model.BoneCount = 3;
    model.Mat = mats;
    xMemPool pool{};
    xAnimPoolInit(&pool, 1, 1, 1, 2);
    xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, t, &model);
    ASSERT_NE(play, nullptr);
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, d0, 0.0f);
    // Debug00 plays a 2 s file at speed 0.5, which takes 4 s: after 3.9 s it is still playing, and
    // at 4.1 s it has been at Idle for 0.1 s.
    xAnimPlayUpdate(play, 3.9f);
    EXPECT_EQ(s->State, d0);
    xAnimPlayUpdate(play, 0.2f);
    ASSERT_EQ(s->State, head);
    ASSERT_NE(s->BlendSingle, nullptr);
    EXPECT_EQ(s->BlendSingle->State, d0);
    EXPECT_NEAR(s->BlendTime, 0.1f, 1e-5f) << "the blend began at the file's end";
    // 0.15 s into the 0.2 s blend it is still blending; at 0.25 s the blend is over.
    xAnimPlayUpdate(play, 0.05f);
    EXPECT_EQ(s->BlendSingle->State, d0) << "still blending";
    xAnimPlayUpdate(play, 0.1f);
    EXPECT_EQ(s->BlendSingle->State, nullptr) << "0.2 s after the file's end";
}

TEST_F(zAssetAnimTableTest, FilesTakeTheirWindowsGridsCurvesAndSequences) {
    atblDesc d = qel();
    d.raws = {id("RAW A"), id("RAW B"), id("RAW SEQ")};
    // The files are a whole raw (its 0.25 duration ignored), a 1 s window from 0.5 s, a 2×1 grid,
    // two files on the same raw that both take root x, and the morph sequence.
    d.files = {file({0}, -1.0f, 0.25f),
               file({1}, 0.5f, 1.0f),
               file({0, 1}, -1.0f, 0.0f, 0, 2, 1),
               file({0}, -1.0f, 0.0f, XANIM_FILE_ROOT_X),
               file({0}, -1.0f, 0.0f, XANIM_FILE_ROOT_X),
               file({2})};
    d.states = {state("Idle", 0), state("Walk", 1), state("Run", 2),
                state("Jump", 3), state("Land", 4), state("Face", 5)};
    atblDesc again = qel();
    again.raws = {id("RAW SEQ")};
    again.files = {file({0})};
    again.states = {state("Face", 0)};
    load({{"ATBL", d}, {"ATBL AGAIN", again}});
    xAnimTable* t = table("ATBL");
    ASSERT_NE(t, nullptr);
    void* rawA = xSTFindAsset(id("RAW A"), nullptr);
    void* rawB = xSTFindAsset(id("RAW B"), nullptr);

    const xAnimFile* whole = xAnimTableGetState(t, "Idle")->Data;
    EXPECT_EQ(whole->Duration, 1.0f) << "a negative offset keeps the whole raw";
    EXPECT_EQ(whole->TimeOffset, 0.0f);
    const xAnimFile* window = xAnimTableGetState(t, "Walk")->Data;
    EXPECT_EQ(window->TimeOffset, 0.5f);
    EXPECT_EQ(window->Duration, 1.0f);

    const xAnimFile* grid = xAnimTableGetState(t, "Run")->Data;
    EXPECT_TRUE(grid->FileFlags & XANIM_FILE_BILINEAR);
    EXPECT_EQ(grid->NumAnims[0], 2);
    EXPECT_EQ(grid->NumAnims[1], 1);
    EXPECT_EQ(grid->RawData[0], rawA);
    EXPECT_EQ(grid->RawData[1], rawB);
    // A grid file is built by the loader itself, so it has no ID and an empty name.
    EXPECT_EQ(grid->ID, 0u);
    EXPECT_STREQ(grid->Name, "");

    const xAnimFile* jump = xAnimTableGetState(t, "Jump")->Data;
    const xAnimFile* land = xAnimTableGetState(t, "Land")->Data;
    EXPECT_NE(jump, land);
    ASSERT_NE(jump->PhysicsData, nullptr);
    // Jump and Land are separate files, but because they share RAW A they share one root-motion
    // curve, the one xAnimRawPhysicsData returns for that raw.
    EXPECT_EQ(jump->PhysicsData, land->PhysicsData) << "one curve for the shared raw";
    EXPECT_EQ(xAnimRawPhysicsData(rawA), jump->PhysicsData);

    uint32_t size = 0;
    uint8_t* seq = static_cast<uint8_t*>(xSTFindAsset(id("RAW SEQ"), &size));
    EXPECT_EQ(seq[4] & 0x80, 0x80) << "prepared";
    const xAnimFile* face = xAnimTableGetState(t, "Face")->Data;
    EXPECT_TRUE(face->FileFlags & XANIM_FILE_MORPH);
    EXPECT_EQ(face->Duration, 2.0f);
    EXPECT_TRUE(t->MorphIndex & 1u);
    // The second table binds the same sequence after it was already prepared; its duration still
    // reads 2 s, so preparing it again changed nothing that is measured.
    const xAnimFile* faceAgain = xAnimTableGetState(table("ATBL AGAIN"), "Face")->Data;
    EXPECT_EQ(faceAgain->Duration, 2.0f);
    EXPECT_EQ(xMorphSeqDuration(reinterpret_cast<xMorphSeqFile*>(seq)), 2.0f);
}

TEST_F(zAssetAnimTableTest, MissingRawsFallBackToTheFirstFound) {
    atblDesc some = qel();
    // GONE has no asset and NOT ANIM has the wrong type, so files 0 and 1 fall back to the first
    // raw found in list order, RAW B (index 2); file 2 names RAW A directly.
    some.raws = {id("GONE"), id("NOT ANIM"), id("RAW B"), id("RAW A")};
    some.files = {file({0}), file({1}), file({3})};
    some.states = {state("Idle", 0), state("Walk", 1), state("Run", 2)};
    atblDesc none = qel();
    none.raws = {id("GONE"), id("NOT ANIM")};
    none.files = {file({0}, 0.5f, 1.0f), file({1}, -1.0f, 0.0f, XANIM_FILE_ROOT_X)};
    none.states = {state("Idle", 0), state("Jump", 1)};
    load({{"ATBL SOME", some}, {"ATBL NONE", none}});
    xAnimTable* t = table("ATBL SOME");
    ASSERT_NE(t, nullptr);
    void* rawB = xSTFindAsset(id("RAW B"), nullptr);
    // Data of another asset type is no raw animation.
    EXPECT_EQ(xAnimTableGetState(t, "Idle")->Data->RawData[0], rawB);
    EXPECT_EQ(xAnimTableGetState(t, "Walk")->Data->RawData[0], rawB);
    EXPECT_EQ(xAnimTableGetState(t, "Run")->Data->RawData[0], xSTFindAsset(id("RAW A"), nullptr));

    xAnimTable* empty = table("ATBL NONE");
    ASSERT_NE(empty, nullptr);
    for (const char* name : {"Idle", "Jump"}) {
        // With no raw found, each file still exists but has no data, a zero duration and no root
        // curve, even with a window or ROOT_X requested.
        const xAnimFile* f = xAnimTableGetState(empty, name)->Data;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->RawData[0], nullptr);
        EXPECT_EQ(f->Duration, 0.0f);
        EXPECT_EQ(f->PhysicsData, nullptr);
    }
}

namespace {

const xAnimEffect* effectAt(const xAnimState* s, int n) {
    // Follows Next n times; null if the chain ends before the nth record.
    const xAnimEffect* e = s->Effects;
    while (e != nullptr && n-- > 0)
        e = e->Next;
    return e;
}

// The kind of a test enemy.
const xBaseKind kTestEnemy = {.name = "TestEnemy",
                              .baseType = BT_ENEMY,
                              .size = sizeof(zNPC::base),
                              .flags = XKIND_ENTITY | XKIND_NPC};
const xBaseKind kTestThing = {.name = "TestThing",
                              .baseType = BT_SIMPLE_OBJECT,
                              .size = sizeof(zNPC::base),
                              .flags = XKIND_ENTITY};

} // namespace

TEST_F(zAssetAnimTableTest, EffectsFollowEachOtherAndSoundsPlayByChance) {
    atblDesc d = qel();
    d.raws = {id("RAW A")};
    d.files = {file({0})};
    d.states = {state("Walk", 0), state("Mystery", 0)};
    atblEffectDesc user8;
    user8.start = 0.1f;
    user8.end = 0.2f;
    user8.user = {1, 2, 3, 4, 5, 6, 7, 8};
    atblEffectDesc always;
    always.start = 0.3f;
    always.end = 0.4f;
    // Callback 1 and callback 2 both resolve to soundEffectCB and callback 0 to effectFuncList[0];
    // user data holds the sound group id and 3 variants.
    always.callback = 1;
    always.param = 100;
    always.flags = 0x3;
    always.user = atblSoundUserData(id("STEP"), 3);
    atblEffectDesc never = always;
    never.start = 0.5f;
    never.callback = 2;
    never.param = 0;
    d.states[0].effects = {user8, always, never};
    d.states[1].effects = {always}; // made for a fallback state: not given to it
    load({{"ATBL", d}});
    xAnimTable* t = table("ATBL");
    ASSERT_NE(t, nullptr);
    const xAnimState* w = xAnimTableGetState(t, "Walk");
    const xAnimEffect* e0 = effectAt(w, 0);
    const xAnimEffect* e1 = effectAt(w, 1);
    const xAnimEffect* e2 = effectAt(w, 2);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(effectAt(w, 3), nullptr);
    EXPECT_EQ(e0->StartTime, 0.1f);
    EXPECT_EQ(e0->Callback, effectFuncList[0]);
    // The eight user bytes sit right after the effect record.
    EXPECT_EQ(std::memcmp(e0 + 1, user8.user.data(), 8), 0);
    // 28 bytes on from the first record.
    EXPECT_EQ(e1->StartTime, 0.3f);
    EXPECT_EQ(e1->EndTime, 0.4f);
    EXPECT_EQ(e1->Flags, 0x3);
    EXPECT_EQ(e1->Param, 100);
    EXPECT_EQ(e1->Callback, soundEffectCB);
    EXPECT_EQ(e2->StartTime, 0.5f);
    EXPECT_EQ(e2->Callback, soundEffectCB);
    // Mystery became Debug00, and the effects written for it were not given to it.
    EXPECT_EQ(xAnimTableGetState(t, "Debug00")->Effects, nullptr);

    // With parameter 100 the sound always plays (the sound manager starts nothing yet: its
    // handle is -1); with 0 it never does (0).
    xAnimActiveEffect a1{const_cast<xAnimEffect*>(e1), 0};
    xAnimActiveEffect a2{const_cast<xAnimEffect*>(e2), 0};
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(soundEffectCB(XANIM_EVENT_START, &a1, nullptr, nullptr), 0xFFFFFFFFu);
        EXPECT_EQ(soundEffectCB(XANIM_EVENT_START, &a2, nullptr, nullptr), 0u);
    }
    // Only START can play a sound; UPDATE and STOP return 0, as does the dummy callback.
    EXPECT_EQ(soundEffectCB(XANIM_EVENT_UPDATE, &a1, nullptr, nullptr), 0u);
    a1.Handle = 7;
    EXPECT_EQ(soundEffectCB(XANIM_EVENT_STOP, &a1, nullptr, nullptr), 0u);
    EXPECT_EQ(dummyEffectCB(XANIM_EVENT_START, &a1, nullptr, nullptr), 0u);

    // An enemy plays through its own play_sound, which picks its variant of the three once;
    // an object that only says "enemy" in its base type is not read as one.
    zNPC::base enemy{};
    enemy.ent.base.baseType = BT_ENEMY;
    enemy.ent.base.kind = &kTestEnemy;
    zNPC::base impostor{};
    impostor.ent.base.baseType = BT_ENEMY;
    impostor.ent.base.kind = &kTestThing;
    // The impostor's kind lacks XKIND_NPC, so its soundVariant is never touched.
    EXPECT_EQ(soundEffectCB(XANIM_EVENT_START, &a1, nullptr, &impostor.ent), 0xFFFFFFFFu);
    EXPECT_EQ(impostor.soundVariant, zNPC::SOUND_VARIANT_NONE);
    EXPECT_EQ(soundEffectCB(XANIM_EVENT_START, &a1, nullptr, &enemy.ent), 0xFFFFFFFFu);
    // The enemy picks one of the three variants on its first sound and keeps it on every later
    // start.
    EXPECT_LT(enemy.soundVariant, 3);
    const uint16_t chosen = enemy.soundVariant;
    for (int i = 0; i < 10; i++)
        soundEffectCB(XANIM_EVENT_START, &a1, nullptr, &enemy.ent);
    EXPECT_EQ(enemy.soundVariant, chosen);
}

TEST_F(zAssetAnimTableTest, SoundChanceFollowsTheParameterInPercent) {
    atblDesc d = qel();
    d.raws = {id("RAW A")};
    d.files = {file({0})};
    d.states = {state("Walk", 0)};
    atblEffectDesc half;
    half.callback = 1;
    half.param = 50;
    half.user = atblSoundUserData(id("STEP"), 0);
    d.states[0].effects = {half};
    load({{"ATBL", d}});
    xAnimActiveEffect a{xAnimTableGetState(table("ATBL"), "Walk")->Effects, 0};
    ASSERT_NE(a.Effect, nullptr);
    // Seeded alike, the generator's draws decide: plays when (r & 0xFFFF) * 100 >> 16 < 50.
    xrand_RandomInit();
    std::vector<bool> expected;
    for (int i = 0; i < 200; i++)
        expected.push_back((((xrand_GenRandInt32() & 0xFFFF) * 100) >> 16) < 50);
    // Reseeding puts the generator back at the same draws, so the callback's i-th decision should
    // match expected[i].
    xrand_RandomInit();
    int played = 0;
    for (int i = 0; i < 200; i++) {
        const bool p = soundEffectCB(XANIM_EVENT_START, &a, nullptr, nullptr) != 0;
        EXPECT_EQ(p, expected[i]) << i;
        played += p;
    }
    // Loose bounds around the 100 plays that a 50% chance gives over 200 draws.
    EXPECT_GT(played, 60);
    EXPECT_LT(played, 140);
}

TEST_F(zAssetAnimTableTest, DataThatDoesNotHoldTogetherLeavesTheAssetEmpty) {
    // A table that loads; each bad one below changes a single field of it.
    auto good = [] {
        atblDesc d = qel();
        d.raws = {id("RAW A"), id("RAW B")};
        d.files = {file({0}), file({0, 1}, -1.0f, 0.0f, 0, 2, 1)};
        d.states = {state("Walk", 0), state("Run", 1)};
        atblEffectDesc e;
        e.user = {1, 2, 3, 4};
        d.states[0].effects = {e, e};
        return d;
    };
    std::vector<std::pair<std::string, atblDesc>> tables = {{"ATBL GOOD", good()}};
    auto bad = [&](const char* name, auto damage) {
        atblDesc d = good();
        damage(d);
        tables.push_back({name, d});
    };
    // Each damage gives a count, offset, index, size or callback that the rest of the data cannot
    // back up.
    bad("ATBL RAWS", [](atblDesc& d) { d.rawCount = 0x40000000u; });
    bad("ATBL FILES", [](atblDesc& d) { d.fileCount = 3; });
    bad("ATBL STATES", [](atblDesc& d) { d.stateCount = 0x10000000u; });
    bad("ATBL LIST", [](atblDesc& d) { d.files[1].listOffset = 0xFFFFFFF0u; });
    bad("ATBL GRID", [](atblDesc& d) { d.files[1].width = 0; });
    bad("ATBL RAW INDEX", [](atblDesc& d) { d.files[1].raws[1] = 2; });
    bad("ATBL FILE INDEX", [](atblDesc& d) { d.states[1].file = 2; });
    bad("ATBL EFFECT RUN", [](atblDesc& d) { d.states[0].effectCount = 3; });
    bad("ATBL EFFECT AT", [](atblDesc& d) { d.states[0].effectOffset = 0x7FFFFFFFu; });
    bad("ATBL USER SIZE", [](atblDesc& d) { d.states[0].effects[1].userSize = 5; });
    // Callbacks 0 to 2 are the ones seen working above; 3 lies beyond them.
    bad("ATBL CALLBACK", [](atblDesc& d) { d.states[0].effects[1].callback = 3; });
    bad("ATBL SUB STATE", [](atblDesc& d) {
        // A set made for one sub-state, asked to hold two.
        atblStateDesc a = state("Multi", 0), b = state("Multi", 1);
        a.subState = id("left");
        b.subState = id("right");
        a.subCount = b.subCount = 1;
        d.states.push_back(a);
        d.states.push_back(b);
    });
    load(tables);
    ASSERT_NE(table("ATBL GOOD"), nullptr);
    for (size_t i = 1; i < tables.size(); i++) {
        const std::string& name = tables[i].first;
        EXPECT_EQ(table(name.c_str()), nullptr) << name;
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%08X", id(name.c_str()));
        EXPECT_NE(gReport.find(hex), std::string::npos) << name;
    }
    // Even after all these rejected tables, grow allocation is back off.
    EXPECT_EQ(gxAnimUseGrowAlloc, 0u);
}

TEST_F(zAssetAnimTableTest, SubStatesFillTheirSetAndFallbackNamesPast99StayWhole) {
    atblDesc d = qel();
    d.raws = {id("RAW A"), id("RAW B")};
    d.files = {file({0}), file({1})};
    // Both halves of Multi say the set has 2 sub-states, so together they fill it, in order, with
    // speed 1.5.
    atblStateDesc left = state("Multi", 0, 1.5f), right = state("Multi", 1, 1.5f);
    left.subState = id("left");
    right.subState = id("right");
    left.subCount = right.subCount = 2;
    d.states = {left, right};
    // 101 unknown names become Debug00 through Debug100: the last needs three digits, and the test
    // expects its name to stay whole.
    for (int i = 0; i < 101; i++)
        d.states.push_back(state(("Unknown" + std::to_string(i)).c_str(), 0));
    load({{"ATBL", d}});
    xAnimTable* t = table("ATBL");
    ASSERT_NE(t, nullptr);
    const xAnimState* multi = xAnimTableGetState(t, "Multi");
    ASSERT_NE(multi->MultiFile, nullptr);
    EXPECT_EQ(multi->MultiFile->Count, 2u);
    EXPECT_EQ(multi->MultiFile->Entries[1].ID, id("right"));
    EXPECT_EQ(multi->Speed, 1.5f);
    const xAnimState* last = xAnimTableGetState(t, "Debug100");
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->Name, "Debug100");
    EXPECT_NE(xAnimTableGetState(t, "Debug99"), nullptr);
}
