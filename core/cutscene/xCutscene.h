// The cutscene player.
#pragma once

#include <cstdint>

// Does nothing yet. Once built: initialises the cutscene layer from the scene's cutscene table of
// contents ("CTOC").
void xCutscene_Init(void* tocAsset);

struct xEnt;

// Kind of a cutscene model entry (the low 28 bits of its flags).
constexpr uint32_t XCUTSCENE_MODEL_KIND_MASK = 0x0FFFFFFF;
constexpr uint32_t XCUTSCENE_MODEL_KIND_MODEL = 1;
// Set on an entry that the renderer treats as marked.
constexpr uint32_t XCUTSCENE_MODEL_MARKED = 0x10000000;

// One model of a cutscene.
struct xCutsceneModel {
    uint32_t flags;
    uint32_t nameHash; // the hash of the model file's name
    void* modelData;   // null until the model is loaded
    // A render-settings block the renderer applies to this model; null for none.
    const void* settings;
};

// A cutscene being loaded or played.
struct xCutscene {
    // Non-zero once playback can start.
    uint32_t Ready;
    // Non-zero while reads are outstanding.
    uint32_t Loading;
    // Non-zero when playback was aborted.
    uint32_t Aborted;
    // Seconds of cutscene time.
    float Time;
    uint32_t modelCount;
    xCutsceneModel* models;
};

// Does nothing yet and gives null, as for an id missing from the scene's cutscene table.
// Once built: prepares the single cutscene slot for the cutscene with that id and option word.
xCutscene* xCutscene_Create(uint32_t id, uint32_t options);
// Releases the cutscene: non-zero on success, 0 when it cannot be released yet. Today it
// always succeeds.
int xCutscene_Destroy(xCutscene* csn);
// Does nothing yet. Once built: starts streaming the cutscene's data.
void xCutscene_LoadStart(xCutscene* csn);
// Does nothing yet. Once built: one load step; `Ready` turns non-zero when playback can start.
void iCSLoadStep(xCutscene* csn);
// Gives null (no block) yet. Once built: the next audio block of the running cutscene's
// stream with that sound id, its size in bytes in `size`; the sound layer's feed asks for it.
const void* iCSSoundGetData(uint32_t soundId, uint32_t* size);
// Advances playback by dt: non-zero while the cutscene goes on. Today the cutscene has
// ended at once (0).
int xCutscene_Update(xCutscene* csn, float dt);

// Does nothing yet. Once built: draws the running cutscene.
void xCutscene_Render(xCutscene* csn, xEnt** ents, int* count, float* time);
