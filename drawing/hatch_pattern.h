// Pattern fills: the hatch's families of parallel dashed lines cut to the
// region its rings enclose by the even-odd rule.
#pragma once

#include <cstddef>

#include "drawing/hatch_entity.h"

namespace qz {

// Receives the pattern's pieces in the hatch's plane; a dot comes as a
// piece whose ends are the same point.
class PatternSink {
public:
    virtual ~PatternSink() = default;
    virtual void Piece(Point2 from, Point2 to) = 0;
};

// Crossings of one family's lines with the rings kept at once, and dash
// steps taken per hatch, at most.
constexpr size_t kMaxPatternCrossings = size_t(1) << 21;
constexpr size_t kMaxPatternSteps = size_t(1) << 23;

enum class PatternOutcome {
    kDrawn,      // the pieces went to the sink (perhaps none)
    kFillInstead,  // lines closer than minSpacing or too many: fill the region
};

// minSpacing: the spacing below which lines merge into a solid area;
// minDashRun: the length below which a whole dash pattern is drawn as a
// continuous line (both in plane units). steps, 0 on the call, counts the
// crossings and dash steps spent; no dash step is taken once it reaches
// stepLimit (itself at most kMaxPatternSteps).
PatternOutcome DrawPatternLines(const HatchData &hatch, const HatchRings &rings, double minSpacing,
                                double minDashRun, size_t stepLimit, PatternSink &sink, size_t &steps);

}  // namespace qz
