// Scalar math: start-up of the math tables, solvers, angles and accelerations.
#pragma once

void xMathInit();
void xMathExit();

// Brings an angle at most one turn outside 0..2 pi into that range.
float xAngleClampFast(float a);
