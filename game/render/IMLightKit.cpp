/*
 * Turns a light kit into a lighting record once, then colours vertices from it cheaply. Setup sums
 * ambient lights and stores up to eight directional lights as direction columns and colours in two
 * blocks of four. Light adds each block's clamped dot products to that ambient.
 */
#include "game/render/IMLightKit.h"

#include "core/math/xVec3.h"
#include "core/model/xLightKit.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwFrame.h"

#include <cstring>

namespace {

constexpr uint32_t KIT_AMBIENT = 1;
constexpr uint32_t KIT_DIRECTIONAL = 2;
constexpr uint32_t KIT_RECORDS = 16; // the records start here in the kit asset

// Dot products of the normal with the four direction columns, clamped at 0 so lights facing away
// add nothing; slots never filled are zero from the memset, so they add nothing either.
void addBlock(float col[3], const float dir[3][4], const float color[4][3], const xVec3& n) {
    for (int32_t k = 0; k < 4; k++) {
        float d = dir[0][k] * n.x + dir[1][k] * n.y + dir[2][k] * n.z;
        if (d < 0.0f)
            d = 0.0f;
        col[0] += d * color[k][0];
        col[1] += d * color[k][1];
        col[2] += d * color[k][2];
    }
}

// Holds values at 255, then truncates towards zero: 300.7 gives 255 and 12.9 gives 12.
unsigned char channel(float c) {
    return static_cast<unsigned char>(c > 255.0f ? 255.0f : c);
}

} // namespace

void IMLightKitSetup(IMLightKit* lk, xLightKit* kit) {
    std::memset(lk, 0, sizeof(*lk));
    if (kit == nullptr)
        return;
    RpLight* const* lights = nullptr;
    // A prepared kit's light count was checked against its asset's bytes when it was prepared.
    const uint32_t count = xLightKit_GetLights(kit, &lights);
    // Record i describes lights[i], so the two arrays are walked together.
    const auto* rec = reinterpret_cast<const xLightKitRecord*>(
        reinterpret_cast<const uint8_t*>(kit) + KIT_RECORDS);
    uint32_t count1 = 0;
    for (uint32_t i = 0; i < count; i++) {
        const xLightKitRecord& r = rec[i];
        const float red = 255.0f * r.color[0], green = 255.0f * r.color[1],
                    blue = 255.0f * r.color[2];
        if (r.type == KIT_AMBIENT) {
            lk->ambient[0] += red;
            lk->ambient[1] += green;
            lk->ambient[2] += blue;
            continue;
        }
        if (r.type != KIT_DIRECTIONAL)
            continue;
        float(*dir)[4] = nullptr;
        float(*color)[3] = nullptr;
        uint32_t slot = 0;
        // The first block's count is local: that block always fills from slot 0, and only the
        // second block's count is kept for Light.
        if (count1 < 4) {
            dir = lk->dir1;
            color = lk->color1;
            slot = count1++;
        } else if (lk->count2 < 4) {
            dir = lk->dir2;
            color = lk->color2;
            slot = lk->count2++;
        } else {
            continue;
        }
        // Towards the light: the negated "at" of the light frame's modelling matrix (the kit
        // turns the frame to look along the negated record).
        xVec3 at = {-r.at[0], -r.at[1], -r.at[2]};
        RwFrame* frame =
            lights != nullptr && lights[i] != nullptr ? RpLightGetFrame(lights[i]) : nullptr;
        // A light with a frame uses that frame's current matrix; without one, the record's own
        // direction stands.
        if (const RwMatrix* m = frame != nullptr ? RwFrameGetLTM(frame) : nullptr)
            at = {m->at.x, m->at.y, m->at.z};
        dir[0][slot] = -at.x;
        dir[1][slot] = -at.y;
        dir[2][slot] = -at.z;
        color[slot][0] = red;
        color[slot][1] = green;
        color[slot][2] = blue;
    }
}

void IMLightKitLight(const IMLightKit* lk, const xVec3* normal, unsigned char* r, unsigned char* g,
                     unsigned char* b) {
    float col[3] = {lk->ambient[0], lk->ambient[1], lk->ambient[2]};
    addBlock(col, lk->dir1, lk->color1, *normal);
    if (lk->count2 != 0)
        addBlock(col, lk->dir2, lk->color2, *normal);
    *r = channel(col[0]);
    *g = channel(col[1]);
    *b = channel(col[2]);
}
