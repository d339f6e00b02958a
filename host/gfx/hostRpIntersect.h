// The collision plugin's query of one atomic: which triangles of its geometry a world-space
// line or sphere meets, handed over in the model's own coordinates.
#pragma once

#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRtIntersection.h"

// Called for each triangle found; `distance` is the place of the hit along the line (0 at
// its start, 1 at its end) or, for a sphere, the distance from the centre to the nearest
// point of the triangle divided by the radius, both in model space. Returning null ends the
// query.
typedef RpCollisionTriangle* (*RpIntersectionCallBackAtomic)(RpIntersection* query,
                                                             RpCollisionTriangle* tri,
                                                             RwReal distance, void* data);

// The query is taken into the atomic's model space by the inverse of its frame's world
// matrix (an atomic without a frame sits untransformed in the world); a sphere's radius is
// divided by the length of that matrix's right row, so a model is taken to be scaled the
// same on every axis. The triangles of the geometry are tried in their order against the
// positions of its first morph target:
// - line: a triangle counts when the segment passes through it from the side its normal
//   (v1 - v0) x (v2 - v0) faces, edges and ends included to within 1e-5 of the triangle's
//   size and the segment's length; a triangle seen from behind does not count, so a query
//   from the far end finds those;
// - sphere: the contact rule of RtIntersectionSphereTriangle.
// Each triangle found is reported with its unit normal, its first corner as the point, its
// number in the geometry as the index and pointers to its three corners in the geometry's
// positions. Triangles naming a vertex the geometry does not have, and triangles whose
// corners lie on one line, are never reported. Returns the atomic; null, calling nothing,
// for a missing atomic or callback and for query types other than line and sphere.
RpAtomic* RpAtomicForAllIntersections(RpAtomic* atomic, RpIntersection* query,
                                      RpIntersectionCallBackAtomic callBack, void* data);
