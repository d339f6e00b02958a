// The rendering kit's render states, and the few settings of the console's graphics
// library that the program sets beside them (alpha compare, where the depth compare
// happens, the draw-done wait).
#pragma once

#include "host/gfx/hostRwTypes.h"

enum RwRenderState {
    rwRENDERSTATENARENDERSTATE = 0,
    rwRENDERSTATETEXTURERASTER = 1,  // RwRaster*, null for none
    rwRENDERSTATETEXTUREADDRESS = 2, // RwTextureAddressMode for U and V
    rwRENDERSTATETEXTUREADDRESSU = 3,
    rwRENDERSTATETEXTUREADDRESSV = 4,
    rwRENDERSTATETEXTUREPERSPECTIVE = 5,
    rwRENDERSTATEZTESTENABLE = 6,
    rwRENDERSTATESHADEMODE = 7,
    rwRENDERSTATEZWRITEENABLE = 8,
    rwRENDERSTATETEXTUREFILTER = 9,
    rwRENDERSTATESRCBLEND = 10,
    rwRENDERSTATEDESTBLEND = 11,
    rwRENDERSTATEVERTEXALPHAENABLE = 12,
    rwRENDERSTATEBORDERCOLOR = 13, // packed alpha, red, green, blue from the top byte
    rwRENDERSTATEFOGENABLE = 14,
    rwRENDERSTATEFOGCOLOR = 15, // packed alpha, red, green, blue from the top byte
    rwRENDERSTATEFOGTYPE = 16,
    rwRENDERSTATEFOGDENSITY = 17, // a pointer to an RwReal
    rwRENDERSTATECULLMODE = 20,
    rwRENDERSTATEALPHATESTFUNCTION = 29,
    rwRENDERSTATEALPHATESTFUNCTIONREF = 30,
};

enum RwShadeMode { rwSHADEMODEFLAT = 1, rwSHADEMODEGOURAUD = 2 };

enum RwBlendFunction {
    rwBLENDZERO = 1,
    rwBLENDONE = 2,
    rwBLENDSRCCOLOR = 3,
    rwBLENDINVSRCCOLOR = 4,
    rwBLENDSRCALPHA = 5,
    rwBLENDINVSRCALPHA = 6,
    rwBLENDDESTALPHA = 7,
    rwBLENDINVDESTALPHA = 8,
    rwBLENDDESTCOLOR = 9,
    rwBLENDINVDESTCOLOR = 10,
    rwBLENDSRCALPHASAT = 11,
};

enum RwFogType {
    rwFOGTYPENAFOGTYPE = 0,
    rwFOGTYPELINEAR = 1,
    rwFOGTYPEEXPONENTIAL = 2,
    rwFOGTYPEEXPONENTIAL2 = 3,
};

// Which faces are not drawn. A face is a front face when its corners run counter-
// clockwise on the screen.
enum RwCullMode { rwCULLMODECULLNONE = 1, rwCULLMODECULLBACK = 2, rwCULLMODECULLFRONT = 3 };

enum RwAlphaTestFunction {
    rwALPHATESTFUNCTIONNEVER = 1,
    rwALPHATESTFUNCTIONLESS = 2,
    rwALPHATESTFUNCTIONEQUAL = 3,
    rwALPHATESTFUNCTIONLESSEQUAL = 4,
    rwALPHATESTFUNCTIONGREATER = 5,
    rwALPHATESTFUNCTIONNOTEQUAL = 6,
    rwALPHATESTFUNCTIONGREATEREQUAL = 7,
    rwALPHATESTFUNCTIONALWAYS = 8,
};

// Values are passed in the pointer as integers, except the texture raster (a raster
// pointer) and the fog density (a pointer to the value).
RwBool RwRenderStateSet(RwRenderState state, void* value);
// Writes the state's value to `value`: an RwInt32 (RwUInt32 for the colours), an
// RwRaster* for the texture raster, an RwReal for the fog density.
RwBool RwRenderStateGet(RwRenderState state, void* value);

inline void* rwIntState(RwInt32 v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

// ---------------------------------------------------------------------------------------
// The graphics library's pixel tests. A pixel's alpha passes the alpha compare when
// (alpha comp0 ref0) op (alpha comp1 ref1) holds.
enum GXCompare {
    GX_NEVER = 0,
    GX_LESS = 1,
    GX_EQUAL = 2,
    GX_LEQUAL = 3,
    GX_GREATER = 4,
    GX_NEQUAL = 5,
    GX_GEQUAL = 6,
    GX_ALWAYS = 7,
};
enum GXAlphaOp { GX_AOP_AND = 0, GX_AOP_OR = 1, GX_AOP_XOR = 2, GX_AOP_XNOR = 3 };

// The references are 0 to 255, held in whole words so that the record has no padding: the
// renderer compares states as bytes, and padding would hold whatever the stack held.
struct hostGXAlphaCompare {
    RwInt32 comp0;
    RwInt32 ref0;
    RwInt32 op;
    RwInt32 comp1;
    RwInt32 ref1;
};
static_assert(sizeof(hostGXAlphaCompare) == 5 * sizeof(RwInt32));

// Whether alpha a passes the compare: each half as the pixel tests make it (an unknown
// compare passes, an unknown op is AND).
inline bool hostGXAlphaPasses(const hostGXAlphaCompare& ac, int a) {
    const auto passes = [a](int comp, int ref) {
        switch (comp) {
        case GX_NEVER:
            return false;
        case GX_LESS:
            return a < ref;
        case GX_EQUAL:
            return a == ref;
        case GX_LEQUAL:
            return a <= ref;
        case GX_GREATER:
            return a > ref;
        case GX_NEQUAL:
            return a != ref;
        case GX_GEQUAL:
            return a >= ref;
        default:
            return true;
        }
    };
    const bool c0 = passes(ac.comp0, ac.ref0);
    const bool c1 = passes(ac.comp1, ac.ref1);
    switch (ac.op) {
    case GX_AOP_OR:
        return c0 || c1;
    case GX_AOP_XOR:
        return c0 != c1;
    case GX_AOP_XNOR:
        return c0 == c1;
    default:
        return c0 && c1;
    }
}

void GXSetAlphaCompare(GXCompare comp0, RwUInt8 ref0, GXAlphaOp op, GXCompare comp1, RwUInt8 ref1);
// true: depth is compared (and written) before texturing, so a pixel that the alpha
// compare then discards has already written its depth.
void GXSetZCompLoc(RwBool beforeTexture);
// The kit's console-driver spellings of the same settings.
void RwGameCubeSetAlphaCompare(RwInt32 comp0, RwInt32 ref0, RwInt32 op, RwInt32 comp1,
                               RwInt32 ref1);
void _rwDlRenderStateSetZCompLoc(RwBool beforeTexture);

hostGXAlphaCompare hostGXGetAlphaCompare();
RwBool hostGXGetZCompLoc();

// Whether drawing writes the colour channels and the alpha channel of the frame buffer.
void GXSetColorUpdate(RwBool enable);
void GXSetAlphaUpdate(RwBool enable);

void GXSetMisc(RwUInt32 token, RwUInt32 value);
// Waits until the graphics processor has drawn everything sent to it. Drawing here is
// done when its call returns.
void GXDrawDone();
void GXFlush();
typedef void (*GXDrawSyncCallback)(RwUInt16 token);
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback);

// ---------------------------------------------------------------------------------------
// Copies of the frame buffer (the colour raster drawing goes to) into texel memory, and
// texel memory drawn as a texture. Texels here are RGBA8 as the software renderer reads
// them: 4 bytes a texel (red, green, blue, alpha), rows top to bottom.
enum : RwUInt32 { GX_TF_RGBA8 = 6 };

// The frame buffer's area a copy reads.
void GXSetTexCopySrc(RwUInt16 left, RwUInt16 top, RwUInt16 width, RwUInt16 height);
// The size the copy writes; with `halve` every 2 x 2 pixels become one texel (their box
// average), else the pixels are copied as they are. Only GX_TF_RGBA8 is written.
void GXSetTexCopyDst(RwUInt16 width, RwUInt16 height, RwUInt32 format, RwBool halve);
// Copies into `dest` (width x height x 4 bytes of the destination size); pixels of the
// source area outside the frame buffer read as transparent black. `clear` is not used.
void GXCopyTex(void* dest, RwBool clear);

struct RwRaster;
// Texel memory described as a texture; it stays the caller's.
struct GXTexObj {
    RwRaster* raster;
    RwUInt8 own[96]; // room for the raster record the object describes the texels with
};
// Describes width x height RGBA8 texels at `image`.
void GXInitTexObj(GXTexObj* obj, void* image, RwUInt16 width, RwUInt16 height, RwUInt32 format);
// Makes the texels the texture drawing samples (as the texture raster render state).
void GXLoadTexObj(GXTexObj* obj);

// The combine stages: with `stages` from 1 to 5 each stage adds konst x texture (colour and
// alpha, each byte on its own, 255 x 255 being 255) to the stage before, and the sum is
// clamped to 255; vertex colour and alpha take no part. 0 goes back to the standard
// stage, vertex colour x texture.
void GXSetAddStages(RwInt32 stages, RwUInt8 konst);

// The pixel counters: pixels of the drawing since the clear that passed the depth test
// (with no depth buffer or no depth test, every pixel drawn), counted at the early depth
// stage (entering) and at the late one (leaving); here both give the same count. The
// counters run from a clear to the next read.
void GXClearPixMetric();
void GXReadPixMetric(RwUInt32* topIn, RwUInt32* topOut, RwUInt32* bottomIn, RwUInt32* bottomOut,
                     RwUInt32* clearIn, RwUInt32* copyClocks);

// Draw-sync tokens: drawing is done when its call returns, so a token is passed as soon as
// it is placed (the draw-sync callback, when set, is called with it).
void GXSetDrawSync(RwUInt16 token);
RwUInt16 GXReadDrawSync();
// The kit's tokens: each placed token is the one before plus 1, counting modulo 57344.
RwUInt16 _rwDlTokenSet();
RwBool _rwDlTokenQueryDone(RwUInt16 token);
