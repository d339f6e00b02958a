/*
 * Runs three waterfall effects (falling sheets, mist puffs and splash drops) as generators that
 * each own a particle locator and a batch system. A system's create_generator builds a generator,
 * registers its batch system through finish and resets it; the reset activates the locator when
 * the generator is on. Each frame the system's update lets every switched-on generator turn its
 * rate into a whole particle count, get birth positions from the locator, and fill in the rest
 * through the kind's begin_batch and init_particles. The batcher then calls the kind's
 * update_particles, which moves, retires and culls particles and writes them to the shared pool
 * client.
 */
#include "game/fx/zParticleSystemWaterfall.h"

#include "core/camera/xCamera.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwCamera.h"
#include "platform/math/iMath3.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kOrderTag = 0x484F424F; // "HOBO"
constexpr float kTwoPow32 = 4294967296.0f;

// The effects' own draws.
float uniform(float lo, float hi) {
    // Maps a draw into [lo, hi): uniform(2, 4) with a draw of 2^31 gives 3.
    return lo + static_cast<float>(xrand_RandomInt32()) * (hi - lo) / kTwoPow32;
}

float rd(const be<float>& v) {
    return v.get();
}

// A byte from a float already truncated toward zero, held to what a byte holds.
uint8_t byteOf(float v) {
    // Negatives and NaN give 0; 255 and above give 255.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// The main camera's view; without one nothing is drawn.
bool visible(const xVec3& at, float radius) {
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    if (cam == nullptr)
        return false;
    const RwSphere s{{at.x, at.y, at.z}, radius};
    return RwCameraFrustumTestSphere(cam, &s) != rwSPHEREOUTSIDE;
}

// The batcher hands each callback the shared client of its bucket, made for the system's
// format.
ptank_pool_client& clientOf(ptank_pool& pool) {
    return static_cast<ptank_pool_client&>(pool);
}

void writeColor(ptank_pool_client& c, const uint8_t color[4], uint8_t alpha) {
    *c.color.as<RwRGBA>() = {color[0], color[1], color[2], alpha};
}

// Emission owed this frame: the whole particles in the accumulator, taken out of it.
int32_t owed(float& accumulator, float add) {
    // Example: with 0.4 left over, 30 particles per second at dt = 1/30 adds 1, so 1 particle is
    // owed and 0.4 stays. A sum under 1 or NaN owes nothing, and a huge sum is held to a million
    // per call.
    accumulator += add;
    if (!(accumulator >= 1.0f))
        return 0;
    const float whole = std::trunc(accumulator);
    const int32_t n = whole > 1.0e6f ? 1000000 : static_cast<int32_t>(whole);
    accumulator -= static_cast<float>(n);
    return n;
}

// The horizontal direction away from the centre times the spin draw's speeds: the velocity
// of a mist puff or splash drop born at `p`.
xVec3 outward(const xVec3& p, const xVec3& c, float h, float phi) {
    const float dx = p.x - c.x, dz = p.z - c.z;
    const float dd = dx * dx + dz * dz;
    // A point within 0.01 of the centre horizontally gets no horizontal speed, only the vertical
    // h·sin(phi). Otherwise g is an estimated reciprocal length that normalises (dx, dz).
    const float g = dd <= 0.0001f ? 0.0f : iRSqrtEstimate(dd);
    const float ch = h * icos(phi);
    return {ch * dx * g, h * isin(phi), ch * dz * g};
}

} // namespace

void zParticleWaterfallColor(uint8_t out[4], const uint8_t color[4], float scale) {
    // Red, green and blue are scaled, truncated and held to a byte, and alpha is copied. Example:
    // 200 at scale 1.5 gives about 301, held to 255; at scale 0.5 it gives 100.
    for (int i = 0; i < 3; i++)
        out[i] = byteOf(std::trunc(scale * static_cast<float>(color[i]) * 1.0038824f));
    out[3] = color[3];
}

// ---- Generators -------------------------------------------------------------------------

void zParticleGeneratorWaterfallBase::reset() {
    zParticleGenerator::reset();
    accumulator = 0.0f;
    locator.restart();
    // The locator is released and taken again, so a reset starts from a fresh record. If the
    // generator is off, the locator stays inactive.
    locator.deactivate();
    if (flags & ZPARTICLE_GENERATOR_ON)
        locator.activate(*asset, attach_entity);
}

void zParticleGeneratorWaterfallBase::activate() {
    zParticleGenerator::activate();
    // If activate fails, the locator stays inactive and update emits nothing.
    locator.activate(*asset, attach_entity);
}

void zParticleGeneratorWaterfallBase::deactivate() {
    zParticleGenerator::deactivate();
    locator.deactivate();
}

void zParticleGeneratorWaterfallBase::update(float dt) {
    if (!locator.active())
        return;
    // The attachment is followed first, so the frame is current before positions are made.
    locator.update(dt);
    int32_t n = owed(accumulator, asset->rate.get() * dt);
    if (n <= 0)
        return;
    // Caches values per frame (kill height, direction, centre) that init_particles uses for every
    // particle of this frame.
    begin_batch();
    while (n > 0) {
        uint8_t* records = nullptr;
        // The batcher may hand out fewer records than asked for. The loop asks again for the rest
        // and stops when it gets none. Birth positions are written into the records before
        // init_particles runs.
        const int32_t k = xParticleBatchEmit(batch_system, n, &records);
        if (k <= 0)
            break;
        locator.make_locations(records, record_size(), k, position_offset());
        init_particles(records, k);
        n -= k;
    }
}

void zParticleGeneratorWaterfall::begin_batch() {
    // The frame is non-null here, because update only gets this far with an active locator.
    const xMat4x3& f = *locator.get_frame();
    kill_height_ = f.pos.y - rd(part->drop);
    dir_ = base_dir;
    if (part->flags.get() & 1)
        dir_ = f.right * base_dir.x + f.up * base_dir.y + f.at * base_dir.z;
}

void zParticleGeneratorWaterfall::init_particles(uint8_t* records, int32_t count) {
    const zParticleWaterfallAsset& a = *part;
    for (int32_t i = 0; i < count; i++) {
        zWaterfallParticle& p = reinterpret_cast<zWaterfallParticle*>(records)[i];
        p.width = uniform(rd(a.width[0]), rd(a.width[1]));
        p.kill_height = kill_height_;
        p.vel = dir_;
        // Velocity is the shared direction, perturbed by the spread, times a speed drawn for each
        // particle. Gravity becomes a downward acceleration.
        perturb_dir(p.vel, rd(a.spread));
        p.vel *= uniform(rd(a.speed[0]), rd(a.speed[1]));
        zParticleWaterfallColor(p.color, a.color,
                                uniform(rd(a.colorScale[0]), rd(a.colorScale[1])));
        p.accel = -rd(a.gravity);
        p.height = uniform(rd(a.height[0]), rd(a.height[1]));
        p.height_speed = rd(a.heightSpeed);
        p.height_accel = rd(a.heightAccel);
        p.height_limit = rd(a.heightLimit);
        p.unused[0] = p.unused[1] = 0.0f;
    }
}

void zParticleGeneratorWaterfallMist::begin_batch() {
    locator.get_center(center_);
}

void zParticleGeneratorWaterfallMist::init_particles(uint8_t* records, int32_t count) {
    const zParticleMistAsset& a = *part;
    for (int32_t i = 0; i < count; i++) {
        zMistParticle& p = reinterpret_cast<zMistParticle*>(records)[i];
        p.age = 0.0f;
        p.inv_life = 1.0f / uniform(rd(a.life[0]), rd(a.life[1]));
        // One size factor in [1, 1 + variation) scales both the start size and the end size, so a
        // puff keeps its growth ratio.
        const float k = uniform(1.0f, 1.0f + rd(a.sizeVariation));
        p.start_size = k * rd(a.startSize);
        p.size_change = k * rd(a.endSize) - k * rd(a.startSize);
        zParticleWaterfallColor(p.color, a.color,
                                uniform(rd(a.colorScale[0]), rd(a.colorScale[1])));
        // One draw feeds three values: bits 0–14 set the start angle, bit 15 flips the direction
        // of spin, and bits 16–31 place the speed between spin[0] and spin[1].
        const uint32_t r = xrand_RandomInt32();
        p.spin = static_cast<float>(r & 0x7FFF) * 0.00019175345f - xPI;
        p.spin_speed = rd(a.spin[0]) + static_cast<float>(r >> 16) *
                                           (rd(a.spin[1]) - rd(a.spin[0])) * 1.5259022e-05f;
        if (r & 0x8000)
            p.spin_speed = -p.spin_speed;
        const float h = uniform(rd(a.speed[0]), rd(a.speed[1]));
        const float phi = uniform(0.0f, rd(a.elevationMax));
        // The velocity depends on where the particle was born relative to the centre. Mist has no
        // gravity, so a puff keeps this velocity for its whole life.
        p.vel = outward(p.start, center_, h, phi);
    }
}

void zParticleGeneratorWaterfallSplash::begin_batch() {
    locator.get_center(center_);
    // Splash drops die below the frame's height minus the asset's drop.
    kill_height_ = locator.get_frame()->pos.y - rd(part->drop);
}

void zParticleGeneratorWaterfallSplash::init_particles(uint8_t* records, int32_t count) {
    const zParticleSplashAsset& a = *part;
    for (int32_t i = 0; i < count; i++) {
        zSplashParticle& p = reinterpret_cast<zSplashParticle*>(records)[i];
        p.age = 0.0f;
        p.inv_life = 1.0f / uniform(rd(a.life[0]), rd(a.life[1]));
        const float k = uniform(1.0f, 1.0f + rd(a.sizeVariation));
        p.start_size = k * rd(a.startSize);
        p.size_change = k * rd(a.endSize) - k * rd(a.startSize);
        zParticleWaterfallColor(p.color, a.color,
                                uniform(rd(a.colorScale[0]), rd(a.colorScale[1])));
        // Stored as -g/2, so the update's quadratic·t² term is a fall under gravity g.
        p.quadratic = -0.5f * rd(a.gravity);
        p.kill_height = kill_height_;
        // The start rotation is spread over a full turn, centred on zero.
        p.rotation = static_cast<float>(xrand_RandomInt32()) * (x2PI / kTwoPow32) - xPI;
        const float h = uniform(rd(a.speed[0]), rd(a.speed[1]));
        const float phi = uniform(rd(a.elevation[0]), rd(a.elevation[1]));
        p.vel = outward(p.start, center_, h, phi);
    }
}

// ---- Systems ----------------------------------------------------------------------------

void zParticleSystemWaterfallBase::scene_enter() {
    group.create();
}

void zParticleSystemWaterfallBase::update(float dt) {
    for (int32_t i = 0; i < generator_count; i++) {
        // Generators that are off are skipped, so their accumulators do not grow.
        auto* g = static_cast<zParticleGeneratorWaterfallBase*>(generators[i]);
        if (g->flags & ZPARTICLE_GENERATOR_ON)
            g->update(dt);
    }
}

zParticleGenerator* zParticleSystemWaterfallBase::finish(
    zParticleGeneratorWaterfallBase* g, const zParticleAsset& asset, xAssetView view,
    ptank_group_type format, uint32_t order, uint32_t record,
    int32_t (*update)(uint8_t*, int32_t, ptank_pool&, void*, float)) {
    // Base creation comes first. The locator then starts inactive, and the attach entity is kept
    // for later activates.
    g->create(*this, asset, view);
    g->system = this;
    g->accumulator = 0.0f;
    g->locator.create();
    g->attach_entity = zParticleGenerator::get_attach_entity(asset);
    xParticleBatchSystem d{};
    d.format = format;
    const uint32_t tex = asset.texture.get();
    // Texture id 0 means no texture; any other id is looked up as an RWTX asset.
    d.texture =
        tex != 0
            ? static_cast<RwTexture*>(xSTFindAssetOfType(tex, xFourCC('R', 'W', 'T', 'X'), nullptr))
            : nullptr;
    d.src_blend = 5;
    d.dst_blend = 6;
    // Pools sort by the shared tag and then by order: 1 for sheets, 2 for mist and 3 for splashes.
    d.flags = PTANK_POOL_SORT_KEYS;
    d.sort_key1 = kOrderTag;
    d.sort_key2 = order;
    d.particle_size = record;
    d.update = update;
    d.user = nullptr;
    g->batch_system = group.create_system(d);
    return g;
}

template <class G> static G* make() {
    void* mem = xMemAlloc(gActiveHeap, sizeof(G), 16);
    // Placement new on the level heap. A failed allocation gives null, and create_generator then
    // returns null.
    return mem != nullptr ? new (mem) G() : nullptr;
}

zParticleGenerator* zParticleSystemWaterfall::create_generator(const zParticleAsset& asset,
                                                               xAssetView view) {
    auto* g = make<zParticleGeneratorWaterfall>();
    if (g == nullptr)
        return nullptr;
    g->part = view.at<zParticleWaterfallAsset>(ZPARTICLE_ASSET_SIZE);
    finish(g, asset, view, PGT_POS_COLOR_SIZE, 1, sizeof(zWaterfallParticle), update_particles);
    const float a = rd(g->part->dirA), b = rd(g->part->dirB);
    // The direction comes from two angles: a turns about the vertical axis and b tilts it down. a
    // = 0, b = 0 gives (0, 0, 1); b = π/2 gives (0, -1, 0), straight down.
    g->base_dir = {isin(a) * icos(b), -isin(b), icos(a) * icos(b)};
    // reset comes last, so the locator activates only once the generator is fully built.
    g->reset();
    return g;
}

zParticleGenerator* zParticleSystemWaterfallMist::create_generator(const zParticleAsset& asset,
                                                                   xAssetView view) {
    auto* g = make<zParticleGeneratorWaterfallMist>();
    if (g == nullptr)
        return nullptr;
    g->part = view.at<zParticleMistAsset>(ZPARTICLE_ASSET_SIZE);
    finish(g, asset, view, PGT_POS_COLOR_SIZE_ROT, 2, sizeof(zMistParticle), update_particles);
    g->reset();
    return g;
}

zParticleGenerator* zParticleSystemWaterfallSplash::create_generator(const zParticleAsset& asset,
                                                                     xAssetView view) {
    auto* g = make<zParticleGeneratorWaterfallSplash>();
    if (g == nullptr)
        return nullptr;
    g->part = view.at<zParticleSplashAsset>(ZPARTICLE_ASSET_SIZE);
    finish(g, asset, view, PGT_POS_COLOR_SIZE_ROT, 3, sizeof(zSplashParticle), update_particles);
    g->reset();
    return g;
}

// ---- Particle updates ---------------------------------------------------------------------

int32_t zParticleSystemWaterfall::update_particles(uint8_t* data, int32_t count, ptank_pool& pool,
                                                   void*, float dt) {
    ptank_pool_client& c = clientOf(pool);
    auto* ps = reinterpret_cast<zWaterfallParticle*>(data);
    int32_t i = 0;
    // A dead particle is replaced by the last one and count drops without advancing i, so the
    // moved particle is handled in the same pass. If the pool client has no room, the loop returns
    // i at once.
    while (i < count) {
        zWaterfallParticle& p = ps[i];
        p.vel.y += p.accel * dt;
        p.pos.y += p.vel.y * dt;
        p.height_speed += p.height_accel * dt;
        p.height += p.height_speed * dt;
        if (p.height > p.height_limit)
            p.height = p.height_limit;
        // Only the vertical motion and the height run before the kill test. A sheet dies once the
        // point half its height above pos falls below the kill height.
        if (p.pos.y + 0.5f * p.height < p.kill_height) {
            p = ps[--count];
            continue;
        }
        p.pos.x += p.vel.x * dt;
        p.pos.z += p.vel.z * dt;
        // The culling radius is the larger of width and height. Culled particles still move but
        // write nothing.
        if (visible(p.pos, p.width > p.height ? p.width : p.height)) {
            if (!c.next())
                return i;
            *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
            writeColor(c, p.color, p.color[3]);
            *c.size.as<RwV2d>() = {p.width, p.height};
        }
        i++;
    }
    return count;
}

int32_t zParticleSystemWaterfallMist::update_particles(uint8_t* data, int32_t count,
                                                       ptank_pool& pool, void*, float dt) {
    ptank_pool_client& c = clientOf(pool);
    auto* ps = reinterpret_cast<zMistParticle*>(data);
    int32_t i = 0;
    while (i < count) {
        zMistParticle& p = ps[i];
        p.age += dt;
        const float a = p.age * p.inv_life;
        if (a >= 1.0f) {
            p = ps[--count];
            continue;
        }
        // Mist moves in a straight line from its birth point, and its drawn centre is lifted by
        // half its size.
        const xVec3 at = p.start + p.vel * p.age;
        const float size = p.start_size + p.size_change * a;
        const xVec3 centre{at.x, at.y + 0.5f * size, at.z};
        if (visible(centre, size)) {
            if (!c.next())
                return i;
            *c.pos.as<RwV3d>() = {centre.x, centre.y, centre.z};
            *c.size.as<RwV2d>() = {size, size};
            // Fades in at birth and out at death: f(0) = f(1) = 0, 1 or more in between.
            const float f = ((12.5f * a - 26.388889f) * a + 13.88889f) * a;
            // Example: at a = 0.05, f is about 0.63, so a base alpha of 200 gives 126. From about
            // a = 0.1, f reaches 1 and the full alpha is kept.
            const uint8_t alpha =
                f < 1.0f ? byteOf(std::trunc(f * static_cast<float>(p.color[3]) + 0.5f))
                         : p.color[3];
            writeColor(c, p.color, alpha);
            // Spin advances only while the puff is drawn, and it is wrapped back by a full turn
            // once it passes ±π.
            p.spin += p.spin_speed * dt;
            if (p.spin > xPI)
                p.spin -= x2PI;
            else if (p.spin < -xPI)
                p.spin += x2PI;
            *c.rot.as<float>() = p.spin;
        }
        i++;
    }
    return count;
}

int32_t zParticleSystemWaterfallSplash::update_particles(uint8_t* data, int32_t count,
                                                         ptank_pool& pool, void*, float dt) {
    ptank_pool_client& c = clientOf(pool);
    auto* ps = reinterpret_cast<zSplashParticle*>(data);
    int32_t i = 0;
    while (i < count) {
        zSplashParticle& p = ps[i];
        p.age += dt;
        const float a = p.age * p.inv_life;
        if (a >= 1.0f) {
            p = ps[--count];
            continue;
        }
        const float size = p.start_size + p.size_change * a;
        // Height follows y0 + vy·t + quadratic·t², while horizontal motion is linear.
        const xVec3 at{p.start.x + p.vel.x * p.age,
                       p.start.y + p.vel.y * p.age + p.quadratic * p.age * p.age,
                       p.start.z + p.vel.z * p.age};
        if (at.y + 0.5f * size < p.kill_height) {
            p = ps[--count];
            continue;
        }
        if (visible(at, size)) {
            if (!c.next())
                return i;
            *c.pos.as<RwV3d>() = {at.x, at.y, at.z};
            *c.size.as<RwV2d>() = {size, size};
            // Alpha fades linearly with age: a base of 200 at a = 0.25 gives 150.
            writeColor(c, p.color,
                       byteOf(std::trunc(static_cast<float>(p.color[3]) * (1.0f - a) + 0.5f)));
            *c.rot.as<float>() = p.rotation;
        }
        i++;
    }
    return count;
}
