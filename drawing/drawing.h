// The drawing model: the in-memory form of one DXF drawing (line types,
// layers, block definitions, entities) with its two extents boxes, scale
// and raster rectangle. Readers return a ParseResult; a drawing is opened
// over a byte source, filled by ParseDrawing and released by FreeDrawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing/aci_colors.h"
#include "drawing/box.h"
#include "drawing/model_arena.h"
#include "drawing/mtext_format.h"
#include "drawing/name_index.h"
#include "drawing/text_styles.h"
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

constexpr int32_t kMostDashes = 12;  // pattern elements a line type keeps

struct LineTypeEntry {
    int32_t name;       // name id, -1 until group 2
    int32_t dashCount;  // group 73; more than one gives a dotted pen
    double patternLength;
    // Group 49 elements in drawing units: a dash when positive, a gap when
    // negative, a dot when 0. The classic pictures use only dashCount.
    double dashLengths[kMostDashes];
    int32_t dashesRead;  // elements kept, up to kMostDashes
};

constexpr uint32_t kNoTrueColour = 0xFFFFFFFF;
constexpr int32_t kLayerFrozen = 1;  // group 70 flag

struct LayerEntry {
    int32_t name;      // name id, -1 until group 2
    int32_t colour;    // 7 unless given; negative marks a layer that is off
    int32_t lineType;  // -1 not given, -3 unknown name, else index
    int32_t flags;     // group 70
    uint32_t trueColour;  // group 420 (0x00RRGGBB), or kNoTrueColour
    int32_t lineWeight;   // group 370 in hundredths of a millimetre; -3 default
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
    // The modern set's own kinds.
    kPath = 9,   // LWPOLYLINE and modern POLYLINE: vertices with bulges and widths
    kConic = 10, // ELLIPSE, and circles and arcs seen through a tilted extrusion
    kRay = 11,   // RAY: line body (x1, y1) the start, (x2, y2) the direction
    kXLine = 12, // XLINE: the same, unbounded both ways
    kTextBlock = 13,  // TEXT, MTEXT, ATTRIB and ATTDEF of the modern set
    kSpline = 14,
    kHatch = 15,
};
constexpr int32_t kEntityKinds = 16;

constexpr int32_t kVerticesPerBlock = 1024;

// A run of polyline vertices; every block but the last holds 1024. Blocks
// and their points live in the drawing's arena.
struct VertexBlock {
    int32_t count;
    VertexBlock *next;
    Point2 *vertices;  // count points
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
// The copies of an array INSERT (groups 70, 71, 44, 45): copy (i, j) is
// the block placed by the INSERT's placement, moved by i colStep + j rowStep.
struct InsertArray {
    int32_t columns;
    int32_t rows;
    Point2 colStep;
    Point2 rowStep;
};
struct InsertBody {
    int32_t block;  // index into the block table
    PlaneTransform placement;
    InsertArray *array;  // null for a single copy; owned by the node
};
// One vertex of a path; bulge and widths describe the segment it starts.
struct PathVertex {
    double x, y;
    double bulge;
    double startWidth, endWidth;  // 0 for a line of no width
};
struct PathWidth {
    double start, end;
};
constexpr int32_t kPathClosed = 1;  // a segment from the last vertex to the first
constexpr int32_t kPathWide = 2;    // some segment has a width
constexpr int32_t kPathPairs = 4;   // the vertices are the ends of separate lines
constexpr int32_t kPathWipeout = 8; // filled with the picture's background
constexpr int32_t kPathArcs = 16;   // some segment has a bulge
// A path keeps its vertices in one block: the points; then, with kPathArcs,
// a bulge per vertex; then, with kPathWide, a pair of widths per vertex.
// Most paths are straight and thin, and take 16 bytes a vertex instead of
// the 40 of a whole PathVertex (PathVertexAt gives one).
struct PathBody {
    Point2 *points;  // the block, owned by the node
    int32_t count;
    int32_t flags;
    PlaneTransform ocs;  // from the path's own plane into the drawing
};
inline const double *PathBulges(const PathBody &p) {
    return (p.flags & kPathArcs) ? reinterpret_cast<const double *>(p.points + p.count) : nullptr;
}
inline const PathWidth *PathWidths(const PathBody &p) {
    if (!(p.flags & kPathWide)) return nullptr;
    const double *after = reinterpret_cast<const double *>(p.points + p.count);
    return reinterpret_cast<const PathWidth *>((p.flags & kPathArcs) ? after + p.count : after);
}
inline PathVertex PathVertexAt(const PathBody &p, int32_t i) {
    const double *bulges = PathBulges(p);
    const PathWidth *widths = PathWidths(p);
    return {p.points[i].x, p.points[i].y, bulges ? bulges[i] : 0.0, widths ? widths[i].start : 0.0,
            widths ? widths[i].end : 0.0};
}
// centre + u cos t + v sin t for t from start to end (radians, end above
// start; a whole ellipse runs 2 pi); u and v need not be perpendicular.
struct ConicBody {
    Point2 centre;
    Point2 u;
    Point2 v;
    double start;
    double end;
};
struct TextBody {
    PlaneTransform placement;  // text space: each character cell is 1 by 1
    char *text;                // NUL-terminated, owned by the node
};

// A run of characters of a modern text in one look, on one line.
struct TextSpan {
    double baseline;     // y of its line's baseline, in heights of the block's text
    // Its line's anchor: the line's advance lies `anchorX` of it left of x
    // = `start`, in the block's units (TEXT: the block's own anchor, at 0;
    // MTEXT: by its paragraph's alignment and indents in the column).
    double anchorX;
    double start;
    double height;       // in heights of the block's text
    double widthFactor;  // on top of the block's own
    double slant;        // x moves by slant * y, on top of the block's own oblique
    double tracking;     // each character's advance times this
    int32_t line;        // spans of one line follow each other
    int32_t aci;         // an index colour, or -1 for the entity's
    int32_t rgb;         // 0xRRGGBB, or -1 for none
    uint32_t text;       // offset of its NUL-terminated UTF-8 in the block's characters
    uint32_t face;       // offset of its face pattern, or kStyleFace for the style's
    // A stacked span sets `text` above the characters at `denominator`,
    // each part kStackedScale of its height, over a bar when `stacking` is
    // kBar; otherwise `denominator` is unused.
    uint32_t denominator;
    Stacking stacking;
    uint8_t decoration;  // kUnderline | kOverline | kStrikeThrough
};
constexpr uint32_t kStyleFace = 0xFFFFFFFF;

// Text of the modern set: lines of spans hung from one anchor point.
struct TextBlock {
    // Origin at the anchor point, x along the baseline, y up the text, one
    // unit the height of capitals; the width factor widens x.
    PlaneTransform placement;
    double anchorX;        // share of a TEXT's advance left of the origin
    double fitLength;      // > 0: each line stretched to this advance (TEXT aligned, fit)
    bool fitKeepsAspect;
    int32_t style;         // index into the drawing's text styles, or -1
    int32_t spanCount;
    TextSpan *spans;       // in line order
    char *characters;      // the spans' texts and faces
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

// A node takes only the room its kind's body needs (EntityNodeBytes): a
// LINE's node is 72 bytes where the largest body would make every node 112.
// So a node is only ever read and written through its own kind's member of
// `body`, and never copied whole (CopyEntityHeader copies the header).
struct EntityNode {
    EntityNode *next;
    int32_t kind;      // EntityKind
    int32_t layer;     // index, or kNoLayer
    int32_t lineType;  // index, kLineTypeByBlock, kNoLineType or kUnknownLineType
    int32_t colour;    // group 62 as read, or kNoColour
    // Read in the modern set only.
    uint32_t trueColour;  // group 420 (0x00RRGGBB), or kNoTrueColour
    int16_t lineWeight;   // group 370: hundredths of a millimetre, -1 by layer, -2 by block, -3 default
    int16_t paperSpace;   // group 67
    double lineTypeScale; // group 48
    union {
        PointBody point;
        LineBody line;
        PolylineBody polyline;
        CircleBody circle;
        ArcBody arc;
        FaceBody face;
        InsertBody insert;
        TextBody text;
        PathBody path;
        ConicBody conic;
        TextBlock *textBlock;  // owned by the node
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
    // Modern set: how text bytes are read. $ACADVER of R2007 and later says
    // UTF-8; older drawings name their code page in $DWGCODEPAGE.
    bool utf8Text = false;
    uint32_t codePage = 1252;
    std::vector<TextStyle> textStyles;  // modern set: the STYLE table
    int32_t standardStyle = -1;         // the style named "Standard", or -1
    int32_t lineTypeCount;
    int32_t layerCount;
    int32_t blockCount;  // counted blocks
    LineTypeEntry *lineTypes;
    LayerEntry *layers;
    BlockDef *blocks;
    EntityNode *entities;    // the current entity list (a block's while one is read)
    int32_t counterClockwise;  // 1 unless $ANGDIR says otherwise
    double lineTypeScale = 1.0;  // $LTSCALE (modern set)
    double arrowSize = 0.18;     // $DIMASZ times $DIMSCALE (modern set): LEADER arrowheads
    int32_t lineWeightDisplay = 0;  // $LWDISPLAY (modern set)
    int32_t skippedEntities = 0;  // modern entities the picture leaves out (ACIS bodies, viewports, proxies)
    // Where the entity nodes and polyline vertices live; released with the
    // drawing (drawing/model_arena.h).
    ModelArena arena;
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
    // Discarded nodes by kind, taken again by NewEntity of that kind.
    EntityNode *spareNodes[kEntityKinds] = {};
    Point2 *vertexScratch = nullptr;   // kVerticesPerBlock points in the arena, once a POLYLINE needs them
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
// The arena bytes of a node of this kind. A circle or an arc seen through a
// slanted plane becomes a conic in place, so the three take the same room.
size_t EntityNodeBytes(EntityKind kind);
// Layer, line type, colour and the modern header groups, from one node to
// another (not the link, the kind or the body).
void CopyEntityHeader(EntityNode &to, const EntityNode &from);
// A node of the drawing's arena with the header's defaults, or null when
// memory runs out.
EntityNode *NewEntity(DxfDrawing &drawing, EntityKind kind);
// Releases what the node owns outside the arena and keeps the node for the
// next NewEntity.
void FreeEntity(DxfDrawing &drawing, EntityNode *node);
void FreeEntityList(DxfDrawing &drawing, EntityNode *first);
// What the list's nodes own outside the arena, released when the drawing
// ends: the nodes themselves go with the arena, untouched.
void ReleaseOwnedList(const EntityNode *first);
// Lets go of the first top-level entity of a drawing that is read once, in
// list order, and then freed: what the node owns, and the arena's chunks
// that only it and the entities before it used. The list then starts at
// the next entity. Blocks stay whole, their chunks being pinned, and so do
// the chunks of spare nodes taken again, which are out of the list's order.
void ReleasePassedEntity(DxfDrawing &drawing, const EntityNode &node);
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
// The modern set's readers (path_entities.cpp, modern_readers.cpp).
int ReadLwPolyline(DxfDrawing &drawing);
int ReadModernPolyline(DxfDrawing &drawing);
int ReadEllipse(DxfDrawing &drawing);
int ReadDimension(DxfDrawing &drawing);
// Counts the entity in skippedEntities and passes over its groups.
int SkipCounted(DxfDrawing &drawing);
int ReadLeader(DxfDrawing &drawing);
int ReadRay(DxfDrawing &drawing);  // RAY and XLINE
int ReadImageFrame(DxfDrawing &drawing);  // IMAGE and WIPEOUT
int ReadOleFrame(DxfDrawing &drawing);
// Makes the kPath node of these world points (no bulges or widths) and
// appends it; the reader's result.
int FinishPointPath(DxfDrawing &drawing, EntityNode *node, const Point2 *points, int32_t count,
                    int32_t flags);
Box ConicBox(const ConicBody &conic);
// Brings start into [0, 2 pi) and end into (start, start + 2 pi]; false when
// the conic's points are not finite.
bool NormaliseConic(ConicBody &conic);
// ---- modern text (modern_text.cpp) ----
int ReadModernText(DxfDrawing &drawing);
int ReadMText(DxfDrawing &drawing);
int ReadAttribute(DxfDrawing &drawing);            // ATTRIB
int ReadAttributeDefinition(DxfDrawing &drawing);  // ATTDEF
void FreeTextBlock(TextBlock *block);
Point2 PointOnCircle(double cx, double cy, double radius, double angle);

// ---- parse driver (parse_driver.cpp) ----
int ParseDrawing(TDXF &job, DxfDrawing &drawing);
int ReadSection(TDXF &job, DxfDrawing &drawing);
int ReadEntityList(TDXF &job, DxfDrawing &drawing);
int ReadBlocksSection(TDXF &job, DxfDrawing &drawing);
int FreeDrawing(DxfDrawing *drawing);

}  // namespace qz
