// Enemy hazards: projectiles, blasts and the player's gauntlet, kept in one fixed pool.
// Today the pool hands out and walks its records; what each hazard type does in flight
// (moving, hitting, its life running out, its end) comes with the enemy hazards.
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
    HAZ_FLAG_REFLECTABLE = 0x400000, // a projectile the player's upgraded melee can send back
};

constexpr int32_t HAZ_POOL_SIZE = 64;
constexpr int32_t HAZ_TYPE_COUNT = 72;

class zNMEHazard;
// A launcher's listener on one hazard: told (note 0) when the pool discards it.
class HAZNotify {
  public:
    virtual int32_t Notify(int32_t note, zNMEHazard* hazard) = 0;

  protected:
    ~HAZNotify() = default;
};

class zNMEHazard {
  public:
    int32_t type = 0;
    uint32_t flags = 0;
    xVec3 pos = {};
    float life = 0.0f;      // seconds; negative: no limit
    float remaining = 0.0f; // seconds left
    float fraction = 0.0f;  // 1 - remaining / life, 0..1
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
    } gauntlet;
    // The reflected projectile's own data.
    struct Reflected {
        xVec3 target = {};
    } reflected;

    // Makes the record a hazard of the type; nonzero on success. A type whose handler is
    // registered is configured by it; the music-note types (52 to 55) have none yet and
    // fail; any other type is the type stored.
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

// The handler that configures a type (nonzero on success); null takes it away.
void HAZ_RegisterConfigure(int32_t type, int32_t (*configure)(zNMEHazard& haz));
// A free hazard of the pool, or null when the pool is full.
zNMEHazard* HAZ_Acquire();
// Calls cb for each hazard in flight that carries all of the flags (every one for 0), in pool
// order, until cb answers false.
void HAZ_Iterate(bool (*cb)(zNMEHazard&, void*), void* data, uint32_t flags);
// Empties the pool (scene start and exit).
void HAZ_Reset();
