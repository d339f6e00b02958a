/*
 * Runs the gauntlet charge in two states kept in typdata.gauntlet.state. In state 0 Update keeps
 * the player's blast radius at zero; while the charge is attached, follow places it in its
 * entity's frame, tick blinks it red, and Explode is called in its last 0.05 s. When remaining
 * reaches zero it switches to state 1 with 0.5 s, keeps the radius at the player's value, then
 * discards itself and ends the gauntlet. EulerOfRows unit-scales a matrix's rows before reading
 * angles, so scaled entity matrices still give usable angles.
 */
#include "game/enemy/zNMEHazPlyrBang.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerFX.h"
#include "game/zGlobals.h"

#include <cmath>

namespace PlyrBang {

namespace {

void* ribbonTexture = nullptr;

constexpr uint32_t CONFIG_FLAGS = 0x8000 | HAZ_FLAG_FIRST_PASS | HAZ_FLAG_VISIBLE | HAZ_FLAG_UPDATE;

// A rotation row made unit length for the Euler angles; a degenerate row stands upright.
xVec3 unitRow(const xVec3& r) {
    // Squared length decides the case: rows within 1e-5 of unit are kept. For (0, 2, 0), l2 = 4,
    // so the row is scaled by 0.5 to (0, 1, 0).
    const float l2 = xVec3Dot(&r, &r);
    if (std::fabs(l2 - 1.0f) <= 0.00001f)
        return r;
    if (l2 <= 0.00001f)
        return {0.0f, 1.0f, 0.0f};
    return r * (1.0f / std::sqrt(l2));
}

xVec3 modelAt(const zNMEHazard& h) {
    return h.model != nullptr && h.model->Mat != nullptr ? h.model->Mat->pos : h.pos;
}

// Follows the entity it sticks to: its place in the entity's frame, its turn since it stuck.
void follow(zNMEHazard& h) {
    // Dereferenced unchecked; Update only calls this when attached is non-null.
    const xEnt* owner = h.typdata.gauntlet.attached;
    if (owner->model == nullptr || owner->model->Mat == nullptr)
        return;
    const xMat4x3& om = *owner->model->Mat;
    xMat4x3Toworld(&h.pos, &om, &h.typdata.gauntlet.offset);
    if (h.model == nullptr || h.model->Mat == nullptr)
        return;
    h.model->Mat->pos = h.pos;
    const xVec3 e = EulerOfRows(om);
    // The entity's current angles, minus its angles when the charge stuck, plus the player's
    // angles then.
    const xVec3 turn = e - h.typdata.gauntlet.angEnt + h.typdata.gauntlet.angPlayer;
    xMat3x3Euler(h.model->Mat, &turn);
}

// The red falls faster as the fuse runs out; each time it has faded a tick sounds and it
// comes back.
void tick(zNMEHazard& h, float dt) {
    // Blinks only while 0 < remaining < 3 s.
    if (!(h.remaining > 0.0f && h.remaining < FUSE_TICKING) || h.model == nullptr)
        return;
    // With 2.5 s left, the red falls at 1 per second, so one blink takes about 0.6 s. With 0.5 s
    // left, it falls at 5 per second, about 0.12 s.
    const float rate = BLINK_RATE / h.remaining;
    if (h.model->RedMultiplier < 0.4f) {
        zEntPlayerFX::GauntletExplosion::SetSparks(false);
        h.model->RedMultiplier = 1.0f;
        xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("VQ_BASH2_TICK_GRP")), 0, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    } else {
        h.model->RedMultiplier -= rate * dt;
    }
    // Zeroing green and blue leaves the model tinted only by the falling red.
    h.model->GreenMultiplier = 0.0f;
    h.model->BlueMultiplier = 0.0f;
    xVec3 at = modelAt(h);
    zEntPlayerFX::GauntletExplosion::Sparks(at);
}

} // namespace

xVec3 EulerOfRows(const xMat3x3& m) {
    xMat3x3 rows = {};
    rows.right = unitRow(m.right);
    rows.up = unitRow(m.up);
    rows.at = unitRow(m.at);
    xVec3 e;
    xMat3x3GetEuler(&rows, &e);
    return e;
}

void HAZPlyrBang::ScenePostInit() {
    Stuff_PostInit();
    // The charge's ribbon is switched off: its texture is looked up and never drawn.
    ribbonTexture =
        xSTFindAssetOfType(xStrHash("particle_cloud"), xFourCC('R', 'W', 'T', 'X'), nullptr);
}

int32_t HAZPlyrBang::Configure(zNMEHazard* haz) {
    haz->flags |= CONFIG_FLAGS;
    if (StdModelSetup(haz) == 0)
        return 0;
    StdShadowSetup(haz);
    haz->remaining = CONFIG_LIFE;
    for (float& s : haz->typdata.gauntlet.size)
        s = 2.25f;
    haz->typdata.gauntlet.state = 0;
    return 1;
}

void HAZPlyrBang::Update(zNMEHazard* haz, float dt) {
    zNMEHazard& h = *haz;
    if (h.typdata.gauntlet.state == 0) {
        zEntPlayerGauntletBlastRadius(0.0f);
        if (h.typdata.gauntlet.attached != nullptr) {
            follow(h);
            tick(h, dt);
            // Explode runs on every update in this window, not just once.
            if (h.remaining <= EXPLODE_WITHIN) {
                if (h.model != nullptr)
                    h.model->Alpha = 0.0f;
                xVec3 at = modelAt(h);
                zEntPlayerFX::GauntletExplosion::Explode(at);
            }
        }
    } else if (h.typdata.gauntlet.state == 1) {
        // Checked before the radius is set, so the last frame leaves no live radius.
        if (h.remaining <= 0.0f) {
            h.flags |= HAZ_FLAG_DISCARD;
            zEntPlayerKillGauntlet();
            if (h.model != nullptr)
                h.model->RedMultiplier = h.model->GreenMultiplier = h.model->BlueMultiplier = 1.0f;
            return;
        }
        zEntPlayerGauntletBlastRadius(globals.player.g.BBashGauntletBlastRadius);
    }
    // Also reached by an unattached charge in state 0, which moves straight to the blast state.
    if (h.remaining <= 0.0f) {
        h.remaining = BLAST_TIME;
        h.typdata.gauntlet.state = 1;
    }
}

} // namespace PlyrBang
