// An enemy's path of move points, walked one point at a time; the control points of a spline
// between two points are jumped over.
#pragma once

#include <cstdint>

class zNMECommon;
struct xSpline3;
struct zMovePoint;

struct zNMENavNet {
    zMovePoint* last = nullptr;      // the point most recently left
    zMovePoint* current = nullptr;   // the point the enemy is at or leaving
    zMovePoint* next = nullptr;      // the point it heads for; null when the path ends
    zMovePoint* afterNext = nullptr; // the point after that
    xSpline3* spline = nullptr;      // the spline that starts at the next point, or null
    float splineEnd = 0.0f;          // that spline's arc length, else 0
    float splineDist = 0.0f;         // arc distance travelled along it; 0 after each step
    zNMECommon* owner = nullptr;

    // Advances the path by one point; 1 while there is a next point, else 0. Without a
    // current point the path starts at the owner's first point to follow.
    int32_t MvptCycle();
};
