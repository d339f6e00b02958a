// Scalar math: start-up of the math tables, solvers, angles and accelerations.
#pragma once

void xMathInit();
void xMathExit();
