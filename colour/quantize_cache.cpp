// Nearest palette entries for one block of 4 x 8 x 4 histogram cells.
//
// Method: pixels of a picture cluster, so when a pixel's cell has no
// answer yet the whole surrounding block (32 intensity steps on each axis)
// is solved at once. First the palette is pruned: for every entry the
// nearest and farthest any point of the block can be from it are bounded
// per axis; an entry whose nearest possible distance exceeds the smallest
// of all the farthest distances can win in no cell and is dropped. Then
// each surviving entry sweeps the block's 128 cell centres, its squared
// distance carried from cell to cell by adding first differences that grow
// by constant second differences, so the inner loop is one comparison and
// two additions. Ties keep the lower index. The answers are stored in the
// cells as index + 1, 0 meaning "not known yet".
#include <cstdint>
#include <limits>

#include "colour/quantize.h"

namespace qz {
namespace {

constexpr int kBlockRed = 4;
constexpr int kBlockGreen = 8;
constexpr int kBlockBlue = 4;
constexpr int kBlockCells = kBlockRed * kBlockGreen * kBlockBlue;

// Distance between neighbouring cell centres on each weighted axis.
constexpr int32_t kRedStep = 8 * kRedWeight;
constexpr int32_t kGreenStep = 4 * kGreenWeight;
constexpr int32_t kBlueStep = 8 * kBlueWeight;

struct AxisBounds {
    int32_t min, max, centre, weight;
};

int32_t Square(int32_t v) { return v * v; }

// Nearest and farthest weighted squared distance from `x` to the axis span.
void AxisReach(const AxisBounds &a, int32_t x, int32_t &nearTerm, int32_t &farTerm) {
    if (x < a.min) {
        nearTerm = Square((x - a.min) * a.weight);
        farTerm = Square((x - a.max) * a.weight);
    } else if (x > a.max) {
        nearTerm = Square((x - a.max) * a.weight);
        farTerm = Square((x - a.min) * a.weight);
    } else {
        nearTerm = 0;
        farTerm = x <= a.centre ? Square((x - a.max) * a.weight) : Square((x - a.min) * a.weight);
    }
}

// Entries that may be nearest to some cell of the block, ascending.
int FindCandidates(const ColorMap &map, int entries, const AxisBounds (&axes)[3],
                   uint8_t (&candidates)[kMaxSlots]) {
    int32_t nearest[kMaxSlots];
    int32_t limit = std::numeric_limits<int32_t>::max();
    for (int i = 0; i < entries; ++i) {
        const RgbEntry &e = map[size_t(i)];
        const int32_t value[3] = {e.red, e.green, e.blue};
        int32_t nearSum = 0, farSum = 0;
        for (int a = 0; a < 3; ++a) {
            int32_t n, f;
            AxisReach(axes[a], value[a], n, f);
            nearSum += n;
            farSum += f;
        }
        nearest[i] = nearSum;
        if (farSum < limit) limit = farSum;
    }
    int count = 0;
    for (int i = 0; i < entries; ++i)
        if (nearest[i] <= limit) candidates[count++] = static_cast<uint8_t>(i);
    return count;
}

}  // namespace

void FillCacheBox(const ColorHistogram &h, int entries, int c0, int c1, int c2,
                  const ColorMap &map) {
    if (entries < 1) entries = 1;
    if (entries > kMaxSlots) entries = kMaxSlots;
    const int firstRed = (c0 >> 2) * kBlockRed;
    const int firstGreen = (c1 >> 3) * kBlockGreen;
    const int firstBlue = (c2 >> 2) * kBlockBlue;
    const int32_t minRed = firstRed * 8 + 4, minGreen = firstGreen * 4 + 2,
                  minBlue = firstBlue * 8 + 4;
    const AxisBounds axes[3] = {
        {minRed, minRed + 24, (2 * minRed + 24) >> 1, kRedWeight},
        {minGreen, minGreen + 28, (2 * minGreen + 28) >> 1, kGreenWeight},
        {minBlue, minBlue + 24, (2 * minBlue + 24) >> 1, kBlueWeight},
    };

    uint8_t candidates[kMaxSlots];
    const int candidateCount = FindCandidates(map, entries, axes, candidates);

    int32_t bestDistance[kBlockCells];
    uint8_t bestIndex[kBlockCells] = {};
    for (int32_t &d : bestDistance) d = std::numeric_limits<int32_t>::max();

    for (int c = 0; c < candidateCount; ++c) {
        const RgbEntry &e = map[candidates[c]];
        const int32_t dr = (minRed - e.red) * kRedWeight;
        const int32_t dg = (minGreen - e.green) * kGreenWeight;
        const int32_t db = (minBlue - e.blue) * kBlueWeight;
        int32_t distRed = dr * dr + dg * dg + db * db;
        int32_t incRed = 2 * dr * kRedStep + kRedStep * kRedStep;
        int k = 0;
        for (int r = 0; r < kBlockRed; ++r) {
            int32_t distGreen = distRed;
            int32_t incGreen = 2 * dg * kGreenStep + kGreenStep * kGreenStep;
            for (int g = 0; g < kBlockGreen; ++g) {
                int32_t dist = distGreen;
                int32_t incBlue = 2 * db * kBlueStep + kBlueStep * kBlueStep;
                for (int b = 0; b < kBlockBlue; ++b, ++k) {
                    if (dist < bestDistance[k]) {
                        bestDistance[k] = dist;
                        bestIndex[k] = candidates[c];
                    }
                    dist += incBlue;
                    incBlue += 2 * kBlueStep * kBlueStep;
                }
                distGreen += incGreen;
                incGreen += 2 * kGreenStep * kGreenStep;
            }
            distRed += incRed;
            incRed += 2 * kRedStep * kRedStep;
        }
    }

    int k = 0;
    for (int r = 0; r < kBlockRed; ++r)
        for (int g = 0; g < kBlockGreen; ++g)
            for (int b = 0; b < kBlockBlue; ++b, ++k)
                h.At(firstRed + r, firstGreen + g, firstBlue + b) = uint32_t(bestIndex[k]) + 1;
}

}  // namespace qz
