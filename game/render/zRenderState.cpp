/*
 * Keeps the rendering kit's render states in one of fifty numbered presets. zRenderState resets
 * every state to the defaults through zRenderStateBegin, then applies that preset's deviations
 * from kPresets in table order. The file-wide sRS holds the preset last applied, so a switch to
 * the same number returns at once. zRenderStateClear and each new boot set sRS to SDRS_Unknown, so
 * the next switch to any number but 0 applies in full. Entries tagged RS_CAMERA_FOG go to the
 * platform camera instead of RwRenderStateSet.
 */
#include "game/render/zRenderState.h"

#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"

#include <cstdint>

namespace {

// The kit's render states and the values the presets use.
enum : int32_t {
    RS_TEXTURE_RASTER = 1,
    RS_TEXTURE_ADDRESS = 2,
    RS_ZTEST = 6,
    RS_SHADE = 7,
    RS_ZWRITE = 8,
    RS_FILTER = 9,
    RS_SRC_BLEND = 10,
    RS_DEST_BLEND = 11,
    RS_VERTEX_ALPHA = 12,
    RS_FOG = 14,
    RS_CULL = 20,
    // Not a kit state: the camera's fog, switched through the platform camera.
    RS_CAMERA_FOG = -1
};
enum : int32_t {
    ADDRESS_WRAP = 1,
    ADDRESS_CLAMP = 3,
    SHADE_FLAT = 1,
    SHADE_GOURAUD = 2,
    FILTER_LINEAR = 2,
    FILTER_LINEAR_MIP_LINEAR = 6,
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRC_ALPHA = 5,
    BLEND_INV_SRC_ALPHA = 6,
    CULL_NONE = 1,
    CULL_BACK = 2
};

// One render-state assignment: a kit state number, or RS_CAMERA_FOG, and the value apply sends for
// it.
struct stateSet {
    int32_t state;
    int32_t value;
};

// Deviations from the defaults, in the order they are applied; at most seven per preset.
struct preset {
    // How many leading entries of set apply; entries past count are value-initialised and never
    // read.
    int count;
    stateSet set[7];
};

// The deviations the table is built from. Each pairs one state with the value it takes, e.g.
// zWriteOff sends 0 for RS_ZWRITE where the defaults send 1.
constexpr stateSet camFogOff = {RS_CAMERA_FOG, 0};
constexpr stateSet zWriteOff = {RS_ZWRITE, 0};
constexpr stateSet zWriteOn = {RS_ZWRITE, 1};
constexpr stateSet zTestOff = {RS_ZTEST, 0};
constexpr stateSet zTestOn = {RS_ZTEST, 1};
constexpr stateSet vAlphaOff = {RS_VERTEX_ALPHA, 0};
constexpr stateSet vAlphaOn = {RS_VERTEX_ALPHA, 1};
constexpr stateSet srcOne = {RS_SRC_BLEND, BLEND_ONE};
constexpr stateSet srcAlpha = {RS_SRC_BLEND, BLEND_SRC_ALPHA};
constexpr stateSet destZero = {RS_DEST_BLEND, BLEND_ZERO};
constexpr stateSet destOne = {RS_DEST_BLEND, BLEND_ONE};
constexpr stateSet destInvAlpha = {RS_DEST_BLEND, BLEND_INV_SRC_ALPHA};
constexpr stateSet flat = {RS_SHADE, SHADE_FLAT};
constexpr stateSet gouraud = {RS_SHADE, SHADE_GOURAUD};
constexpr stateSet cullBack = {RS_CULL, CULL_BACK};
constexpr stateSet cullNone = {RS_CULL, CULL_NONE};
constexpr stateSet clamp = {RS_TEXTURE_ADDRESS, ADDRESS_CLAMP};
constexpr stateSet fogOff = {RS_FOG, 0};

// Indexed by preset number. A row with count 0 leaves the defaults exactly as zRenderStateBegin
// set them. A row that repeats a default, such as zTestOn in rows 23, 46 and 47, sends that state
// twice. Row 18 and row 46 use all seven entries, the array's limit.
constexpr preset kPresets[SDRS_Total] = {
    /* 0 */ {0, {}},
    /* 1 */ {0, {}},
    /* 2 */ {0, {}},
    /* 3 */ {0, {}},
    /* 4 */ {2, {camFogOff, cullBack}},
    /* 5 */ {0, {}},
    /* 6 */ {6, {zWriteOff, zTestOff, camFogOff, vAlphaOff, srcOne, destZero}},
    /* 7 */ {1, {camFogOff}},
    /* 8 */ {3, {zWriteOff, camFogOff, flat}},
    /* 9 */ {2, {zWriteOff, destOne}},
    /* 10 */ {1, {zWriteOff}},
    /* 11 */ {1, {zWriteOff}},
    /* 12 */ {1, {cullBack}},
    /* 13 */ {3, {zWriteOff, zTestOff, camFogOff}},
    /* 14 */ {1, {cullBack}},
    /* 15 */ {1, {vAlphaOff}},
    /* 16 */ {2, {zWriteOff, vAlphaOff}},
    /* 17 */ {6, {zTestOff, zWriteOff, camFogOff, vAlphaOn, srcAlpha, destInvAlpha}},
    /* 18 */ {7, {camFogOff, zWriteOff, zTestOff, vAlphaOff, srcOne, destZero, flat}},
    /* 19 */ {3, {camFogOff, zTestOff, flat}},
    /* 20 */ {4, {vAlphaOff, flat, srcOne, destZero}},
    /* 21 */ {2, {vAlphaOff, destOne}},
    /* 22 */ {6, {camFogOff, zWriteOff, zTestOff, vAlphaOff, srcOne, destZero}},
    /* 23 */ {4, {zWriteOff, zTestOn, camFogOff, destOne}},
    /* 24 */ {5, {camFogOff, zTestOff, vAlphaOff, srcOne, destZero}},
    /* 25 */ {3, {camFogOff, zWriteOff, zTestOff}},
    /* 26 */ {3, {camFogOff, zWriteOff, destOne}},
    /* 27 */ {4, {camFogOff, zWriteOff, srcOne, destOne}},
    /* 28 */ {4, {camFogOff, zWriteOff, vAlphaOff, destOne}},
    /* 29 */ {2, {camFogOff, vAlphaOff}},
    /* 30 */ {2, {clamp, camFogOff}},
    /* 31 */ {6, {zWriteOff, zTestOff, vAlphaOff, srcOne, destZero, camFogOff}},
    /* 32 */ {4, {zWriteOff, srcOne, destOne, camFogOff}},
    /* 33 */ {5, {zWriteOff, srcOne, destOne, clamp, camFogOff}},
    /* 34 */ {4, {zWriteOff, srcOne, destOne, camFogOff}},
    /* 35 */ {2, {zWriteOff, camFogOff}},
    /* 36 */ {5, {zWriteOff, srcOne, destOne, cullBack, camFogOff}},
    /* 37 */ {2, {zWriteOff, camFogOff}},
    /* 38 */ {3, {srcOne, destZero, camFogOff}},
    /* 39 */ {2, {zWriteOff, destOne}},
    /* 40 */ {2, {fogOff, zWriteOff}},
    /* 41 */ {4, {fogOff, vAlphaOn, zWriteOff, zTestOff}},
    /* 42 */ {2, {fogOff, clamp}},
    /* 43 */ {1, {fogOff}},
    /* 44 */ {2, {fogOff, zWriteOff}},
    /* 45 */ {2, {zWriteOff, camFogOff}},
    /* 46 */ {7, {fogOff, vAlphaOn, zWriteOff, zTestOn, cullNone, srcAlpha, destOne}},
    /* 47 */ {6, {clamp, zWriteOff, zTestOn, vAlphaOn, cullBack, gouraud}},
    /* 48 */ {0, {}},
    /* 49 */ {2, {zWriteOff, vAlphaOff}},
};

// The preset last applied; zRenderState compares against it to skip a switch that would change
// nothing.
int32_t sRS = SDRS_Unknown;

// A new boot starts a new rendering kit with its own states: the preset last set is not
// set there, and the first draw of the new run must set it again.
const bool sPowerOnHooked = hostAddPowerOnHook([] { sRS = SDRS_Unknown; });

// Every kit state goes through here, the value wrapped by rwIntState into the kit's state
// argument.
void kitSet(int32_t state, int32_t value) {
    RwRenderStateSet(static_cast<RwRenderState>(state), rwIntState(value));
}

// Routes one deviation. RS_CAMERA_FOG turns the platform camera's fog on for a non-zero value and
// off for 0; every other state goes to the kit.
void apply(const stateSet& s) {
    if (s.state == RS_CAMERA_FOG) {
        iCameraSetFog(s.value != 0);
        return;
    }
    kitSet(s.state, s.value);
}

} // namespace

// The filter is sent twice: linear first, then linear with linear mipmapping as the last step, so
// the mip filter is the value left in effect. The camera's fog states are set before the defaults
// below.
void zRenderStateBegin() {
    kitSet(RS_FILTER, FILTER_LINEAR);
    kitSet(RS_TEXTURE_ADDRESS, ADDRESS_WRAP);
    iCameraSetFogRenderStates();
    apply(vAlphaOn);
    apply(cullNone);
    apply(srcAlpha);
    apply(destInvAlpha);
    apply(gouraud);
    apply(zWriteOn);
    apply(zTestOn);
    // Marks the defaults current, so a later zRenderState(SDRS_Default) sends nothing.
    sRS = SDRS_Default;
    kitSet(RS_FILTER, FILTER_LINEAR_MIP_LINEAR);
}

void zRenderState(_SDRenderState preset) {
    // Same number as last time: nothing is sent. With sRS at SDRS_Unknown, a switch to 0 also
    // returns here.
    if (preset == sRS)
        return;
    // Every switch starts from the full defaults, so a preset lists only what differs. For
    // example, 9 after 8 first sets shading back to gouraud and z-write back on through the
    // defaults, then turns z-write off and the destination blend to one.
    zRenderStateBegin();
    sRS = preset;
    // A number outside 0..49 stops after the defaults yet stays in sRS, so repeating the same
    // number sends nothing.
    if (preset < 0 || preset >= SDRS_Total)
        return;
    const struct preset& p = kPresets[preset];
    for (int i = 0; i < p.count; i++)
        apply(p.set[i]);
}

int32_t zRenderStateCurrent() {
    return sRS;
}

void zRenderStateClear() {
    sRS = SDRS_Unknown;
}
