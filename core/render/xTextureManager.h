// The texture manager and texture handles: textures that need not stay in memory.
//
// A texture handle names a texture by asset id and hands out the texture to draw each
// frame. A texture the open packs have already loaded is handed out directly. A texture
// asset of a streamed-texture layer (never read with its pack) is read from the pack file
// when a handle first asks for it: the manager keeps up to 128 such textures within a
// budget of 512 KiB, reads missing ones asynchronously, and evicts unreferenced textures
// first, then the least recently used. While a texture is on its way the handle shows the
// one it showed before. A handle can show a movie instead (4 at a time).
//
// Everything runs on the game loop's thread; reads complete in the file layer's service
// (iFileAsyncService), which the game loop calls every frame.
#pragma once

#include "core/pack/xPkrSvc.h"
#include "platform/file/iFile.h"

#include <cstdint>

struct RwTexture;
struct MOVIE;

constexpr int XTEXTURE_NODES = 128;
constexpr int XTEXTURE_MOVIES = 4;
constexpr int XTEXTURE_READS = 8;
constexpr uint32_t XTEXTURE_MEMORY_LIMIT = 0x80000;

// Node states.
enum : int8_t {
    XTEXTURE_ABSENT = 0,
    XTEXTURE_LOADED = 1,
    XTEXTURE_LOADING = 2,
};

// One streamed texture.
struct xInternalTextureNode {
    PKRAssetTOCInfo info; // where the asset lies in its pack
    // Loading: the read buffer; loaded: the texture (null when the data held none).
    void* texture;
    uint16_t lastUse; // use stamp: the low 16 bits of the manager's counter
    uint8_t refCount; // handles naming the node
    int8_t state;     // XTEXTURE_*
    uint8_t inUse;    // allocated to an asset; it stays so and is found again by id

    // Releases the texture, or cancels the read under way (its completion throws the data
    // away). Nodes keep their asset and references. False when a read could not be
    // cancelled because every cancellation entry is taken (it then completes as usual).
    bool FreeMemory();
};

// A movie playing onto a texture.
struct xTextureMovieSlot {
    uint32_t unused;
    PKRAssetTOCInfo info;
    MOVIE* movie;
    RwTexture* texture; // of the last frame decoded
    uint8_t inUse;
    uint8_t loop;
    uint16_t pause;
    uint32_t loopStartFrame;
    uint32_t lastFrame;
};

class xTextureHandle;

// A read in flight.
struct xTextureRead {
    tag_xFile file;
    xInternalTextureNode* node; // null when the slot is free
};

class xTextureManager {
  public:
    uint32_t memoryLimit = XTEXTURE_MEMORY_LIMIT;
    uint32_t memoryUsed = 0; // bytes charged for loaded and loading textures
    uint32_t useCounter = 0; // the last use stamp handed out
    xInternalTextureNode nodes[XTEXTURE_NODES] = {};
    xTextureMovieSlot movies[XTEXTURE_MOVIES] = {};
    xTextureRead reads[XTEXTURE_READS] = {};
    uint32_t cancelledReads[XTEXTURE_READS] = {}; // asset ids of reads to throw away; 0 free
    int32_t pendingCancels = 0;                   // cancelled reads not completed yet

    // The manager, initialised on first use.
    static xTextureManager& Get();
    // Releases every streamed texture (reads under way are cancelled) and stops every movie.
    // Handles keep naming their textures and read them again when they next ask.
    void FreeMemory();
    // The same, returning only once every read it cancelled has completed and its buffer is
    // freed.
    void FreeMemoryBlockingCall();
    // Starts the read of the handle's node, first evicting textures until the budget holds
    // the read buffer and the texture built from it (twice the asset's size in whole disc
    // sectors). False, with the node left absent, when that room cannot be made, a texture
    // larger than half the budget is asked for, every read slot is busy, or no open pack
    // provides the asset as a texture starting on a whole disc sector.
    bool reload(xTextureHandle* handle);
    // Evicts one loaded texture: the first unreferenced one, else the least recently used,
    // never `keep` unless nothing else is loaded. False when nothing is loaded.
    bool freeElement(xInternalTextureNode* keep);

    // The read slot of a file record (null when none); used by the completion.
    xTextureRead* readOf(const tag_xFile* file);
    // Stamps a node with the next use stamp.
    void stamp(xInternalTextureNode* node);
    // Bytes a node is charged: its size in whole disc sectors.
    static uint64_t charge(const xInternalTextureNode* node);
};

// Completion of a texture read (run by iFileAsyncService).
void fileCallback(tag_xFile* file);

class xTextureHandle {
  public:
    RwTexture* texture = nullptr;                 // shown directly, or the pack's loaded texture
    xTextureMovieSlot* movie = nullptr;           // the movie shown
    xInternalTextureNode* node = nullptr;         // the streamed texture wanted
    xInternalTextureNode* previousNode = nullptr; // shown while `node` loads

    xTextureHandle() = default;
    ~xTextureHandle();
    // A copy would name the node without holding a reference on it.
    xTextureHandle(const xTextureHandle&) = delete;
    // Names the other handle's texture and node (taking a reference on the node) and lets go
    // of the node it named before; its movie and previous node stay.
    xTextureHandle& operator=(const xTextureHandle& other);

    // Makes the handle show texture asset `assetId` (0 does nothing). Until a streamed one
    // is read the handle shows the texture it showed before, or with `dropPrevious` its
    // `texture`. False when no open pack knows the asset as a texture (the handle then shows
    // nothing) or every node is taken (it keeps showing what it showed).
    bool Reference(uint32_t assetId, bool dropPrevious);
    // Makes the handle show a texture object directly.
    void Reference(RwTexture* directTexture);
    // Makes the handle show movie asset `movieAssetId` (0 does nothing); the four values go
    // to the movie player with each frame. False when no open pack knows the asset or all
    // four movie slots play other movies.
    bool PlayMovie(uint32_t movieAssetId, uint32_t loop, uint32_t pause, uint32_t loopStartFrame,
                   uint32_t lastFrame);
    // True while the handle has a movie slot.
    bool IsMoviePlaying() const;
    // The texture to draw this frame, or null; starts the read of a streamed texture not in
    // memory.
    RwTexture* GetTexture();

  private:
    void release();
    void closeMovie();
};
