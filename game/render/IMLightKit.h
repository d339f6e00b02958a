// Lighting for geometry the game builds itself and draws through the immediate-mode 3D path:
// a light kit turned into two blocks of four directional lights and an ambient colour, so
// that a vertex colour comes from a normal with a few fixed dot products.
#pragma once

#include <cstdint>

struct xLightKit;
struct xVec3;

struct IMLightKit {
    float dir1[3][4]; // the first four directional lights: x row, y row, z row (towards the light)
    float color1[4][3]; // their red, green, blue (0 to 255)
    float ambient[3];   // all ambient lights summed
    float dir2[3][4];   // directional lights five to eight
    float color2[4][3];
    uint32_t count2; // lights in the second block
};

// Clears the record and fills it from the kit's lights in order (null: no light at all).
// Lights past the eighth directional light and other light types are left out.
void IMLightKitSetup(IMLightKit* lk, xLightKit* kit);
// The colour of a vertex with this normal (not normalised here): ambient plus each light's
// colour times its dot product with the normal (no less than 0), each channel at most 255.
void IMLightKitLight(const IMLightKit* lk, const xVec3* normal, unsigned char* r, unsigned char* g,
                     unsigned char* b);
