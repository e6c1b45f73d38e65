// INSERT and TEXT: both are placed by a plane transform built from a point,
// two scales and a rotation, and both get their boxes by mapping a box of
// their own space (the block's boxes; the text's n by 1 cell box) through it.
#include <cstdlib>
#include <cstring>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"

namespace qz {
namespace {

// Maps a block's box into the drawing. An axis the block's box holds nothing
// on stays empty rather than turning into a 64000-unit span.
Box PlaceBlockBox(const Box &blockBox, const PlaneTransform &placement) {
    if (!HoldsX(blockBox) || !HoldsY(blockBox)) return kEmptyBox;
    Box out;
    TransformBox(out, blockBox, placement);
    return out;
}

char *CopyText(const char *text) {
    const size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

int ReadInsert(DxfDrawing &d) {
    EntityNode *node = NewEntity(kInsert);
    if (!node) return kNoMemory;
    int32_t block = -1;
    double x = 0.0, y = 0.0, xScale = 1.0, yScale = 1.0, rotation = 0.0;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        switch (g.code) {
            case 2: block = FindBlock(d, GroupNameId(g)); break;
            case 10: x = g.value.real; break;
            case 20: y = g.value.real; break;
            case 41: xScale = g.value.real; break;
            case 42: yScale = g.value.real; break;
            case 50: rotation = g.value.real; break;
            default: break;
        }
    });
    if (r) return r;
    d.reader.pushedBack = 1;
    if (block < 0) {
        FreeEntity(node);
        return kParsed;
    }
    const BlockDef &def = d.blocks[block];
    InsertBody &body = node->body.insert;
    body.block = block;
    PlaneTransform &t = MakeTransform(body.placement, xScale, yScale, rotation, x, y);
    // The block's base point lands on the insertion point.
    t.e = x - (t.a * def.baseX + t.c * def.baseY);
    t.f = y - (t.b * def.baseX + t.d * def.baseY);
    AppendEntity(d, node, PlaceBlockBox(def.coarseBox, t),
                 PlaceBlockBox(def.tightBox, t));
    return kParsed;
}

int ReadText(DxfDrawing &d) {
    if (IsModern(d)) return ReadModernText(d);
    EntityNode *node = NewEntity(kText);
    if (!node) return kNoMemory;
    TextBody &body = node->body.text;
    double x = 0.0, y = 0.0, height = 1.0, widthFactor = 0.75, rotation = 0.0;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, false)) return;
        switch (g.code) {
            case 1:
                if (g.kind == kKindText && g.value.text && g.value.text[0]) {
                    std::free(body.text);
                    body.text = CopyText(g.value.text);
                }
                break;
            case 10: x = g.value.real; break;
            case 20: y = g.value.real; break;
            case 40: height = g.value.real; break;
            case 41: widthFactor *= g.value.real; break;
            case 50: rotation = g.value.real; break;
            default: break;
        }
    });
    if (r) return r;
    d.reader.pushedBack = 1;
    if (!body.text) {
        FreeEntity(node);
        return kParsed;
    }
    MakeTransform(body.placement, widthFactor * height, height, rotation, x, y);
    const Box cells{0.0, 0.0, static_cast<double>(std::strlen(body.text)), 1.0};
    Box box;
    TransformBox(box, cells, body.placement);
    AppendEntity(d, node, box, box);
    return kParsed;
}

}  // namespace qz
