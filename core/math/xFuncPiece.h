// One polynomial piece of a piecewise function of x.
#pragma once

#include <cstdint>

struct xFuncPiece {
    float coef[5]; // by increasing power; coef[0] is the constant term
    float end;     // the x at which the piece ends
    int32_t order; // the highest power in use
};

// Makes the piece the straight line through (x0, y0) and (x1, y1), ending at x1. The
// coefficients are for the absolute x: coef[1] the slope, coef[0] = y0 - x0 * slope.
void xFuncPiece_EndPoints(xFuncPiece* piece, float x0, float x1, float y0, float y1);
// Rewrites the coefficients of p(u) as those of p(x + shift) (a Taylor shift by repeated
// synthetic division); powers above the order are left alone.
void xFuncPiece_ShiftPiece(xFuncPiece* piece, float shift);
