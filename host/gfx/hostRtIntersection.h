// The rendering kit's intersection records (a query of one shape, a triangle reported to
// a query's callback) and the toolkit's two triangle tests that the level's collision
// trees use.
#pragma once

#include "host/gfx/hostRwTypes.h"

struct RwLine {
    RwV3d start;
    RwV3d end;
};

enum RpIntersectType {
    rpINTERSECTNONE = 0,
    rpINTERSECTLINE = 1,
    rpINTERSECTPOINT = 2,
    rpINTERSECTSPHERE = 3,
    rpINTERSECTBOX = 4,
    rpINTERSECTATOMIC = 5,
};

// One query shape, named by `type`.
struct RpIntersection {
    union {
        RwLine line;
        RwV3d point;
        RwSphere sphere;
        RwBBox box;
        void* object;
    } t;
    RpIntersectType type;
};

// A world sector of the kit; collision-tree queries always report none.
struct RpWorldSector;

// A triangle handed to a query's callback; it lives only for the call. `index` names the
// triangle within what was queried (a collision tree's triangle record number, or a
// geometry's triangle number).
struct RpCollisionTriangle {
    RwV3d normal;
    RwV3d point;
    RwInt32 index;
    RwV3d* vertices[3];
};

// Contact rule: the sphere touches the triangle when the triangle's point nearest to the
// centre lies no farther than the radius from it (a triangle touching the sphere's surface
// counts). On contact `normal` receives the unit normal (v1 - v0) x (v2 - v0) and
// `distance` the distance from the centre to that nearest point (0 .. radius). A triangle
// whose corners lie on one line has no normal and never touches. Returns non-zero on
// contact; the outputs are left alone otherwise.
RwBool RtIntersectionSphereTriangle(const RwSphere* sphere, const RwV3d* v0, const RwV3d* v1,
                                    const RwV3d* v2, RwV3d* normal, RwReal* distance);

// Contact rule: the closed box (its faces included) and the closed triangle (its edges
// and corners included) share at least one point. Any triangle is tested, one whose corners
// lie on one line or meet in one point too. Returns non-zero on contact.
RwBool RtIntersectionBBoxTriangle(const RwBBox* box, const RwV3d* v0, const RwV3d* v1,
                                  const RwV3d* v2);

// The kit's reciprocal square root.
RwReal _rwInvSqrt(RwReal x);
