// Entity nodes, the append step that keeps the drawing's two boxes, and the
// block lookup. The current list keeps a tail pointer, so appending costs
// the same whatever the length of the list. Nodes are carved from the
// drawing's arena, in the list's order, so that a pass reading the list
// once can give the arena's chunks back behind it (ReleasePassedEntity).
// A discarded node is most often the arena's last piece and is simply taken
// back; any other waits on a spare list of its kind, and the chunk of a
// spare taken again is pinned. Either way, discarding entities over and
// over (hidden layers, paper space) reuses the same few nodes. Each node
// takes the header and its kind's body, not the whole union: most of a
// drawing is LINEs, whose bodies are less than half the largest.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "drawing/drawing.h"
#include "dxfinput/name_table.h"

namespace qz {

namespace {

constexpr size_t BodyBytes(EntityKind kind) {
    switch (kind) {
        case kPoint: return sizeof(PointBody);
        case kLine: case kRay: case kXLine: return sizeof(LineBody);
        case kPolyline: return sizeof(PolylineBody);
        case kCircle: case kArc: case kConic:
            return std::max({sizeof(CircleBody), sizeof(ArcBody), sizeof(ConicBody)});
        case kFace: case kSolid: return sizeof(FaceBody);
        case kInsert: return sizeof(InsertBody);
        case kText: return sizeof(TextBody);
        case kPath: return sizeof(PathBody);
        case kTextBlock: return sizeof(TextBlock *);
        case kSpline: return sizeof(SplineBody);
        case kHatch: return sizeof(HatchBody);
    }
    return sizeof(EntityNode::body);
}

constexpr size_t NodeBytes(EntityKind kind) {
    constexpr size_t align = alignof(EntityNode);
    const size_t bytes = offsetof(EntityNode, body) + BodyBytes(kind);
    return (bytes + align - 1) / align * align;
}
static_assert(NodeBytes(kLine) == 72 && NodeBytes(kPath) == sizeof(EntityNode));

}  // namespace

size_t EntityNodeBytes(EntityKind kind) { return NodeBytes(kind); }

void CopyEntityHeader(EntityNode &to, const EntityNode &from) {
    to.layer = from.layer;
    to.lineType = from.lineType;
    to.colour = from.colour;
    to.trueColour = from.trueColour;
    to.lineWeight = from.lineWeight;
    to.paperSpace = from.paperSpace;
    to.lineTypeScale = from.lineTypeScale;
}

EntityNode *NewEntity(DxfDrawing &drawing, EntityKind kind) {
    const size_t bytes = NodeBytes(kind);
    EntityNode *&spare = drawing.spareNodes[kind];
    EntityNode *node = spare;
    if (node) {
        spare = node->next;
        MarkInUse(node, bytes);
        drawing.arena.Pin(node);  // it now comes after pieces carved later
    } else
        node = static_cast<EntityNode *>(drawing.arena.Allocate(bytes, alignof(EntityNode)));
    if (!node) return nullptr;
    std::memset(static_cast<void *>(node), 0, bytes);
    node->kind = kind;
    node->layer = kNoLayer;
    node->lineType = kNoLineType;
    node->colour = kNoColour;
    node->trueColour = kNoTrueColour;
    node->lineWeight = -1;
    node->lineTypeScale = 1.0;
    return node;
}

namespace {

// What a node owns outside the arena. A discarded polyline's vertex blocks
// are in the arena and stay there until the drawing is freed (a polyline on
// a hidden layer, or one a read failure drops): each vertex took more bytes
// of the file than it takes there, so they never outgrow the file.
void ReleaseOwned(const EntityNode &node) {
    switch (node.kind) {
        case kText: std::free(node.body.text.text); break;
        case kTextBlock: FreeTextBlock(node.body.textBlock); break;
        case kInsert: std::free(node.body.insert.array); break;
        case kPath: std::free(node.body.path.points); break;
        case kSpline: std::free(node.body.spline.data); break;
        case kHatch: std::free(node.body.hatch.data); break;
        default: break;
    }
}

}  // namespace

void FreeEntity(DxfDrawing &drawing, EntityNode *node) {
    if (!node) return;
    ReleaseOwned(*node);
    const auto kind = static_cast<EntityKind>(node->kind);
    // A node just read and dropped is the arena's last piece: the next
    // node takes its place, in order.
    if (drawing.arena.GiveBackLast(node, NodeBytes(kind))) return;
    // Else kept with its kind's spares: only a kind of the same size may take it.
    EntityNode *&spare = drawing.spareNodes[kind];
    node->kind = kPoint;  // owns nothing any more
    node->next = spare;
    spare = node;
    // Only the link stays readable: a discarded node used again is a fault.
    MarkUnused(reinterpret_cast<unsigned char *>(node) + sizeof node->next,
               NodeBytes(kind) - sizeof node->next);
}

void ReleaseOwnedList(const EntityNode *first) {
    for (; first; first = first->next) ReleaseOwned(*first);
}

void ReleasePassedEntity(DxfDrawing &drawing, const EntityNode &node) {
    if (&node != drawing.entities) return;  // only the head may go
    EntityNode *next = node.next;
    ReleaseOwned(node);
    drawing.entities = next;
    if (!next)
        drawing.lastEntity = nullptr;
    else
        drawing.arena.ReleaseBefore(next);
}

void FreeEntityList(DxfDrawing &drawing, EntityNode *first) {
    while (first) {
        EntityNode *next = first->next;
        FreeEntity(drawing, first);
        first = next;
    }
}

namespace {

// In the modern set, what is not seen in model space: entities of paper
// space and those on a layer that is off or frozen.
bool HiddenInModelSpace(const DxfDrawing &drawing, const EntityNode &node) {
    if (!IsModern(drawing)) return false;
    if (node.paperSpace == 1) return true;
    if (node.layer < 0 || node.layer >= drawing.layerCount || !drawing.layers) return false;
    const LayerEntry &layer = drawing.layers[node.layer];
    return layer.colour < 0 || (layer.flags & kLayerFrozen) != 0;
}

}  // namespace

void AppendEntity(DxfDrawing &drawing, EntityNode *node, const Box &coarse,
                  const Box &tight) {
    if (HiddenInModelSpace(drawing, *node)) {
        FreeEntity(drawing, node);  // left out of the picture and of the extents
        return;
    }
    node->next = nullptr;
    if (drawing.entities && drawing.lastEntity)
        drawing.lastEntity->next = node;
    else
        drawing.entities = node;
    drawing.lastEntity = node;
    AddBox(drawing.coarseBox, coarse);
    AddBox(drawing.tightBox, tight);
}

int32_t FindBlock(const DxfDrawing &drawing, int32_t nameId) {
    if (IndexCovers(drawing.blockIndex, drawing.blockCount, nameId))
        return LookUpName(drawing.blockIndex, nameId);
    for (int32_t i = drawing.blockCount - 1; i >= 0; --i)
        if (drawing.blocks[i].name == nameId) return i;
    return -1;
}

int32_t GroupNameId(const DxfGroup &group) {
    return group.kind >= kKindName ? group.value.nameId : -1;
}

bool ReadHeaderGroup(const DxfDrawing &drawing, EntityNode &node,
                     bool readsLineType) {
    const DxfGroup &g = drawing.reader.group;
    switch (g.code) {
        case 8: node.layer = FindLayer(drawing, GroupNameId(g)); return true;
        case 62: node.colour = g.value.integer; return true;
        case 6:
            if (!readsLineType) return false;
            node.lineType = g.kind == kTokenByblock ? kLineTypeByBlock
                                                    : FindLineType(drawing, GroupNameId(g));
            return true;
        default: break;
    }
    if (!IsModern(drawing)) return false;
    switch (g.code) {
        case 67: node.paperSpace = static_cast<int16_t>(g.value.integer != 0); return true;
        case 48: node.lineTypeScale = g.value.real; return true;
        case 370:
            node.lineWeight = static_cast<int16_t>(
                g.value.integer < -3 || g.value.integer > 211 ? -1 : g.value.integer);
            return true;
        case 420: node.trueColour = static_cast<uint32_t>(g.value.integer) & 0xFFFFFF; return true;
        default: return false;
    }
}

}  // namespace qz
