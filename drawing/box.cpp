#include "drawing/box.h"

#include <cmath>

namespace qz {
namespace {

void WidenAxis(double &low, double &high, double addedLow, double addedHigh) {
    if (!(addedLow <= addedHigh)) {
        // An inverted added range (a negative radius) pushes each side it
        // exceeds, like any range, but never seeds an empty axis: its two
        // ends do not make a range of their own.
        if (low <= high) {
            if (addedLow < low) low = addedLow;
            if (addedHigh > high) high = addedHigh;
        }
        return;
    }
    if (!(low <= high)) {
        low = addedLow;
        high = addedHigh;
        return;
    }
    if (addedLow < low) low = addedLow;
    if (addedHigh > high) high = addedHigh;
}

}  // namespace

void AddBox(Box &box, const Box &added) {
    WidenAxis(box.xmin, box.xmax, added.xmin, added.xmax);
    WidenAxis(box.ymin, box.ymax, added.ymin, added.ymax);
}

void AddX(Box &box, double x) { WidenAxis(box.xmin, box.xmax, x, x); }
void AddY(Box &box, double y) { WidenAxis(box.ymin, box.ymax, y, y); }

bool IsProperBox(const Box &box) {
    return std::isfinite(box.xmin) && std::isfinite(box.xmax) && std::isfinite(box.ymin) &&
           std::isfinite(box.ymax) && box.xmin <= box.xmax && box.ymin <= box.ymax;
}

}  // namespace qz
