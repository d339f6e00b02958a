/*
 * Validates cutscene tables of contents and time chunks held in memory, then streams one cutscene
 * from disc into two chunk buffers and feeds its soundtrack from them. The checking functions
 * build bounded views (xCutsceneTocView, xCutsceneChunkView) so later code can index records,
 * chunk offsets, visibility bitmaps and audio entries without further range tests. iCSFileOpen
 * must run before iCSLoadStep, which is called repeatedly and moves through the records, chunk 0,
 * chunk 1 and sound start-up, one asynchronous read at a time. The read callback and
 * iCSSoundGetData both work on the one static active cutscene, so only one cutscene streams at a
 * time.
 */
#include "platform/model/iCutscene.h"
#include <algorithm>

bool iCSTocEntryCheck(xAssetView entry, xCutsceneTocView* out) {
    *out = {};
    xCutsceneInfo* info = entry.at<xCutsceneInfo>(0);
    if (!info)
        return false;
    uint64_t entrySize = info->entrySize;
    if (entrySize < sizeof(xCutsceneInfo) || entrySize > entry.size)
        return false;
    // All later reads go through e, so they are bounded by the entry's declared size rather than
    // by whatever follows it in the table.
    xAssetView e(entry.data, uint32_t(entrySize));
    uint64_t numData = info->numData, numTime = info->numTime;
    uint64_t visWords = info->visWords, breakCount = info->breakCount;
    if (numTime == 0)
        return false;
    // Positions are 64-bit so that a huge count times a record size cannot wrap before the range
    // check.
    uint64_t pos = sizeof(xCutsceneInfo);
    xCutsceneData* data = numData ? e.array<xCutsceneData>(pos, numData) : nullptr;
    if (numData && !data)
        return false;
    pos += numData * sizeof(xCutsceneData);
    const be<uint32_t>* offsets = e.array<be<uint32_t>>(pos, numTime + 1);
    if (!offsets)
        return false;
    pos += (numTime + 1) * 4;
    if (!e.fits(pos, 4, visWords))
        return false;
    xAssetView vis(e.data + pos, uint32_t(visWords * 4));
    pos += visWords * 4;
    const xCutsceneBreak* breaks = breakCount ? e.array<xCutsceneBreak>(pos, breakCount) : nullptr;
    if (breakCount && !breaks)
        return false;

    uint64_t bufA = info->maxBufferA, bufB = info->maxBufferB;
    for (uint64_t i = 0; i < numTime; i++) {
        uint64_t a = offsets[i], b = offsets[i + 1];
        // Even chunks are streamed into buffer A and odd ones into buffer B, so each chunk must
        // fit the buffer it will land in; offsets must not go backwards and each chunk must hold
        // at least its time header.
        if (b < a || b - a < sizeof(xCutsceneTime) || b - a > (i % 2 ? bufB : bufA))
            return false;
    }
    for (uint64_t i = 0; i < numData; i++) {
        // A record is read whole into buffer A, and the buffers' allocation is sized by
        // the larger of the largest record read and A + B.
        uint64_t rounded = (uint64_t(data[i].chunkSize) + 2047) / 2048 * 2048;
        // Records are read in whole 2048-byte sectors, e.g. chunkSize 5000 is read as 6144 bytes,
        // so the rounded size is what must fit.
        if (rounded > std::max<uint64_t>(info->maxRecordSize, bufA + bufB))
            return false;
    }

    out->info = info;
    out->data = data;
    out->offsets = offsets;
    out->vis = vis;
    out->breaks = breaks;
    out->numData = uint32_t(numData);
    out->numTime = uint32_t(numTime);
    out->breakCount = uint32_t(breakCount);
    out->entrySize = uint32_t(entrySize);
    // Only the tracks that lie wholly in the area count.
    uint32_t wordPos = 0, count = 0;
    xCutsceneVisTrack t;
    // Counting stops at the declared count or at the first track whose header or bitmap runs past
    // the visibility area, whichever comes first.
    while (count < info->visCount && iCSVisTrackNext(*out, &wordPos, &t))
        count++;
    out->visCount = count;
    return true;
}

namespace {

// Calls fn(view) for each sound entry in list order until it returns true.
template <typename Fn> bool walkToc(xAssetView ctoc, Fn fn) {
    const be<uint32_t>* count = ctoc.at<be<uint32_t>>(0);
    if (!count)
        return false;
    // Entries follow the 4-byte big-endian count back to back, each entrySize bytes long.
    uint64_t pos = 4;
    for (uint32_t i = 0; i < *count; i++) {
        xCutsceneTocView v;
        if (!iCSTocEntryCheck(ctoc.from(pos), &v))
            return false; // the next entry's place is unknown past a broken one
        if (fn(v))
            return true;
        pos += v.entrySize;
    }
    return false;
}

} // namespace

bool iCSTocFind(xAssetView ctoc, uint32_t assetID, xCutsceneTocView* out) {
    *out = {};
    return walkToc(ctoc, [&](const xCutsceneTocView& v) {
        if (v.info->assetID != assetID)
            return false;
        *out = v;
        return true;
    });
}

uint32_t iCSTocMaxRecords(xAssetView ctoc) {
    uint32_t most = 0;
    // Entries after a broken one are not seen, so the result covers only the entries before it; an
    // empty or unreadable table gives 0.
    walkToc(ctoc, [&](const xCutsceneTocView& v) {
        most = std::max(most, v.numData);
        return false;
    });
    return most;
}

uint32_t iCSChunkSize(const xCutsceneTocView& toc, uint32_t chunk) {
    if (chunk >= toc.numTime)
        return 0;
    // A chunk's size is the gap between its offset and the next one, which is why the table holds
    // numTime + 1 offsets.
    return toc.offsets[chunk + 1] - toc.offsets[chunk];
}

bool iCSVisTrackNext(const xCutsceneTocView& toc, uint32_t* wordPos, xCutsceneVisTrack* out) {
    // wordPos counts 32-bit words from the start of the visibility area; each track is two header
    // words followed by its bitmap.
    uint64_t at = uint64_t(*wordPos) * 4;
    const xCutsceneVisHdr* h = toc.vis.at<xCutsceneVisHdr>(at);
    if (!h || h->last < h->first)
        return false;
    // One bit per frame from first to last, e.g. first 0 and last 40 give 41 bits in 2 words.
    uint32_t words = (h->last - h->first) / 32u + 1u;
    const be<uint32_t>* w = toc.vis.array<be<uint32_t>>(at + 8, words);
    if (!w)
        return false;
    *out = {h->model, h->atomic, h->first, h->last, w, words};
    *wordPos += 2 + words;
    return true;
}

bool iCSVisTrackShows(const xCutsceneVisTrack& t, uint32_t frame) {
    // Frames past the track's span use its last bit.
    uint32_t bit = std::min(frame, t.last - t.first);
    // A bit beyond the bitmap counts as shown.
    if (bit / 32 >= t.wordCount)
        return true;
    return (t.words[bit / 32] >> (bit % 32)) & 1u;
}

bool iCSChunkCheck(xAssetView chunk, xCutsceneChunkView* out) {
    *out = {};
    xCutsceneTime* hdr = chunk.at<xCutsceneTime>(0);
    if (!hdr)
        return false;
    out->hdr = hdr;
    out->bytes = chunk;
    uint64_t pos = sizeof(xCutsceneTime);
    uint32_t n = 0;
    xCutsceneEntry* e;
    xAssetView payload;
    out->numEntries = hdr->numData;
    // numEntries becomes the number of entries that lie wholly inside the chunk, which may be
    // fewer than the header claims.
    while (n < hdr->numData && iCSChunkNextEntry(*out, &pos, &e, &payload))
        n++;
    out->numEntries = n;
    return true;
}

bool iCSChunkNextEntry(const xCutsceneChunkView& chunk, uint64_t* pos, xCutsceneEntry** entry,
                       xAssetView* payload) {
    xCutsceneEntry* e = chunk.bytes.at<xCutsceneEntry>(*pos);
    if (!e)
        return false;
    uint64_t size = e->chunkSize;
    uint64_t start = *pos + sizeof(xCutsceneEntry);
    if (!chunk.bytes.fits(start, 1, size))
        return false;
    *entry = e;
    *payload = xAssetView(chunk.bytes.data + start, uint32_t(size));
    *pos = start + (size + 15) / 16 * 16;
    return true;
}

void iCSSoundPick(const xCutsceneTocView& toc, const xCutsceneChunkView& chunk0, uint32_t language,
                  uint32_t* left, uint32_t* right, uint32_t* blocks) {
    // An out-of-range language falls back to row 0.
    const xCutsceneSoundRow& row = toc.info->sound[language < XCSN_LANGUAGES ? language : 0];
    *left = row.left;
    *right = row.right;
    *blocks = 0;
    uint32_t firstID = 0;
    bool leftFound = false;
    uint64_t pos = sizeof(xCutsceneTime);
    xCutsceneEntry* e;
    xAssetView payload;
    for (uint32_t i = 0; i < chunk0.numEntries && iCSChunkNextEntry(chunk0, &pos, &e, &payload);
         i++) {
        if (e->dataType != XCSN_ENTRY_AUDIO)
            continue;
        if (*blocks == 0)
            firstID = e->assetID;
        (*blocks)++;
        if (e->assetID == *left)
            leftFound = true;
    }
    // The language row's left sound is present in chunk 0, so the row is used as it stands.
    if (leftFound)
        return;
    *left = firstID;
    *right = 0;
    for (uint32_t l = 0; l < XCSN_LANGUAGES; l++) {
        if (toc.info->sound[l].left == firstID) {
            *left = toc.info->sound[l].left;
            *right = toc.info->sound[l].right;
        }
    }
}

const uint8_t* iCSAudioBlock(const xCutsceneChunkView& chunk, uint32_t soundID, uint32_t* size) {
    *size = 0;
    uint64_t pos = sizeof(xCutsceneTime);
    xCutsceneEntry* e;
    xAssetView payload;
    for (uint32_t i = 0; i < chunk.numEntries && iCSChunkNextEntry(chunk, &pos, &e, &payload);
         i++) {
        if (e->dataType != XCSN_ENTRY_AUDIO || e->assetID != soundID)
            continue;
        const uint8_t* p = payload.data;
        uint32_t n = payload.size;
        // The payload start is moved in 16-byte steps until it is 32-byte aligned, e.g. a payload
        // at an address ending in 0x10 loses 16 bytes; null when the payload runs out first.
        while (p && (reinterpret_cast<uintptr_t>(p) & 31) != 0) {
            if (n < 16)
                return nullptr;
            p += 16;
            n -= 16;
        }
        *size = n;
        return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Streaming.

#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwStream.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <cstring>

namespace {

// The one cutscene that streams; the read callback and iCSSoundGetData find it here.
xCutscene sActiveCutscene;

constexpr uint64_t SECTOR = 2048;
constexpr uint32_t ASSET_CSN = xFourCC('C', 'S', 'N', ' ');
constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t NO_SOUND = 0xFFFFFFFFu;

uint64_t roundSector(uint64_t n) {
    return (n + SECTOR - 1) / SECTOR * SECTOR;
}

uint8_t* bufferB(xCutscene* cs) {
    // Buffer B starts right after buffer A's maxBufferA bytes in the same allocation.
    return cs->bufferStart + uint32_t(cs->toc.info->maxBufferA);
}

// Starts one sound of the soundtrack in a one-entry group of the cutscene category.
int32_t playTrack(uint32_t soundID, uint32_t flags) {
    iSndGroupHandle group = xSndMgr_AllocGroup(1);
    xSndGroupHeader* hdr = xSndMgrGroupHeader(group);
    xSndGroupEntry* entry = xSndMgrGroupEntry(group, 0);
    // -1 is the same value the loader uses for a track that was not started.
    if (!hdr || !entry)
        return -1;
    entry->soundId = soundID;
    hdr->category = 4;
    return xSndMgrPlay(group, flags, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Takes a record's bytes from buffer A once its read is in.
void takeRecord(xCutscene* cs, uint32_t index) {
    const xCutsceneData& rec = cs->toc.data[index];
    const uint32_t size = rec.chunkSize;
    void* object = nullptr;
    // Raw records are copied into a block of their own; other kinds are read as a model from a
    // memory stream over buffer A.
    if ((rec.dataType & XCSN_KIND_MASK) == XCSN_KIND_RAW) {
        object = RwMalloc(size, 0);
        if (object)
            std::memcpy(object, cs->bufferStart, size);
    } else {
        RwMemory mem = {cs->bufferStart, size};
        if (RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem))
            object = iModelStreamRead(stream);
    }
    cs->loaded[index].object = object;
    // A failed copy or parse leaves the record unmarked, with a null object.
    if (object)
        cs->loaded[index].flags |= XCSN_FLAG_LOADED;
    // Buffer A has been written over.
    cs->currentNumber = -1;
    cs->currentChunk = {};
    cs->nextNumber = -1;
}

} // namespace

xCutscene* iCSActive() {
    return &sActiveCutscene;
}

uint32_t iCSFileOpen(xCutscene* cs) {
    if (!cs->toc.info)
        return 0;
    PKRAssetTOCInfo info;
    const char* path = xSTGetAssetInfoInFile(cs->toc.info->assetID, &info);
    if (!path || !info.typeref || info.typeref->typetag != ASSET_CSN)
        return 0;
    // Disc reads of the cutscene start on whole 32-byte units of the pack file.
    if (info.plus_offset != 0) {
        OSReport("cutscene 0x%08x does not start on a 32-byte boundary\n",
                 unsigned(cs->toc.info->assetID));
        return 0;
    }
    const xCutsceneTocView& toc = cs->toc;
    // The asset must hold the sector-rounded table entry, every sector-rounded record and the
    // whole span of time chunks, in that order.
    uint64_t need = roundSector(toc.entrySize);
    for (uint32_t i = 0; i < toc.numData; i++)
        need += roundSector(toc.data[i].chunkSize);
    need += uint64_t(toc.offsets[toc.numTime]) - toc.offsets[0];
    if (need > info.size) {
        OSReport("cutscene 0x%08x is shorter than its table of contents says\n",
                 unsigned(cs->toc.info->assetID));
        return 0;
    }
    // The pack's sector field counts 32-byte units here.
    const uint64_t start = uint64_t(info.sector) * 32;
    // The file position is a signed 32-bit value, so the whole asset must lie below INT32_MAX.
    if (start + info.size > uint64_t(INT32_MAX))
        return 0;
    if (iFileOpen(path, 0, &cs->file) != 0)
        return 0;
    // Reading starts at the first record, past the table entry's sectors.
    cs->readPosition = start + roundSector(toc.entrySize);
    cs->fileEnd = start + info.size;
    cs->fileOpen = 1;
    return 1;
}

void iCSFileAsyncRead(xCutscene* cs, void* buffer, uint32_t size, uint32_t need) {
    // need is the least the read must deliver to count as done; size may be larger, such as a
    // record rounded up to whole sectors.
    cs->readSize = need;
    // The reads stay inside the cutscene asset.
    if (cs->readPosition + need > cs->fileEnd) {
        OSReport("cutscene read failed\n");
        cs->readFailed = 1;
        return;
    }
    if (cs->readPosition + size > cs->fileEnd)
        size = uint32_t(cs->fileEnd - cs->readPosition);
    cs->file.position = int32_t(cs->readPosition);
    cs->readBusy = 1;
    if (iFileReadAsync(&cs->file, buffer, size, iCSAsyncReadCB, 2) < 0) {
        OSReport("cutscene read failed\n");
        cs->readBusy = 0;
        cs->readFailed = 1;
    }
}

void iCSAsyncReadCB(tag_xFile* file) {
    xCutscene* cs = &sActiveCutscene;
    if (file != &cs->file || !cs->readBusy)
        return;
    int32_t done = 0;
    const int32_t status = iFileReadAsyncStatus(file->requestId, &done);
    // The position moves by the bytes actually read, so the next read starts right after this one.
    if (status == IFILE_RDSTAT_DONE && done >= 0 && uint32_t(done) >= cs->readSize)
        cs->readPosition += uint32_t(done);
    else {
        if (cs->fileOpen) // not the read cancelled by the close
            OSReport("cutscene read failed\n");
        cs->readFailed = 1;
    }
    cs->readBusy = 0;
}

void iCSFileClose(xCutscene* cs) {
    if (!cs->fileOpen)
        return;
    // Closing cancels the cutscene's own read still under way; its completion is run now,
    // so no later one can be taken for a read of the next cutscene.
    cs->fileOpen = 0;
    iFileClose(&cs->file);
    // The serviced completion sees fileOpen cleared, so it marks the read failed without a report.
    if (cs->readBusy)
        iFileAsyncService();
    cs->readBusy = 0;
}

bool iCSParseChunk(xCutscene* cs, uint8_t* buffer, uint32_t chunk, xCutsceneChunkView* out) {
    *out = {};
    const uint32_t size = iCSChunkSize(cs->toc, chunk);
    if (size == 0)
        return false;
    // buffer must hold at least the chunk's size from the table.
    return iCSChunkCheck(xAssetView(buffer, size), out);
}

int32_t iCSLoadStep(xCutscene* cs) {
    // Nothing happens while a read is under way; after a failed read the cutscene is aborted and
    // stays unready.
    if (cs->readBusy || cs->aborted)
        return 0;
    if (cs->readFailed) {
        cs->aborted = 1;
        return 0;
    }
    if (cs->ready)
        return 1;
    const xCutsceneTocView& toc = cs->toc;
    while (cs->loadStep >= 0 && uint32_t(cs->loadStep) < toc.numData) {
        const uint32_t i = uint32_t(cs->loadStep);
        const xCutsceneData& rec = toc.data[i];
        const uint32_t size = rec.chunkSize;
        const bool raw = (rec.dataType & XCSN_KIND_MASK) == XCSN_KIND_RAW;
        // A model already present in the loaded assets is used instead of reading the record.
        void* found = raw ? nullptr : xSTFindAssetOfType(rec.assetID, ASSET_MODL, nullptr);
        if (!found && size != 0) {
            // readDone means this record's read was issued on an earlier call and, since readBusy
            // is clear, has finished.
            if (cs->readDone) {
                takeRecord(cs, i);
                cs->readDone = 0;
                cs->loadStep++;
                continue;
            }
            // Records that were skipped still occupy their sectors in the file, so their bytes are
            // passed over before this read.
            cs->readPosition += cs->skipBytes;
            cs->skipBytes = 0;
            iCSFileAsyncRead(cs, cs->bufferStart, uint32_t(roundSector(size)), size);
            cs->readDone = 1;
            return 0;
        }
        cs->loaded[i].object = found;
        cs->skipBytes += roundSector(size);
        cs->loadStep++;
    }
    // Reached once every record has been taken or skipped; the trailing skipped sectors are passed
    // over so the position lands on chunk 0.
    if (cs->loadStep >= 0) {
        cs->readPosition += cs->skipBytes;
        cs->skipBytes = 0;
        cs->loadStep = XCSN_STEP_CHUNK0;
        cs->readDone = 0;
    }
    if (cs->loadStep == XCSN_STEP_CHUNK0) {
        if (!cs->readDone) {
            cs->readDone = 1;
            const uint32_t size = iCSChunkSize(toc, 0);
            iCSFileAsyncRead(cs, cs->bufferStart, size, size);
            return 0;
        }
        cs->readDone = 0;
        cs->current = cs->bufferStart;
        cs->next = bufferB(cs);
        iCSParseChunk(cs, cs->current, 0, &cs->currentChunk);
        cs->currentNumber = 0;
        iCSSoundSetup(cs);
        cs->sndHandle[0] = cs->sndHandle[1] = -1;
        if (cs->soundID[0] != NO_SOUND) {
            // Chunk 0 was just parsed, so iCSSoundSetup sees its audio entries before the tracks
            // are started.
            xSndMgrUpdate();
            if (cs->soundID[1] != NO_SOUND) {
                cs->sndHandle[0] = playTrack(cs->soundID[0], 0x11);
                cs->sndHandle[1] = playTrack(cs->soundID[1], 0x21);
            } else {
                cs->sndHandle[0] = playTrack(cs->soundID[0], 1);
            }
        }
        cs->loadStep = XCSN_STEP_CHUNK1;
    }
    if (cs->loadStep == XCSN_STEP_CHUNK1) {
        if (toc.numTime > 1) {
            const uint32_t size = iCSChunkSize(toc, 1);
            // Chunk 1 goes to buffer B and follows chunk 0 in the file, since the callback moved
            // the position past chunk 0.
            cs->nextNumber = 1;
            iCSFileAsyncRead(cs, cs->next, size, size);
        }
        cs->loadStep = XCSN_STEP_SOUND;
        return 0;
    }
    // Readiness waits only on the tracks that were started.
    for (int c = 0; c < 2; c++)
        if (cs->sndHandle[c] != -1 && !xSndMgrIsReady(cs->sndHandle[c]))
            return 0;
    cs->ready = 1;
    return 1;
}

void iCSSoundSetup(xCutscene* cs) {
    uint32_t left = 0, right = 0, blocks = 0;
    iCSSoundPick(cs->toc, cs->currentChunk, uint32_t(xSTGetLocalizationEnum()), &left, &right,
                 &blocks);
    cs->audioBlocks = blocks;
    cs->soundID[0] = left != 0 ? left : NO_SOUND;
    // A right channel is kept only alongside a left one.
    cs->soundID[1] = right != 0 && left != 0 ? right : NO_SOUND;
    // Each channel counts its own way through the chunks, starting again at chunk 0.
    cs->channelChunk[0] = cs->channelChunk[1] = 0;
}

const void* iCSSoundGetData(uint32_t soundID, uint32_t* size) {
    *size = 0;
    xCutscene* cs = &sActiveCutscene;
    int ch = -1;
    // The search stops at the first channel without a sound, so a right channel is never matched
    // without a left one.
    for (int c = 0; c < 2 && ch < 0; c++) {
        if (cs->soundID[c] == NO_SOUND)
            break;
        if (cs->soundID[c] == soundID)
            ch = c;
    }
    if (ch < 0)
        return nullptr;
    uint32_t& counter = cs->channelChunk[ch];
    xCutsceneChunkView view;
    // When buffer B's read has finished and holds the chunk this channel asks for, the audio comes
    // from there; e.g. with chunks 0 and 1 loaded and the counter at 0, the first call takes chunk
    // 0 from the current chunk and the second takes chunk 1 from buffer B.
    if (!cs->readBusy && !cs->readFailed && cs->nextNumber >= 0 &&
        uint32_t(cs->nextNumber) == counter) {
        iCSParseChunk(cs, cs->next, counter, &view);
    } else {
        if (cs->currentNumber < 0)
            return nullptr;
        view = cs->currentChunk;
        // A channel that has lost step with the buffers is set back to the chunk currently held.
        if (uint32_t(cs->currentNumber) != counter)
            counter = uint32_t(cs->currentNumber);
    }
    const uint8_t* block = iCSAudioBlock(view, soundID, size);
    if (!block)
        return nullptr;
    // The next call for this channel asks for the following chunk.
    counter++;
    return block;
}
