// The group the drawing's reader holds, and the loop every entity reader
// runs over its own groups.
#pragma once

#include "drawing/drawing.h"

namespace qz {

inline const DxfGroup &Group(const DxfDrawing &d) { return d.reader.group; }

// Reads the entity's groups up to the closing group 0, handing each other
// group to onGroup. On a read failure the node is released and the result
// returned; otherwise 0 with the closing group current.
template <class OnGroup>
int ReadEntityGroups(DxfDrawing &d, EntityNode *node, OnGroup onGroup) {
    for (;;) {
        if (int r = ReadGroup(d.reader)) {
            FreeEntity(d, node);
            return r;
        }
        if (Group(d).code == 0) return kParsed;
        onGroup(Group(d));
    }
}

// The groups of an entity shaped as a LINE: its header, and the points
// 10/20 and 11/21 into its line body. On a read failure the node is
// released and the result returned.
int ReadLineGroups(DxfDrawing &d, EntityNode *node);

}  // namespace qz
