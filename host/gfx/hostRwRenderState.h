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

struct hostGXAlphaCompare {
    RwInt32 comp0;
    RwUInt8 ref0;
    RwInt32 op;
    RwInt32 comp1;
    RwUInt8 ref1;
};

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
