// The rendering kit's vector and matrix operations. Points are row vectors; in a product
// a x b, a applies first. Angles are in degrees, as the kit takes them.
#pragma once

#include "host/gfx/hostRwTypes.h"

RwReal RwV3dLength(const RwV3d* v);
RwReal RwV3dDotProduct(const RwV3d* a, const RwV3d* b);
void RwV3dCrossProduct(RwV3d* out, const RwV3d* a, const RwV3d* b);
void RwV3dAdd(RwV3d* out, const RwV3d* a, const RwV3d* b);
void RwV3dSub(RwV3d* out, const RwV3d* a, const RwV3d* b);
void RwV3dScale(RwV3d* out, const RwV3d* a, RwReal s);
// Normalises `in` into `out` and returns the length; a zero vector stays zero.
RwReal RwV3dNormalize(RwV3d* out, const RwV3d* in);
RwV3d* RwV3dTransformPoints(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* m);
RwV3d* RwV3dTransformVectors(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* m);

RwMatrix* RwMatrixCreate();
RwBool RwMatrixDestroy(RwMatrix* m);
void RwMatrixSetIdentity(RwMatrix* m);
void RwMatrixCopy(RwMatrix* dst, const RwMatrix* src);
// dst = a x b; dst may be either input.
RwMatrix* RwMatrixMultiply(RwMatrix* dst, const RwMatrix* a, const RwMatrix* b);
// The inverse of an affine matrix; a singular one gives the identity.
RwMatrix* RwMatrixInvert(RwMatrix* dst, const RwMatrix* src);
RwMatrix* RwMatrixOrthoNormalize(RwMatrix* dst, const RwMatrix* src);
RwMatrix* RwMatrixRotate(RwMatrix* m, const RwV3d* axis, RwReal degrees, RwOpCombineType op);
RwMatrix* RwMatrixTranslate(RwMatrix* m, const RwV3d* t, RwOpCombineType op);
RwMatrix* RwMatrixScale(RwMatrix* m, const RwV3d* s, RwOpCombineType op);
// Marks a matrix whose rows were written directly as changed: nothing is assumed of it
// any more.
RwMatrix* RwMatrixUpdate(RwMatrix* m);
