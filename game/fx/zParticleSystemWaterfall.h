// The waterfall's three particle systems (generator systems 1 to 3): falling, stretching
// sheets; growing, spinning mist puffs drifting away from the foot; splash drops on
// ballistic arcs. Generators emit at their asset's rate from their locator into the particle
// batcher, which runs the systems' particle updates in its pre-render pass; those move,
// cull and write the particles into tank blocks.
#pragma once

#include "core/particle/xParticleBatch.h"
#include "game/fx/zParticleGenerator.h"
#include "game/fx/zParticleLocator.h"

#include <cstdint>

// The systems' parts of the generator record, at 0x68 (big-endian, used in place).
struct zParticleWaterfallAsset {
    be<uint32_t> flags; // bit 0: the direction is in the locator's frame
    be<float> width[2];
    be<float> speed[2];
    be<float> dirA; // about the vertical axis
    be<float> dirB; // elevation, positive downward
    be<float> unused;
    be<float> spread;
    be<float> height[2];
    be<float> heightSpeed;
    be<float> heightAccel;
    be<float> heightLimit;
    be<float> colorScale[2];
    uint8_t color[4];
    be<float> gravity;
    be<float> drop; // particles die this far below the frame's origin
};
static_assert(sizeof(zParticleWaterfallAsset) == 76);

struct zParticleMistAsset {
    be<float> life[2];
    be<float> startSize;
    be<float> endSize;
    be<float> sizeVariation;
    be<float> speed[2];
    be<float> elevationMax;
    be<float> spin[2];
    be<float> colorScale[2];
    uint8_t color[4];
};
static_assert(sizeof(zParticleMistAsset) == 52);

struct zParticleSplashAsset {
    be<float> life[2];
    be<float> startSize;
    be<float> endSize;
    be<float> sizeVariation;
    be<float> speed[2];
    be<float> elevation[2];
    be<float> colorScale[2];
    uint8_t color[4];
    be<float> gravity;
    be<float> drop;
};
static_assert(sizeof(zParticleSplashAsset) == 56);

// Particle records in the batcher's blocks.
struct zWaterfallParticle {
    xVec3 pos;
    float width;
    uint8_t color[4];
    xVec3 vel;
    float unused[2];
    float accel; // vertical
    float kill_height;
    float height;
    float height_speed;
    float height_accel;
    float height_limit;
};
static_assert(sizeof(zWaterfallParticle) == 64);

struct zMistParticle {
    float age;
    float inv_life;
    xVec3 start;
    float start_size;
    xVec3 vel;
    float size_change;
    uint8_t color[4];
    float spin;
    float spin_speed;
};
static_assert(sizeof(zMistParticle) == 52);

struct zSplashParticle {
    float age;
    float inv_life;
    xVec3 start;
    float start_size;
    xVec3 vel;
    float size_change;
    float quadratic; // -gravity / 2
    float kill_height;
    uint8_t color[4];
    float rotation;
};
static_assert(sizeof(zSplashParticle) == 56);

// What the three generators share: the emission from the locator into the batcher.
class zParticleGeneratorWaterfallBase : public zParticleGenerator {
  public:
    zParticleSystem* system = nullptr;
    xEnt* attach_entity = nullptr;
    float accumulator = 0.0f;
    zParticleLocator locator;
    int32_t batch_system = -1;

    void reset() override;
    void activate() override;
    void deactivate() override;
    // Emits this frame's particles (while on).
    void update(float dt);

    // Set up each frame before the first record.
    virtual void begin_batch() = 0;
    // Records at `records`, their birth positions written.
    virtual void init_particles(uint8_t* records, int32_t count) = 0;

  protected:
    virtual int32_t record_size() const = 0;
    virtual int32_t position_offset() const = 0;
};

class zParticleGeneratorWaterfall : public zParticleGeneratorWaterfallBase {
  public:
    xVec3 base_dir{};
    const zParticleWaterfallAsset* part = nullptr;

    void begin_batch() override;
    void init_particles(uint8_t* records, int32_t count) override;

  protected:
    int32_t record_size() const override { return sizeof(zWaterfallParticle); }
    int32_t position_offset() const override { return 0; }

  private:
    xVec3 dir_{};
    float kill_height_ = 0.0f;
};

class zParticleGeneratorWaterfallMist : public zParticleGeneratorWaterfallBase {
  public:
    const zParticleMistAsset* part = nullptr;

    void begin_batch() override;
    void init_particles(uint8_t* records, int32_t count) override;

  protected:
    int32_t record_size() const override { return sizeof(zMistParticle); }
    int32_t position_offset() const override { return 8; }

  private:
    xVec3 center_{};
};

class zParticleGeneratorWaterfallSplash : public zParticleGeneratorWaterfallBase {
  public:
    const zParticleSplashAsset* part = nullptr;

    void begin_batch() override;
    void init_particles(uint8_t* records, int32_t count) override;

  protected:
    int32_t record_size() const override { return sizeof(zSplashParticle); }
    int32_t position_offset() const override { return 8; }

  private:
    xVec3 center_{};
    float kill_height_ = 0.0f;
};

// The three systems: each creates its batch group at scene enter and updates its run of
// generators that are on.
class zParticleSystemWaterfallBase : public zParticleSystem {
  public:
    xParticleBatchGroup group;

    using zParticleSystem::zParticleSystem;
    void scene_enter() override;
    void update(float dt) override;

  protected:
    // Fills the new generator's own fields and its batch system, from the description.
    zParticleGenerator* finish(zParticleGeneratorWaterfallBase* g, const zParticleAsset& asset,
                               xAssetView view, ptank_group_type format, uint32_t order,
                               uint32_t record,
                               int32_t (*update)(uint8_t*, int32_t, ptank_pool&, void*, float));
};

class zParticleSystemWaterfall : public zParticleSystemWaterfallBase {
  public:
    zParticleSystemWaterfall() : zParticleSystemWaterfallBase(1, 0x11) {}
    zParticleGenerator* create_generator(const zParticleAsset& asset, xAssetView view) override;
    int32_t get_asset_size() const override { return sizeof(zParticleWaterfallAsset); }
    static int32_t update_particles(uint8_t* data, int32_t count, ptank_pool& pool, void* user,
                                    float dt);
};

class zParticleSystemWaterfallMist : public zParticleSystemWaterfallBase {
  public:
    zParticleSystemWaterfallMist() : zParticleSystemWaterfallBase(2, 0x11) {}
    zParticleGenerator* create_generator(const zParticleAsset& asset, xAssetView view) override;
    int32_t get_asset_size() const override { return sizeof(zParticleMistAsset); }
    static int32_t update_particles(uint8_t* data, int32_t count, ptank_pool& pool, void* user,
                                    float dt);
};

class zParticleSystemWaterfallSplash : public zParticleSystemWaterfallBase {
  public:
    zParticleSystemWaterfallSplash() : zParticleSystemWaterfallBase(3, 0x11) {}
    zParticleGenerator* create_generator(const zParticleAsset& asset, xAssetView view) override;
    int32_t get_asset_size() const override { return sizeof(zParticleSplashAsset); }
    static int32_t update_particles(uint8_t* data, int32_t count, ptank_pool& pool, void* user,
                                    float dt);
};

// The colour of a new particle: red, green and blue trunc(s × c × 255.99/255), alpha as
// given (s drawn by the caller).
void zParticleWaterfallColor(uint8_t out[4], const uint8_t color[4], float scale);
