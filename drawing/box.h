// Extents boxes of the drawing model.
//
// A box starts empty as (32000, 32000, -32000, -32000). Each axis whose
// minimum lies above its maximum holds nothing yet: the first box or
// coordinate added to it is taken whole, later ones widen it. So a drawing
// lying wholly beyond +-32000 (survey and grid coordinates) keeps its true
// extent, while a box that nothing was added to keeps the empty values.
#pragma once

namespace qz {

struct Box {
    double xmin;
    double ymin;
    double xmax;
    double ymax;
};

constexpr double kEmptyBoxBound = 32000.0;
constexpr Box kEmptyBox{kEmptyBoxBound, kEmptyBoxBound, -kEmptyBoxBound, -kEmptyBoxBound};

inline bool HoldsX(const Box &box) { return box.xmin <= box.xmax; }
inline bool HoldsY(const Box &box) { return box.ymin <= box.ymax; }

// Widens box by added, axis by axis (an axis of added that holds nothing is
// passed over).
void AddBox(Box &box, const Box &added);
// Widens one axis by a single coordinate, as the running boxes of faces and
// polylines do when each coordinate group arrives.
void AddX(Box &box, double x);
void AddY(Box &box, double y);

// True when both axes hold something and all four values are finite.
bool IsProperBox(const Box &box);

}  // namespace qz
