// Game effects.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct RpWorld;

// Once at program start: the poppers' triangle weight tables (256, 256, 512, 512, 1024,
// 1024, 2048 and 4096 floats, and 2048 for the instant popper), kept for the whole run.
void zFX_GameInit();

// ---- Ribbon pool ---------------------------------------------------------------------------
// The scene's ribbons, lent to enemies, hazards, pickups and cutscenes so that nobody creates
// ribbons during play. Each owns a default configuration record that a borrower may replace.
class xFXRibbon;
// Scene initialisation: `count` ribbons (64 in every scene), all free, from the active heap.
// Without room on the heap the pool stays empty; once the memory level it was made on is
// popped it counts as empty too.
void zFXRibbonPoolInit(uint32_t count);
// A free ribbon, cleared of joints: the first free one without a fading trail, else the free
// one whose trail dies first; null when every ribbon is lent out (or the pool is empty).
xFXRibbon* zFXRibbonPoolNew();
// Gives the ribbon back (its trail keeps fading) and nulls the caller's pointer; a null
// pointer, or one that is not a ribbon of the pool, is ignored.
void zFXRibbonPoolDelete(xFXRibbon*& ribbon);
// Marks every ribbon free, those still held included.
void zFXRibbonPool_SceneReset();
// The pool, for tests and the effects that walk it.
uint32_t zFXRibbonPoolCount();
xFXRibbon* zFXRibbonPoolAt(uint32_t index);
bool zFXRibbonPoolInUse(uint32_t index);

// Scene exit: the engine hub's exit, every goo slot freed (a slot's own geometry belongs
// to its atomic and goes with it), poppers idle and unbound, the entrails forgotten.
void zFX_SceneExit(RpWorld* world);
// Scene reset: goo in use back to idle, poppers idle and unbound, entrails stopped (their
// next bubbles start at their current point) with empty accumulators.
void zFX_SceneReset();

struct zScene;
struct xEnt;
struct xModelInstance;
struct RpAtomic;
struct RpGeometry;

// ---- Goo -----------------------------------------------------------------------------------
// One goo slot: a goo model's own wobbling geometry and its freeze cycle
// (idle, freezing, frozen, melting), shared by every slot of its group.
struct zFXGooInstance {
    RpAtomic* atomic;
    int32_t group;
    xVec3* orig_verts;    // rest positions when enabled
    float* orig_uv;       // rest texture coordinates, two a vertex
    float time;           // seconds since the freeze started
    float timer;          // time at which the current state ends
    float w0, w2;         // base wobble amplitudes along x and z
    float warbc[4];       // amplitude x, frequency x, amplitude z, frequency z
    float state_time[4];  // idle, freezing, frozen, melting
    xVec3 center;         // the freeze point
    uint32_t state;       // 0 idle, 1 freezing, 2 frozen, 3 melting; ZFX_GOO_FREE when free
    float warb_time;      // the wobble's phase
    float alpha;          // progress of the current state, 0..1
    float min;            // squared radius of the visible crust
    float max;            // squared radius of the walkable frozen zone
    xVec3* ref_parent;    // the position the crust moves with, or null
    xVec3 pos_parent;     // that position's value at the freeze
    uint32_t pipeFlags;   // the model's pipe flags when enabled
    RpGeometry* geometry; // the slot's own prelit copy, or null
};
constexpr uint32_t ZFX_GOO_FREE = 0xDEADBEEF;
constexpr int ZFX_GOO_INSTANCES = 24;
extern zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];
// The object id of the scene's countdown text box.
constexpr uint32_t ZFX_GOO_TIMER_TEXTBOX = 0xCB37A3A4u;
// Wobble and durations of a newly enabled slot.
extern const float defaultGooWarbc[4]; // 0.25, 2, 0.25, 1.2
extern const float defaultGooTimes[4]; // 0.00001, 2, 15, 2

// Gives the model's atomic a goo slot (once per atomic; nothing when all 24 are taken). An
// unlit geometry gets a prelit-white copy of its own.
void zFXGooEnable(xModelInstance* model, int32_t group);
// Starts the freeze of the atomic's whole group at `point` (world space), the crust moving
// with `followed`; nothing unless the atomic's slot is idle. Snow falls at full strength.
void zFXGooFreeze(RpAtomic* atomic, const xVec3* point, xVec3* followed);
// The goo events of an entity's slot: the frozen duration of its group, its own wobble, and
// melting a frozen group at once.
void zFXGooEventSetFreezeDuration(xEnt* ent, float seconds);
void zFXGooEventSetWarb(xEnt* ent, const float* warb);
void zFXGooEventMelt(xEnt* ent);
// One slot's frame: its state, its wobble and the countdown.
void zFXGooUpdateInstance(zFXGooInstance* goo, float dt);
// The render callback of goo atomics: the model, then its icy crust while it is not idle.
RpAtomic* zFXGooRenderAtomic(RpAtomic* atomic);
// Scene set-up: every goo slot free, the countdown text box and the crackle sound found,
// every popper idle and unbound.
void zFXGooSceneSetup();
// The scene's countdown text (two digits) while a freeze runs.
const char* zFXGooTimerText();

// Entrails: bubble wakes that stream from a bone of the scene's models named like one of
// seven built-in kinds, while the model is visible and the camera near. The scene set-up
// binds them (one per matching kind, in object order, then kind order); every frame
// update_entrails emits each one's share of bubbles along the path its point moved.
void setup_entrails(zScene& scene);
void update_entrails(float dt);
struct xEnt;
struct zFXEntrail {
    uint16_t flags; // bit 0: emitted last frame, the last point is valid
    uint16_t type;  // row of the kinds' table
    xEnt* ent;
    xVec3 last_pos;
    xVec3 last_vel;
    float accumulator; // fractional bubbles
};
// The bound entrails of the scene (null and 0 when none).
extern zFXEntrail* entrails;
extern uint32_t entrails_size;
// The kinds' table (seven rows).
struct zFXEntrailType {
    const char* name;
    uint32_t bone;
    float rate;     // bubbles a second
    float distance; // from the camera, beyond which it stops
    xVec3 offset;
    xVec3 pos_rnd;
    xVec3 vel;
    xVec3 vel_rnd;
};
constexpr uint32_t ZFX_ENTRAIL_TYPES = 7;
extern const zFXEntrailType entrail_types[ZFX_ENTRAIL_TYPES];
// One entrail's frame.
void zFXEntrailUpdate(zFXEntrail& e, float dt);

// The effects' per-frame update: the goo slots in use, the running poppers (finishing
// those whose time is up), the entrails, then the engine hub's rings, ribbons and auras.
void zFXUpdate(float dt);

// ---- Bubble bursts and trails --------------------------------------------------------------
// Each spawner turns one call into arrays of positions and velocities (on the temporary
// stack, so none are made when it has no room) and hands them to the bubble tank; a null
// spread takes the default table. r below is a draw in [-0.5, 0.5), one per axis.

// The default spreads.
extern xVec3 bubbletrail_pos_rnd;     // 0.25 each
extern xVec3 bubbletrail_vel_rnd;     // 0.25 each
extern xVec3 zfx_bubblehit_pos_rnd;   // 0.25 each
extern xVec3 zfx_bubblehit_vel_rnd;   // 6 each
extern float zfx_bubblehit_vel_scale; // 1

// Over the whole sphere: at `radius` from the centre, moving outward at `speed`, plus
// velJitter x r per axis.
void zFX_SpawnBubbleBlast(const xVec3* centre, uint32_t n, float radius, float speed,
                          float velJitter);
// From the centre, n evenly spaced directions (2 pi i / n, plus angleJitter x r) in the plane
// normal to `axis`, at `speed`, jittered by velJitter x r (a quarter of it along the axis).
void zFX_SpawnBubbleRing(const xVec3* centre, uint32_t n, float angleJitter, float speed,
                         float velJitter, const xVec3* axis);
// The ring around the vertical, starting 0.2 above the point.
void zFX_SpawnBubbleSlam(const xVec3* point, uint32_t n, float angleJitter, float speed,
                         float velJitter);
struct xSphere;
// Random points of the sphere's surface, moving straight out at `speed`.
void zFX_SpawnBubblesOnSphere(int n, const xSphere* sphere, float speed);
// A burst: the point plus posSpread x r; `speed` in a random direction plus velSpread x r.
void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n, const xVec3* posSpread,
                        const xVec3* velSpread, float speed);
// The burst with the default hit spreads and speed.
void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n);
// Along p0-p1 with velocities along q0-q1 at the same fraction, each plus its spread; the
// bubbles' size is `size`.
void zFX_SpawnBubbleTrail(const xVec3* p0, const xVec3* p1, const xVec3* q0, const xVec3* q1,
                          uint32_t n, const xVec3* posSpread, const xVec3* velSpread, float size);
// Along p0-p1, velocities from the spread alone.
void zFX_SpawnBubbleTrail(const xVec3* p0, const xVec3* p1, uint32_t n, const xVec3* posSpread,
                          const xVec3* velSpread);
// At the point plus the spread, velocities from the spread alone.
void zFX_SpawnBubbleTrail(const xVec3* point, uint32_t n, const xVec3* posSpread,
                          const xVec3* velSpread);
// The point form with the default trail spreads.
void zFX_SpawnBubbleTrail(const xVec3* point, uint32_t n);
// The point form into the menu-bubble tank.
void zFX_SpawnBubbleMenuTrail(const xVec3* point, uint32_t n, const xVec3* posSpread,
                              const xVec3* velSpread);
struct tweak_info;
// Developer tweak: 50 bubbles 1.2 units ahead of the current camera (none without one).
void on_spawn_bubble_wall(const tweak_info&);
// The debug menu's entry for it: the callback and nine words of settings, all zero. The
// first scene set-up of a run fills it.
struct zFXTweakRecord {
    void (*callback)(const tweak_info&);
    uint32_t words[9];
};
inline zFXTweakRecord bubble_wall_tweak{};

// The second character's stun: three expanding rings at the position (fewer when the
// engine's eight ring places are taken).
void zFXDorrelStun(const xVec3* position);
struct xFXRing;
// Their records, in creation order.
extern const xFXRing sDorrelStunRing[3];

// ---- Poppers -------------------------------------------------------------------------------
// A popper grows a model from nothing or fades it out in bubbles sampled over its surface
// by area, or streams bubbles off it until stopped. Eight poppers, plus one for instant
// bursts over one model instance.
struct popper_data {
    int32_t mode; // 0 idle, 1 pop off, 2 pop on, 3 continuous spawn
    xEnt* ent;    // kept when idle, so its weights serve again
    RpAtomic* atomics[4];
    uint32_t atomic_count;
    float time;
    float duration;
    union {
        xVec3 scale;       // pop on: the first instance's scale before
        uint32_t depthBits; // pop off: its pipe flags & 0x30000 before
    } saved;
    float density;
    float base_speed;
    float pos_rnd;
    float vel_rnd;
    float accumulator;
    float radius;
    float area;
    int32_t triangles;
    int32_t weight_max;
    float* weight;
};
constexpr int ZFX_POPPERS = 8;
extern popper_data poppers[ZFX_POPPERS];
extern popper_data instantPopper;
extern const uint16_t popper_weight_sizes[ZFX_POPPERS];

// The pop of an entity shown (on) or hidden (off) in bubbles: density 0 means 200, duration 0
// means 0.25 s, a negative one an instant burst. Nothing for a model without usable geometry,
// a chain whose scales differ by more than 0.1, or with no idle popper large enough.
void zFXPopOn(xEnt* ent, float density, float duration);
void zFXPopOff(xEnt* ent, float density, float duration);
// Bubbles streaming off the model at `rate` a second (0 means 200) until stopped; the stop
// ends whatever the entity's popper runs, with that effect's end state.
void zFXBubbleSpawnStart(xEnt* ent, float rate);
void zFXBubbleSpawnStop(xEnt* ent);
// One instant burst of still bubbles over one model instance (not its chain).
void zFXPopOnOffAtomic(xModelInstance* model, float density);
// The pop an entity's show or hide event may ask for: its first parameter rounds to 77 and
// the next two are the pop's values; any other parameter asks for none.
inline void zFXPopFromEvent(xEnt* e, const float* param, bool on) {
    if (param == nullptr || static_cast<int>(param[0] + 0.5f) != 77)
        return;
    if (on)
        zFXPopOn(e, param[1], param[2]);
    else
        zFXPopOff(e, param[1], param[2]);
}

// The poppers' own steps, open for the tests: the weighing of the bound entity's chain
// (false without triangles, or with more than the weight table holds), one popper's frame (mode 3 streams; modes 1
// and 2 advance and fade or grow, the caller finishes them), a batch of n bubbles over the
// weighed surface, a point sampled by area, a triangle's three world corners and normals
// (false for a triangle naming a vertex the geometry lacks), and the skinning of listed
// vertices (influences naming a bone the skin or the instance lacks are left out).
bool setup_popper_emitter(popper_data& p);
void update_popper(popper_data& p, float dt);
void emit_popper_bubbles(popper_data& p, uint32_t n, float size, float speed);
bool random_surface_point(xVec3& position, xVec3& normal, const popper_data& p);
bool eval_tri(xVec3 positions[3], xVec3 normals[3], const xModelInstance& model, int32_t triangle);
struct RpSkin;
struct RwV3d;
struct xMat4x3;
void SkinXformVertAndNormal(xVec3* positions, xVec3* normals, const RwV3d* verts,
                            const RwV3d* vertNormals, const xMat4x3* matrices, uint32_t matrixCount,
                            const RpSkin* skin, const uint16_t* list, uint32_t count);
