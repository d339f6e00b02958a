// The platform's movie layer.
#pragma once

struct PKRAssetTOCInfo;

struct RwTexture;

// A playing movie and the texture its frames are decoded into.
struct MOVIE {
    RwTexture* texture;
};

void iFMVSystemInit();
// Suspend, resume and stop movie playback (the disc-error and reset handling call them).
void iFMVSuspend();
void iFMVResume();
void iFMVKill();

// Opens the movie asset at that location in its pack file. Today no movie opens: null.
MOVIE* iFMVOpen(PKRAssetTOCInfo& info);
// Destroys the movie's texture, closes it, frees it and clears the pointer. Today there is
// never a movie to close: it only clears the pointer.
void iFMVClose(MOVIE*& movie);
