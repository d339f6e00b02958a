/*
 * Builds and drives the enemy system's fixed list of modules, then supplies shared helpers for
 * splash hazards, curve smoothing, aim spread, camera distance and lightning requests. Start-up
 * constructs each module in its own static storage with placement new and appends it to g_modlist;
 * the list order fixes the order of every later call. Scene phases go to every module, while frame
 * and render calls pass through forRunning, which reads the pause and cutscene state once and
 * filters modules by their flags. PowerOn and Shutdown clear the started flag, so the next
 * start-up builds the list again from its first module.
 */
#include "game/enemy/zNMECentral.h"

#include "core/behave/xBehaveMgr.h"
#include "core/behave/xFactory.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESpawner.h"
#include "game/enemy/zNMESupport.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMEStandard.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMEEssaly.h"
#include "game/enemy/zNMETurret.h"
#include "game/boss/zNMEKorToo.h"
#include "game/boss/zNMEKorvish.h"
#include "game/boss/zMODSwimmer.h"
#include "game/entity/zLightning.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "core/model/xModel.h"
#include "game/hud/zHud.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "platform/model/iCutscene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"

#include <cmath>
#include <cstring>
#include <new>

// Start-up points this array at sModSlots; PowerOn empties it, and Shutdown only zeroes its count.
st_XORDEREDARRAY g_modlist{};
zMODConfig* g_mod_config = nullptr;

namespace {

constexpr int kModCapacity = 32;
void* sModSlots[kModCapacity];
// Set at the top of the start-up and cleared by PowerOn and Shutdown; it alone keeps a second
// start-up from appending the modules twice.
bool sStarted = false;

// ---- The modules of subsystems built later -------------------------------------------

// "STAN": the standard robots.
class zMODStanEnemy : public zModule {
  public:
    // The only module defined here; it forwards two scene phases to the standard robots' functions
    // and inherits no-ops for everything else.
    void ScenePrepare() override { zNMEStandard_ScenePrepare(); }
    void ScenePostInit() override { zNMEStandard_ScenePostInit(); }
};

// The static module objects (they live for the whole program).
alignas(zMODConfig) unsigned char sConfigMem[sizeof(zMODConfig)];
// Raw aligned bytes, so each module is built only when make runs during start-up, not during
// static initialisation; PowerOn drops the pointers and leaves the bytes alone.
alignas(zMODMessage) unsigned char sMessageMem[sizeof(zMODMessage)];
alignas(zMODHazard) unsigned char sHazardMem[sizeof(zMODHazard)];
alignas(zMODSupport) unsigned char sSupportMem[sizeof(zMODSupport)];
alignas(zMODSupple) unsigned char sSuppleMem[sizeof(zMODSupple)];
alignas(zMODSpawner) unsigned char sSpawnerMem[sizeof(zMODSpawner)];
alignas(zMODEnemy) unsigned char sEnemyMem[sizeof(zMODEnemy)];
alignas(Swimmer::zMODSwimmer) unsigned char sSwimmerMem[sizeof(Swimmer::zMODSwimmer)];
alignas(zMODCritter) unsigned char sCritterMem[sizeof(zMODCritter)];
alignas(zMODStanEnemy) unsigned char sStanMem[sizeof(zMODStanEnemy)];

// Construction comes before the append, so the module's ModulePrepUse, called from
// zNMECentral_AddModule, sees a fully built object.
template <typename T> T* make(unsigned char* mem, const char* id) {
    T* m = new (mem) T();
    zNMECentral_AddModule(m, id);
    return m;
}

zModule* modAt(int i) {
    return static_cast<zModule*>(g_modlist.list[i]);
}

// Ignores every flag, which is why the scene phases reach disabled modules too.
template <typename F> void forAll(F op) {
    for (int i = 0; i < g_modlist.cnt; i++)
        op(*modAt(i));
}

// The frame rule: a module runs unless disabled, or paused and not running paused, or a
// cutscene plays and it does not run during cutscenes.
template <typename F> void forRunning(F op, bool hud = false) {
    // Pause and cutscene state are read once, so every module in one pass is judged against the
    // same state even if a module changes it mid-pass.
    const bool paused = zGameIsPaused();
    const zCutsceneMgr* cm = globals.cmgr;
    // A cutscene counts only when the manager exists, holds a cutscene and that cutscene's ready
    // word is nonzero.
    const bool cutscene = cm != nullptr && cm->csn != nullptr && cm->csn->ready != 0;
    for (int i = 0; i < g_modlist.cnt; i++) {
        zModule& m = *modAt(i);
        if (m.flg_mod & ZMOD_DISABLED)
            continue;
        if (paused && !(m.flg_mod & ZMOD_RUN_PAUSED))
            continue;
        if (cutscene && !(m.flg_mod & ZMOD_RUN_CUTSCENE))
            continue;
        // Only the HUD pass sets hud, so ZMOD_WANT_HUD is ignored by every other frame call.
        if (hud && !(m.flg_mod & ZMOD_WANT_HUD))
            continue;
        op(m);
    }
}

} // namespace

void zMODConfig::ModulePrepUse() {
    // A factory that knows no kind: its list holds only the end row.
    static XGOFTypeInfo none[] = {{0, nullptr, nullptr}};
    factory = new (0, nullptr) xFactory(2);
    // When the allocation yields null, the kind list is not registered and factory stays null,
    // which Shutdown's delete tolerates.
    if (factory != nullptr)
        factory->RegItemType(none);
}

void zNMECentral_AddModule(zModule* mod, const char id[4]) {
    // Clearing the disabled bit lets the module take part in frame calls at once; the id is copied
    // as four raw bytes with no terminator.
    mod->flg_mod &= static_cast<uint8_t>(~ZMOD_DISABLED);
    std::memcpy(mod->modid, id, 4);
    XOrdAppend(&g_modlist, mod);
    mod->ModulePrepUse();
}

void zNMECentral_Startup() {
    if (sStarted)
        return;
    // The flag is set before any module is made, so a call reached during the start-up itself
    // returns at once.
    sStarted = true;
    g_modlist = {sModSlots, 0, kModCapacity};
    // Goal types are registered only when the behaviour manager already exists; otherwise start-up
    // goes on without them.
    if (xBehaveMgr_GetSelf() != nullptr)
        zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory());
    // The order below is the list order: NCFG first so g_mod_config is set early, each startup
    // function beside the module that uses it (zNMEMsg_Startup before NMSG, HAZ_RegisterTypes
    // after NHAZ), and zNMEParFX_Startup between MSUP and SPWN.
    g_mod_config = make<zMODConfig>(sConfigMem, "NCFG");
    zNMEMsg_Startup();
    make<zMODMessage>(sMessageMem, "NMSG");
    make<zMODHazard>(sHazardMem, "NHAZ");
    HAZ_RegisterTypes();
    make<zMODSupport>(sSupportMem, "NSPR");
    g_mod_supple = make<zMODSupple>(sSuppleMem, "MSUP");
    zNMEParFX_Startup();
    make<zMODSpawner>(sSpawnerMem, "SPWN");
    g_mod_enemy = make<zMODEnemy>(sEnemyMem, "NMEC");
    g_mod_swimmer = make<Swimmer::zMODSwimmer>(sSwimmerMem, "Swim");
    zNMEBuckotron_HashAnimNames();
    make<zMODCritter>(sCritterMem, "CRIT");
    zNMECritter_HashAnimNames();
    zNMETurret_HashAnimNames();
    make<zMODStanEnemy>(sStanMem, "STAN");
    zNMEStandard_HashAnimNames();
    zNMEEssaly::HashAnims();
    zNMEKorvish_HashAnimNames();
    zNMEKorToo_HashAnimNames();
}

void zNMECentral_PowerOn() {
    // The previous run's modules kept pointers into its memory, which is gone.
    g_modlist = {};
    g_mod_config = nullptr;
    g_mod_enemy = nullptr;
    g_mod_supple = nullptr;
    g_mod_swimmer = nullptr;
    sStarted = false;
}

void zNMECentral_Shutdown() {
    if (g_mod_config != nullptr) {
        // Skipped when start-up never ran; otherwise the factory is freed and its pointer cleared
        // so a second shut-down does not free it again.
        delete g_mod_config->factory;
        g_mod_config->factory = nullptr;
    }
    // Only the count is cleared; the slots and module storage stay, and the next start-up
    // constructs its modules in the same storage.
    g_modlist.cnt = 0;
    sStarted = false;
}

void zNMECentral_ScenePrepare() {
    forAll([](zModule& m) { m.ScenePrepare(); });
}
void zNMECentral_SceneInit() {
    forAll([](zModule& m) { m.SceneInit(); });
}
void zNMECentral_ScenePostInit() {
    forAll([](zModule& m) { m.ScenePostInit(); });
}
void zNMECentral_SceneSetup() {
    forAll([](zModule& m) { m.SceneSetup(); });
}
void zNMECentral_ScenePostSetup() {
    forAll([](zModule& m) { m.ScenePostSetup(); });
}
void zNMECentral_SceneReset() {
    forAll([](zModule& m) { m.SceneReset(); });
}
void zNMECentral_SceneFinish() {
    forAll([](zModule& m) { m.SceneFinish(); });
}

void zNMECentral_Timestep(float dt) {
    forRunning([dt](zModule& m) { m.Timestep(dt); });
}
void zNMECentral_PostTimestep(float dt) {
    forRunning([dt](zModule& m) { m.PostTimestep(dt); });
}
void zNMECentral_RenderToBuckets() {
    forRunning([](zModule& m) { m.RenderToBuckets(); });
}
void zNMECentral_Render() {
    forRunning([](zModule& m) { m.Render(); });
}
void zNMECentral_PostRender() {
    forRunning([](zModule& m) { m.PostRender(); });
}

void zNMECentral_HudRender() {
    // Only one camera can be current for a RenderWare update, so the current one is ended first
    // and begun again at the very end.
    RwCamera* before = RwCameraGetCurrentCamera();
    if (before != nullptr)
        RwCameraEndUpdate(before);
    RwCamera* hud = zHud::HudCamera();
    RwCamera* game = globals.camera.render_camera;
    RpWorld* world = game != nullptr ? game->world : nullptr;
    // With no HUD or no game camera the HUD pass still runs, but with no camera begun for it.
    if (hud != nullptr && game != nullptr) {
        RwCameraSetRaster(hud, RwCameraGetRaster(game));
        RwCameraSetZRaster(hud, RwCameraGetZRaster(game));
        if (world != nullptr)
            RpWorldAddCamera(world, hud);
        RwCameraBeginUpdate(hud);
    }
    forRunning([](zModule& m) { m.HudRender(); }, true);
    // The set-up is undone in reverse: the update ends, the borrowed rasters are released and the
    // HUD camera leaves the world.
    if (hud != nullptr && game != nullptr) {
        RwCameraEndUpdate(hud);
        RwCameraSetRaster(hud, nullptr);
        RwCameraSetZRaster(hud, nullptr);
        if (world != nullptr)
            RpWorldRemoveCamera(world, hud);
    }
    if (before != nullptr)
        RwCameraBeginUpdate(before);
}

// ---- The support helpers --------------------------------------------------------------------

namespace {

float rand01() {
    // Scales a 32-bit random integer by 2 to the power -32, giving a value from 0 to 1.
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

} // namespace

void NMEC_MakeASplash(const xMat4x3* frame, int32_t kind, float size, float life) {
    if (frame == nullptr)
        return;
    if (size < 0.0f)
        size = 1.5f;
    if (life < 0.0f)
        life = 1.0f;
    // For example kind 9 becomes toxic (6) and kind -2 becomes water (0), so the hazard type stays
    // between 62 and 68.
    kind = kind > NME_SPLASH_TOXIC ? NME_SPLASH_TOXIC : (kind < 0 ? NME_SPLASH_WATER : kind);
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return;
    // A hazard whose type cannot be configured goes back to the pool rather than starting half set
    // up.
    if (haz->ConfigHelper(NME_SPLASH_HAZTYPE + kind) == 0) {
        haz->Discard();
        return;
    }
    haz->owner = nullptr;
    // The wave ring's sizes: start, end and current.
    zNMEHazardTypData& d = haz->typdata;
    // Worked case: a size of -1 becomes 1.5, so the ring starts at 0.75 and ends at 1.5; a size of
    // 0 leaves both the configured sizes untouched.
    if (size / 2.0f > 0.0f)
        d.kindF[0] = size / 2.0f;
    if (size > 0.0f)
        d.kindF[1] = size;
    d.radius = d.kindF[0];
    haz->TypData_RotMatSet(frame);
    // A life of 0 leaves the configured remaining time as it is, though Start still receives 0.
    if (life > 0.0f)
        haz->remaining = life;
    haz->Start(&frame->pos, life);
    haz->flags |= 0x10;
}

void NMEC_MakeASplash(const xVec3* pos, const xVec3* up, int32_t kind, float size, float life) {
    if (pos == nullptr)
        return;
    const xVec3 u = up != nullptr ? *up : g_Y3;
    xMat4x3 frame = {};
    frame.up = u;
    // Perpendicular to up; an up of three equal parts would give zero, so it faces +Z.
    xVec3 at = {u.y - u.z, u.z - u.x, u.x - u.y};
    if (at.length2() < 0.000001f)
        at = g_Z3;
    xVec3Normalize(&frame.at, &at);
    const xVec3& a = frame.at;
    const xVec3& w = frame.up;
    // right = at x up, completing the frame from the two vectors above; up itself is used as
    // given, not normalised.
    frame.right = {a.y * w.z - a.z * w.y, a.z * w.x - a.x * w.z, a.x * w.y - a.y * w.x};
    frame.pos = *pos;
    NMEC_MakeASplash(&frame, kind, size, life);
}

void NMEC_MakeASplash(const zPointerAsset* pointer, int32_t kind, float size, float life) {
    if (pointer == nullptr)
        return;
    // The pointer record holds one facing, about the vertical; its other two angles are 0.
    constexpr float kDegToRad = 3.14159265f / 180.0f;
    xMat3x3 rot;
    xMat3x3Euler(&rot, xDangleClamp(pointer->yaw.get() * kDegToRad), xDangleClamp(0.0f),
                 xDangleClamp(0.0f));
    xMat4x3 frame = {};
    frame.right = rot.up;
    frame.up = rot.at;
    frame.at = rot.right;
    frame.pos = {pointer->pos[0].get(), pointer->pos[1].get(), pointer->pos[2].get()};
    NMEC_MakeASplash(&frame, kind, size, life);
}

void NMEC_MakeASplash(const NMECSplashData* splash) {
    if (splash == nullptr)
        return;
    const int32_t kind = static_cast<int32_t>(splash->type);
    // A pointer wins over pos; setting[0] is the size and setting[1] the life.
    if (splash->pointer != nullptr)
        NMEC_MakeASplash(splash->pointer, kind, splash->setting[0], splash->setting[1]);
    else
        NMEC_MakeASplash(&splash->pos, nullptr, kind, splash->setting[0], splash->setting[1]);
}

void NMEC_GenSmooth(xVec3** ctrl, xVec3** out) {
    // The Catmull-Rom weights for the four t values are computed on the first call and reused;
    // each row sums to 1.
    static float weights[4][4];
    static bool ready = false;
    if (!ready) {
        static const float ts[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        for (int k = 0; k < 4; k++) {
            const float t = ts[k], t2 = t * t, t3 = t2 * t;
            weights[k][0] = -0.5f * t3 + t2 - 0.5f * t;
            weights[k][1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
            weights[k][2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
            // At t = 0.5 the row is (-0.0625, 0.5625, 0.5625, -0.0625); at t = 1 it is (0, 0, 1,
            // 0), so out[3] equals ctrl[2] exactly.
            weights[k][3] = 0.5f * t3 - 0.5f * t2;
        }
        ready = true;
    }
    for (int k = 0; k < 4; k++) {
        const float* w = weights[k];
        *out[k] = *ctrl[0] * w[0] + *ctrl[1] * w[1] + *ctrl[2] * w[2] + *ctrl[3] * w[3];
    }
}

float NMEC_aimVary(xVec3* dir, const xVec3* from, const xVec3* to, float spread, int32_t flags,
                   xVec3* aimPoint) {
    xVec3 d = *to - *from;
    if (flags & NME_AIM_FLAT)
        d.y = 0.0f;
    const float len = d.length();
    if (len < 0.001f) {
        if (len > 0.0f)
            xVec3Normalize(dir, &(d *= 100000.0f));
        else
            *dir = g_X3;
        if (aimPoint != nullptr)
            *aimPoint = *to;
        return len;
    }
    d /= len;
    float h, v = 0.0f;
    if (flags & NME_AIM_FIXED) {
        h = spread;
    } else {
        h = spread * (2.0f * rand01() - 1.0f);
        // The one-way vertical cases compare the whole flags word, so they apply only when no
        // other flag is set.
        if ((flags & (NME_AIM_UPDOWN1 | NME_AIM_UPDOWN2)) == (NME_AIM_UPDOWN1 | NME_AIM_UPDOWN2))
            v = spread * (2.0f * rand01() - 1.0f);
        else if (flags == NME_AIM_UPDOWN1)
            v = spread * rand01();
        else if (flags == NME_AIM_UPDOWN2)
            v = -spread * rand01();
    }
    // POSSIDE runs second, so with both flags set the offset ends positive.
    if (flags & NME_AIM_NEGSIDE)
        h = -std::fabs(h);
    if (flags & NME_AIM_POSSIDE)
        h = std::fabs(h);
    // +Y x d: not normalised, its length is d's horizontal part.
    const xVec3 side = {d.z, 0.0f, -d.x};
    // Worked case: from (0,0,0) to (10,0,0), spread 2, FIXED: d is (1,0,0), side (0,0,-1), the aim
    // point (10,0,-2), and the answer 10.
    const xVec3 aim = *to + side * h + g_Y3 * v;
    xVec3 toAim = aim - *from;
    xVec3Normalize(dir, &toAim);
    if (aimPoint != nullptr)
        *aimPoint = aim;
    // len is the distance after the FLAT flattening, not the full distance.
    return (flags & NME_AIM_RETAIMDIST) ? toAim.length() : len;
}

float NMEC_ds2_toCam(const xVec3* pos, xVec3* offset) {
    const xVec3 d = globals.camera.mat.pos - *pos;
    if (offset != nullptr)
        *offset = d;
    // Squared, so callers can compare against squared ranges without a square root.
    return d.length2();
}

void NMEC_MakeLightningInfo(int32_t kind, _tagLightningAdd* req) {
    struct preset {
        uint16_t count;
        float third, fourth, fifth, sixth, seventh;
        uint8_t rgba[4];
        float eighth;
    };
    static const preset presets[5] = {
        {4, 0.5f, 1.0f, 0.2f, 0.3f, 3.0f, {255, 255, 255, 120}, 1.0f},
        {10, 0.5f, 1.0f, 0.4f, 0.15f, 3.0f, {255, 0, 255, 80}, 1.0f},
        {10, 0.5f, 1.0f, 0.2f, 0.25f, 3.0f, {255, 0, 255, 180}, 1.0f},
        {10, 0.5f, 1.0f, 0.2f, 0.25f, 3.0f, {60, 150, 255, 128}, 1.0f},
        {16, 0.15f, 1.0f, 0.1f, 0.25f, 5.25f, {215, 220, 20, 128}, 0.25f},
    };
    if (req == nullptr)
        return;
    // Any kind outside 1 to 4, including negatives, falls back to preset 0.
    const preset& p = presets[kind >= 1 && kind <= 4 ? kind : 0];
    req->type = 3;
    req->flags = 0;
    req->mainTexture = xStrHash("lightning");
    req->branchTexture = xStrHash("lightning");
    // The first word ranges from 20 to 110; the second has a magnitude from 1280 to 13640 and a
    // sign taken from one random bit.
    req->callerWords[0] = 20.0f + 90.0f * rand01();
    float second = 1280.0f + 12360.0f * rand01();
    if (xrand_GenRandInt32() & 0x00800000u)
        second = -second;
    req->callerWords[1] = second;
    req->callerWords[2] = p.third;
    req->count = p.count;
    req->time = p.fourth;
    req->callerWord1 = p.fifth;
    req->thickness = p.sixth;
    req->density = p.seventh;
    for (int i = 0; i < 4; i++)
        req->color[i] = p.rgba[i];
    req->callerWord2 = p.eighth;
}
