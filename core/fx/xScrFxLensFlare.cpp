/*
 * Builds lens flares from a scene's dynamic records and draws them. On scene enter, the near and
 * far fade distances are read first. Then each version-3 source record's target is walked through
 * groups to entities, bare positions and location or pointer markers, giving one entry per target.
 * Each source record resolves its element list and its single texture once, and all its targets
 * share that list. Each frame, every flare is faded by distance and cone and handed to the
 * platform renderer, which calls back into xScrFxLensFlare_RenderElements. Afterwards the table is
 * rebuilt, so entity flares follow their entity.
 */
#include "core/fx/xScrFxLensFlare.h"

#include "core/base/xBase.h"
#include "core/base/xDynAsset.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwImage.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iScrFX.h"

#include <cmath>
#include <cstring>

namespace {

// The records, used in place from the loaded asset; each is read only once its size is
// known to be there.
struct lensFlareSourceAsset {
    xDynAsset dyn;
    be<uint32_t> target;
    be<uint32_t> elements;
    be<uint32_t> elementList;  // 0 in the file; the list is kept in a side record
    be<uint32_t> elementCount; // 0 in the file
    be<uint32_t> unused;
    be<float> intensity;
    be<float> cone; // degrees
    be<uint32_t> distanceFade;
};
// These size checks tie each layout to the record bytes, so `xAssetView::at` returns a record only
// when the asset is long enough to hold all of it.
static_assert(sizeof(lensFlareSourceAsset) == 48);

struct lensFlareElementAsset {
    xDynAsset dyn;
    be<uint32_t> textureID;
    be<uint32_t> texture; // 0 in the file; kept in a side record
    be<float> along;
    be<float> width, height;
    be<float> umin, vmin, umax, vmax;
    uint8_t unused0, blue, green, red;
    uint8_t unused1[3];
    // Render treats 0 as a single quad and 1 as a nine-vertex fan, and skips any other value.
    uint8_t shape;
};
static_assert(sizeof(lensFlareElementAsset) == 60);

struct lensFlareParamsAsset {
    xDynAsset dyn;
    be<float> nearDist, farDist;
    be<float> near2, far2;
};
static_assert(sizeof(lensFlareParamsAsset) == 32);

// Type codes used to look up the scene's dynamic records and textures by type.
constexpr uint32_t DYNA = xFourCC('D', 'Y', 'N', 'A');
constexpr uint32_t RWTX = xFourCC('R', 'W', 'T', 'X');
constexpr float PI = 3.14159265358979f;

// What ObjRecurse found.
enum { KIND_ENTITY, KIND_POSITION, KIND_LOCATION, KIND_POINTER, KIND_ELEMENT };

struct elementSide {
    const lensFlareElementAsset* rec;
    uint32_t textureID; // 0 once it named a texture other than the flare's
    RwTexture* texture;
};

// A source record's resolved elements, shared by the flares of all its targets.
struct sourceSide {
    const lensFlareSourceAsset* rec;
    int32_t first; // in sElements
    int32_t count;
};

// One target found under a source record: an entity is read again each frame, and every other kind
// keeps the place it had when found.
struct flareSource {
    sourceSide* source;
    int32_t kind;
    xEnt* ent; // KIND_ENTITY: position and direction read live
    xVec3 pos; // the others: fixed
    xVec3 dir;
    bool hasDir;
};

// The per-frame draw entry; the flare at index i is built from sFlareSources[i].
struct flare {
    iScrFxLensFlare platform; // position first, as the platform reads it
    float dist2;
    xVec3 dir;
    flareSource* source;
    float baseIntensity;
    float intensity;
    uint32_t flags; // bit 0: has a direction
};

// When a pool is full, further entries are dropped without notice: LensFlareElementCB stops taking
// elements and sourceFor returns null.
constexpr int32_t MAX_SOURCES = 128;
constexpr int32_t MAX_ELEMENTS = 512;

// While this is null, every id is looked up only as an asset.
xBase* (*sFindObject)(uint32_t) = nullptr;
sourceSide sSources[MAX_SOURCES];
int32_t sNumSources = 0;
elementSide sElements[MAX_ELEMENTS];
int32_t sNumElements = 0;
flareSource sFlareSources[LENSFLARE_MAX_FLARES];
int32_t sNumFlareSources = 0;
flare sFlares[LENSFLARE_MAX_FLARES];
int32_t sNumFlares = 0;
// These defaults are restored on each scene enter before any params record is read; the squared
// values are what fadeOf compares against.
float sNear = 40.0f, sFar = 80.0f, sNear2 = 1600.0f, sFar2 = 6400.0f;
const flare* sDrawing = nullptr;
RwFrame sFlareFrame;

// Entities are passed with size 0; asset records are passed with their asset size.
typedef void (*recurseCB)(const void* object, uint32_t size, int32_t kind, void* context);

// Groups on the way down, so a group holding itself is walked once.
constexpr int32_t MAX_DEPTH = 16;

// Returns how many objects it passed to `cb`. For example, if group A holds group B and B holds A,
// A's walk carries path [A], B's walk carries [A, B], and A found again in the path yields 0.
int32_t ObjRecurse(uint32_t id, recurseCB cb, void* context, const uint32_t* path, int32_t depth) {
    if (id == 0)
        return 0;
    xBase* obj = sFindObject != nullptr ? sFindObject(id) : nullptr;
    if (obj != nullptr) {
        if (obj->kind == &xGroupKind) {
            // Groups nested deeper than 16 levels contribute nothing.
            if (depth >= MAX_DEPTH)
                return 0;
            for (int32_t i = 0; i < depth; i++)
                if (path[i] == id)
                    return 0;
            // `path` is read-only and shared by siblings, so each level copies it and appends its
            // own id.
            uint32_t next[MAX_DEPTH];
            for (int32_t i = 0; i < depth; i++)
                next[i] = path[i];
            next[depth] = id;
            xGroup* g = reinterpret_cast<xGroup*>(obj);
            int32_t n = 0;
            const uint32_t count = xGroupGetCount(g);
            for (uint32_t i = 0; i < count; i++)
                n += ObjRecurse(xGroupGetItem(g, i), cb, context, next, depth + 1);
            return n;
        }
        if (xBaseIsEntity(obj)) {
            if (cb != nullptr)
                cb(obj, 0, KIND_ENTITY, context);
            return 1;
        }
        // An object that is neither a group nor an entity ends here, without the asset table being
        // searched.
        return 0;
    }
    uint32_t size = 0;
    const void* data = xSTFindAsset(id, &size);
    if (data == nullptr)
        return 0;
    int32_t n = 0;
    // Twelve bytes are taken as three big-endian floats. By the params record's size check a
    // dynamic header is 16 bytes, so a 12-byte record is never also matched by the typed check
    // below.
    if (size == 12) {
        if (cb != nullptr)
            cb(data, size, KIND_POSITION, context);
        n++;
    }
    // The type word at byte 8 exists only in a dynamic record's header.
    if (size >= sizeof(xDynAsset)) {
        const uint32_t type = static_cast<const xDynAsset*>(data)->type;
        int32_t kind = -1;
        if (type == xStrHash("location"))
            kind = KIND_LOCATION;
        else if (type == xStrHash("pointer"))
            kind = KIND_POINTER;
        else if (type == xStrHash("effect:Lens Flare Element"))
            kind = KIND_ELEMENT;
        if (kind >= 0) {
            if (cb != nullptr)
                cb(data, size, kind, context);
            n++;
        }
    }
    return n;
}

// Starts a walk with an empty group path.
int32_t ObjRecurse(uint32_t id, recurseCB cb, void* context) {
    return ObjRecurse(id, cb, context, nullptr, 0);
}

xVec3 beVec(const be<float>* v) {
    return {v[0], v[1], v[2]};
}

// Appends to sElements. Because resolveElements finishes before any other source appends, one
// source's elements stay contiguous, which `first` and `count` rely on.
void LensFlareElementCB(const void* object, uint32_t size, int32_t kind, void* context) {
    sourceSide* src = static_cast<sourceSide*>(context);
    // Only a whole element record is taken.
    if (kind != KIND_ELEMENT || size < sizeof(lensFlareElementAsset) ||
        sNumElements >= MAX_ELEMENTS)
        return;
    elementSide& e = sElements[sNumElements++];
    e.rec = static_cast<const lensFlareElementAsset*>(object);
    e.textureID = e.rec->textureID;
    e.texture = nullptr;
    src->count++;
}

// Fills in `first` and `count` from the elements found under the record's element id, then loads
// and converts the textures those elements keep.
void resolveElements(sourceSide* src) {
    src->first = sNumElements;
    src->count = 0;
    ObjRecurse(src->rec->elements, LensFlareElementCB, src);
    // One texture per flare: the first named one.
    uint32_t texID = 0;
    for (int32_t i = 0; i < src->count; i++) {
        elementSide& e = sElements[src->first + i];
        if (e.textureID == 0)
            continue;
        if (texID == 0)
            texID = e.textureID;
        else if (e.textureID != texID)
            e.textureID = 0;
    }
    for (int32_t i = 0; i < src->count; i++) {
        elementSide& e = sElements[src->first + i];
        if (e.textureID == 0)
            continue;
        e.texture = static_cast<RwTexture*>(xSTFindAssetOfType(e.textureID, RWTX, nullptr));
        if (e.texture == nullptr)
            continue;
        RwRaster* old = RwTextureGetRaster(e.texture);
        if (old == nullptr)
            continue;
        const RwInt32 format = RwRasterGetFormat(old);
        // The raster made below carries the PAL8 and 8888 bits, so this check passes over it when
        // the same texture is reached again through another source.
        if ((format & rwRASTERFORMATPAL8) != 0 && (format & 0x500) != 0)
            continue;
        // Once to an 8-bit palettised raster with a 32-bit palette.
        RwImage* image = RwImageCreate(RwRasterGetWidth(old), RwRasterGetHeight(old), 32);
        if (image == nullptr)
            continue;
        RwImageAllocatePixels(image);
        RwImageSetFromRaster(image, old);
        // Keeps the old format's bits outside the pixel format and the low three type bits, and
        // sets the pixel format to 8888 with PAL8. If creation fails, the texture keeps its
        // original raster.
        RwRaster* pal =
            RwRasterCreate(RwRasterGetWidth(old), RwRasterGetHeight(old), 0,
                           (format & ~rwRASTERFORMATPIXELFORMATMASK) | (RwRasterGetType(old) & 7) |
                               rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
        if (pal != nullptr) {
            RwRasterSetFromImage(pal, image);
            RwTextureSetRaster(e.texture, pal);
            RwRasterDestroy(old);
        }
        // The staging image is freed whether or not the new raster was made.
        RwImageDestroy(image);
    }
}

// Returns the shared record for a source, matched by its address. Only the first target of a
// record resolves the elements; later targets reuse them. It returns null once all 128 slots are
// taken.
sourceSide* sourceFor(const lensFlareSourceAsset* rec) {
    for (int32_t i = 0; i < sNumSources; i++)
        if (sSources[i].rec == rec)
            return &sSources[i];
    if (sNumSources >= MAX_SOURCES)
        return nullptr;
    sourceSide* s = &sSources[sNumSources++];
    s->rec = rec;
    resolveElements(s);
    return s;
}

void LensFlareSourceCB(const void* object, uint32_t size, int32_t kind, void* context) {
    // Element records found under a target are not flares and are rejected here.
    if (kind >= KIND_ELEMENT || sNumFlareSources >= LENSFLARE_MAX_FLARES)
        return;
    flareSource f{};
    switch (kind) {
    case KIND_ENTITY:
        f.ent = static_cast<xEnt*>(const_cast<void*>(object));
        // An entity's position and direction are left empty here and filled from its model by
        // buildTable.
        f.hasDir = true;
        break;
    case KIND_POSITION:
        f.pos = beVec(static_cast<const be<float>*>(object));
        break;
    case KIND_LOCATION:
        // A marker too short for its place is not taken.
        if (size < 28)
            return;
        f.pos = beVec(reinterpret_cast<const be<float>*>(static_cast<const uint8_t*>(object) + 16));
        break;
    case KIND_POINTER: {
        if (size < 32)
            return;
        const uint8_t* b = static_cast<const uint8_t*>(object);
        f.pos = beVec(reinterpret_cast<const be<float>*>(b + 16));
        // The heading turns the direction about the vertical axis.
        const float yaw = *reinterpret_cast<const be<float>*>(b + 28) * (PI / 180.0f);
        f.dir = {std::sin(yaw), 0.0f, std::cos(yaw)};
        f.hasDir = true;
        break;
    }
    default:
        return;
    }
    f.kind = kind;
    // The context is the source record that xScrFxLensFlare_SceneEnter passed to the walk.
    f.source = sourceFor(static_cast<const lensFlareSourceAsset*>(context));
    if (f.source == nullptr)
        return;
    sFlareSources[sNumFlareSources++] = f;
}

// The flares from the entries, in entry order: the same entry lands in the same slot.
void buildTable() {
    sNumFlares = 0;
    for (int32_t i = 0; i < sNumFlareSources && sNumFlares < LENSFLARE_MAX_FLARES; i++) {
        flareSource& s = sFlareSources[i];
        // An entity without a model or matrix keeps the position and direction it last had.
        if (s.kind == KIND_ENTITY && s.ent != nullptr && s.ent->model != nullptr &&
            s.ent->model->Mat != nullptr) {
            s.pos = s.ent->model->Mat[0].pos;
            s.dir = s.ent->model->Mat[0].at;
        }
        flare& f = sFlares[sNumFlares++];
        f = flare{};
        f.platform.pos = s.pos;
        // The platform hands this pointer back to xScrFxLensFlare_RenderElements as `user`.
        f.platform.user = &f;
        f.flags = s.hasDir ? 1u : 0u;
        f.dir = s.hasDir ? s.dir : xVec3{0.0f, 0.0f, 0.0f};
        f.baseIntensity = s.source->rec->intensity;
        f.source = &s;
    }
}

// A vector whose squared length is within 0.00001 of 1 is returned as it is; a near-zero vector
// becomes straight up.
xVec3 unitOrUp(xVec3 v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (std::fabs(l2 - 1.0f) <= 0.00001f)
        return v;
    if (l2 <= 0.00001f)
        return {0.0f, 1.0f, 0.0f};
    const float k = 1.0f / std::sqrt(l2);
    return {v.x * k, v.y * k, v.z * k};
}

// The distance and cone fade; -1 when the flare is skipped.
float fadeOf(flare& f, const RwMatrix& cam) {
    // dist2 is stored even when the flare is then skipped.
    const float dx = f.platform.pos.x - cam.pos.x, dy = f.platform.pos.y - cam.pos.y,
                dz = f.platform.pos.z - cam.pos.z;
    f.dist2 = dx * dx + dy * dy + dz * dz;
    float k = f.baseIntensity;
    if (k == 0.0f)
        return -1.0f;
    const lensFlareSourceAsset* rec = f.source->source->rec;
    // Only a value of exactly 1 turns on the distance fade. With near 40 and far 80 (1600 and 6400
    // squared), a dist2 of 4000 scales k by (6400 - 4000) / 4800 = 0.5.
    if (rec->distanceFade == 1u) {
        if (f.dist2 >= sFar2)
            return -1.0f;
        if (f.dist2 > sNear2)
            k *= (sFar2 - f.dist2) / (sFar2 - sNear2);
    }
    // With its own direction, the cone is around the flare's direction toward the camera. Without
    // one it uses the reversed view axis, so the cone measures how close the flare is to the
    // middle of the view.
    const xVec3 d = unitOrUp((f.flags & 1u) ? f.dir : xVec3{-cam.at.x, -cam.at.y, -cam.at.z});
    const xVec3 v = unitOrUp({-dx, -dy, -dz});
    const float c = d.x * v.x + d.y * v.y + d.z * v.z;
    const float a = rec->cone * PI / 180.0f;
    // The fade band runs from the cone angle out to 1.25 times it. For a 20-degree cone, cin =
    // 0.9397 and cout = 0.9063, and c = 0.923 scales k by about 0.5.
    const float cin = std::cos(a), cout = std::cos(1.25f * a);
    if (c < cout)
        return -1.0f;
    if (c < cin)
        k *= (c - cout) / (cin - cout);
    // The result is clamped, so a base intensity above 1 draws as 1.
    return k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
}

// Returns the source's slice of sElements; `count` may be 0.
const elementSide* elementsOf(const flare& f, int32_t& count) {
    const sourceSide* s = f.source->source;
    count = s->count;
    return &sElements[s->first];
}

} // namespace

void xScrFxLensFlareSetFindObject(xBase* (*findObject)(uint32_t id)) {
    sFindObject = findObject;
}

void xScrFxLensFlare_SceneEnter() {
    sNumSources = sNumElements = sNumFlareSources = sNumFlares = 0;
    // The flare frame is a record of this module's own, not the kit's memory: memory taken
    // during one scene's set-up can be gone by the time that scene exits.
    sFlareFrame = RwFrame{};
    RwMatrixSetIdentity(&sFlareFrame.modelling);
    RwMatrixSetIdentity(&sFlareFrame.ltm);
    gxFlareFrame = &sFlareFrame;
    sNear = 40.0f;
    sFar = 80.0f;
    // The last params record found sets the distances. A params record too short for its layout
    // leaves the previous values in place.
    const int32_t n = xSTAssetCountByType(DYNA);
    for (int32_t i = 0; i < n; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(DYNA, i, &size);
        const xAssetView v(data, size);
        const xDynAsset* d = v.at<xDynAsset>();
        if (d == nullptr || d->type != LENSFLARE_PARAMS_HASH)
            continue;
        if (const lensFlareParamsAsset* p = v.at<lensFlareParamsAsset>(); p != nullptr) {
            sNear = p->nearDist;
            sFar = p->farDist;
        }
    }
    sNear2 = sNear * sNear;
    sFar2 = sFar * sFar;
    for (int32_t i = 0; i < n; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(DYNA, i, &size);
        const xAssetView v(data, size);
        const xDynAsset* d = v.at<xDynAsset>();
        // Only version 3 source records are read.
        if (d == nullptr || d->type != LENSFLARE_SOURCE_HASH || d->version != 3)
            continue;
        const lensFlareSourceAsset* rec = v.at<lensFlareSourceAsset>();
        if (rec == nullptr)
            continue;
        ObjRecurse(rec->target, LensFlareSourceCB, const_cast<lensFlareSourceAsset*>(rec));
    }
    // The platform is reset before the first table is built, so flare slots start clean for the
    // new scene.
    iScrFxLensFlare_Reset();
    buildTable();
}

// With the counts zeroed, Render and the query functions see no flares until the next scene enter.
void xScrFxLensFlare_SceneExit() {
    if (gxFlareFrame != nullptr) {
        _rwFrameSyncDirty();
        gxFlareFrame = nullptr;
    }
    sNumSources = sNumElements = sNumFlareSources = sNumFlares = 0;
}

void xScrFxLensFlare_Render(RwCamera* camera) {
    if (camera == nullptr || RwCameraGetFrame(camera) == nullptr)
        return;
    // The camera's world matrix is copied once and used for every flare's fade.
    const RwMatrix cam = *RwFrameGetLTM(RwCameraGetFrame(camera));
    for (int32_t i = 0; i < sNumFlares; i++) {
        flare& f = sFlares[i];
        const float k = fadeOf(f, cam);
        if (k < 0.0f)
            continue;
        f.intensity = k;
        int32_t count = 0;
        const elementSide* e = elementsOf(f, count);
        if (count == 0)
            continue;
        // The platform draw uses the first element's texture, the one chosen in resolveElements;
        // it is published only for the length of this call.
        gxFlareTexture = e[0].texture;
        sDrawing = &f;
        iScrFxLensFlare_Render(camera, &f.platform, xScrFxLensFlare_RenderElements);
        sDrawing = nullptr;
        gxFlareTexture = nullptr;
    }
    // Rebuilding after drawing reads entity positions again, so the next frame uses where they
    // have moved.
    iScrFxLensFlare_Reset();
    buildTable();
}

// Projects the camera-space point onto the plane at depth 1 and scales it by `along`. With c = (2,
// 1, 4) the point is (0.5, 0.25), and along = -1 puts the element at (-0.5, -0.25), mirrored
// through the view centre. It returns false, leaving x and y as they were, for points at or behind
// the camera.
bool xScrFxLensFlareElementCentre(const xVec3& c, float along, float& x, float& y) {
    if (c.z <= 0.0f)
        return false;
    const float px = c.x / c.z, py = c.y / c.z;
    const float len = std::sqrt(px * px + py * py);
    const float ux = len != 0.0f ? px / len : px, uy = len != 0.0f ? py / len : py;
    x = ux * along * len;
    y = uy * along * len;
    return true;
}

void xScrFxLensFlare_RenderElements(RwRaster*, RwFrame* frame, unsigned char visibility,
                                    void* user) {
    const flare* f = static_cast<const flare*>(user);
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (gxFlareTexture == nullptr || f == nullptr || frame == nullptr || camera == nullptr)
        return;
    const RwMatrix& cam = *RwFrameGetLTM(RwCameraGetFrame(camera));
    const RwMatrix& at = *RwFrameGetLTM(frame);
    const float dx = at.pos.x - cam.pos.x, dy = at.pos.y - cam.pos.y, dz = at.pos.z - cam.pos.z;
    // Brings the frame's position into camera space: along right, up and the view axis.
    const xVec3 c = {dx * cam.right.x + dy * cam.right.y + dz * cam.right.z,
                     dx * cam.up.x + dy * cam.up.y + dz * cam.up.z,
                     dx * cam.at.x + dy * cam.at.y + dz * cam.at.z};
    if (c.z <= 0.0f)
        return;
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, RwTextureGetRaster(gxFlareTexture));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    // Example: visibility 200 and intensity 0.5 give s = 100, and a red of 255 then becomes 255 *
    // 100 / 256 = 99.
    const uint8_t s = static_cast<uint8_t>(static_cast<int32_t>(visibility * f->intensity));
    const RwV2d* win = RwCameraGetViewWindow(camera);
    const float wx = win->x, wy = win->y;
    const RwRaster* texRaster = RwTextureGetRaster(gxFlareTexture);
    // A half-texel inset keeps the fan's samples inside the element's rectangle.
    const float hx = texRaster && texRaster->width > 0 ? 0.5f / texRaster->width : 0.0f;
    const float hy = texRaster && texRaster->height > 0 ? 0.5f / texRaster->height : 0.0f;

    int32_t count = 0;
    const elementSide* list = elementsOf(*f, count);
    for (int32_t i = 0; i < count; i++) {
        const lensFlareElementAsset* e = list[i].rec;
        if (e == nullptr || e->shape > 1)
            continue;
        float tx = 0.0f, ty = 0.0f;
        xScrFxLensFlareElementCentre(c, e->along, tx, ty);
        const uint8_t r = static_cast<uint8_t>((e->red * s) / 256);
        const uint8_t g = static_cast<uint8_t>((e->green * s) / 256);
        const uint8_t b = static_cast<uint8_t>((e->blue * s) / 256);
        // Scale, then the move along the axis, then the camera.
        const float sx = e->width, sy = e->height;
        RwMatrix m{};
        m.right = {cam.right.x * sx, cam.right.y * sx, cam.right.z * sx};
        m.up = {cam.up.x * sy, cam.up.y * sy, cam.up.z * sy};
        m.at = cam.at;
        m.pos = {cam.pos.x + cam.right.x * tx + cam.up.x * ty,
                 cam.pos.y + cam.right.y * tx + cam.up.y * ty,
                 cam.pos.z + cam.right.z * tx + cam.up.z * ty};
        RwIm3DVertex v[9];
        auto put = [&](int32_t k, float x, float y, float u, float tv) {
            RwIm3DVertexSetPos(&v[k], x, y, 1.0f);
            RwIm3DVertexSetNormal(&v[k], 0.0f, 0.0f, -1.0f);
            RwIm3DVertexSetRGBA(&v[k], r, g, b, 255);
            RwIm3DVertexSetU(&v[k], u);
            RwIm3DVertexSetV(&v[k], tv);
        };
        if (e->shape == 0) {
            put(0, -wx, wy, e->umax, e->vmin);
            put(1, -wx, -wy, e->umax, e->vmax);
            put(2, wx, -wy, e->umin, e->vmax);
            put(3, wx, wy, e->umin, e->vmin);
            RwImVertexIndex idx[4] = {0, 1, 3, 2};
            // When the transform fails, nothing is drawn and RwIm3DEnd is not called.
            if (RwIm3DTransform(v, 4, &m, 0x1B)) {
                RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, idx, 4);
                RwIm3DEnd();
            }
        } else {
            // The centre row and column sample the rectangle's max edge and the rest its min edge,
            // so the texture's corner is mirrored into all four quarters. The fan runs from centre
            // vertex 4 around the ring and returns to 0 to close it.
            const float xs[3] = {-wx, 0.0f, wx}, ys[3] = {-wy, 0.0f, wy};
            for (int32_t row = 0; row < 3; row++)
                for (int32_t col = 0; col < 3; col++)
                    put(row * 3 + col, xs[col], ys[row], col == 1 ? e->umax - hx : e->umin + hx,
                        row == 1 ? e->vmax - hy : e->vmin + hy);
            RwImVertexIndex idx[10] = {4, 0, 1, 2, 5, 8, 7, 6, 3, 0};
            if (RwIm3DTransform(v, 9, &m, 0x1B)) {
                RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRIFAN, idx, 10);
                RwIm3DEnd();
            }
        }
    }
    // Depth writing and testing are set back on, not to whatever they were before the call.
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
}

int32_t xScrFxLensFlareCount() {
    return sNumFlares;
}

bool xScrFxLensFlareGet(int32_t index, xLensFlareInfo& out) {
    if (index < 0 || index >= sNumFlares)
        return false;
    const flare& f = sFlares[index];
    out.pos = f.platform.pos;
    out.baseIntensity = f.baseIntensity;
    out.intensity = f.intensity;
    out.hasDir = (f.flags & 1u) != 0;
    out.dir = f.dir;
    int32_t count = 0;
    const elementSide* e = elementsOf(f, count);
    out.elements = count;
    out.list = f.source->source;
    out.textureID = 0;
    // The first non-zero id is the one texture kept for the source.
    for (int32_t i = 0; i < count && out.textureID == 0; i++)
        out.textureID = e[i].textureID;
    return true;
}

uint32_t xScrFxLensFlareElementTexture(int32_t index, int32_t element) {
    if (index < 0 || index >= sNumFlares)
        return 0;
    int32_t count = 0;
    const elementSide* e = elementsOf(sFlares[index], count);
    // An element out of range or without a texture gives 0.
    return element >= 0 && element < count ? e[element].textureID : 0;
}

void xScrFxLensFlareParams(float& nearDist, float& farDist) {
    nearDist = sNear;
    farDist = sFar;
}

float xScrFxLensFlareFade(int32_t index, const RwCamera* camera) {
    if (index < 0 || index >= sNumFlares || camera == nullptr ||
        RwCameraGetFrame(camera) == nullptr)
        return 0.0f;
    // This also rewrites the flare's stored dist2. A skipped flare reads as 0.
    const float k = fadeOf(sFlares[index], *RwFrameGetLTM(RwCameraGetFrame(camera)));
    return k < 0.0f ? 0.0f : k;
}
