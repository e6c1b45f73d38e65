// Median cut over the colour histogram: the palette of the optimal kind.
//
// Method: one box starts around every counted cell and is shrunk to the
// cells actually used. While slots remain, a box is chosen and cut in two
// across its longest weighted axis at the middle cell. For the first half
// of the slots the box with the most distinct colours is cut, so that busy
// regions of colour space get many entries; after that the largest box by
// weighted diagonal is cut, so that no colour ends up far from an entry.
// Each box then gives its slot the pixel-weighted mean of its cells'
// centres, rounded. The work is bounded by the 65,536 cells, never by the
// number of pixels.
#include <algorithm>

#include "colour/quantize.h"

namespace qz {
namespace {

// Cell widths in intensity steps times the axis weights.
constexpr int kRedScale = 8 * kRedWeight;
constexpr int kGreenScale = 4 * kGreenWeight;
constexpr int kBlueScale = 8 * kBlueWeight;

struct Range {
    int16_t &min;
    int16_t &max;
};

// Moves min up to the first plane for which planeHolds(v) is true, then
// max down to the last; a range of one plane stays as it is.
template <class PlaneHolds> void ShrinkRange(Range range, PlaneHolds planeHolds) {
    if (range.min >= range.max) return;
    for (int v = range.min; v <= range.max; ++v) {
        if (planeHolds(v)) {
            range.min = static_cast<int16_t>(v);
            break;
        }
    }
    if (range.min >= range.max) return;
    for (int v = range.max; v >= range.min; --v) {
        if (planeHolds(v)) {
            range.max = static_cast<int16_t>(v);
            break;
        }
    }
}

bool AnyCounted(const ColorHistogram &h, int r0, int r1, int g0, int g1, int b0, int b1) {
    for (int r = r0; r <= r1; ++r)
        for (int g = g0; g <= g1; ++g)
            for (int b = b0; b <= b1; ++b)
                if (h.At(r, g, b) != 0) return true;
    return false;
}

int32_t BoxVolume(const ColorBox &box) {
    int32_t dr = (box.redMax - box.redMin) * kRedScale;
    int32_t dg = (box.greenMax - box.greenMin) * kGreenScale;
    int32_t db = (box.blueMax - box.blueMin) * kBlueScale;
    return dr * dr + dg * dg + db * db;
}

int32_t CountCells(const ColorHistogram &h, const ColorBox &box) {
    int32_t count = 0;
    for (int r = box.redMin; r <= box.redMax; ++r)
        for (int g = box.greenMin; g <= box.greenMax; ++g)
            for (int b = box.blueMin; b <= box.blueMax; ++b)
                if (h.At(r, g, b) != 0) ++count;
    return count;
}

// While fewer than half the slots are used: the box with the most
// distinct colours that can still be cut; then the largest box. The first
// box wins a tie, and a box needs a value above 0 to be chosen at all.
int ChooseBoxToSplit(const ColorBox *boxes, int count, int slots) {
    int chosen = -1;
    int32_t best = 0;
    if (2 * count <= slots) {
        for (int i = 0; i < count; ++i) {
            if (boxes[i].volume > 0 && boxes[i].cellCount > best) {
                best = boxes[i].cellCount;
                chosen = i;
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (boxes[i].volume > best) {
                best = boxes[i].volume;
                chosen = i;
            }
        }
    }
    return chosen;
}

void SplitBox(ColorBox &kept, ColorBox &added) {
    added = kept;
    Range ranges[3] = {{kept.redMin, kept.redMax},
                       {kept.greenMin, kept.greenMax},
                       {kept.blueMin, kept.blueMax}};
    Range addedRanges[3] = {{added.redMin, added.redMax},
                            {added.greenMin, added.greenMax},
                            {added.blueMin, added.blueMax}};
    int axis = ChooseSplitAxis(kept);
    int mid = (ranges[axis].min + ranges[axis].max) / 2;
    ranges[axis].max = static_cast<int16_t>(mid);
    addedRanges[axis].min = static_cast<int16_t>(mid + 1);
}

// Mean of the box's cell centres weighted by their counts, rounded.
RgbEntry BoxColour(const ColorHistogram &h, const ColorBox &box) {
    uint64_t total = 0, red = 0, green = 0, blue = 0;
    for (int r = box.redMin; r <= box.redMax; ++r) {
        for (int g = box.greenMin; g <= box.greenMax; ++g) {
            for (int b = box.blueMin; b <= box.blueMax; ++b) {
                uint64_t c = h.At(r, g, b);
                if (c == 0) continue;
                total += c;
                red += uint64_t(8 * r + 4) * c;
                green += uint64_t(4 * g + 2) * c;
                blue += uint64_t(8 * b + 4) * c;
            }
        }
    }
    RgbEntry e;
    if (total == 0) return e;
    e.red = static_cast<uint8_t>((red + total / 2) / total);
    e.green = static_cast<uint8_t>((green + total / 2) / total);
    e.blue = static_cast<uint8_t>((blue + total / 2) / total);
    return e;
}

}  // namespace

void ShrinkBox(const ColorHistogram &h, ColorBox &box) {
    const ColorBox in = box;
    ShrinkRange({box.redMin, box.redMax}, [&](int r) {
        return AnyCounted(h, r, r, in.greenMin, in.greenMax, in.blueMin, in.blueMax);
    });
    ShrinkRange({box.greenMin, box.greenMax}, [&](int g) {
        return AnyCounted(h, box.redMin, box.redMax, g, g, in.blueMin, in.blueMax);
    });
    ShrinkRange({box.blueMin, box.blueMax}, [&](int b) {
        return AnyCounted(h, box.redMin, box.redMax, box.greenMin, box.greenMax, b, b);
    });
    box.volume = BoxVolume(box);
    box.cellCount = CountCells(h, box);
}

// Green unless red is strictly longer; blue only when strictly longer than
// both: ties go to the axis the eye resolves best.
int ChooseSplitAxis(const ColorBox &box) {
    auto red = static_cast<int16_t>((box.redMax - box.redMin) * kRedScale);
    auto green = static_cast<int16_t>((box.greenMax - box.greenMin) * kGreenScale);
    auto blue = static_cast<int16_t>((box.blueMax - box.blueMin) * kBlueScale);
    int axis = 1;
    int16_t longest = green;
    if (red > longest) {
        axis = 0;
        longest = red;
    }
    if (blue > longest) axis = 2;
    return axis;
}

int BuildColorMap(const ColorHistogram &h, ColorMap &map, int slots) {
    slots = std::clamp(slots, 1, kMaxSlots);
    ColorBox boxes[kMaxSlots];
    boxes[0].redMax = kRedCells - 1;
    boxes[0].greenMax = kGreenCells - 1;
    boxes[0].blueMax = kBlueCells - 1;
    ShrinkBox(h, boxes[0]);
    int count = 1;
    while (count < slots) {
        int chosen = ChooseBoxToSplit(boxes, count, slots);
        if (chosen < 0) break;
        SplitBox(boxes[chosen], boxes[count]);
        ShrinkBox(h, boxes[chosen]);
        ShrinkBox(h, boxes[count]);
        ++count;
    }
    for (int i = 0; i < count; ++i) map[size_t(i)] = BoxColour(h, boxes[i]);
    return count;
}

}  // namespace qz
