// Median cut over the distinct colours of a picture at 5 bits per
// channel. The picture is read once into one counter per 15-bit key; the
// cut then works only on the ascending list of keys that occur. Boxes are
// kept in a list ordered by pixel count, largest first (a new box goes
// after the boxes of equal count already there), and the first box of at
// least two keys is cut next: its keys are sorted along its widest channel
// and split where the running pixel sum first exceeds half the box's
// pixels; the walk never adds the box's last key, so the second part is
// never empty. Each box's colour is the pixel-weighted mean of its 5-bit
// keys, truncated and scaled back to 8 bits (so at most 248). The lookup
// marks each box's bounding ranges in list order, so where the ranges of
// two boxes overlap the later one wins.
#include "colour/median_cut.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "colour/pivot_sort.h"
#include "core/global_block.h"

namespace qz {

namespace {

inline unsigned RedOf(unsigned key) { return key >> 10 & 31; }
inline unsigned GreenOf(unsigned key) { return key >> 5 & 31; }
inline unsigned BlueOf(unsigned key) { return key & 31; }

using CountTable = std::array<KeyCount, 32768>;

// The box list, largest pixel count first; frees every box it holds.
class BoxList {
public:
    BoxList() = default;
    ~BoxList() {
        while (head_) {
            MedianBox *next = head_->next;
            FreeLockedRecord(head_);
            head_ = next;
        }
    }
    BoxList(const BoxList &) = delete;
    BoxList &operator=(const BoxList &) = delete;

    MedianBox *head() const { return head_; }

    // Before the first box with fewer pixels, so equal counts keep the
    // order in which they entered.
    void Insert(MedianBox *box) {
        MedianBox **at = &head_;
        while (*at && (*at)->pixelCount >= box->pixelCount) at = &(*at)->next;
        box->next = *at;
        *at = box;
    }
    // Unlinks and returns the first box of at least two keys, or null.
    MedianBox *TakeSplittable() {
        for (MedianBox **at = &head_; *at; at = &(*at)->next) {
            MedianBox *box = *at;
            if (box->first != box->last) {
                *at = box->next;
                box->next = nullptr;
                return box;
            }
        }
        return nullptr;
    }

private:
    MedianBox *head_ = nullptr;
};

void CountPicture(const SourcePixels &source, KeyCount *counts) {
    for (size_t y = 0; y < source.Height(); ++y)
        source.ForEachPixel(y, [counts](uint32_t, unsigned r, unsigned g, unsigned b) {
            ++counts[ColorKey(r, g, b)];
        });
}

void SortAlongAxis(uint16_t *keys, const MedianBox &box) {
    switch (box.splitAxis) {
    case 'R':
        RunPivotSort(keys, box.first, box.last, [](uint16_t k) { return RedOf(k); });
        break;
    case 'G':
        RunPivotSort(keys, box.first, box.last, [](uint16_t k) { return GreenOf(k); });
        break;
    default:
        RunPivotSort(keys, box.first, box.last, [](uint16_t k) { return BlueOf(k); });
    }
}

// The position that ends the first part: the first key at which the
// running sum exceeds half the box's pixels, but never the last key.
unsigned MedianPosition(const KeyCount *counts, const uint16_t *keys, const MedianBox &box) {
    const uint64_t half = box.pixelCount / 2;
    uint64_t sum = 0;
    unsigned p = box.first;
    for (; p < box.last; ++p) {
        sum += counts[keys[p]];
        if (sum > half) return p;
    }
    return box.last - 1u;
}

void SetMeanColour(const KeyCount *counts, const uint16_t *keys, MedianBox &box) {
    uint64_t red = 0, green = 0, blue = 0;
    for (unsigned p = box.first; p <= box.last; ++p) {
        const uint64_t n = counts[keys[p]];
        red += RedOf(keys[p]) * n;
        green += GreenOf(keys[p]) * n;
        blue += BlueOf(keys[p]) * n;
    }
    const uint64_t total = std::max<uint64_t>(box.pixelCount, 1);
    box.meanRed = static_cast<uint8_t>(red / total * 8);
    box.meanGreen = static_cast<uint8_t>(green / total * 8);
    box.meanBlue = static_cast<uint8_t>(blue / total * 8);
}

void MarkBox(uint16_t *cells, const MedianBox &box, uint16_t index) {
    for (unsigned r = box.redMin; r <= box.redMax; ++r)
        for (unsigned g = box.greenMin; g <= box.greenMax; ++g)
            for (unsigned b = box.blueMin; b <= box.blueMax; ++b) cells[r << 10 | g << 5 | b] = index;
}

}  // namespace

void ShrinkMedianBox(const KeyCount *counts, const uint16_t *keys, MedianBox &box) {
    unsigned rMin = 31, rMax = 0, gMin = 31, gMax = 0, bMin = 31, bMax = 0;
    uint64_t pixels = 0;
    for (unsigned p = box.first; p <= box.last; ++p) {
        const unsigned k = keys[p];
        rMin = std::min(rMin, RedOf(k)), rMax = std::max(rMax, RedOf(k));
        gMin = std::min(gMin, GreenOf(k)), gMax = std::max(gMax, GreenOf(k));
        bMin = std::min(bMin, BlueOf(k)), bMax = std::max(bMax, BlueOf(k));
        pixels += counts[k];
    }
    box.redMin = uint8_t(rMin), box.redMax = uint8_t(rMax);
    box.greenMin = uint8_t(gMin), box.greenMax = uint8_t(gMax);
    box.blueMin = uint8_t(bMin), box.blueMax = uint8_t(bMax);
    box.pixelCount = pixels;
    // Ranges are signed so that an empty box (minimum above maximum) does
    // not look wide.
    const int red = int(rMax) - int(rMin), green = int(gMax) - int(gMin),
              blue = int(bMax) - int(bMin);
    box.splitAxis = red >= green && red >= blue ? 'R' : green >= red && green >= blue ? 'G' : 'B';
}

ColorLookup *BuildMedianCutLookup(const SourcePixels &source, unsigned long colors) {
    BoxList boxes;
    {
        OwnedGlobal countBlock(AllocZeroedBlock(sizeof(CountTable)));
        GlobalLockGuard countLock(countBlock.get());
        if (!countLock) return nullptr;
        KeyCount *counts = countLock.as<KeyCount>();
        CountPicture(source, counts);

        const unsigned distinct =
            unsigned(std::count_if(counts, counts + 32768, [](KeyCount c) { return c != 0; }));
        if (distinct == 0) return nullptr;
        OwnedGlobal keyBlock(AllocZeroedBlock(uint64_t{distinct} * sizeof(uint16_t)));
        GlobalLockGuard keyLock(keyBlock.get());
        if (!keyLock) return nullptr;
        uint16_t *keys = keyLock.as<uint16_t>();
        for (unsigned key = 0, n = 0; key < 32768; ++key)
            if (counts[key]) keys[n++] = static_cast<uint16_t>(key);

        MedianBox *whole = AllocLockedRecord<MedianBox>();
        if (!whole) return nullptr;
        whole->first = 0;
        whole->last = static_cast<uint16_t>(distinct - 1);
        ShrinkMedianBox(counts, keys, *whole);
        boxes.Insert(whole);

        // A palette has room for 256 boxes at most.
        const unsigned long target = std::min<unsigned long>({colors, distinct, 256ul});
        for (unsigned long made = 1; made < target; ++made) {
            MedianBox *box = boxes.TakeSplittable();
            if (!box) break;  // fewer keys than boxes wanted: cannot happen
            MedianBox *added = AllocLockedRecord<MedianBox>();
            if (!added) {
                FreeLockedRecord(box);
                return nullptr;
            }
            SortAlongAxis(keys, *box);
            const unsigned p = MedianPosition(counts, keys, *box);
            added->first = static_cast<uint16_t>(p + 1);
            added->last = box->last;
            box->last = static_cast<uint16_t>(p);
            ShrinkMedianBox(counts, keys, *box);
            ShrinkMedianBox(counts, keys, *added);
            boxes.Insert(box);
            boxes.Insert(added);
        }
        for (MedianBox *box = boxes.head(); box; box = box->next) SetMeanColour(counts, keys, *box);
    }

    HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof(ColorLookup));
    auto *lookup = block ? static_cast<ColorLookup *>(GlobalLock(block)) : nullptr;
    if (!lookup) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    std::memset(lookup->cells, 0xFF, sizeof lookup->cells);
    std::memset(lookup->palette, 0, sizeof lookup->palette);
    uint16_t k = 0;
    for (MedianBox *box = boxes.head(); box; box = box->next, ++k) {
        MarkBox(lookup->cells, *box, k);
        lookup->palette[k] = RGBQUAD{box->meanBlue, box->meanGreen, box->meanRed, 0};
    }
    return lookup;
}

}  // namespace qz
