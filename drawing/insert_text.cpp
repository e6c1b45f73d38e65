// INSERT and TEXT: both are placed by a plane transform built from a point,
// two scales and a rotation, and both get their boxes by mapping a box of
// their own space (the block's boxes; the text's n by 1 cell box) through it.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/extrusion.h"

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

// What the modern set reads of an INSERT beyond the classic groups: its
// plane and its array of copies.
struct InsertExtras {
    Extrusion normal;
    double elevation = 0.0;
    int32_t columns = 1, rows = 1;  // groups 70, 71
    double columnSpacing = 0.0, rowSpacing = 0.0;  // groups 44, 45

    bool Read(const DxfGroup &g) {
        if (normal.Read(g)) return true;
        switch (g.code) {
            case 30: elevation = g.value.real; return true;
            case 70: columns = g.value.integer; return true;
            case 71: rows = g.value.integer; return true;
            case 44: columnSpacing = g.value.real; return true;
            case 45: rowSpacing = g.value.real; return true;
            default: return false;
        }
    }
    bool IsArray() const {
        return (columns > 1 || rows > 1) && std::isfinite(columnSpacing) &&
               std::isfinite(rowSpacing);
    }
};

// The array's steps: the spacings along the INSERT's own turned axes
// (unscaled), then seen through its plane.
InsertArray *MakeArray(const InsertExtras &x, double rotation, const PlaneTransform &ocs) {
    auto *a = static_cast<InsertArray *>(std::malloc(sizeof(InsertArray)));
    if (!a) return nullptr;
    a->columns = x.columns > 1 ? x.columns : 1;
    a->rows = x.rows > 1 ? x.rows : 1;
    PlaneTransform turn;
    MakeTransform(turn, 1.0, 1.0, std::isfinite(rotation) ? rotation : 0.0, 0.0, 0.0);
    PlaneTransform linear = ocs;
    linear.e = linear.f = 0.0;
    PlaneTransform both;
    ComposeTransforms(both, turn, linear);
    Point2 steps[2] = {{x.columnSpacing, 0.0}, {0.0, x.rowSpacing}};
    ApplyTransform(steps, steps, both, 2);
    a->colStep = steps[0];
    a->rowStep = steps[1];
    return a;
}

// The boxes of the copies at the array's four corners hold all copies.
Box ArrayBox(const Box &blockBox, const PlaneTransform &placement, const InsertArray *a) {
    Box all = PlaceBlockBox(blockBox, placement);
    if (!a || !HoldsX(all)) return all;
    const double i = a->columns - 1, j = a->rows - 1;
    const Point2 corners[3] = {{i * a->colStep.x, i * a->colStep.y},
                               {j * a->rowStep.x, j * a->rowStep.y},
                               {i * a->colStep.x + j * a->rowStep.x, i * a->colStep.y + j * a->rowStep.y}};
    const Box first = all;
    for (const Point2 &c : corners) {
        AddBox(all, Box{first.xmin + c.x, first.ymin + c.y, first.xmax + c.x, first.ymax + c.y});
    }
    return all;
}

}  // namespace

int ReadInsert(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kInsert);
    if (!node) return kNoMemory;
    int32_t block = -1;
    double x = 0.0, y = 0.0, xScale = 1.0, yScale = 1.0, rotation = 0.0;
    const bool modern = IsModern(d);
    InsertExtras extras;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        if (modern && extras.Read(g)) return;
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
        FreeEntity(d, node);
        return kParsed;
    }
    const BlockDef &def = d.blocks[block];
    InsertBody &body = node->body.insert;
    body.block = block;
    PlaneTransform &t = MakeTransform(body.placement, xScale, yScale, rotation, x, y);
    // The block's base point lands on the insertion point.
    t.e = x - (t.a * def.baseX + t.c * def.baseY);
    t.f = y - (t.b * def.baseX + t.d * def.baseY);
    if (modern) {
        PlaneTransform ocs, inPlane = t;
        OcsTransform(ocs, extras.normal, extras.elevation);
        ComposeTransforms(t, inPlane, ocs);
        if (extras.IsArray()) {
            body.array = MakeArray(extras, rotation, ocs);
            if (!body.array) {
                FreeEntity(d, node);
                return kNoMemory;
            }
        }
    }
    AppendEntity(d, node, ArrayBox(def.coarseBox, t, body.array),
                 ArrayBox(def.tightBox, t, body.array));
    return kParsed;
}

int ReadText(DxfDrawing &d) {
    if (IsModern(d)) return ReadModernText(d);
    EntityNode *node = NewEntity(d, kText);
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
        FreeEntity(d, node);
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
