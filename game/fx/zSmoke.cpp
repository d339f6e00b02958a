/*
 * Smoke emitters loaded from pack records spawn particles into particle batch systems, one system
 * per texture, and the batcher hands each system's particles back to zSmokeUpdateParticles to age,
 * move and write into its buffers. The sorted table sTypes maps a texture to its system, so every
 * emitter with that texture shares one system. zSmokeUpdate advances three wind phases into one
 * shared wind delta, then runs update on every emitter that is on. Particles push their velocity
 * by the delta left by the latest zSmokeUpdate. zSmokeSceneEnter and zSmokeSceneExit empty the
 * texture table, so no system is reused across scenes.
 */
#include "game/fx/zSmoke.h"

#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/particle/xParticleBatch.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"
#include "platform/math/iMath3.h"

#include <cmath>
#include <cstring>

// Links start right after the asset record, and init runs load on the zeroed record.
const xBaseKind zSmokeEmitterKind = {
    .name = "effect:smoke_emitter",
    .baseType = 105,
    .size = sizeof(zSmokeEmitter),
    .linksAt = sizeof(zSmokeEmitterAsset),
    .init = xKindInit<zSmokeEmitter::load>,
};

namespace {

// One texture's batch system; sTypes is kept sorted by xPTankPoolCompareTextures so that findType
// can search it by halves.
struct smokeType {
    RwTexture* texture;
    int32_t system;
};

smokeType sTypes[ZSMOKE_TYPES];
int32_t sTypesSize = 0;

// Shared wind state: the phases in radians and the velocity change that particles add each frame.
xVec3 sWindDelta{0.0f, 0.0f, 0.0f};
float sWindMagnitudeTime = 0.0f, sWindYawTime = 0.0f, sWindPitchTime = 0.0f;

// The first sort key of every smoke system.
constexpr uint32_t kOrderTag = 0x484F424F; // "HOBO"
constexpr uint32_t EVENT_ON = 38, EVENT_OFF = 39;

// The effects' own draws, in [0, 1).
float r() {
    return static_cast<float>(xrand_RandomInt32()) / 4294967296.0f;
}

xVec3 vec(const be<float> (&v)[3]) {
    return {v[0].get(), v[1].get(), v[2].get()};
}

// Zero, negative and NaN values give 0, values of 255 or more give 255, and fractions are
// truncated.
uint8_t byteOf(float v) {
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

const char* nameOf(uint32_t id) {
    const char* n = xSTAssetName(id);
    return n != nullptr ? n : "(unnamed)";
}

// The smoke type of a texture: its index, or where it would go (negative: -1 - place).
int32_t findType(const RwTexture* texture) {
    // A binary search. With two types and a texture that sorts between them, lo ends at 1 and -2
    // comes back; systemFor turns that back into place 1.
    int32_t lo = 0, hi = sTypesSize;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = xPTankPoolCompareTextures(sTypes[mid].texture, texture);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1 - lo;
}

// A texture already in the table returns its system whatever early is, so the first emitter to use
// a texture sets its sort key. If adding the system fails, nothing is recorded, and a later call
// tries again.
int32_t systemFor(RwTexture* texture, bool early, uint32_t id) {
    int32_t at = findType(texture);
    if (at >= 0)
        return sTypes[at].system;
    if (sTypesSize >= ZSMOKE_TYPES) {
        OSReport("smoke emitter %s: more than %d smoke textures in the scene; it makes no smoke\n",
                 nameOf(id), ZSMOKE_TYPES);
        return -1;
    }
    xParticleBatchSystem d{};
    d.format = PGT_POS_COLOR_SIZE_UV2;
    d.texture = texture;
    d.src_blend = 5;
    d.dst_blend = 6;
    d.flags = PTANK_POOL_SORT_KEYS;
    d.sort_key1 = kOrderTag;
    d.sort_key2 = early ? 4 : 6;
    d.particle_size = sizeof(zSmokeParticle);
    d.update = zSmokeUpdateParticles;
    d.user = nullptr;
    const int32_t system = xParticleBatchAddSystem(d);
    if (system < 0)
        return -1;
    // Moves the entries from the insertion place up by one, keeping the table sorted.
    at = -1 - at;
    for (int32_t i = sTypesSize; i > at; i--)
        sTypes[i] = sTypes[i - 1];
    sTypes[at] = {texture, system};
    sTypesSize++;
    return system;
}

// A phase back into [0, 2π).
float wrapPhase(float phase) {
    const float p = phase / x2PI;
    if (p < 0.0f)
        return x2PI * (1.0f + p - std::ceil(p));
    if (p >= 1.0f)
        return x2PI * (p - std::floor(p));
    return phase;
}

bool visible(const xVec3& at, float radius) {
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    if (cam == nullptr)
        return false;
    const RwSphere s{{at.x, at.y, at.z}, radius};
    return RwCameraFrustumTestSphere(cam, &s) != rwSPHEREOUTSIDE;
}

} // namespace

// The memset keeps only the kind pointer. The defaults give a record that stops early a system of
// -1 and one grid cell, and a null asset makes update do nothing.
void zSmokeEmitter::load(zSmokeEmitter& e, xAssetView view) {
    const xBaseKind* kind = e.base.kind;
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    e.base.kind = kind;
    e.system = -1;
    e.frames = 1;
    e.columns = 1;
    e.invA = e.invB = 1.0f;
    const xBaseAsset* head = view.at<xBaseAsset>(0);
    if (head == nullptr)
        return;
    xBaseInit(&e.base, head);
    e.base.baseType = 105;
    e.base.eventFunc = cb_dispatch;
    e.asset = view.at<zSmokeEmitterAsset>(0);
    if (e.asset == nullptr) {
        e.base.linkCount = 0;
        OSReport("smoke emitter %s: %u bytes, short of its %u; it makes no smoke\n",
                 nameOf(e.base.id), static_cast<unsigned>(view.size),
                 static_cast<unsigned>(sizeof(zSmokeEmitterAsset)));
        return;
    }
    // A failed link set is reported, but loading goes on without links.
    if (!xBaseSetLinks(&e.base, view, sizeof(zSmokeEmitterAsset)))
        OSReport("smoke emitter %s: %u links do not fit in its %u bytes; none kept\n",
                 nameOf(e.base.id), static_cast<unsigned>(head->linkCount),
                 static_cast<unsigned>(view.size));
    const zSmokeEmitterAsset& a = *e.asset;

    const uint32_t tex = a.texture.get();
    // A texture id of 0 gives a null texture, which still gets its own type in the table.
    RwTexture* texture =
        tex != 0
            ? static_cast<RwTexture*>(xSTFindAssetOfType(tex, xFourCC('R', 'W', 'T', 'X'), nullptr))
            : nullptr;
    e.system = systemFor(texture, (a.flags.get() & ZSMOKE_EARLY) != 0, e.base.id);

    xMat3x3 rot;
    const xVec3 angles = vec(a.rotation);
    xMat3x3Euler(&rot, &angles);
    // The box axes are the rotation's columns scaled by size. The corner is the centre minus half
    // of each axis, so offsets in [0, 1) fill the box. Example: sizes 2, 4, 6 with no rotation and
    // centre 0 give the corner (-1, -2, -3).
    e.box = rot;
    e.box.right *= a.size[0].get();
    e.box.up *= a.size[1].get();
    e.box.at *= a.size[2].get();
    e.corner = (e.box.right + e.box.up + e.box.at) * -0.5f + vec(a.centre);

    e.accumulator = 0.0f;
    e.flags = a.flags.get();
    xMat3x3 d;
    const xVec3 dirAngles = vec(a.direction);
    xMat3x3Euler(&d, &dirAngles);
    // The emission direction is the at axis of the direction rotation.
    e.dir = d.at;
    // A grid with a count of 0 is one cell.
    const bool empty = a.gridA.get() == 0 || a.gridB.get() == 0;
    const uint32_t ga = empty ? 1u : a.gridA.get();
    const uint32_t gb = empty ? 1u : a.gridB.get();
    // Example: gridA 4 and gridB 2 give 8 frames in 4 columns, with invA 0.25 and invB 0.5.
    e.frames = ga * gb;
    e.columns = ga;
    e.invB = 1.0f / static_cast<float>(gb);
    e.invA = 1.0f / static_cast<float>(ga);
    // Lifetimes come from the pack: one that is not a positive finite number gives particles
    // that die at once (an infinite inverse lifetime), never ones that live on for ever.
    const float lifeMin = a.lifeMin.get(), lifeMax = a.lifeMax.get();
    if (lifeMin > 0.0f && lifeMax > 0.0f && std::isfinite(lifeMin) && std::isfinite(lifeMax)) {
        // Example: lifeMin 2 and lifeMax 4 give invLifeMax 0.25 and invLifeRange 0.25, so inv_life
        // falls in [0.25, 0.5) and each life lies between 2 and 4 seconds.
        e.invLifeMax = 1.0f / lifeMax;
        e.invLifeRange = 1.0f / lifeMin - e.invLifeMax;
    } else {
        e.invLifeMax = INFINITY;
        e.invLifeRange = 0.0f;
    }
    for (int i = 0; i < 4; i++)
        e.colorChange[i] = static_cast<float>(a.endColor[i]) - static_cast<float>(a.startColor[i]);
}

// Events for records of another kind are ignored. Turning off also clears the accumulator, so a
// later on does not emit left-over fractions at once.
int32_t zSmokeEmitter::cb_dispatch(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                                   uint32_t) {
    if (to == nullptr || to->kind != &zSmokeEmitterKind)
        return 0;
    zSmokeEmitter& e = *xKindRecord<zSmokeEmitter>(to);
    if (event == EVENT_ON) {
        e.flags |= ZSMOKE_ON;
    } else if (event == EVENT_OFF) {
        e.flags &= ~ZSMOKE_ON;
        e.accumulator = 0.0f;
    }
    return 0;
}

void zSmokeEmitter::update(float dt) {
    if (!(flags & ZSMOKE_ON) || asset == nullptr)
        return;
    const zSmokeEmitterAsset& a = *asset;
    // Fractional particles carry over: rate 30 with dt 0.05 gives 1.5, so one particle is emitted
    // and 0.5 is kept. The negated test also skips a NaN.
    accumulator += a.rate.get() * dt;
    if (!(accumulator >= 1.0f))
        return;
    const float whole = std::trunc(accumulator);
    int32_t n = whole > 1.0e6f ? 1000000 : static_cast<int32_t>(whole);
    accumulator -= static_cast<float>(n);

    const float sizeMin = a.sizeMin.get(), sizeRange = a.sizeMax.get() - sizeMin;
    const float speedMin = a.speedMin.get(), speedRange = a.speedMax.get() - speedMin;
    const float spread = a.spread.get(), growth = a.growth.get(), wind = a.wind.get();
    // The batch may grant fewer particles than asked, so the loop asks again for the rest. A grant
    // of 0 or less drops what remains for this frame.
    while (n > 0) {
        uint8_t* first = nullptr;
        const int32_t granted = xParticleBatchEmit(system, n, &first);
        if (granted <= 0)
            break;
        zSmokeParticle* ps = reinterpret_cast<zSmokeParticle*>(first);
        for (int32_t i = 0; i < granted; i++) {
            zSmokeParticle& p = ps[i];
            p.size = sizeMin + sizeRange * r();
            p.age = 0.0f;
            p.inv_life = invLifeMax + invLifeRange * r();
            std::memcpy(p.color, a.startColor, 4);
            std::memcpy(p.colorChange, colorChange, sizeof(colorChange));
            const float c1 = r(), c2 = r(), c3 = r();
            p.pos = corner + box.right * c3 + box.up * c2 + box.at * c1;
            xVec3 angles;
            angles.x = spread * (r() - 0.5f);
            angles.y = spread * (r() - 0.5f);
            angles.z = spread * (r() - 0.5f);
            xMat3x3 m;
            xMat3x3Euler(&m, &angles);
            xMat3x3LMulVec(&p.vel, &m, &dir);
            p.vel *= speedMin + speedRange * r();
            p.growth = p.size * growth;
            p.wind = wind;
            // frames is at least 1. Example with 4 columns: k = 6 gives column 2 and row 1, so the
            // uv rectangle runs from (0.5, 0.5) to (0.75, 1.0).
            const uint32_t k = xrand_RandomInt32() % frames;
            const uint32_t col = k % columns, row = k / columns;
            p.uv[0] = static_cast<float>(col) * invA;
            p.uv[1] = static_cast<float>(row) * invB;
            p.uv[2] = p.uv[0] + invA;
            p.uv[3] = p.uv[1] + invB;
        }
        n -= granted;
    }
}

void zSmokeSceneEnter() {
    sTypesSize = 0;
    sWindMagnitudeTime = sWindYawTime = sWindPitchTime = 0.0f;
    sWindDelta = {0.0f, 0.0f, 0.0f};
}

// The types name this scene's batch systems: none of them outlives it.
void zSmokeSceneExit() {
    sTypesSize = 0;
}

void zSmokeUpdate(float dt) {
    // The phase rates give periods of 5, 20 and 1 seconds. The magnitude m swings between -0.5 and
    // 1.0, yaw between ±π/4 and pitch between ±π/12. The delta is scaled by dt.
    sWindMagnitudeTime = wrapPhase(sWindMagnitudeTime + 1.2566371f * dt);
    sWindYawTime = wrapPhase(sWindYawTime + 0.31415927f * dt);
    sWindPitchTime = wrapPhase(sWindPitchTime + 6.2831855f * dt);
    const float m = 0.75f * (1.0f + isin(sWindMagnitudeTime)) - 0.5f;
    const float yaw = 0.7853982f * isin(sWindYawTime);
    const float pitch = 0.2617994f * isin(sWindPitchTime);
    const float cp = icos(pitch);
    sWindDelta = xVec3{cp * isin(yaw), -isin(pitch), cp * icos(yaw)} * (m * dt);

    const zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    // The scene keeps this kind's records contiguous from the first one, so the kind is checked
    // only on the first.
    xBase* first = sc->baseList[zSmokeEmitterKind.baseType];
    const int32_t n = sc->baseCount[zSmokeEmitterKind.baseType];
    if (first == nullptr || n <= 0 || first->kind != &zSmokeEmitterKind)
        return;
    zSmokeEmitter* emitters = xKindRecord<zSmokeEmitter>(first);
    for (int32_t i = 0; i < n; i++)
        if (emitters[i].flags & ZSMOKE_ON)
            emitters[i].update(dt);
}

// A dead particle is overwritten by the last one and count shrinks, so the same slot is examined
// again. The return is the count still kept. When the client has no room, i comes back instead,
// the particles handled so far.
int32_t zSmokeUpdateParticles(uint8_t* particles, int32_t count, ptank_pool& pool, void*,
                              float dt) {
    // The batcher hands over its bucket's client, made for the system's format.
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    zSmokeParticle* ps = reinterpret_cast<zSmokeParticle*>(particles);
    int32_t i = 0;
    while (i < count) {
        zSmokeParticle& p = ps[i];
        p.age += p.inv_life * dt;
        // An age that is no number is not below 1 either: such a particle goes too.
        if (!(p.age < 1.0f)) {
            p = ps[--count];
            continue;
        }
        p.vel += sWindDelta * p.wind;
        p.pos += p.vel * dt;
        // The size grows linearly with age, by the growth set at emission.
        const float size = p.size + p.age * p.growth;
        // Particles outside the frustum, or all of them when there is no screen camera, still age
        // and move but are not written.
        if (visible(p.pos, size)) {
            if (!c.next())
                return i;
            *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
            RwRGBA col;
            col.red = static_cast<uint8_t>(p.color[0] +
                                           static_cast<int32_t>(p.colorChange[0] * p.age + 0.5f));
            col.green = static_cast<uint8_t>(p.color[1] +
                                             static_cast<int32_t>(p.colorChange[1] * p.age + 0.5f));
            col.blue = static_cast<uint8_t>(p.color[2] +
                                            static_cast<int32_t>(p.colorChange[2] * p.age + 0.5f));
            // 0 at birth, 1 from about a quarter of the way in to past half, 0 at death.
            const float a = p.age;
            // Example: at age 0.1 the factor is about 0.67, and from about age 0.2 it is clamped
            // to 1.
            float f = ((6.722689f * a - 14.789916f) * a + 8.067227f) * a;
            if (f > 1.0f)
                f = 1.0f;
            col.alpha = byteOf(
                std::trunc(0.5f + f * (static_cast<float>(p.color[3]) + p.colorChange[3] * a)));
            *c.color.as<RwRGBA>() = col;
            *c.size.as<RwV2d>() = {size, size};
            RwTexCoords* uv = c.uv.as<RwTexCoords>();
            uv[0] = {p.uv[0], p.uv[1]};
            uv[1] = {p.uv[2], p.uv[3]};
        }
        i++;
    }
    return count;
}

// An id of 0 is passed, so the over-capacity report names the emitter through nameOf(0).
int32_t zSmokeTypeSystem(RwTexture* texture, bool early) {
    return systemFor(texture, early, 0);
}

xVec3 zSmokeWindDelta() {
    return sWindDelta;
}

// out must hold three floats: the magnitude, yaw and pitch phases.
void zSmokeWindPhases(float out[3]) {
    out[0] = sWindMagnitudeTime;
    out[1] = sWindYawTime;
    out[2] = sWindPitchTime;
}

int32_t zSmokeTypeCount() {
    return sTypesSize;
}
