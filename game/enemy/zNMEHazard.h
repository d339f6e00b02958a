// Enemy hazards: projectiles, blasts and the player's gauntlet, kept in one fixed pool.
// The pool hands out and walks its records, and the hazard module's per-frame pass counts
// their lives down and updates those whose type has a handler; of the handlers only the
// player's gauntlet charge is built. The other types (moving, hitting, their ends) and the
// hazards' models and drawing come with the enemy hazards.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xVec3.h"

#include <cstdint>

struct xEnt;
struct xModelInstance;

// Hazard types (en_haztyp) named outside the enemy code.
enum : int32_t {
    HAZ_TYPE_REFLECTED = 69, // an enemy projectile sent back by the player ("fx_reflect_v1")
    HAZ_TYPE_GAUNTLET = 70,  // the upgraded bubble bash's gauntlet ("vq_gauntlet.dff")
    HAZ_TYPE_THROWN = 71,    // the item of a hammer throw
};

// Hazard flags.
enum : uint32_t {
    HAZ_FLAG_DISCARD = 0x4,          // removed by the module's next step
    HAZ_FLAG_UPDATE = 0x80,          // the type's update runs every frame
    HAZ_FLAG_VISIBLE = 0x100,        // drawn
    HAZ_FLAG_FIRST_PASS = 0x200,     // drawn in the first render pass
    HAZ_FLAG_REFLECTABLE = 0x400000, // a projectile the player's upgraded melee can send back
};

constexpr int32_t HAZ_POOL_SIZE = 128;
constexpr int32_t HAZ_TYPE_COUNT = 72;

class zNMEHazard;
// A launcher's listener on one hazard: told (note 0) when the pool discards it.
class HAZNotify {
  public:
    virtual int32_t Notify(int32_t note, zNMEHazard* hazard) = 0;

  protected:
    ~HAZNotify() = default;
};

// A hazard type's handler: one object per type, reached by the type number.
class zNMEHazardType {
  public:
    virtual ~zNMEHazardType() = default;
    // Sets a freshly cleared hazard up as this type; nonzero on success.
    virtual int32_t Configure(zNMEHazard* haz) = 0;
    // One frame of the hazard, before the module counts its life down.
    virtual void Update(zNMEHazard* haz, float dt) = 0;
};

class zNMEHazard {
  public:
    int32_t type = 0;
    uint32_t flags = 0;
    xVec3 pos = {};
    float life = 0.0f;      // seconds: the span the elapsed fraction is measured against
    float remaining = 0.0f; // seconds left, counted down to -1 by the module
    float fraction = 0.0f;  // 1 - remaining / life, 0..1, set before each update
    HAZNotify* notify = nullptr;
    xMat3x3 rot = {};
    xModelInstance* model = nullptr;
    xEnt* launcher = nullptr; // may be null
    float colRadius = 0.0f;

    // The gauntlet's own data.
    struct Gauntlet {
        xEnt* attached = nullptr;
        xVec3 offset = {}; // in the attached entity's model frame
        xVec3 angPlayer = {};
        xVec3 angEnt = {};
        uint32_t flags = 0;
        int32_t state = 0; // 0 ticking, 1 after the explosion
    } gauntlet;
    // The reflected projectile's own data.
    struct Reflected {
        xVec3 target = {};
    } reflected;

    // Makes the record a hazard of the type, through the type's handler when it has one
    // (a registered configure first); the music-note types (52 to 55) have none yet and
    // fail; any other type is the type stored. Nonzero on success; a failure marks the
    // record for discard.
    int32_t ConfigHelper(int32_t type);
    // The hazard's rotation; turned to look along a direction; moved.
    void TypData_RotMatSet(const xMat3x3* m);
    void OrientToDir(const xVec3* dir, int32_t);
    void PosSet(const xVec3* p);
    // Turns the hazard into another type; it keeps its position.
    void Reconfigure(int32_t type);
    // Puts the hazard in flight at pos with the life in seconds (negative: no limit).
    void Start(const xVec3* pos, float life);
    // Gives the record back to the pool; its listener hears note 0 first.
    void Discard();

    // Bookkeeping of the pool.
    bool acquired = false;
    bool inFlight = false;
};

// A free hazard of the pool, or null when the pool is full.
zNMEHazard* HAZ_Acquire();
// Calls cb for each hazard in flight that carries all of the flags (every one for 0), in pool
// order, until cb answers false.
void HAZ_Iterate(bool (*cb)(zNMEHazard&, void*), void* data, uint32_t flags);
// The handler that configures a type (nonzero on success); null takes it away.
void HAZ_RegisterConfigure(int32_t type, int32_t (*configure)(zNMEHazard& haz));
// Empties the pool (scene start, reset and exit).
void HAZ_Reset();
// The handler of a hazard type, or null (a type outside 0..71, or one not built yet).
zNMEHazardType* HAZ_TypeHandler(int32_t type);

// The hazard module's per-frame pass, type by type and in pool order within a type: a
// record marked for discard is given back; a started one that wants updates runs its
// type's update with its elapsed fraction set; then its remaining life is counted down by
// dt, not below -1.
void zMODHazard_Timestep(float dt);
