// Level-placed particle generators: the "Effect:particle_generator" dynamic assets, the four
// particle systems they belong to, and the shared table the systems' runs are cut from.
//
// At scene enter every generator asset is handed to the system its record names; the system
// makes the generator (or drops it), and the table is sorted by system, then asset order, so
// that each system owns one run of it. The scene reaches the systems through zParticle.h's
// seven entry points; a system answers only those its handler mask asks for.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xVec3.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xEnt;
struct xBaseKind;

// The record as it lies in the pack (big-endian, used in place). The system's own part
// follows at 0x68, then the links.
struct zParticleAsset {
    be<uint32_t> id;
    uint8_t baseType;
    uint8_t linkCount;
    be<uint16_t> baseFlags;
    be<uint32_t> type; // xStrHash("Effect:particle_generator")
    be<uint16_t> version;
    be<uint16_t> handle;
    uint8_t flags; // bit 0: on after a reset
    uint8_t pad11[2];
    uint8_t volumeFlags; // bit 0: emit from the surface (edge) only
    be<float> rate;      // particles a second
    be<uint32_t> texture;
    uint8_t attachMode; // 0 fixed, 1 entity, 2 entity tag
    uint8_t pad1D;
    uint8_t volumeKind; // 0 point, 1 sphere, 2 circle, 3 line, 4 model
    uint8_t system;     // index into the system registry
    be<float> offsetPos[3];
    be<float> offsetAngles[3]; // given to xMat3x3Euler in this order
    be<uint32_t> attachEntity;
    uint8_t bone;
    uint8_t pad3D[31];
    uint8_t volume[12]; // laid out by volume kind (zParticleLocator.h)
};
static_assert(sizeof(zParticleAsset) == 0x68);

constexpr uint32_t ZPARTICLE_ASSET_SIZE = 0x68;
constexpr uint8_t ZPARTICLE_GENERATOR_BASE_TYPE = 124;
constexpr int32_t ZPARTICLE_SYSTEM_COUNT = 4;
constexpr int32_t ZPARTICLE_SPARE_GENERATORS = 128;
constexpr uint8_t ZPARTICLE_VOLUME_KINDS = 5;
constexpr uint8_t ZPARTICLE_ATTACH_MODES = 3;

// The event callback's entry points, one bit each in a system's handler mask.
enum : uint32_t {
    ZPARTICLE_HANDLE_SCENE_ENTER = 0x01,
    ZPARTICLE_HANDLE_SCENE_EXIT = 0x02,
    ZPARTICLE_HANDLE_SETUP = 0x04,
    ZPARTICLE_HANDLE_RESET = 0x08,
    ZPARTICLE_HANDLE_UPDATE = 0x10,
    ZPARTICLE_HANDLE_PRE_RENDER = 0x20,
    ZPARTICLE_HANDLE_RENDER = 0x40,
};
constexpr int32_t ZPARTICLE_HANDLER_SETS = 7;

class zParticleGenerator;

class zParticleSystem {
  public:
    int32_t index = 0;
    uint32_t handlers = 0;
    zParticleGenerator** generators = nullptr; // this system's run of the shared table
    int32_t generator_count = 0;

    zParticleSystem(int32_t idx, uint32_t mask) : index(idx), handlers(mask) {}

    // The generator for the asset (its record holds at least the common part and this
    // system's part), or null when none is made.
    virtual zParticleGenerator* create_generator(const zParticleAsset& asset, xAssetView view) = 0;
    virtual void destroy_generator(zParticleGenerator*) {}
    virtual void scene_enter() {}
    virtual void scene_exit() {}
    virtual void setup() {}
    virtual void reset() {}
    virtual void update(float) {}
    virtual void pre_render() {}
    virtual void render() {}
    virtual int32_t get_ordering(int32_t& order, int32_t) {
        order = 0;
        return 0;
    }
    // Bytes of this system's part of the asset record.
    virtual int32_t get_asset_size() const = 0;
};

// System 0: makes no generators.
class zParticleSystemDummy : public zParticleSystem {
  public:
    zParticleSystemDummy() : zParticleSystem(0, 0) {}
    zParticleGenerator* create_generator(const zParticleAsset&, xAssetView) override {
        return nullptr;
    }
    int32_t get_asset_size() const override { return 0; }
};

enum : uint32_t {
    ZPARTICLE_GENERATOR_ON = 0x1,
};

// The base of every generator. The scene finds it by its base (filed under its id), so
// events and links reach it like any other object.
class zParticleGenerator : public xBase {
  public:
    const zParticleAsset* asset = nullptr;
    uint32_t flags = 0;      // bit 0: on
    int32_t asset_order = 0; // its place among the scene's generator assets
    uint32_t asset_size = 0; // bytes of the record really there

    virtual void reset();
    virtual void activate();
    virtual void deactivate();

    // The base from the asset (base type 124, the event handler, the links after the
    // system's part when they fit) and the object filed under its id.
    void create(zParticleSystem& system, const zParticleAsset& asset, xAssetView view);

    static int32_t event_handler(xBase* from, xBase* to, uint32_t event, const float* param,
                                 xParamWidget widget, uint32_t widgetID);
    // Turns the direction by a random rotation: three angles each in [-angle/2, angle/2).
    static void perturb_dir(xVec3& dir, float angle);
    // The entity of attach modes 1 and 2: the scene object of the asset's attach id when it
    // is an entity with a model; else null.
    static xEnt* get_attach_entity(const zParticleAsset& asset);
};

// The row generators are created by (the framework makes them; the scene's creation tables
// do not name it).
extern const xBaseKind zParticleGeneratorKind;
