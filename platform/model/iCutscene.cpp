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
    xAssetView e(entry.data, uint32_t(entrySize));
    uint64_t numData = info->numData, numTime = info->numTime;
    uint64_t visWords = info->visWords, breakCount = info->breakCount;
    if (numTime == 0)
        return false;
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
        if (b < a || b - a < sizeof(xCutsceneTime) || b - a > (i % 2 ? bufB : bufA))
            return false;
    }
    for (uint64_t i = 0; i < numData; i++) {
        // A record is read whole into buffer A, and the buffers' allocation is sized by
        // the larger of the largest record read and A + B.
        uint64_t rounded = (uint64_t(data[i].chunkSize) + 2047) / 2048 * 2048;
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
    walkToc(ctoc, [&](const xCutsceneTocView& v) {
        most = std::max(most, v.numData);
        return false;
    });
    return most;
}

uint32_t iCSChunkSize(const xCutsceneTocView& toc, uint32_t chunk) {
    if (chunk >= toc.numTime)
        return 0;
    return toc.offsets[chunk + 1] - toc.offsets[chunk];
}

bool iCSVisTrackNext(const xCutsceneTocView& toc, uint32_t* wordPos, xCutsceneVisTrack* out) {
    uint64_t at = uint64_t(*wordPos) * 4;
    const xCutsceneVisHdr* h = toc.vis.at<xCutsceneVisHdr>(at);
    if (!h || h->last < h->first)
        return false;
    uint32_t words = (h->last - h->first) / 32u + 1u;
    const be<uint32_t>* w = toc.vis.array<be<uint32_t>>(at + 8, words);
    if (!w)
        return false;
    *out = {h->model, h->atomic, h->first, h->last, w, words};
    *wordPos += 2 + words;
    return true;
}

bool iCSVisTrackShows(const xCutsceneVisTrack& t, uint32_t frame) {
    uint32_t bit = std::min(frame, t.last - t.first);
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
