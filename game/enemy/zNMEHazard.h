// Enemy hazards: projectiles, blasts, splats and waves, kept in one fixed pool of 128
// records. A record holds what every hazard has (type, owner, listener, flags, position,
// life, model, spin) and a type data area; all behaviour lives in the handler object of the
// record's type (0 to 71), one object a type, reached through GlobalData::haztypeHandlers.
// The hazard module "NHAZ" updates and draws every started hazard each frame.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xVec3.h"
#include "core/mem/xOrdArray.h"
#include "game/enemy/zNMECentral.h"

#include <cstdint>

struct xBase;
struct xBound;
struct xEnt;
struct xModelInstance;
struct xParabola;
struct xShadowCache;
struct xShadowSimpleCache;
struct xSweptSphere;
class xFXRibbon;
struct zLightning;

// Hazard types (en_haztyp) named outside the hazard code.
enum : int32_t {
    HAZ_TYPE_REFLECTED = 69, // an enemy projectile sent back by the player ("fx_reflect_v1")
    HAZ_TYPE_GAUNTLET = 70,  // the upgraded bubble bash's charge ("vq_gauntlet.dff")
    HAZ_TYPE_THROWN = 71,    // the blast of the bubble bowl and the hammer throw
};

// Hazard flags.
enum : uint32_t {
    HAZ_FLAG_INUSE = 0x1,
    HAZ_FLAG_STARTED = 0x2,
    HAZ_FLAG_DISCARD = 0x4,         // removed by the module's next pass
    HAZ_FLAG_FIRSTFRAME = 0x8,      // not updated yet since Start
    HAZ_FLAG_RECONFIGURED = 0x20,   // keeps the first-frame flag one frame more
    HAZ_FLAG_ONESHOT = 0x40,        // a kind's mark for this frame
    HAZ_FLAG_UPDATE = 0x80,         // the type's update runs every frame
    HAZ_FLAG_VISIBLE = 0x100,       // drawn
    HAZ_FLAG_FIRST_PASS = 0x200,    // drawn once in the main pass, else twice in the post pass
    HAZ_FLAG_ADDITIVE = 0x400,      // drawn adding to the frame
    HAZ_FLAG_UNLIT = 0x800,         // no light kit
    HAZ_FLAG_TIMED = 0x1000,        // discarded when its life has run out (one grace frame)
    HAZ_FLAG_HURTS_PLAYER = 0x2000, // hurts the player on contact
    HAZ_FLAG_SPIN_A = 0x4000,       // with SPIN_B: the spin matrix turns the model each update
    HAZ_FLAG_SPIN_B = 0x8000,       //
    HAZ_FLAG_MISSILE_TARGET = 0x10000,
    HAZ_FLAG_LOBBED = 0x20000,    // a lobbed kind's mark for this frame
    HAZ_FLAG_HIT_SOLID = 0x40000, // the sweep met geometry or an entity, not a simple object
    HAZ_FLAG_KIND_HIT = 0x80000,
    HAZ_FLAG_UVSCROLL = 0x100000, // the type's texture coordinates scroll
    HAZ_FLAG_MISSILE_KILLS = 0x200000,
    HAZ_FLAG_REFLECTABLE = 0x400000, // the player's attack bound can strike it
    HAZ_FLAG_GLOW_OPAQUE = 0x1000000,
    HAZ_FLAG_GLOW_BLEND = 0x2000000,
    HAZ_FLAG_FRIENDLY_FIRE = 0x4000000, // hurts the enemies its sweeps meet
    HAZ_FLAG_HURTS_OBJECTS = 0x8000000, // sends Hit to the world objects its sweeps meet
    HAZ_FLAG_LIFE_OUT = 0x10000000,     // the grace frame of a timed life
    HAZ_FLAG_BLAST_TOLD = 0x40000000,
};

constexpr int32_t HAZ_POOL_SIZE = 128;
constexpr int32_t HAZ_TYPE_COUNT = 72;

// What a listener is told.
enum en_haznote : int32_t {
    HAZ_NOTE_DISCARD = 0,     // the hazard is removed: drop every pointer to it
    HAZ_NOTE_RESET = 1,       // the scene is reset (the discard follows)
    HAZ_NOTE_HIT_PLAYER = 2,  // a blast reached the player
    HAZ_NOTE_RECONFIGURE = 3, // the hazard took another type in place
};

class zNMEHazard;

// A launcher's listener on one hazard.
class HAZNotify {
  public:
    virtual int32_t Notify(int32_t note, zNMEHazard* hazard) = 0;

  protected:
    ~HAZNotify() = default;
};

// A hazard sound: group name, mode (2: keep the handle of the looping sound), the play flags
// (0x1000: the sound follows with the hazard's velocity) and the group found at post-init.
struct HAZSoundTable {
    const char* group;
    uint32_t mode;
    uint32_t playFlags;
    struct xSndGroup* handle; // null when the group is missing
};

// The texture scroll of a type whose model scrolls its texture coordinates: the speeds the
// kind sets, the atomic scrolled, its unscrolled coordinates (copied at post-init) and the
// current offsets, in (-1, 1).
struct HAZUVAnimInfo {
    float speedU, speedV;
    uint32_t flags;
    void* atomic; // RpAtomic
    float* uvCopy;
    int32_t count;
    float offU, offV;
};

// A simple shadow's settings.
struct HAZShadowProps {
    float opacity;
    float fadeDist;
    float size;
    float range;
    int32_t refresh;
    float fadeBias;
};

// A hazard type's handler: one object a type; it keeps no state of one hazard.
class zNMEHazardType {
  public:
    int32_t type = 0;
    void* model = nullptr; // RpAtomic, found at post-init; null: none
    uint32_t spare = 0;
    HAZUVAnimInfo* uvinfo = nullptr;
    const HAZShadowProps* shadprops = nullptr;
    void* shadowTexture = nullptr; // RwTexture
    HAZSoundTable* sndtab = nullptr;
    uint8_t flags = 0; // 0x80: a Configure of this type has failed

    virtual ~zNMEHazardType() = default;
    virtual void ScenePrepare() {}
    virtual void SceneFinish() {}
    virtual void ScenePostInit() {}
    // Sets a record that has taken this type up; nonzero on success.
    virtual int32_t Configure(zNMEHazard*) { return 0; }
    virtual void Cleanup(zNMEHazard*) {}
    virtual void Update(zNMEHazard*, float) {}
    // A sweep or capsule test met something: cls the class tested (1, 2 level and entities,
    // 4 enemies, 8 one bound, 16 the player's bound), time the seconds until the contact.
    virtual void CollideResponse(zNMEHazard*, int32_t, const xSweptSphere*, float) {}
    virtual void Render(zNMEHazard*) {}
    virtual void CloneRenderPrep() {}
    virtual void CloneRender(zNMEHazard**, int32_t) {}
    virtual void CloneRenderDone() {}
};

// The type data every handler shares, and the kinds' own parts.
struct zNMEHazardTypData {
    float kindF[2];
    float radius;
    xVec3 vel;
    uint32_t kindW[2];
    xVec3 impact; // the parabola's point at the impact
    xVec3 normal; // from the contact to the sweep sphere's centre
    xParabola* parabola;
    uint8_t stagClasses; // bit 0 class 1, bit 1 class 2, bit 2 class 4
    int32_t stagCount;
    int32_t stagPhase;
    uint32_t kindW2[6];
    xFXRibbon* ribbons[4];
    uint32_t kindW3;
    zLightning* lightnings[4];
    uint32_t kindW4;
    xShadowCache* shadCache;
    xShadowSimpleCache* simpShad;
    int32_t shadCount;
    int32_t sound;
    uint32_t kindW5[2];
    // The gauntlet charge's: what it sticks to, where in its frame, the two orientations
    // when it stuck, its state (0 ticking, 1 after the explosion), its sizes and the player's
    // hold on it.
    struct Gauntlet {
        xEnt* attached;
        xVec3 offset;
        xVec3 angPlayer;
        xVec3 angEnt;
        int32_t state;
        float size[3];
        int32_t jointCount;
        uint32_t flags;
    } gauntlet;
};

class zNMEHazard {
  public:
    int32_t type = 0;
    xBase* owner = nullptr; // the launcher; may be null
    HAZNotify* notify = nullptr;
    uint32_t spare = 0;
    uint32_t flags = 0;
    xVec3 pos = {};
    uint32_t options = 0; // bit 0: the launch sound is not played
    float life = 0.0f;
    float remaining = 0.0f;
    float fraction = 0.0f; // 1 - remaining / life in [0, 1], set before each update
    xModelInstance* model = nullptr;
    uint32_t kindW[3] = {};
    xMat3x3 spin = {};
    zNMEHazardTypData typdata = {};

    // Stores the type and runs its handler's Configure; on failure (0) the handler is marked
    // failed and the record marked for discard. A type outside 0..71 fails.
    int32_t ConfigHelper(int32_t type);
    // The model's rotation: copied; turned to look along a direction (spin: one turn a
    // second of age about it). A near-zero direction changes nothing.
    void TypData_RotMatSet(const xMat3x3* m);
    void OrientToDir(const xVec3* dir, int32_t spin);
    // Copies the position (when given) into the record, then the record's into the model.
    void PosSet(const xVec3* p);
    // A life above 0 becomes the remaining life; the life is then the remaining life. The
    // position (when given) is taken. Started, first frame.
    void Start(const xVec3* pos, float life);
    // Removes a live hazard at once: its listener hears note 0, its handler cleans it up.
    void Discard();
    // Gives a live hazard another type in place, keeping owner, listener and position; the
    // listener hears note 3. On failure the record is marked for discard with its listener
    // kept, so the discard still tells it. Not started: the caller starts it.
    int32_t Reconfigure(int32_t type);
    // The frame-spread parabola sweep of a projectile; always 0.
    int32_t StaggeredCollide();
    // One parabola sweep against class 1, 2 (level and entities) or 4 (enemies).
    void StagColGeneral(int32_t cls);
    // One swept sphere against one bound (player: class 16 and the player sphere's radius
    // added, else 8); 1 when the handler's response was called.
    int32_t ColTestCapsule(const xBound* bound, const xVec3* start, float radius, const xVec3* vel,
                           float span, int32_t player);
};

namespace GlobalData {
extern zNMEHazard hazards[HAZ_POOL_SIZE];
extern int32_t cnt_activehaz;
extern st_XORDEREDARRAY workinglistofhazards;
extern zNMEHazardType* haztypeHandlers[HAZ_TYPE_COUNT];
extern zNMEHazard* haz_uvAnimQue[HAZ_TYPE_COUNT];
} // namespace GlobalData

// The first free record, zeroed and in use (the live count raised); null when all 128 live.
zNMEHazard* HAZ_Acquire();
// Calls cb for every live, started hazard past its first frame and not marked for discard
// that carries all of the flags, in pool order, until cb answers false.
void HAZ_Iterate(bool (*cb)(zNMEHazard&, void*), void* data, uint32_t flags);
// The handler of a type, or null for a type outside 0..71.
zNMEHazardType* HAZ_TypeHandler(int32_t type);
// Builds the 72 handlers (once) and fills the type table with them, dropping every stand-in
// configure registered before.
void HAZ_RegisterTypes();
// A configure that stands in for a type's own (tests and tools); null puts the type's
// handler back.
void HAZ_RegisterConfigure(int32_t type, int32_t (*configure)(zNMEHazard& haz));
// Zeroes the pool and the live count.
void HAZ_Reset();
// The working list's order: by type, then by address.
int32_t HAZ_ord_sorttest(void* a, void* b);

// The frame time the hazards count in: 0.02 s at 50 Hz, else 1/60 s.
float HAZ_FrameTime();

// The hazard module "NHAZ".
class zMODHazard : public zModule {
  public:
    void ScenePrepare() override;
    void SceneFinish() override;
    void ScenePostInit() override;
    void SceneReset() override;
    void Timestep(float dt) override;
    void Render() override;
    void PostRender() override;
    void ModulePrepUse() override;
    // pass 1: the main pass (hazards with 0x200, once); 0: the post pass (the others, back
    // faces first).
    void RenderGenerally(int32_t pass);
};

// The module's per-frame pass, without the module object (tests and the benchmark).
void zMODHazard_Timestep(float dt);

// The shrapnel the hazard kinds launch, by index (0 none): the asset id found at post-init,
// 0 where the name is empty or the asset missing. Launched only through the shrapnel
// service's launch callback for that id.
constexpr int32_t HAZ_SHRAPNEL_COUNT = 14;
uint32_t HAZ_ShrapnelId(int32_t index);
// Bursts the model into the shrapnel of that index through the shrapnel service's launch
// callback for its asset; nothing when the asset is missing or the service has no callback.
void HAZ_ShrapnelLaunch(int32_t index, xModelInstance* model, const xVec3* vel);
