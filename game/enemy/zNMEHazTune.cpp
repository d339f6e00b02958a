/*
 * Configures, grows, draws and drives the effects of four music hazards that only shed particles:
 * rising notes, a cannon of bubbles, a sphere of bubbles and thrust sparks. HAZTune::Configure
 * gives each record its subclass's life and one size for start, end and current radius, so Grow
 * holds the radius at that size unless kindF is changed elsewhere. Render scales the model by
 * RenderScale times that radius. Emitter offsets are constant tables read in the model's right, up
 * and at frame through offsetAlong. Both bubble effects fire once, on the record's first frame.
 */
#include "game/enemy/zNMEHazTune.h"

#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMissileAttack = 4;

// Scales the 32-bit random integer by 2^-32 into the unit range.
float rnd() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

const xMat4x3* matOf(const zNMEHazard* h) {
    return h->model != nullptr ? h->model->Mat : nullptr;
}

// The hazard position moved by o in the model's frame (o.x along right, o.y along up, o.z along
// at). With no model or matrix it is the plain position, so emitters then sit at the centre.
xVec3 offsetAlong(const zNMEHazard* h, const xVec3& o) {
    const xMat4x3* m = matOf(h);
    if (m == nullptr)
        return h->pos;
    return h->pos + m->right * o.x + m->up * o.y + m->at * o.z;
}

// A length of 0.00001 or less gives the zero vector instead of dividing by it.
xVec3 unit(const xVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.00001f ? v * (1.0f / l) : xVec3{0.0f, 0.0f, 0.0f};
}

// Read at each call and never stored, so a power-up change shows at once in the notes and the
// blast speed.
bool upgraded() {
    return zEntPlayer_PowerupLevel(kMissileAttack) > 1;
}

const NPARCurve kNoteKeys[8] = {
    {0.0f, 255, 0, 0, 127, 0.0f},    {0.15f, 255, 0, 0, 127, 1.0f},
    {0.3f, 255, 0, 255, 127, 0.75f}, {0.45f, 0, 0, 255, 127, 0.9f},
    {0.6f, 0, 255, 255, 127, 0.5f},  {0.75f, 0, 255, 0, 127, 0.7f},
    {0.9f, 255, 255, 0, 127, 0.35f}, {1.0f, 240, 240, 100, 0, 0.0f},
};
const NPARCurve kSmokeKeys[7] = {
    {0.0f, 0, 255, 255, 127, 0.0f},  {0.33f, 255, 255, 0, 127, 1.0f},
    {0.33f, 255, 255, 0, 127, 1.0f}, {0.66f, 255, 0, 255, 127, 1.0f},
    {0.66f, 255, 0, 255, 127, 1.0f}, {0.99f, 50, 50, 50, 127, 1.0f},
    {1.0f, 0, 0, 0, 0, 0.0f},
};
const NPARCurve kThrustKeys[2] = {{0.0f, 255, 255, 255, 127, 1.0f},
                                  {1.0f, 255, 255, 255, 127, 0.0f}};

} // namespace

namespace TuneBorn::FX_Notes {
const ExhaustEmitter notes = {NPAR_TYP_NOTES, 0,         0,    0.0f,  0.0f, 2.0f, 1.0f, 1.0f,
                              0.25f,          0.1f,      0.9f, 32,    1.0f, 0.0f, 1,    0,
                              0.0f,           0.0f,      4.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                              {0, 0, 0},      kNoteKeys, 8,    0.5f,  0.6f};
const xVec3 vec_offset = {0.0f, 0.25f, 0.0f};
const xVec3 vec_offplyr = {1.0f, -0.15f, 0.0f};
} // namespace TuneBorn::FX_Notes
namespace TuneBorn::FX_SuperNotes {
const ExhaustEmitter notes = {NPAR_TYP_NOTESUPGRADE,
                              0,
                              0,
                              0.0f,
                              0.0f,
                              2.0f,
                              1.0f,
                              1.0f,
                              0.25f,
                              0.1f,
                              0.9f,
                              32,
                              1.0f,
                              0.0f,
                              1,
                              0,
                              0.15f,
                              -0.15f,
                              3.0f,
                              2.0f,
                              0.0f,
                              0.0f,
                              1.0f,
                              0.0f,
                              {0, 0, 0},
                              kNoteKeys,
                              8,
                              1.0f,
                              1.0f};
const xVec3 vec_offset = {0.0f, 0.25f, 0.0f};
} // namespace TuneBorn::FX_SuperNotes
namespace TuneBorn::FX_Smokey {
const ExhaustEmitter exhaust = {NPAR_TYP_HEATED, 0,          0,     2.0f, 0.0f,  10.0f, 0.5f, 0.5f,
                                0.25f,           0.1f,       0.9f,  32,   0.76f, 0.3f,  30,   0,
                                0.25f,           0.0f,       -5.0f, 0.0f, 1.0f,  0.0f,  0.0f, 0.0f,
                                {0, 0, 0},       kSmokeKeys, 7,     1.0f, 0.5f};
const xVec3 vec_offset = {0.0f, 0.35f, 0.0f};
} // namespace TuneBorn::FX_Smokey
namespace TuneFlyt::FX_Thrust {
const SparkyEmitter thrust = {
    NPAR_TYP_COLORS, 0,         0,           0.0f, 0.0f,  0.02f, 0.25f, 0.25f, 0.1f, 0.9f, 32,
    0.75f,           0.0f,      23,          0,    0.25f, 0.0f,  1.0f,  0.0f,  2.0f, 0.0f, 2.0f,
    -3.0f,           {0, 0, 0}, kThrustKeys, 2,    0.5f,  1.0f};
const xVec3 vec_offset = {0.0f, 0.0f, 0.0f};
} // namespace TuneFlyt::FX_Thrust
namespace TuneBang::FX_Cannonade {
const xVec3 vec_offset = {0.0f, 0.0f, 0.35f};
}

// ---- Shared -----------------------------------------------------------------------------------

int32_t HAZTune::Configure(zNMEHazard* h) {
    // The flags are set before the model setup, so a record whose setup fails keeps them while
    // Configure returns 0.
    h->flags |= 0x9080;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = Life();
    // Start and end are equal, so Grow keeps the radius at Size() for the whole life; a growing
    // size needs kindF[1] written after this.
    h->typdata.kindF[0] = Size();
    h->typdata.kindF[1] = Size();
    h->typdata.radius = Size();
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void HAZTune::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = RenderAlpha(h);
        // Per-axis scale: for the cannon, radius 0.5 and RenderScale (0.25, 0.25, 1) give (0.125,
        // 0.125, 0.5).
        h->model->Scale = RenderScale() * h->typdata.radius;
    }
    Stuff_Render(h, -1.0f);
}

void HAZTune::Grow(zNMEHazard* h) {
    zNMEHazardTypData& d = h->typdata;
    // Linear in the elapsed fraction: start 0.5 and end 1.0 at fraction 0.4 give 0.7.
    d.radius = d.kindF[0] + h->fraction * (d.kindF[1] - d.kindF[0]);
}

// ---- The notes rising from the source -----------------------------------------------------------

void TuneBorn::HAZTuneBorn::ScenePostInit() {
    Stuff_PostInit();
    static const int32_t kinds[] = {NPAR_TYP_RKO,     NPAR_TYP_NOTES,  NPAR_TYP_NOTESUPGRADE,
                                    NPAR_TYP_EXHAUST, NPAR_TYP_HEATED, NPAR_TYP_SPARKY};
    HAZ_InviteParticles(kinds, 6);
}

void TuneBorn::HAZTuneBorn::Update(zNMEHazard* h, float dt) {
    Grow(h);
    const xMat4x3* m = matOf(h);
    // Without the upgrade only timer 0 runs, with period 7, and each expiry emits the two normal
    // rings.
    if (!upgraded()) {
        if (HAZ_CountDown(*h, 0, dt, 7.0f))
            EmitNormalNotes(h);
        return;
    }
    // The super notes and the smoke each keep a timer of their own.
    if (HAZ_CountDown(*h, 0, dt, 12.0f) && m != nullptr) {
        const xVec3 at = offsetAlong(h, FX_SuperNotes::vec_offset);
        FX_SuperNotes::notes.EmitRing(&at, &m->at, -100000.0f, 1.0f, -1, nullptr);
    }
    // The top bit of a random integer adds 0 or 1, so the smoke period is 12 or 13, drawn anew
    // each frame.
    const float smokeFrames = 12.0f + static_cast<float>((xrand_GenRandInt32() >> 31) & 1);
    if (HAZ_CountDown(*h, 1, dt, smokeFrames) && m != nullptr) {
        const xVec3 at = offsetAlong(h, FX_Smokey::vec_offset);
        const xVec3 back = -m->at;
        FX_Smokey::exhaust.EmitRing(&at, &back, -100000.0f, 1.0f, -1, nullptr);
    }
}

void TuneBorn::HAZTuneBorn::EmitNormalNotes(zNMEHazard* h) {
    const xMat4x3* m = matOf(h);
    if (m == nullptr)
        return;
    // One ring 0.25 above the centre aimed along the model's at, and one a unit to the right and
    // 0.15 down, aimed along the player's facing when the player's model has a matrix, else along
    // the hazard's.
    const xVec3 first = offsetAlong(h, FX_Notes::vec_offset);
    FX_Notes::notes.EmitRing(&first, &m->at, -100000.0f, 1.0f, -1, nullptr);
    const xEnt* p = globals.player.ent;
    const xVec3 dir =
        p != nullptr && p->model != nullptr && p->model->Mat != nullptr ? p->model->Mat->at : m->at;
    const xVec3 second = offsetAlong(h, FX_Notes::vec_offplyr);
    FX_Notes::notes.EmitRing(&second, &dir, -100000.0f, 1.0f, -1, nullptr);
}

// ---- The bubble cannon --------------------------------------------------------------------------

void TuneBang::HAZTuneBang::Update(zNMEHazard* h, float) {
    Grow(h);
    // Only on the first frame, so each record fires one volley.
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        BubbleCannon(h);
}

void TuneBang::HAZTuneBang::BubbleCannon(zNMEHazard* h) {
    constexpr uint32_t n = 120;
    const xMat4x3* m = matOf(h);
    if (m == nullptr)
        return;
    // One temp block holds both arrays, positions in the first n entries and velocities in the
    // next n. A failed push skips the volley; the block is popped after the spawn.
    xVec3* buf = static_cast<xVec3*>(iMemPushTemp(2 * n * sizeof(xVec3)));
    if (buf == nullptr)
        return;
    xVec3* pos = buf;
    xVec3* vel = buf + n;
    const xVec3 muzzle = h->pos + m->at * FX_Cannonade::vec_offset.z;
    for (uint32_t k = 0; k < n; k++) {
        const float r1 = rnd(), r2 = rnd(), r3 = rnd(), r4 = rnd();
        // Each of the 120 bubbles gets its own pi/60 slice of the full turn, jittered within it: k
        // = 60, r1 = 0.5 gives a = -pi + 60.5 pi/60, about 0.026 rad.
        const float a = -kPi + (kPi / 60.0f) * (static_cast<float>(k) + r1);
        const float c = std::cos(a), s = std::sin(a);
        // The start lies on a disc of radius up to 0.05 about the muzzle, 0.35 ahead along at. The
        // direction tilts outward at the same angle by up to 0.25, so the volley opens as a cone;
        // speeds run from 2 to 17.
        pos[k] = muzzle + m->right * (c * 0.05f * r2) + m->up * (s * 0.05f * r2);
        const xVec3 d = unit(m->at + m->right * (c * 0.25f * r3) + m->up * (s * 0.25f * r3));
        vel[k] = d * (2.0f + 15.0f * r4);
    }
    zParPTankSpawnBubbles(pos, vel, n, 1.0f);
    iMemPopTemp(buf);
}

// ---- The bubble blast
// -----------------------------------------------------------------------------

void TuneBoom::HAZTuneBoom::ScenePostInit() {
    Stuff_PostInit();
    zNMEParFX_PartyInvite(NPAR_TYP_SPARKY, nullptr, 0);
}

void TuneBoom::HAZTuneBoom::Update(zNMEHazard* h, float) {
    LaunchSound(h);
    Grow(h);
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        BubbleBlast(h);
}

void TuneBoom::HAZTuneBoom::BubbleBlast(zNMEHazard* h) {
    // 144 bubbles: 12 sectors round the vertical axis, 12 bubbles in each.
    constexpr uint32_t n = 144;
    xVec3* buf = static_cast<xVec3*>(iMemPushTemp(2 * n * sizeof(xVec3)));
    if (buf == nullptr)
        return;
    xVec3* pos = buf;
    xVec3* vel = buf + n;
    const float speed = upgraded() ? 7.0f : 5.0f;
    const xVec3 centre = h->pos;
    uint32_t k = 0;
    for (int32_t i = 0; i < 12; i++)
        for (int32_t j = 0; j < 12; j++, k++) {
            const float r1 = rnd(), r2 = rnd(), r3 = rnd();
            // Sector i covers pi/6 starting at -pi + i pi/6; i = 3, r1 = 0.5 gives a = -5pi/12.
            const float a = -kPi + (kPi / 6.0f) * static_cast<float>(i) + (kPi / 6.0f) * r1;
            // A height uniform in -1..1 and a ring radius sqrt(1 - y^2) put d on the unit sphere;
            // fmax keeps rounding from taking a negative square root.
            const float y = 2.0f * (r2 - 0.5f);
            const float ring = std::sqrt(std::fmax(0.0f, 1.0f - y * y));
            const xVec3 d = {ring * std::cos(a), y, ring * std::sin(a)};
            // Bubbles start on a shell of radius 0.55 and move straight out at up to 7 when
            // upgraded, up to 5 otherwise.
            pos[k] = centre + d * 0.55f;
            vel[k] = d * (speed * r3);
        }
    zParPTankSpawnBubbles(pos, vel, n, 1.0f);
    iMemPopTemp(buf);
}

// ---- The thrust sparks
// ------------------------------------------------------------------------------

void TuneFlyt::HAZTuneFlyt::ScenePostInit() {
    Stuff_PostInit();
    zNMEParFX_PartyInvite(NPAR_TYP_COLORS, nullptr, 0);
}

void TuneFlyt::HAZTuneFlyt::Update(zNMEHazard* h, float dt) {
    // Once life is out the record neither grows nor emits.
    if (h->flags & HAZ_FLAG_LIFE_OUT)
        return;
    Grow(h);
    // Sparks every period of 2. The offset is zero, so they leave the centre, pointed backwards
    // along at.
    if (!HAZ_CountDown(*h, 0, dt, 2.0f))
        return;
    const xMat4x3* m = matOf(h);
    if (m == nullptr)
        return;
    const xVec3 at = offsetAlong(h, FX_Thrust::vec_offset);
    const xVec3 back = -m->at;
    FX_Thrust::thrust.EmitRing(&at, &back, -100000.0f, 1.0f, -1);
}
