/*
 * Reads chunked data from a caller's memory block. An RwStream walks top-level chunk headers by
 * position. RwStreamFindChunk records the payload size of the chunk it stops at, and
 * hostRwStreamTakeChunk turns that payload into a hostChunkCursor. Cursors read numbers, nested
 * chunks and strings in place. A failed read leaves a cursor bad instead of returning early, so a
 * caller checks `ok` once per record. All failures report into one error slot where the first
 * raised code wins until RwErrorGet fetches and clears it.
 */
#include "host/gfx/hostRwStream.h"

#include "host/gfx/hostRwEngine.h"

#include <algorithm>
#include <cstring>

namespace {

// The single error state shared by every kit operation here; pluginID is always 0 when set from
// this file.
RwError sError = {0, E_RW_NOERROR};

constexpr RwUInt32 kMinVersion = 0x35000;
constexpr RwUInt32 kMaxVersion = 0x37002;
constexpr RwUInt32 kHeaderSize = 12;

// Assembles the word byte by byte, so the result is the same on a host of either byte order.
RwUInt32 le32(const RwUInt8* p) {
    return static_cast<RwUInt32>(p[0]) | (static_cast<RwUInt32>(p[1]) << 8) |
           (static_cast<RwUInt32>(p[2]) << 16) | (static_cast<RwUInt32>(p[3]) << 24);
}

} // namespace

// Example: version 0x36003 with build 5 is stamped 0x18030005 (see below); here 0x18030005 >> 14
// masked gives 0x6000 and >> 16 masked gives 3, so 0x30000 + 0x6000 + 3 = 0x36003.
RwUInt32 hostRwStampVersion(RwUInt32 stamp) {
    if (stamp <= 0xFFFF)
        return stamp << 8;
    return 0x30000 + ((stamp >> 14) & 0x3FF00) + ((stamp >> 16) & 0x3F);
}

// Inverse of hostRwStampVersion for versions at or above 0x30000. Example: version 0x36003, build
// 5 gives v = 0x6003, so (0x6000 << 14) | (3 << 16) | 5 = 0x18030005.
RwUInt32 hostRwVersionStamp(RwUInt32 version, RwUInt32 build) {
    const RwUInt32 v = version - 0x30000;
    return ((v & 0x3FF00) << 14) | ((v & 0x3F) << 16) | (build & 0xFFFF);
}

bool hostRwVersionSupported(RwUInt32 version) {
    return version >= kMinVersion && version <= kMaxVersion;
}

// The stream keeps the caller's pointer rather than copying the bytes, so the block must outlive
// the stream. An empty block with a null start is accepted.
RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType accessType, const void* data) {
    if (type != rwSTREAMMEMORY || accessType != rwSTREAMREAD || data == nullptr)
        return nullptr;
    const RwMemory* mem = static_cast<const RwMemory*>(data);
    if (mem->start == nullptr && mem->length != 0)
        return nullptr;
    RwStream* s = static_cast<RwStream*>(RwMalloc(sizeof(RwStream), 0));
    if (s == nullptr) {
        hostRwErrorRaise(E_RW_NOMEM);
        return nullptr;
    }
    *s = RwStream{type, accessType, mem->start, mem->length, 0, 0};
    return s;
}

RwBool RwStreamClose(RwStream* stream, void*) {
    if (stream == nullptr)
        return 0;
    RwFree(stream);
    return 1;
}

// There is no null check. Every function here keeps position at or below length, so the
// subtraction never wraps.
RwUInt32 RwStreamRead(RwStream* stream, void* buffer, RwUInt32 length) {
    const RwUInt32 n = std::min(length, stream->length - stream->position);
    if (n != 0)
        std::memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return n;
}

RwStream* RwStreamSkip(RwStream* stream, RwUInt32 offset) {
    // On failure the stream is left at its end rather than where it was.
    if (offset > stream->length - stream->position) {
        stream->position = stream->length;
        return nullptr;
    }
    stream->position += offset;
    return stream;
}

RwBool RwStreamReadChunkHeaderInfo(RwStream* stream, RwChunkHeaderInfo* info) {
    // A truncated header fails and moves the stream to its end, but raises no error. Reaching the
    // end of the data is how RwStreamFindChunk stops its search.
    if (stream->length - stream->position < kHeaderSize) {
        stream->position = stream->length;
        return 0;
    }
    const RwUInt8* p = stream->data + stream->position;
    const RwUInt32 stamp = le32(p + 8);
    info->type = le32(p);
    info->length = le32(p + 4);
    info->version = hostRwStampVersion(stamp);
    // Old 16-bit stamps carry no build number, so 0 is reported for them.
    info->buildNum = stamp > 0xFFFF ? (stamp & 0xFFFF) : 0;
    info->isComplex = 0;
    stream->position += kHeaderSize;
    return 1;
}

RwBool RwStreamFindChunk(RwStream* stream, RwUInt32 type, RwUInt32* lengthOut,
                         RwUInt32* versionOut) {
    if (stream == nullptr)
        return 0;
    RwChunkHeaderInfo info;
    while (RwStreamReadChunkHeaderInfo(stream, &info)) {
        if (!hostRwVersionSupported(info.version)) {
            hostRwErrorRaise(E_RW_BADVERSION);
            return 0;
        }
        if (info.length > stream->length - stream->position) {
            hostRwErrorRaise(E_RW_READ);
            stream->position = stream->length;
            return 0;
        }
        if (info.type == type) {
            // Remembered for hostRwStreamTakeChunk. The stream now stands at this chunk's payload.
            stream->chunkLength = info.length;
            if (lengthOut)
                *lengthOut = info.length;
            if (versionOut)
                *versionOut = info.version;
            return 1;
        }
        stream->position += info.length;
    }
    // Running out of chunks without a match raises no error.
    return 0;
}

RwError* RwErrorGet(RwError* code) {
    *code = sError;
    sError = {0, E_RW_NOERROR};
    return code;
}

RwError* RwErrorSet(const RwError* code) {
    // Unlike hostRwErrorRaise, this overwrites any code already kept.
    sError = *code;
    return &sError;
}

void hostRwErrorRaise(RwErrorCode code) {
    if (sError.errorCode == E_RW_NOERROR)
        sError = {0, code};
}

// ---- Cursor ----

void hostChunkCursor::fail() {
    // Raises only on this cursor's first failure, so repeated bad reads do not report again.
    // Setting pos to size makes left() 0 for every later read.
    if (ok)
        hostRwErrorRaise(E_RW_READ);
    ok = false;
    pos = size;
}

bool hostChunkCursor::bytes(void* out, RwUInt32 n) {
    if (!ok || n > left()) {
        fail();
        // The destination is zeroed so a read that does not fit yields 0 values instead of stale
        // memory.
        std::memset(out, 0, n);
        return false;
    }
    if (n != 0)
        std::memcpy(out, data + pos, n);
    pos += n;
    return true;
}

const RwUInt8* hostChunkCursor::view(RwUInt32 n) {
    if (!ok || n > left()) {
        fail();
        return nullptr;
    }
    const RwUInt8* p = data + pos;
    pos += n;
    return p;
}

RwUInt8 hostChunkCursor::u8() {
    RwUInt8 v;
    bytes(&v, 1);
    return v;
}

RwUInt16 hostChunkCursor::u16() {
    RwUInt8 b[2];
    bytes(b, 2);
    return static_cast<RwUInt16>(b[0] | (b[1] << 8));
}

RwUInt32 hostChunkCursor::u32() {
    RwUInt8 b[4];
    bytes(b, 4);
    return le32(b);
}

RwReal hostChunkCursor::f32() {
    const RwUInt32 bits = u32();
    RwReal v;
    std::memcpy(&v, &bits, 4);
    return v;
}

RwUInt32 hostChunkCursor::peekType() const {
    if (!ok || left() < kHeaderSize)
        return 0;
    return le32(data + pos);
}

hostChunkCursor hostChunkCursor::chunk(RwUInt32 type) {
    hostChunkCursor sub;
    sub.ok = false;
    // The returned cursor starts bad, so any early return gives a bad sub-cursor and also fails
    // this one.
    if (!ok || left() < kHeaderSize) {
        fail();
        return sub;
    }
    const RwUInt8* p = data + pos;
    const RwUInt32 length = le32(p + 4);
    // The version is checked before the type, so a chunk of an unread version reports
    // E_RW_BADVERSION. The E_RW_READ raised by fail() afterwards is then ignored.
    if (!hostRwVersionSupported(hostRwStampVersion(le32(p + 8)))) {
        hostRwErrorRaise(E_RW_BADVERSION);
        fail();
        return sub;
    }
    // The subtraction cannot wrap because left() >= kHeaderSize was checked above.
    if (le32(p) != type || length > left() - kHeaderSize) {
        fail();
        return sub;
    }
    sub.data = p + kHeaderSize;
    sub.size = length;
    sub.ok = true;
    pos += kHeaderSize + length;
    return sub;
}

bool hostChunkCursor::string(char* out, size_t size) {
    hostChunkCursor s = chunk(rwID_STRING);
    if (!s.ok) {
        if (size)
            out[0] = 0;
        return false;
    }
    size_t n = 0;
    // Copying stops at the payload end, at the first NUL, or at size - 1 characters. Example: size
    // 4 and payload "abcdef" gives "abc".
    while (n < s.size && s.data[n] != 0 && n + 1 < size) {
        out[n] = static_cast<char>(s.data[n]);
        n++;
    }
    if (size)
        out[n] = 0;
    return true;
}

hostChunkCursor hostRwStreamTakeChunk(RwStream* stream) {
    hostChunkCursor c;
    const RwUInt32 left = stream->length - stream->position;
    c.data = stream->data + stream->position;
    // When the recorded length runs past the data, the cursor covers what is left but is bad.
    // chunkLength is reset afterwards, so a second take yields an empty cursor.
    c.size = std::min(stream->chunkLength, left);
    c.ok = stream->chunkLength <= left;
    if (!c.ok)
        hostRwErrorRaise(E_RW_READ);
    stream->position += c.size;
    stream->chunkLength = 0;
    return c;
}

bool hostRwExtensionFind(hostChunkCursor ext, RwUInt32 type, hostChunkCursor* out) {
    // `ext` is a copy, so the caller's cursor does not move. Asking chunk() for the peeked type
    // means only truncation or a bad version can fail it.
    while (ext.ok && ext.left() >= kHeaderSize) {
        const RwUInt32 t = ext.peekType();
        hostChunkCursor c = ext.chunk(t);
        if (!c.ok)
            return false;
        if (t == type) {
            *out = c;
            return true;
        }
    }
    return false;
}
