// Taxis.
#pragma once

struct xBase;
struct xScene;

inline void zTaxi_Update(xBase*, xScene*, float) {} // hook: until zTaxi
