// The rendering kit's texture dictionaries: named textures gathered for lookup, and read
// from a texture-dictionary chunk (layout in hostRwStream.h).
#pragma once

#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwStream.h"

struct RwTexDictionary {
    RwTexture** textures; // in the order they were added
    RwInt32 numTextures;
};

typedef RwTexture* (*RwTextureCallBack)(RwTexture* texture, void* data);

RwTexDictionary* RwTexDictionaryCreate();
// Destroys the dictionary and drops its reference to each texture it still holds.
RwBool RwTexDictionaryDestroy(RwTexDictionary* dict);
RwTexture* RwTexDictionaryAddTexture(RwTexDictionary* dict, RwTexture* texture);
// Takes the texture out of its dictionary; the texture itself stays.
RwTexture* RwTexDictionaryRemoveTexture(RwTexture* texture);
RwTexture* RwTexDictionaryFindNamedTexture(RwTexDictionary* dict, const char* name);
// Visits the textures in the order they were added until the callback gives null.
RwTexDictionary* RwTexDictionaryForAllTextures(RwTexDictionary* dict, RwTextureCallBack callBack,
                                               void* data);
// Reads the texture-dictionary chunk the stream stands at; null (error raised) when a
// count or size does not fit the data.
RwTexDictionary* RwTexDictionaryStreamRead(RwStream* stream);
