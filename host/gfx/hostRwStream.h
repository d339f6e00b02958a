// The rendering kit's streams over memory, its chunk format and its error state.
//
// A chunk is a 12-byte little-endian header (type, payload size, library stamp) followed
// by its payload. A stamp above 0xFFFF encodes the library version as
//     0x30000 + ((stamp >> 14) & 0x3FF00) + ((stamp >> 16) & 0x3F)
// and the build in its low 16 bits; a smaller stamp is an old one whose version is
// stamp << 8. Versions from 0x35000 to 0x37002 are read; any other stops the read with
// E_RW_BADVERSION. Every number inside the payloads below is little-endian too.
//
// Payload layouts (ours; the model writer in tools/ writes the same):
//   0x01 struct     plain data of the chunk it sits in (layouts with each object)
//   0x02 string     bytes up to the first NUL (the payload may be padded)
//   0x03 extension  plugin chunks of the object it follows (0x116 skin, 0x11D collision
//                   tree, 0x11E hierarchy, 0x11F user data); unknown ones are skipped
//   0x10 clump      struct {u32 atomics, u32 lights 0, u32 cameras 0}, frame list (0x0E), geometry
//   list (0x1A), then
//                   that many atomics (0x14), then an extension
//   0x0E frame list struct {u32 frames; per frame: right, up, at, pos (12 f32), i32 parent
//                   index (-1 for a root; it must be below the frame's own index), u32 0},
//                   then one extension per frame
//   0x1A geometries struct {u32 geometries}, then that many geometries (0x0F)
//   0x14 atomic     struct {u32 frame index, u32 geometry index, u32 flags, u32 0}, extension
//   0x0F geometry   struct {u32 flags (rpGEOMETRY*), u32 triangles, u32 vertices,
//                   u32 morph targets (1); prelit colours (u8 r, g, b, a a vertex) when
//                   flagged; UVs (2 f32 a vertex) when textured; triangles (u16 three
//                   vertex indices, u16 material index); per morph target: sphere (4 f32),
//                   u32 has positions, u32 has normals, positions (3 f32 a vertex), normals},
//                   material list (0x08), extension
//   0x08 materials  struct {u32 materials}, then that many materials (0x07)
//   0x07 material   struct {u32 0, u8 r, g, b, a, u32 0, u32 textured, f32 ambient,
//                   specular, diffuse}, a texture (0x06) when textured, extension
//   0x06 texture    struct {u32 filter-and-addressing}, string name, string mask, extension
//   0x0B world      struct {bounding box: upper x, y, z, then lower x, y, z (6 f32)}
//   0x16 tex dict   struct {u16 textures, u16 0}, then that many native textures (0x15)
//   0x15 native tex struct {u32 filter-and-addressing, char name[32], char mask[32],
//                   u32 width, u32 height (1..4096), u32 console texture format, u32
//                   palette format, u32 mip levels (1 up to the levels down to 1 x 1); for
//                   the palette formats the palette (16, 256 or 16384 entries of 2 bytes);
//                   then the texels of each level in the console's tiled layout
//                   (hostGxTexture.h)}, extension. Data that does not fit refuses the
//                   dictionary.
//   0x116 skin      u8 bones, u8 used bones, u8 max weights, u8 0; the used bone indices
//                   (u8 each); per vertex four bone indices (u8 each, first influence
//                   first); per vertex four weights (f32); per bone the skin-to-bone
//                   matrix (right, up, at, pos: 12 f32)
//   0x11D coll tree u32 branches B, u32 triangle slots T, u32 has map (0 or 1), box: upper
//                   x, y, z, then lower x, y, z (6 f32); B branches of {left reference, f32
//                   left bound, right reference, f32 right bound}, a reference being u8
//                   type (bits 2-3: split axis), u8 slot count (0xFF: a branch), u16 index;
//                   with a map, T u16 triangle numbers (see hostRpCollision.h)
//   0x11E hierarchy u32 0x100, i32 node id, u32 nodes; with nodes > 0: u32 flags, u32
//                   key-frame size, then per node i32 node id, i32 node index, u32 flags
//                   (rpHANIMPUSHPARENTMATRIX, rpHANIMPOPPARENTMATRIX)
//   0x11F user data u32 arrays; per array: u32 name length (with its NUL), the name, u32
//                   format (1 int, 2 real, 3 string), u32 elements, then the elements
//                   (4 bytes each; strings: u32 length with NUL, then the bytes)
#pragma once

#include "host/gfx/hostRwTypes.h"

#include <cstddef>

enum RwCorePluginID : RwUInt32 {
    rwID_STRUCT = 0x01,
    rwID_STRING = 0x02,
    rwID_EXTENSION = 0x03,
    rwID_TEXTURE = 0x06,
    rwID_MATERIAL = 0x07,
    rwID_MATLIST = 0x08,
    rwID_WORLD = 0x0B,
    rwID_FRAMELIST = 0x0E,
    rwID_GEOMETRY = 0x0F,
    rwID_CLUMP = 0x10,
    rwID_ATOMIC = 0x14,
    rwID_TEXTURENATIVE = 0x15,
    rwID_TEXDICTIONARY = 0x16,
    rwID_GEOMETRYLIST = 0x1A,
    rwID_SKINPLUGIN = 0x116,
    rwID_COLLISIONPLUGIN = 0x11D,
    rwID_HANIMPLUGIN = 0x11E,
    rwID_USERDATAPLUGIN = 0x11F,
};

enum RwStreamType { rwNASTREAM = 0, rwSTREAMFILE = 1, rwSTREAMFILENAME = 2, rwSTREAMMEMORY = 3 };
enum RwStreamAccessType { rwNASTREAMACCESS = 0, rwSTREAMREAD = 1, rwSTREAMWRITE = 2 };

// The block a memory stream reads.
struct RwMemory {
    RwUInt8* start;
    RwUInt32 length;
};

struct RwStream {
    RwStreamType type;
    RwStreamAccessType accessType;
    const RwUInt8* data;
    RwUInt32 length;
    RwUInt32 position;
    RwUInt32 chunkLength; // payload size of the chunk found last
};

struct RwChunkHeaderInfo {
    RwUInt32 type;
    RwUInt32 length;
    RwUInt32 version;
    RwUInt32 buildNum;
    RwBool isComplex;
};

// Only memory streams opened for reading exist here; anything else gives null.
RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType accessType, const void* data);
RwBool RwStreamClose(RwStream* stream, void* data);
// Reads up to `length` bytes; returns how many were there.
RwUInt32 RwStreamRead(RwStream* stream, void* buffer, RwUInt32 length);
// Fails (null) when fewer bytes than asked are left.
RwStream* RwStreamSkip(RwStream* stream, RwUInt32 offset);
// Reads chunk headers and skips their payloads until one of the type; the stream is then
// at its payload. Fails at the end of the data, for a payload that runs past it
// (E_RW_READ) and for a version outside the range read (E_RW_BADVERSION).
RwBool RwStreamFindChunk(RwStream* stream, RwUInt32 type, RwUInt32* lengthOut,
                         RwUInt32* versionOut);
RwBool RwStreamReadChunkHeaderInfo(RwStream* stream, RwChunkHeaderInfo* info);

// The version a library stamp encodes, and a stamp for a version.
RwUInt32 hostRwStampVersion(RwUInt32 stamp);
RwUInt32 hostRwVersionStamp(RwUInt32 version, RwUInt32 build);
// Whether chunks of the version are read.
bool hostRwVersionSupported(RwUInt32 version);

// ---------------------------------------------------------------------------------------
// The kit's error state: the last failure of a kit operation, kept until fetched.

enum RwErrorCode : RwInt32 {
    E_RW_NOERROR = 0,
    E_RW_BADVERSION = 1, // a chunk of a library version that is not read
    E_RW_READ = 2,       // the data ended before what it announces
    E_RW_BADDATA = 3,    // a count or an index in the data does not fit
    E_RW_NOMEM = 4,
};

struct RwError {
    RwInt32 pluginID;
    RwInt32 errorCode;
};

// Copies the error state into `code` and clears it.
RwError* RwErrorGet(RwError* code);
RwError* RwErrorSet(const RwError* code);
// Sets the state to the error unless one is already kept (the first failure is the cause).
void hostRwErrorRaise(RwErrorCode code);

// ---------------------------------------------------------------------------------------
// Reading a payload in place: a cursor over a range of the stream's bytes. Every read that
// does not fit marks the cursor bad (and raises E_RW_READ) and gives zeros; callers check
// `ok` once at the end of a record.
struct hostChunkCursor {
    const RwUInt8* data = nullptr;
    RwUInt32 size = 0;
    RwUInt32 pos = 0;
    bool ok = true;

    RwUInt32 left() const { return size - pos; }
    bool bytes(void* out, RwUInt32 n);
    const RwUInt8* view(RwUInt32 n); // n bytes in place, or null
    RwUInt8 u8();
    RwUInt16 u16();
    RwUInt32 u32();
    RwInt32 i32() { return static_cast<RwInt32>(u32()); }
    RwReal f32();
    // Reads a chunk header that must be of `type` and fit in what is left; returns a
    // cursor over its payload and moves past it.
    hostChunkCursor chunk(RwUInt32 type);
    // The type of the next chunk without moving (0 at the end).
    RwUInt32 peekType() const;
    // A string chunk into `out` (cut to `size` - 1 characters, always NUL-terminated).
    bool string(char* out, size_t size);
    void fail();
};

// A cursor over the stream's payload of the chunk found last; the stream moves past it.
hostChunkCursor hostRwStreamTakeChunk(RwStream* stream);
// Finds plugin chunk `type` in an extension payload: a cursor over it, or a bad cursor
// (without raising an error) when the extension has none.
bool hostRwExtensionFind(hostChunkCursor ext, RwUInt32 type, hostChunkCursor* out);
