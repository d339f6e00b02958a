// Boulders.
#pragma once

struct xEntBoulder;

inline void xEntBoulder_Setup(xEntBoulder*) {}
