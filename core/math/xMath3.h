// Vectors, matrices and the identity transform.
#pragma once

void xMath3Init();
