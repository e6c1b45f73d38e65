// The drawing model: the in-memory form of one DXF drawing (line types,
// layers, block definitions, entities) with its two extents boxes, scale
// and raster rectangle. Readers return a ParseResult; a drawing is opened
// over a byte source, filled by ParseDrawing and released by FreeDrawing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/aci_colors.h"
#include "drawing/box.h"
#include "drawing/name_index.h"
#include "drawing/transform.h"
#include "dxfinput/group_reader.h"

namespace qz {

struct TDXF;
class DxfSource;

// What every reader of the model returns.
enum ParseResult : int {
    kParsed = 0,
    kEmptyOrEnded = 1,  // empty at EOF, a failed refill, or input ended after EOF
    kMalformedGroup = 2,
    kBadAngdir = 3,     // $ANGDIR not followed by an integer group
    kNoMemory = 4,
    kTableOverflow = 6,  // not produced: tables grow with their entries
    kNoVertices = 7,     // POLYLINE reached SEQEND without a VERTEX
};

// Which entities a drawing is read with. The classic set is the R12
// entities with reals rounded to 32-bit floats and every layer drawn: the
// classic exports' pictures are made of it and never change. The modern set
// adds the entities of R13 and later writers, keeps reals in double
// precision, hides layers that are off or frozen and leaves paper space out.
enum class EntitySet : int32_t { kClassic = 0, kModern = 1 };

// Line type and colour values an entity header can carry besides indices.
constexpr int32_t kNoLayer = -1;
constexpr int32_t kLineTypeByBlock = -1;
constexpr int32_t kNoLineType = -2;
constexpr int32_t kUnknownLineType = -3;
constexpr int32_t kNoColour = -257;

struct LineTypeEntry {
    int32_t name;       // name id, -1 until group 2
    int32_t dashCount;  // group 73; more than one gives a dotted pen
    double patternLength;
    double dashLengths[4];
};

struct LayerEntry {
    int32_t name;      // name id, -1 until group 2
    int32_t colour;    // 7 unless given; negative marks a layer that is off
    int32_t lineType;  // -1 not given, -3 unknown name, else index
};

enum EntityKind : int32_t {
    kPoint = 0,
    kLine = 1,
    kPolyline = 2,
    kCircle = 3,
    kArc = 4,
    kFace = 5,  // TRACE and 3DFACE
    kSolid = 6,
    kInsert = 7,
    kText = 8,
    kSpline = 9,
    kHatch = 10,
};

constexpr int32_t kVerticesPerBlock = 1024;

// A run of polyline vertices; every block but the last holds 1024.
struct VertexBlock {
    int32_t count;
    VertexBlock *next;
    Point2 *vertices;  // count points (the last block is shrunk to fit)
};

struct PointBody {
    double x, y;
};
struct LineBody {
    double x1, y1, x2, y2;
};
struct PolylineBody {
    int32_t vertexCount;  // all blocks together
    VertexBlock *firstBlock;
};
struct CircleBody {
    double cx, cy, radius;
};
// The arc runs counter-clockwise from start to end.
struct ArcBody {
    double cx, cy, radius;
    double startX, startY, endX, endY;
};
struct FaceBody {
    Point2 corners[4];  // in the order read; corner 3 copies corner 2 for a triangle
};
struct InsertBody {
    int32_t block;  // index into the block table
    PlaneTransform placement;
};
struct TextBody {
    PlaneTransform placement;  // text space: each character cell is 1 by 1
    char *text;                // NUL-terminated, owned by the node
};

// The curve entities keep their data in one heap block each, owned by the
// node (drawing/spline_entity.h, drawing/hatch_entity.h).
struct SplineData;
struct HatchData;
struct SplineBody {
    SplineData *data;
};
struct HatchBody {
    HatchData *data;
};

struct EntityNode {
    EntityNode *next;
    int32_t kind;      // EntityKind
    int32_t layer;     // index, or kNoLayer
    int32_t lineType;  // index, kLineTypeByBlock, kNoLineType or kUnknownLineType
    int32_t colour;    // group 62 as read, or kNoColour
    union {
        PointBody point;
        LineBody line;
        PolylineBody polyline;
        CircleBody circle;
        ArcBody arc;
        FaceBody face;
        InsertBody insert;
        TextBody text;
        SplineBody spline;
        HatchBody hatch;
    } body;
};

struct BlockDef {
    int32_t name;   // name id, -1 until group 2
    int32_t layer;  // FindLayer of group 8, -1 until given
    double baseX;
    double baseY;
    Box tightBox;   // in block coordinates
    Box coarseBox;
    EntityNode *entities;  // file order
};

struct DxfDrawing {
    GroupReader reader;  // read window, current group, name table, terminator width
    EntitySet entitySet = EntitySet::kClassic;
    int32_t firstModernName = -1;  // name id of the first modern entity name (modern_entities.h)
    int32_t lineTypeCount;
    int32_t layerCount;
    int32_t blockCount;  // counted blocks
    LineTypeEntry *lineTypes;
    LayerEntry *layers;
    BlockDef *blocks;
    EntityNode *entities;    // the current entity list (a block's while one is read)
    int32_t counterClockwise;  // 1 unless $ANGDIR says otherwise
    Box coarseBox;  // arcs as whole circles; fixes the scale
    Box tightBox;   // arcs by their own extent; fixes the raster size and origin
    // Logical units per drawing unit: a whole number 1..32000, a fraction
    // below 1 for drawings wider than 32000 units, 0 for an empty drawing.
    double scale;
    int32_t rasterRect[4];  // left, top (both 0), right, bottom

    // Reading aids: where the next entity goes and the tables' room and
    // indexes; none of it is part of the drawing.
    EntityNode *lastEntity;  // tail of entities, for appending in constant time
    int32_t lineTypeCapacity;
    int32_t layerCapacity;
    int32_t blockCapacity;
    NameIndex lineTypeIndex;  // lookups by name id, so reading stays linear
    NameIndex layerIndex;
    NameIndex blockIndex;
};

// ---- drawing record (open_drawing.cpp, raster_size.cpp) ----
DxfDrawing *OpenDrawing(DxfSource *source, EntitySet set = EntitySet::kClassic);
inline bool IsModern(const DxfDrawing &d) { return d.entitySet == EntitySet::kModern; }
int32_t CurrentLine(const DxfDrawing *drawing);
double ComputeRasterSize(DxfDrawing &drawing, int32_t rectOut[4]);
// biXPelsPerMeter of a drawing at this scale, the drawing unit taken as an inch.
int32_t PixelsPerMetre(double scale);

// ---- header and tables (tables.cpp) ----
int ReadHeaderSection(DxfDrawing &drawing);
int ReadTablesSection(DxfDrawing &drawing);
int32_t FindLineType(const DxfDrawing &drawing, int32_t nameId);
int32_t FindLayer(const DxfDrawing &drawing, int32_t nameId);

// ---- entity nodes and blocks (entity_list.cpp) ----
EntityNode *NewEntity(EntityKind kind);
void FreeEntity(EntityNode *node);
void FreeEntityList(EntityNode *first);
void AppendEntity(DxfDrawing &drawing, EntityNode *node, const Box &coarse,
                  const Box &tight);
int32_t FindBlock(const DxfDrawing &drawing, int32_t nameId);
// Fills the header from a group 6, 8 or 62; false for any other group.
bool ReadHeaderGroup(const DxfDrawing &drawing, EntityNode &node, bool readsLineType);
// The name id a group carries, or -1 when it carries none.
int32_t GroupNameId(const DxfGroup &group);

// ---- entity readers (geometric_entities.cpp, insert_text.cpp) ----
int ReadPoint(DxfDrawing &drawing);
int ReadLine(DxfDrawing &drawing);
int ReadCircle(DxfDrawing &drawing);
int ReadArc(DxfDrawing &drawing);
int ReadFace(DxfDrawing &drawing);
int ReadPolyline(DxfDrawing &drawing);
int ReadInsert(DxfDrawing &drawing);
int ReadText(DxfDrawing &drawing);
Point2 PointOnCircle(double cx, double cy, double radius, double angle);

// ---- parse driver (parse_driver.cpp) ----
int ParseDrawing(TDXF &job, DxfDrawing &drawing);
int ReadSection(TDXF &job, DxfDrawing &drawing);
int ReadEntityList(TDXF &job, DxfDrawing &drawing);
int ReadBlocksSection(TDXF &job, DxfDrawing &drawing);
int FreeDrawing(DxfDrawing *drawing);

}  // namespace qz
