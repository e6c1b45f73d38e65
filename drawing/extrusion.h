// Object coordinate systems: entities drawn in a plane of their own (CIRCLE,
// ARC, TEXT, INSERT, SOLID, TRACE, LWPOLYLINE, 2-D POLYLINE, DIMENSION) give
// the plane's normal N in groups 210/220/230 and their coordinates within it.
//
// The arbitrary axis algorithm fixes the plane's axes from N alone: when N
// lies within 1/64 of the world z axis, Ax = (0, 1, 0) x N, otherwise
// Ax = (0, 0, 1) x N; then Ay = N x Ax, both made unit length. A point
// (x, y, z) of the plane is x Ax + y Ay + z N in the world, and the picture
// looks down the world z axis, so its world x and y are what is drawn: a
// plane transform (a, b, c, d) = (Ax.x, Ax.y, Ay.x, Ay.y), moved by z N.
// N = (0, 0, -1), which many writers give mirrored arcs, turns Ax to
// (-1, 0, 0): the plane is the world mirrored about its y axis.
#pragma once

#include "drawing/transform.h"
#include "dxfinput/group_reader.h"

namespace qz {

struct Extrusion {
    double x = 0.0;
    double y = 0.0;
    double z = 1.0;
    // Takes group 210, 220 or 230; false for any other group.
    bool Read(const DxfGroup &g);
};

// The map from the plane at this elevation into the drawing; false when it
// is the identity (N along +z, no elevation), so the entity is kept as read.
// A normal of no length or not finite counts as +z.
bool OcsTransform(PlaneTransform &out, const Extrusion &normal, double elevation);

// True when the map keeps circles circles: its axes are perpendicular and
// of one length (a mirror included).
bool KeepsCircles(const PlaneTransform &t);

}  // namespace qz
