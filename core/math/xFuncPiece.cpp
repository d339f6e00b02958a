#include "core/math/xFuncPiece.h"

void xFuncPiece_ShiftPiece(xFuncPiece* piece, float shift) {
    const int32_t order = piece->order < 4 ? piece->order : 4;
    for (int32_t i = 0; i < order; i++)
        for (int32_t j = order - 1; j >= i; j--)
            piece->coef[j] += shift * piece->coef[j + 1];
}

void xFuncPiece_EndPoints(xFuncPiece* piece, float x0, float x1, float y0, float y1) {
    // The line in the local variable u = x - x0 first, then moved to the absolute x.
    piece->end = x1 - x0;
    piece->order = 1;
    piece->coef[0] = y0;
    piece->coef[1] = (y1 - y0) * (1.0f / piece->end);
    xFuncPiece_ShiftPiece(piece, -x0);
    piece->end += x0;
}
