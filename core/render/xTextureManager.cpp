#include "core/render/xTextureManager.h"

#include "core/fmv/xFMV.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/fmv/iFMV.h"
#include "platform/trc/iTRC.h"

#include <cstring>

namespace {

constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');
// Read only, from the start of the file; the name's backslashes become "/".
constexpr int OPEN_FLAGS = 0x41;

// An id may name an asset of any type: only a texture asset is read as one.
bool isTexture(const PKRAssetTOCInfo& info) {
    return info.typeref != nullptr && info.typeref->typetag == ASSET_RWTX &&
           info.typeref->readXForm != nullptr;
}

void unloadTexture(xTextureManager& m, xInternalTextureNode* node) {
    if (node->texture && node->info.typeref && node->info.typeref->unload)
        node->info.typeref->unload(node->texture, node->info.aid);
    m.memoryUsed -= static_cast<uint32_t>(xTextureManager::charge(node));
    node->texture = nullptr;
    node->state = XTEXTURE_ABSENT;
}

// A read that will not bring a texture: its buffer goes and its charge with it.
void dropRead(xTextureManager& m, xInternalTextureNode* node) {
    RwFree(node->texture);
    m.memoryUsed -= static_cast<uint32_t>(xTextureManager::charge(node));
    node->texture = nullptr;
    node->state = XTEXTURE_ABSENT;
}

} // namespace

// ---- xTextureManager ------------------------------------------------------------------

xTextureManager& xTextureManager::Get() {
    static xTextureManager sManager;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // Switching the console off forgets the textures and the reads under way, as the
        // next power-on would: the file layer forgets its queue then too.
        hostAddShutdownHook([] { sManager = xTextureManager(); });
    }
    return sManager;
}

uint64_t xTextureManager::charge(const xInternalTextureNode* node) {
    const uint64_t sector = iFileGetSectorSize(XFILE_DRIVE_DISC);
    return (uint64_t{node->info.size} + sector - 1) / sector * sector;
}

void xTextureManager::stamp(xInternalTextureNode* node) {
    useCounter++;
    node->lastUse = static_cast<uint16_t>(useCounter);
}

xTextureRead* xTextureManager::readOf(const tag_xFile* file) {
    for (xTextureRead& r : reads)
        if (&r.file == file)
            return &r;
    return nullptr;
}

bool xTextureManager::freeElement(xInternalTextureNode* keep) {
    xInternalTextureNode* victim = nullptr;
    for (xInternalTextureNode& n : nodes) {
        if (&n != keep && n.state == XTEXTURE_LOADED && n.refCount == 0) {
            victim = &n;
            break;
        }
    }
    if (!victim) {
        // The oldest by age since its stamp: 16-bit stamps wrap, their differences do not
        // (within 65,536 uses).
        int oldest = -1;
        for (xInternalTextureNode& n : nodes) {
            if (&n == keep || n.state != XTEXTURE_LOADED)
                continue;
            const int age = static_cast<uint16_t>(useCounter - n.lastUse);
            if (age > oldest) {
                oldest = age;
                victim = &n;
            }
        }
    }
    if (!victim && keep && keep->state == XTEXTURE_LOADED)
        victim = keep;
    if (!victim)
        return false;
    unloadTexture(*this, victim);
    return true;
}

bool xTextureManager::reload(xTextureHandle* handle) {
    xInternalTextureNode* node = handle->node;
    if (!node || node->state != XTEXTURE_ABSENT)
        return false;
    xTextureRead* slot = nullptr;
    for (xTextureRead& r : reads) {
        if (!r.node) {
            slot = &r;
            break;
        }
    }
    if (!slot)
        return false;

    // Read from the pack that provides the asset now, at its place in that pack: the pack
    // the location was first taken from may have closed, or may list the asset without its
    // data.
    PKRAssetTOCInfo info;
    const char* path = xSTGetAssetInfoInFile(node->info.aid, &info);
    if (!path || !isTexture(info) || info.plus_offset != 0 || info.size == 0)
        return false;
    node->info = info;
    const uint64_t r = charge(node);

    // Room for the read buffer and the texture built from it. What cannot be reached even
    // by evicting every loaded texture is refused before anything is evicted.
    uint64_t reclaimable = 0;
    for (const xInternalTextureNode& n : nodes)
        if (n.state == XTEXTURE_LOADED)
            reclaimable += charge(&n);
    const uint64_t kept = memoryUsed > reclaimable ? memoryUsed - reclaimable : 0;
    if (kept + 2 * r > memoryLimit)
        return false;
    while (memoryUsed + 2 * r > memoryLimit)
        if (!freeElement(handle->previousNode))
            return false;

    void* buffer = RwMalloc(static_cast<size_t>(r), 0);
    if (!buffer)
        return false;
    node->state = XTEXTURE_LOADING;
    node->texture = buffer;
    memoryUsed += static_cast<uint32_t>(r);
    stamp(node);

    slot->node = node;
    const uint64_t at = uint64_t{info.sector} * iFileGetSectorSize(XFILE_DRIVE_DISC);
    bool started = false;
    if (iFileOpen(path, OPEN_FLAGS, &slot->file) == 0) {
        if (at <= INT32_MAX && iFileSeek(&slot->file, static_cast<int32_t>(at), 0) >= 0 &&
            iFileReadAsync(&slot->file, buffer, static_cast<uint32_t>(r), fileCallback, 0) >= 0)
            started = true;
        else
            iFileClose(&slot->file);
    }
    if (!started) {
        slot->node = nullptr;
        dropRead(*this, node);
        return false;
    }
    return true;
}

void xTextureManager::FreeMemory() {
    for (xInternalTextureNode& n : nodes)
        if (n.inUse)
            n.FreeMemory();
    for (xTextureMovieSlot& s : movies) {
        if (!s.inUse)
            continue;
        if (s.movie)
            iFMVClose(s.movie);
        s.inUse = 0;
    }
}

void xTextureManager::FreeMemoryBlockingCall() {
    // The count is not started over here: a read cancelled earlier may complete first, and
    // the wait is for every cancelled read, this call's among them.
    FreeMemory();
    while (pendingCancels > 0) {
        iTRCDisk::TRCCheck();
        iFileAsyncService();
    }
}

void fileCallback(tag_xFile* file) {
    xTextureManager& m = xTextureManager::Get();
    xTextureRead* slot = m.readOf(file);
    if (!slot || !slot->node)
        return;
    xInternalTextureNode* node = slot->node;
    slot->node = nullptr;
    int32_t done = 0;
    const int32_t status = iFileReadAsyncStatus(file->requestId, &done);
    iFileClose(file);

    for (uint32_t& id : m.cancelledReads) {
        if (id == node->info.aid) {
            id = 0;
            dropRead(m, node);
            m.pendingCancels--;
            return;
        }
    }
    // A failed or short read brings no texture: what arrived is not the asset.
    if (status != IFILE_RDSTAT_DONE || done < 0 || static_cast<uint32_t>(done) < node->info.size) {
        dropRead(m, node);
        return;
    }
    uint32_t outSize = 0;
    void* buffer = node->texture;
    node->texture =
        node->info.typeref->readXForm(nullptr, node->info.aid, buffer, node->info.size, &outSize);
    RwFree(buffer);
    node->state = XTEXTURE_LOADED;
}

// ---- xInternalTextureNode -------------------------------------------------------------

bool xInternalTextureNode::FreeMemory() {
    xTextureManager& m = xTextureManager::Get();
    if (state == XTEXTURE_LOADED) {
        unloadTexture(m, this);
        return true;
    }
    if (state != XTEXTURE_LOADING)
        return true;
    for (uint32_t id : m.cancelledReads)
        if (id == info.aid)
            return true;
    for (int i = XTEXTURE_READS - 1; i >= 0; i--) {
        if (m.cancelledReads[i] == 0) {
            m.cancelledReads[i] = info.aid;
            m.pendingCancels++;
            return true;
        }
    }
    return false;
}

// ---- xTextureHandle -------------------------------------------------------------------

xTextureHandle::~xTextureHandle() {
    release();
    previousNode = nullptr;
}

void xTextureHandle::closeMovie() {
    if (!movie)
        return;
    if (movie->movie)
        iFMVClose(movie->movie);
    movie->inUse = 0;
    movie = nullptr;
}

void xTextureHandle::release() {
    if (node)
        node->refCount--;
    closeMovie();
    node = nullptr;
}

xTextureHandle& xTextureHandle::operator=(const xTextureHandle& other) {
    // The new reference first, so that assigning a handle to itself keeps its node.
    if (other.node)
        other.node->refCount++;
    if (node)
        node->refCount--;
    texture = other.texture;
    node = other.node;
    return *this;
}

bool xTextureHandle::Reference(uint32_t assetId, bool dropPrevious) {
    if (assetId == 0)
        return false;
    xTextureManager& m = xTextureManager::Get();
    if (RwTexture* loaded =
            static_cast<RwTexture*>(xSTFindAssetOfType(assetId, ASSET_RWTX, nullptr))) {
        release();
        previousNode = nullptr;
        texture = loaded;
        return true;
    }
    if (node) {
        node->refCount--;
        previousNode = dropPrevious ? nullptr : node;
        if (previousNode)
            m.stamp(previousNode);
    }
    closeMovie();
    node = nullptr;

    PKRAssetTOCInfo info;
    if (!xSTGetAssetInfo(assetId, &info) || !isTexture(info)) {
        texture = nullptr;
        return false;
    }
    for (xInternalTextureNode& n : m.nodes) {
        if (n.inUse && n.info.aid == assetId) {
            n.refCount++;
            node = &n;
            return true;
        }
    }
    for (xInternalTextureNode& n : m.nodes) {
        if (!n.inUse) {
            n = xInternalTextureNode{};
            n.inUse = 1;
            n.refCount = 1;
            n.info = info;
            n.state = XTEXTURE_ABSENT;
            node = &n;
            return true;
        }
    }
    return false;
}

void xTextureHandle::Reference(RwTexture* directTexture) {
    release();
    previousNode = nullptr;
    texture = directTexture;
}

bool xTextureHandle::PlayMovie(uint32_t movieAssetId, uint32_t loop, uint32_t pause,
                               uint32_t loopStartFrame, uint32_t lastFrame) {
    if (movieAssetId == 0)
        return false;
    xTextureManager& m = xTextureManager::Get();
    if (node) {
        node->refCount--;
        previousNode = node;
        m.stamp(previousNode);
    }
    closeMovie();
    node = nullptr;

    PKRAssetTOCInfo info;
    if (!xSTGetAssetInfo(movieAssetId, &info))
        return false;
    xTextureMovieSlot* slot = nullptr;
    for (xTextureMovieSlot& s : m.movies) {
        if (s.inUse && s.info.aid == movieAssetId) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        for (xTextureMovieSlot& s : m.movies) {
            if (!s.inUse) {
                s = xTextureMovieSlot{};
                s.inUse = 1;
                s.info = info;
                slot = &s;
                break;
            }
        }
    }
    if (!slot)
        return false;
    slot->loop = static_cast<uint8_t>(loop);
    slot->pause = static_cast<uint16_t>(pause);
    slot->loopStartFrame = loopStartFrame;
    slot->lastFrame = lastFrame;
    // A slot another handle already plays keeps its movie; opening it again would lose it.
    if (!slot->movie)
        slot->movie = iFMVOpen(slot->info);
    movie = slot;
    return true;
}

bool xTextureHandle::IsMoviePlaying() const {
    return movie != nullptr;
}

RwTexture* xTextureHandle::GetTexture() {
    xTextureManager& m = xTextureManager::Get();
    if (movie) {
        movie->texture = xFMVGetTexture(movie->movie, movie->loop, movie->pause,
                                        movie->loopStartFrame, movie->lastFrame, 0);
        return movie->texture;
    }
    if (node) {
        bool ready = false;
        if (node->state == XTEXTURE_ABSENT) {
            m.reload(this);
        } else {
            m.stamp(node);
            ready = node->state == XTEXTURE_LOADED;
        }
        if (ready)
            return static_cast<RwTexture*>(node->texture);
    }
    if (previousNode && previousNode->state == XTEXTURE_LOADED)
        return static_cast<RwTexture*>(previousNode->texture);
    return texture;
}
