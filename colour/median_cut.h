// The median-cut palette of a picture and its 5:5:5 lookup.
#pragma once

#include <cstdint>

#include "colour/color_lookup.h"
#include "colour/palette_map.h"

namespace qz {

// A box of distinct colour keys: positions first..last (inclusive) of the
// key list, the pixels they hold, their 5-bit bounds per channel, the
// channel it is cut along and, at the end, its mean colour.
struct MedianBox {
    MedianBox *next;
    uint16_t first, last;
    uint64_t pixelCount;
    uint8_t redMin, redMax, greenMin, greenMax, blueMin, blueMax;
    char splitAxis;  // 'R', 'G' or 'B'
    uint8_t meanRed, meanGreen, meanBlue;
};

// Pixels per 15-bit key. 32 bits: a picture that fits a block cannot
// overflow it, and a colour with 65,536 pixels or more still counts.
using KeyCount = uint32_t;

// Sets the box's bounds, pixel count and split axis from its keys. The
// axis is the widest channel; ties go to red, then green.
void ShrinkMedianBox(const KeyCount *counts, const uint16_t *keys, MedianBox &box);

// Cuts the source's colours into at most `colors` boxes (at least one)
// and returns a locked fixed lookup whose palette holds their mean colours
// (entries past the last box are black) and whose cells give each box's
// colour range its index, the box later in the list winning an overlap;
// other cells hold 0xFFFF. Null when memory is short. Release the lookup
// with FreeColorLookup.
ColorLookup *BuildMedianCutLookup(const SourcePixels &source, unsigned long colors);

}  // namespace qz
