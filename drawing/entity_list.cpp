// Entity nodes, the append step that keeps the drawing's two boxes, and the
// block lookup. The current list keeps a tail pointer, so appending costs
// the same whatever the length of the list.
#include <cstdlib>

#include "drawing/drawing.h"
#include "dxfinput/name_table.h"

namespace qz {

EntityNode *NewEntity(EntityKind kind) {
    auto *node = static_cast<EntityNode *>(std::calloc(1, sizeof(EntityNode)));
    if (!node) return nullptr;
    node->kind = kind;
    node->layer = kNoLayer;
    node->lineType = kNoLineType;
    node->colour = kNoColour;
    return node;
}

void FreeEntity(EntityNode *node) {
    if (!node) return;
    if (node->kind == kPolyline) {
        VertexBlock *block = node->body.polyline.firstBlock;
        while (block) {
            VertexBlock *next = block->next;
            std::free(block->vertices);
            std::free(block);
            block = next;
        }
    } else if (node->kind == kText) {
        std::free(node->body.text.text);
    } else if (node->kind == kSpline) {
        std::free(node->body.spline.data);
    } else if (node->kind == kHatch) {
        std::free(node->body.hatch.data);
    }
    std::free(node);
}

void FreeEntityList(EntityNode *first) {
    while (first) {
        EntityNode *next = first->next;
        FreeEntity(first);
        first = next;
    }
}

void AppendEntity(DxfDrawing &drawing, EntityNode *node, const Box &coarse,
                  const Box &tight) {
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
        default: return false;
    }
}

}  // namespace qz
