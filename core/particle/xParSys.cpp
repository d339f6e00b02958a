/*
 * Particle systems keep their live particles in groups threaded head first through one shared
 * fixed pool, with a free list of dead particles and a registry of groups that lets a group of
 * higher priority take a particle from a lower one when the pool runs dry. Init walks the asset's
 * command records and builds the group. Setup must follow, to find the parent and the texture
 * through the game hook. Each frame, Update runs the parent chain's commands and then the system's
 * own, ages the particles and, for sprite systems, fills tank-pool blocks. Render draws the other
 * kinds with the system's texture and blends, and events toggle visibility and on/off or reset the
 * group back to the pool.
 */
#include "core/particle/xParSys.h"

#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iParMgr.h"

#include <cstring>

// Setup compares a parent's kind against this record's address before it reads that object as an
// xParSys.
const xBaseKind xParSysKind = {
    .name = "ParticleSystem",
    .baseType = BT_PARTICLE_SYSTEM,
    .size = sizeof(xParSys),
    .assetSize = sizeof(xParSysAsset), // its commands and then its links follow
    .init = xKindInit<xParSysInit>,
    .setup = [](xBase* b, xScene*) { xParSysSetup(xKindRecord<xParSys>(b)); },
    .update = xParSysUpdate,
};

xPar gParPool[XPAR_POOL_SIZE];
// The free list links through next only; every particle on it has a null prev.
xPar* gParDead = nullptr;
// A null slot is free. Slots are cleared at power-on or by the first Init, whichever comes first.
xParGroup* sParGroupRegTable[XPAR_GROUP_REGISTRY];
// With the default of 2, render_par_sprite draws nothing and every sprite group goes through
// par_sprite_update.
int32_t ptank_render_mode = 2;

namespace {

xParSysGameHooks sHooks{};
// Tells Init whether the power-on hook has already cleared the registry, so that it is cleared
// once and not again per system.
bool sRegistryCleared = false;
// The registry names the groups of the run before, in memory a new run uses afresh.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    for (xParGroup*& slot : sParGroupRegTable)
        slot = nullptr;
    sRegistryCleared = true;
});
// Half the camera's right and up axes. Each sprite system's update recomputes them just before
// par_sprite_update reads them, so they never carry one system's values into another's frame.
xVec3 par_offset_right{}, par_offset_up{};

// Uses the same test as par_sprite_update, so each sprite group is drawn exactly one way. For
// example, mode 0 with flag 0x80 goes to the pool and draws nothing here, while mode 1 draws here.
void render_par_sprite(void* sys, xParGroup* group) {
    const xParSys* s = static_cast<const xParSys*>(sys);
    const bool pooled = ptank_render_mode == 2 ||
                        (ptank_render_mode == 0 && (s->tasset->flags.get() & XPARSYS_FORCE_PTANK));
    if (!pooled)
        iParMgrRenderParSys_Sprite(sys, group);
}

// The seven render kinds; a kind beyond them draws nothing.
constexpr xParGroupRenderFunc sParSysInfo[7] = {
    render_par_sprite,          iParMgrRenderParSys_Streak, iParMgrRenderParSys_Flat,
    iParMgrRenderParSys_Static, iParMgrRenderParSys_Ground, iParMgrRenderParSys_QuadStreak,
    iParMgrRenderParSys_InvStreak,
};

// Blend index i is the kit's blend function i + 1 (zero, one, source colour ... source
// alpha saturated).
constexpr int BLEND_INDICES = 11;
uint32_t blendOf(uint8_t index) {
    return static_cast<uint32_t>(index) + 1u;
}

// Repairs the neighbours or the head and lowers the count, but leaves p's own links as they are;
// pushDead or the caller resets them.
void unlink(xParGroup* g, xPar* p) {
    if (p->prev != nullptr)
        p->prev->next = p->next;
    else
        g->first = p->next;
    if (p->next != nullptr)
        p->next->prev = p->prev;
    g->count--;
}

void pushDead(xPar* p) {
    p->prev = nullptr;
    p->next = gParDead;
    gParDead = p;
}

// Always takes the head, so the particles land on the free list in reverse of their group order.
void freeAll(xParGroup* g) {
    while (g->first != nullptr) {
        xPar* p = g->first;
        unlink(g, p);
        pushDead(p);
    }
}

RwCamera* gameCamera() {
    return gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
}

// Null when the screen camera, its frame or the frame's world matrix is missing; callers then use
// zero offsets.
const RwMatrix* cameraMatrix() {
    RwCamera* cam = gameCamera();
    RwFrame* f = cam != nullptr ? RwCameraGetFrame(cam) : nullptr;
    return f != nullptr ? RwFrameGetLTM(f) : nullptr;
}

// Runs the commands in asset order. A record whose type has no update function is skipped.
void runCommands(const xParSys* sys, xParGroup* g, float dt) {
    for (uint32_t i = 0; i < sys->cmdCount; i++) {
        xParCmd* c = &sys->cmd[i];
        const xParCmdAsset* a = reinterpret_cast<const xParCmdAsset*>(c->tasset);
        if (xParCmdUpdateFunc f = xParCmdGetUpdateFunc(a->type.get()))
            f(c, g, dt);
    }
}

} // namespace

// Copies the hooks; a later call replaces them all.
void xParSysSetGameHooks(const xParSysGameHooks& hooks) {
    sHooks = hooks;
}

xBase* xParSysFindObject(uint32_t id) {
    return sHooks.findObject != nullptr ? sHooks.findObject(id) : nullptr;
}

void xParInit(xPar* p) {
    // Also clears prev and next, so a caller must link the particle after this call.
    std::memset(static_cast<void*>(p), 0, sizeof(*p));
    for (int i = 0; i < 4; i++) {
        p->colorValue[i] = 255.0f;
        p->color[i] = 255;
    }
}

xPar* xParGroupAddPar(xParGroup* g) {
    if (gParDead == nullptr) {
        // Takes at most one particle, from the first registry slot that is non-empty, is not g and
        // has strictly lower priority. Its head is its newest particle. Example: with slots [A pri
        // 5, B pri 2] and g at pri 5, A is passed over and B's head goes to g.
        for (xParGroup* victim : sParGroupRegTable) {
            if (victim == nullptr || victim == g || victim->priority >= g->priority ||
                victim->first == nullptr)
                continue;
            xPar* p = victim->first;
            unlink(victim, p);
            pushDead(p);
            break;
        }
        if (gParDead == nullptr)
            return nullptr;
    }
    xPar* p = gParDead;
    gParDead = p->next;
    xParInit(p);
    // Marks the group as having had a particle, so Update runs its own commands from then on.
    g->alive = 1;
    g->count++;
    p->next = g->first;
    if (g->first != nullptr)
        g->first->prev = p;
    g->first = p;
    return p;
}

void xParGroupKillPar(xParGroup* g, xPar* p) {
    unlink(g, p);
    pushDead(p);
}

void xParGroupAnimate(xParGroup* g, float dt) {
    // Only a group empty before this step loses alive; one that empties during the step keeps it
    // until the next call.
    if (g->first == nullptr)
        g->alive = 0;
    const float lifeStep = g->noAgeing ? 0.0f : dt;
    xPar* p = g->first;
    while (p != nullptr) {
        // Next is saved first because killing p relinks it onto the free list.
        xPar* next = p->next;
        p->life -= lifeStep;
        if (p->life < 0.0f) {
            xParGroupKillPar(g, p);
        } else {
            for (int i = 0; i < 4; i++) {
                float v = p->colorValue[i] + p->colorRate[i] * dt;
                // For example, a value of 250 with a rate of 20 and a dt of 0.5 gives 260, which
                // is clamped to 255.
                v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
                // A NaN fails both comparisons and passes the clamp; only a NaN is unequal to
                // itself, so only a NaN becomes 0.
                if (!(v == v))
                    v = 0.0f;
                p->colorValue[i] = v;
                // The byte truncates, so 127.9 is stored as 127.
                p->color[i] = static_cast<uint8_t>(v);
            }
            p->size += p->sizeRate * dt;
        }
        p = next;
    }
}

void xParGroupUpdateR(xParSys* ancestor, xParGroup* g, float dt) {
    // The chain from the nearest ancestor up to the root, cut where it comes back to a
    // system already in it (the data may loop); then run root first.
    constexpr int MAX_CHAIN = 64;
    xParSys* chain[MAX_CHAIN];
    int n = 0;
    // The walk also stops after 64 systems, even without a repeat.
    for (xParSys* s = ancestor; s != nullptr && n < MAX_CHAIN; s = s->parent) {
        // Meeting the target group ends the chain. Example: A has parent B and B has parent A;
        // updating A gives the chain [B] and runs only B's commands.
        bool seen = s->group == g;
        for (int i = 0; i < n && !seen; i++)
            seen = chain[i] == s;
        if (seen)
            break;
        chain[n++] = s;
    }
    for (int i = n - 1; i >= 0; i--)
        if (chain[i]->group != nullptr && chain[i]->group->on)
            runCommands(chain[i], g, dt);
}

int32_t xParGroupRegistered(const xParGroup* g) {
    for (int i = 0; i < XPAR_GROUP_REGISTRY; i++)
        if (sParGroupRegTable[i] == g)
            return i;
    return -1;
}

void xParSysInit(xParSys* sys, xAssetView view) {
    xBaseInit(&sys->base, view.at<xBaseAsset>(0));
    sys->base.eventFunc = xParSysEventCB;
    sys->tasset = view.at<xParSysAsset>(0);
    sys->assetSize = view.size;
    sys->cmdCount = 0;
    sys->cmd = nullptr;
    sys->parent = nullptr;
    sys->group = nullptr;
    sys->txtr_particle = nullptr;
    sys->visible = 0;
    xParSysAsset* a = sys->tasset;
    // With no header the system gets no links, commands or group, and Update and Render return at
    // once.
    if (a == nullptr) {
        sys->base.linkCount = 0;
        return;
    }
    const uint32_t flags = a->flags.get();
    sys->visible = (flags & XPARSYS_VISIBLE) ? 1 : 0;

    // The records lie between the header and the header's total, and inside the asset.
    const uint64_t end = 36ull + a->cmdSize.get();
    const xAssetView cmds = view.sub(0, end < view.size ? end : view.size);
    const uint32_t wanted = a->cmdCount;
    if (wanted != 0)
        sys->cmd = static_cast<xParCmd*>(xMemAlloc(gActiveHeap, wanted * sizeof(xParCmd), 0));
    uint64_t at = 36;
    // A failed allocation leaves cmd null, so no record is kept.
    for (uint32_t i = 0; i < wanted && sys->cmd != nullptr; i++) {
        // Null when the type's four bytes lie past the command view, which ends the walk.
        const be<uint32_t>* type = cmds.at<be<uint32_t>>(at);
        if (type == nullptr)
            break;
        const uint32_t size = xParCmdGetSize(type->get());
        // A type the table lacks has length 0: the walk stays on it, and the record is
        // never read beyond its type (no row gives it an update).
        if (size != 0 && !cmds.fits(at, size))
            break;
        // A record its row's check refuses is left out; the walk goes on past it.
        if (size != 0 && !xParCmdAccepts(type->get(), cmds.data + at)) {
            OSReport("particle system %08x: command %u of type %u refused\n",
                     sys->base.id, i, type->get());
            at += size;
            continue;
        }
        // Each command points at its record in the asset itself; nothing is copied.
        sys->cmd[sys->cmdCount] = {1, cmds.data + at};
        sys->cmdCount++;
        at += size;
    }
    if (sys->base.linkCount != 0)
        xBaseSetLinks(&sys->base, view, static_cast<uint32_t>(end < 0xFFFFFFFFull ? end : 0xFFFFFFFFull));

    // A failed allocation leaves group null, so the system never updates or draws.
    xParGroup* g = static_cast<xParGroup*>(xMemAlloc(gActiveHeap, sizeof(xParGroup), 0));
    sys->group = g;
    if (g == nullptr)
        return;
    *g = xParGroup{};
    g->on = 1;
    g->visible = 1;
    g->priority = a->priority;
    if (!sRegistryCleared) {
        for (xParGroup*& slot : sParGroupRegTable)
            slot = nullptr;
        sRegistryCleared = true;
    }
    // When every slot is taken the group keeps index 0 without owning it; Exit checks the slot's
    // owner before clearing it.
    g->regIdx = 0;
    for (int i = 0; i < XPAR_GROUP_REGISTRY; i++) {
        if (sParGroupRegTable[i] == nullptr) {
            sParGroupRegTable[i] = g;
            g->regIdx = static_cast<uint8_t>(i);
            break;
        }
    }
    g->noAgeing = (flags & XPARSYS_NO_AGEING) ? 1 : 0;
    g->visible = sys->visible;

    // Only the first Tex record is used, and its derived fields are written into the asset in
    // place.
    for (uint32_t i = 0; i < sys->cmdCount; i++) {
        xParCmdTex* t = reinterpret_cast<xParCmdTex*>(sys->cmd[i].tasset);
        if (t->type.get() != XPARCMD_TEX)
            continue;
        // A sheet of no rows or columns counts as one, so a cell never spans infinity.
        const uint32_t rows = t->rows != 0 ? t->rows : 1u;
        const uint32_t cols = t->cols != 0 ? t->cols : 1u;
        // For example, 4 rows and 4 columns give 16 cells.
        t->unitCount = static_cast<uint8_t>(rows * cols);
        // For example, x1 0, x2 1 and 4 columns give cells 0.25 wide.
        t->unitWidth = (t->x2.get() - t->x1.get()) / static_cast<float>(cols);
        t->unitHeight = (t->y2.get() - t->y1.get()) / static_cast<float>(rows);
        g->cmdTex = t;
        break;
    }
    // A kind of 7 or more leaves draw null, and Render then skips the system.
    g->draw = a->renderFunc < 7 ? sParSysInfo[a->renderFunc] : nullptr;
}

void xParSysSetup(xParSys* sys) {
    if (sys->tasset == nullptr)
        return;
    // Cleared on each set-up, so a parent that is no longer found does not linger.
    sys->parent = nullptr;
    const uint32_t parentID = sys->tasset->parentID.get();
    if (parentID != 0) {
        xBase* b = xParSysFindObject(parentID);
        // Only a particle system's record may be read as one.
        if (b != nullptr && b->kind == &xParSysKind)
            sys->parent = xKindRecord<xParSys>(b);
    }
    const uint32_t tex = sys->tasset->textureID.get();
    // Null when the id finds no asset of the texture type.
    sys->txtr_particle =
        tex != 0 ? static_cast<RwTexture*>(xSTFindAssetOfType(tex, xFourCC('R', 'W', 'T', 'X'), nullptr))
                 : nullptr;
}

void xParSysUpdate(xBase* b, xScene*, float dt) {
    xParSys* sys = xKindRecord<xParSys>(b);
    xParGroup* g = sys->group;
    if (sys->tasset == nullptr || g == nullptr)
        return;
    const bool sprite = sys->tasset->renderFunc == 0;
    if (sprite) {
        // Sprite systems refresh the shared half-axes from the camera, or set zero without one,
        // before their own write-out.
        const RwMatrix* m = cameraMatrix();
        par_offset_right = m != nullptr ? xVec3{m->right.x, m->right.y, m->right.z} * 0.5f : xVec3{};
        par_offset_up = m != nullptr ? xVec3{m->up.x, m->up.y, m->up.z} * 0.5f : xVec3{};
    }
    // Commands run only while the group is on. The own commands also wait for alive, which AddPar
    // sets and Animate clears, while parent commands do not.
    if (g->on) {
        if (sys->parent != nullptr)
            xParGroupUpdateR(sys->parent, g, dt);
        if (g->alive)
            runCommands(sys, g, dt);
    }
    // Ageing runs even when the group is off, so its particles still die out.
    xParGroupAnimate(g, dt);
    if (g->count > 0 && sprite)
        par_sprite_update(*sys, *g);
}

void xParSysRender(xBase* b) {
    xParSys* sys = xKindRecord<xParSys>(b);
    xParGroup* g = sys->group;
    if (sys->tasset == nullptr || g == nullptr)
        return;
    xFXRenderState(8);
    if (!g->on || !g->visible || g->first == nullptr || g->draw == nullptr)
        return;
    // Without a texture the raster is cleared; a texture without a raster keeps the raster set
    // before.
    if (sys->txtr_particle == nullptr)
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    else if (sys->txtr_particle->raster != nullptr)
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sys->txtr_particle->raster);
    // An index past the table keeps the blend set before.
    if (sys->tasset->srcBlend < BLEND_INDICES)
        RwRenderStateSet(rwRENDERSTATESRCBLEND,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(blendOf(sys->tasset->srcBlend))));
    if (sys->tasset->dstBlend < BLEND_INDICES)
        RwRenderStateSet(rwRENDERSTATEDESTBLEND,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(blendOf(sys->tasset->dstBlend))));
    g->draw(sys, g);
}

int32_t xParSysEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    // Returns 1 for every event, handled or not.
    xParSys* sys = xKindRecord<xParSys>(to);
    xParGroup* g = sys->group;
    switch (event) {
    case 10: // Reset
        if (sys->tasset == nullptr)
            break;
        xBaseReset(to, &sys->tasset->base);
        if (g != nullptr) {
            // Reset sends every particle back to the pool and restores visibility and ageing from
            // the asset. On/off is left as it was.
            freeAll(g);
            sys->visible = (sys->tasset->flags.get() & XPARSYS_VISIBLE) ? 1 : 0;
            g->visible = sys->visible;
            g->noAgeing = (sys->tasset->flags.get() & XPARSYS_NO_AGEING) ? 1 : 0;
        }
        break;
    case 3: // Visible
        sys->visible = 1;
        if (g != nullptr)
            g->visible = 1;
        break;
    case 4: // Invisible
        sys->visible = 0;
        if (g != nullptr)
            g->visible = 0;
        break;
    case 38: // On
        if (g != nullptr)
            g->on = 1;
        break;
    case 39: // Off
        if (g != nullptr)
            g->on = 0;
        break;
    default:
        break;
    }
    return 1;
}

void xParSysExit(xParSys* sys) {
    xParGroup* g = sys->group;
    if (g == nullptr)
        return;
    freeAll(g);
    // The slot is cleared only when it still names this group.
    if (g->regIdx < XPAR_GROUP_REGISTRY && sParGroupRegTable[g->regIdx] == g)
        sParGroupRegTable[g->regIdx] = nullptr;
    g->regIdx = 0;
}

void par_sprite_update(xParSys& sys, xParGroup& group) {
    const uint32_t flags = sys.tasset->flags.get();
    // Nothing is written unless the pool takes sprites, by the same test render_par_sprite uses.
    if (!(ptank_render_mode == 2 || (ptank_render_mode == 0 && (flags & XPARSYS_FORCE_PTANK))))
        return;
    RwCamera* cam = gameCamera();
    if (cam == nullptr)
        return;
    // RIGHT wins over RIGHT_NEG, and UP_NEG wins over UP.
    const xVec3 R = (flags & XPARSYS_RIGHT) ? par_offset_right
                    : (flags & XPARSYS_RIGHT_NEG) ? -par_offset_right
                                                  : xVec3{};
    const xVec3 U = (flags & XPARSYS_UP_NEG) ? -par_offset_up
                    : (flags & XPARSYS_UP)   ? par_offset_up
                                             : xVec3{};
    ptank_pool__pos_color_size_uv2 pool(PGT_POS_COLOR_SIZE_UV2);
    pool.texture = sys.txtr_particle;
    // A blend index past the table keeps the kit's blend of the moment.
    const auto blend = [](uint8_t index, RwRenderState state) {
        // For an index out of range, the lambda reads the renderer's current blend instead.
        if (index < BLEND_INDICES)
            return blendOf(index);
        void* v = nullptr;
        RwRenderStateGet(state, &v);
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v));
    };
    pool.src_blend = blend(sys.tasset->srcBlend, rwRENDERSTATESRCBLEND);
    pool.dst_blend = blend(sys.tasset->dstBlend, rwRENDERSTATEDESTBLEND);
    int glow = 0;
    if (flags & XPARSYS_GLOW) {
        pool.flags = PTANK_POOL_GLOW;
        glow = xFXHighDynamicRangeGetBackgroundGlow();
    }
    // Only the glow's low byte is used, as a floor on alpha. Example: a glow of 0x40 raises a
    // particle alpha of 0x20 to 0x40 and leaves 0x80 alone.
    const uint8_t glowAlpha = static_cast<uint8_t>(glow & 0xFF);
    const xParCmdTex* tex = group.cmdTex;
    float x1 = 0, y1 = 0, cw = 1, ch = 1;
    if (tex != nullptr) {
        x1 = tex->x1;
        y1 = tex->y1;
        cw = tex->unitWidth;
        ch = tex->unitHeight;
    }
    pool.used = 65535;
    for (xPar* p = group.first; p != nullptr; p = p->next) {
        RwSphere s{{p->pos.x, p->pos.y, p->pos.z}, p->size};
        // Particles whose sphere of radius size lies wholly outside the camera are skipped.
        if (RwCameraFrustumTestSphere(cam, &s) == rwSPHEREOUTSIDE)
            continue;
        // Ends the write-out when the pool gives no further slot.
        if (!pool.next())
            break;
        // Example: with size 2 and RIGHT set, the sprite sits one full camera-right unit from pos.
        const xVec3 at = p->pos + R * p->size + U * p->size;
        *pool.pos.as<RwV3d>() = {at.x, at.y, at.z};
        *pool.color.as<RwRGBA>() = {p->color[0], p->color[1], p->color[2],
                                     p->color[3] > glowAlpha ? p->color[3] : glowAlpha};
        *pool.size.as<RwV2d>() = {p->size, p->size};
        RwTexCoords* uv = pool.uv.as<RwTexCoords>();
        if (tex != nullptr) {
            // Column and row pick a cell. Example: x1 0, cell width 0.25 and column 2 give u from
            // 0.5 to 0.75.
            const float c = p->texIdx[0], r = p->texIdx[1];
            uv[0] = {x1 + c * cw, y1 + r * ch};
            uv[1] = {x1 + (c + 1.0f) * cw, y1 + (r + 1.0f) * ch};
        } else {
            uv[0] = {0.0f, 0.0f};
            uv[1] = {1.0f, 1.0f};
        }
    }
    pool.flush();
}

RwTexture* xParSysTexture(const xParSys* sys) {
    return sys != nullptr ? sys->txtr_particle : nullptr;
}
