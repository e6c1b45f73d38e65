// The drawing model read from small drawings: entity boxes and bodies, the
// header and tables, blocks and inserts, the parse driver's results and the
// raster size that follows from the boxes.
#include <cmath>
#include <string>

#include "drawing_fixture.h"

namespace {

using qz::Box;
using qztest::Concat;
using qztest::Dxf;
using qztest::EntitiesDrawing;
using qztest::Groups;
using qztest::ParsedDrawing;
using qztest::Section;

// Compares all four sides. The default tolerance of 0 demands exact equality.
void ExpectBox(const Box &got, const Box &want, const std::string &what, double tolerance = 0) {
    EXPECT_NEAR(got.xmin, want.xmin, tolerance) << what;
    EXPECT_NEAR(got.ymin, want.ymin, tolerance) << what;
    EXPECT_NEAR(got.xmax, want.xmax, tolerance) << what;
    EXPECT_NEAR(got.ymax, want.ymax, tolerance) << what;
}

Groups Line(const char *x1, const char *y1, const char *x2, const char *y2) {
    // Uses layer "0", with the start in groups 10/20 and the end in 11/21.
    return {{0, "LINE"}, {8, "0"}, {10, x1}, {20, y1}, {11, x2}, {21, y2}};
}

// ---- raster size ----

struct RasterCase {
    const char *name;
    std::string drawing;
    // The scale that ComputeRasterSize returns.
    double scale;
    // Expected rect[2] and rect[3]; rect[0] and rect[1] are always expected to be 0.
    int32_t right, bottom;
};

TEST(RasterSize, FollowsTheBoxes) {
    // The scale for the 100000-wide case, kept as a fraction.
    const double wide = 32000.0 / 100001.0;
    // At scale 316, the 100-by-50 line gives right = 100 * 316 + 20. The grid-coordinate line
    // gives the same size, so the raster follows the extent, not the origin. A single point has no
    // extent and gets scale 32000 with a 2000-square raster.
    const RasterCase cases[] = {
        {"100 by 50", EntitiesDrawing(Line("0", "0", "100", "50")), 316, 100 * 316 + 20,
         50 * 316 + 20},
        {"one point", EntitiesDrawing({{0, "POINT"}, {10, "3"}, {20, "4"}}), 32000, 2000, 2000},
        {"vertical line", EntitiesDrawing(Line("0", "0", "0", "10")), 2909, 182, 10 * 2909 + 182},
        {"survey grid", EntitiesDrawing(Line("500000", "6000000", "500100", "6000050")), 316,
         100 * 316 + 20, 50 * 316 + 20},
        // Wider than 32000 units: the scale stays a fraction, the margin is 0.
        {"100000 wide", EntitiesDrawing(Line("0", "0", "100000", "50000")), wide,
         int32_t(100000 * wide), int32_t(50000 * wide)},
        {"ends before any entity", Dxf(Section("HEADER", {})), 0, 0, 0},
    };
    for (const RasterCase &c : cases) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(c.drawing);
        ASSERT_EQ(p.result, 0) << c.name;
        // Every slot starts at -1, so each must be written, even in the empty case.
        int32_t rect[4] = {-1, -1, -1, -1};
        const double scale = qz::ComputeRasterSize(*p.drawing, rect);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.name;
        EXPECT_EQ(rect[0], 0) << c.name;
        EXPECT_EQ(rect[1], 0) << c.name;
        EXPECT_EQ(rect[2], c.right) << c.name;
        EXPECT_EQ(rect[3], c.bottom) << c.name;
        // Any nonzero scale must give a raster with positive sides.
        EXPECT_TRUE(c.scale == 0 || (rect[2] > 0 && rect[3] > 0)) << c.name;
    }
}

// Negative radii invert boxes, and coordinates beyond float range become
// infinite: such drawings read as empty instead of dividing by zero.
TEST(RasterSize, ImproperBoxesReadAsEmpty) {
    // A radius of -0.75 makes an inverted box.
    const Groups negativeArc = {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "-0.75"}, {50, "0"}, {51, "90"}};
    const Groups negativeCircle = {{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "-0.75"}};
    for (const Groups *e : {&negativeArc, &negativeCircle}) {
        ParsedDrawing p(EntitiesDrawing(*e));
        // With EOF, such a drawing ends with result 1, as a drawing with no entities does.
        EXPECT_EQ(p.result, 1) << (*e)[0].second;
        // Without EOF the drawing loads as read; the raster size stays safe.
        ParsedDrawing open(Dxf(Section("ENTITIES", *e)).substr(0, Dxf(Section("ENTITIES", *e)).size() - 11));
        ASSERT_EQ(open.result, 0);
        int32_t rect[4];
        // Without usable boxes, the scale is 0 and the raster is 0 by 0.
        EXPECT_EQ(qz::ComputeRasterSize(*open.drawing, rect), 0.0);
        EXPECT_EQ(rect[2], 0);
        EXPECT_EQ(rect[3], 0);
    }
}

// ---- entities ----

struct BoxCase {
    const char *name;
    Groups header;  // HEADER section body, if any
    Groups entity;
    // For arcs, coarse spans the whole circle and tight only the swept part; other kinds expect
    // both to be equal.
    Box coarse, tight;
};

TEST(EntityBoxes, ByKind) {
    // h is the sine and cosine of 45 degrees.
    const double h = std::sqrt(0.5);
    // Arc 270..90 passes 0 degrees, so tight x reaches 1. Arc 45..225 passes 90 and 180, so x runs
    // -1..h and y runs -h..1. Text takes 0.75 of its height per character: "ABC" at height 2 is
    // 4.5 wide, and "ABCD" turned 90 degrees at height 1 rises 3 and reaches 1 to the left.
    const BoxCase cases[] = {
        {"line", {}, Line("5", "7", "1", "9"), {1, 7, 5, 9}, {1, 7, 5, 9}},
        {"circle", {}, {{0, "CIRCLE"}, {10, "2"}, {20, "3"}, {40, "1"}}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"arc 0..90", {}, {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}},
         {-1, -1, 1, 1}, {0, 0, 1, 1}},
        {"arc 270..90", {}, {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "270"}, {51, "90"}},
         {-1, -1, 1, 1}, {0, -1, 1, 1}},
        {"arc 45..225", {}, {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "45"}, {51, "225"}},
         {-1, -1, 1, 1}, {-1, -h, h, 1}},
        // Clockwise angles: 50 and 51 change places, the arc runs from 90 to 360.
        {"clockwise arc", {{9, "$ANGDIR"}, {70, "1"}},
         {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}},
         {-1, -1, 1, 1}, {-1, -1, 1, 1}},
        {"triangle face", {}, {{0, "3DFACE"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {12, "4"}, {22, "3"}},
         {0, 0, 4, 3}, {0, 0, 4, 3}},
        {"text", {}, {{0, "TEXT"}, {10, "10"}, {20, "20"}, {40, "2"}, {1, "ABC"}}, {10, 20, 14.5, 22},
         {10, 20, 14.5, 22}},
        {"text turned 90", {}, {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "90"}, {1, "ABCD"}},
         {-1, 0, 0, 3}, {-1, 0, 0, 3}},
        {"polyline", {}, {{0, "POLYLINE"}, {66, "1"}, {0, "VERTEX"}, {10, "1"}, {20, "5"}, {0, "VERTEX"},
          {10, "-2"}, {20, "7"}, {0, "SEQEND"}}, {-2, 5, 1, 7}, {-2, 5, 1, 7}},
    };
    for (const BoxCase &c : cases) {
        qztest::LeakCheck leaks;
        // A HEADER section is written only when the case supplies one, which gives the clockwise
        // arc its $ANGDIR 1.
        Groups all = c.header.empty() ? Groups{} : Section("HEADER", c.header);
        ParsedDrawing p(Dxf(Concat({all, Section("ENTITIES", c.entity), {{0, "EOF"}}})));
        ASSERT_EQ(p.result, 0) << c.name;
        ASSERT_EQ(p.Entities().size(), 1u) << c.name;
        ExpectBox(p.drawing->coarseBox, c.coarse, std::string(c.name) + " coarse", 1e-6);
        ExpectBox(p.drawing->tightBox, c.tight, std::string(c.name) + " tight", 1e-6);
    }
}

TEST(EntityBodies, ArcPointsFaceCornersTextPlacement) {
    ParsedDrawing p(Dxf(Concat({Section("HEADER", {{9, "$ANGDIR"}, {70, "1"}}),
                                Section("ENTITIES",
                                        Concat({{{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}},
                                                {{0, "SOLID"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"},
                                                 {12, "5"}, {22, "6"}, {16, "99"}, {26, "99"}},
                                                {{0, "TEXT"}, {10, "10"}, {20, "20"}, {40, "2"}, {41, "2"},
                                                 {41, "2"}, {1, "first"}, {1, "AB"}},
                                                {{0, "POINT"}, {6, "DASHED"}, {10, "1"}}})),
                                {{0, "EOF"}}})));
    ASSERT_EQ(p.result, 0);
    const auto nodes = p.Entities();
    ASSERT_EQ(nodes.size(), 4u);
    // $ANGDIR 1 sets counterClockwise to 0.
    EXPECT_EQ(p.drawing->counterClockwise, 0);
    const qz::ArcBody &arc = nodes[0]->body.arc;
    // Under clockwise angles the arc starts at 90 degrees, (0, 1), and ends at 0, (1, 0).
    EXPECT_EQ(arc.startX, 0);
    EXPECT_EQ(arc.startY, 1);
    EXPECT_EQ(arc.endX, 1);
    EXPECT_EQ(arc.endY, 0);
    EXPECT_EQ(nodes[1]->kind, qz::kSolid);
    // With no group 13/23, the fourth corner repeats the third; groups 16/26 set no corner.
    EXPECT_EQ(nodes[1]->body.face.corners[3].x, 5) << "corner 3 copies corner 2";
    EXPECT_EQ(nodes[1]->body.face.corners[3].y, 6);
    const qz::TextBody &text = nodes[2]->body.text;
    // The later group 1 replaces the earlier one.
    EXPECT_STREQ(text.text, "AB");
    EXPECT_EQ(text.placement.flags, 0);
    // The x scale is 0.75 times the height 2 times each 41 read: 0.75 * 2 * 2 * 2 = 6. d holds the
    // height, 2.
    EXPECT_DOUBLE_EQ(text.placement.a, 0.75 * 4 * 2) << "width factor 0.75 times both 41s";
    EXPECT_EQ(text.placement.d, 2);
    // With no group 6, the text gets kNoLineType.
    EXPECT_EQ(nodes[2]->lineType, qz::kNoLineType);
    EXPECT_EQ(nodes[3]->lineType, qz::kNoLineType) << "POINT reads no group 6";
    // With no group 8 or 62, the point has no layer and no colour.
    EXPECT_EQ(nodes[3]->layer, qz::kNoLayer);
    EXPECT_EQ(nodes[3]->colour, qz::kNoColour);
}

TEST(EntityBodies, PolylineVerticesComeInBlocksOf1024) {
    Groups poly = {{0, "POLYLINE"}, {8, "0"}};
    // Builds 2500 vertices at x = 0..2499, all at y 1.
    for (int i = 0; i < 2500; ++i) {
        poly.push_back({0, "VERTEX"});
        poly.push_back({10, std::to_string(i)});
        poly.push_back({20, "1"});
    }
    poly.push_back({0, "SEQEND"});
    qztest::LeakCheck leaks;
    ParsedDrawing p(EntitiesDrawing(poly));
    ASSERT_EQ(p.result, 0);
    const qz::PolylineBody &body = p.Entities().at(0)->body.polyline;
    EXPECT_EQ(body.vertexCount, 2500);
    std::vector<int> counts;
    for (auto *b = body.firstBlock; b; b = b->next) counts.push_back(b->count);
    // Blocks hold up to 1024 vertices: 2500 = 1024 + 1024 + 452, and vertex 2499 is index 451 of
    // the third block.
    EXPECT_EQ(counts, (std::vector<int>{1024, 1024, 452}));
    EXPECT_EQ(body.firstBlock->next->next->vertices[451].x, 2499);
    // The flat polyline gives a box of zero height at y 1.
    ExpectBox(p.drawing->tightBox, {0, 1, 2499, 1}, "polyline");
}

TEST(EntityList, UnsupportedKindsAreSkippedAndGroupsCounted) {
    // MTEXT and LWPOLYLINE, along with their groups, are passed over.
    ParsedDrawing p(EntitiesDrawing(Concat({Line("0", "0", "1", "1"),
                                            {{0, "MTEXT"}, {1, "x"}, {10, "500"}, {0, "LWPOLYLINE"}, {10, "900"}},
                                            Line("2", "2", "3", "3")})));
    ASSERT_EQ(p.result, 0);
    const auto nodes = p.Entities();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->body.line.x2, 1);
    EXPECT_EQ(nodes[1]->body.line.x1, 2);
    EXPECT_EQ(p.drawing->tightBox.xmax, 3) << "skipped kinds add nothing";
    // entityCount counts every group 0 in the section, including skipped kinds and ENDSEC.
    EXPECT_EQ(p.job.entityCount, 5) << "four entities and the closing ENDSEC";
}

// ---- parse results ----

struct ResultCase {
    const char *name;
    std::string drawing;
    int result;
};

TEST(ParseResults, ErrorsAndEndings) {
    // A polyline with no vertices gives 7, $ANGDIR carrying group 40 gives 3, EOF alone gives 1,
    // and a non-numeric code line gives 2. Input that simply stops still gives 0, even right after
    // a group code or its line break. An unknown section is passed over.
    const ResultCase cases[] = {
        {"polyline without vertices",
         EntitiesDrawing({{0, "POLYLINE"}, {66, "1"}, {0, "SEQEND"}}), 7},
        {"$ANGDIR with a real", Dxf(Concat({Section("HEADER", {{9, "$ANGDIR"}, {40, "1.0"}}), {{0, "EOF"}}})), 3},
        {"EOF without entities", Dxf({{0, "EOF"}}), 1},
        {"malformed code", "  0\nSECTION\n  2\nENTITIES\nx10\n1\n", 2},
        {"ends without EOF", Dxf(Section("ENTITIES", Line("0", "0", "1", "1"))), 0},
        // The data simply ends there, as it would after the line before.
        {"ends right after a code line", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0\n 11\n1\n  0", 0},
        {"ends right after a code line and its break", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0\n 11\n1\n  0\n", 0},
        {"unknown section passed over",
         Dxf(Concat({Section("OBJECTS", Line("0", "0", "9", "9")), Section("ENTITIES", Line("0", "0", "1", "1")),
                     {{0, "EOF"}}})),
         0},
    };
    for (const ResultCase &c : cases) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(c.drawing);
        EXPECT_EQ(p.result, c.result) << c.name;
    }
}

// ---- tables ----

Groups Layer(const char *name, const char *colour, const char *lineType = nullptr) {
    // Group 62 is the colour and group 6 the optional line type.
    Groups g = {{0, "LAYER"}, {2, name}, {70, "0"}, {62, colour}};
    if (lineType) g.push_back({6, lineType});
    return g;
}

Groups LineType(const char *name, int dashes) {
    // Group 73 is the dash count. Six 49 groups follow regardless, holding 1..6, so a stored
    // length shows which group it came from.
    Groups g = {{0, "LTYPE"}, {2, name}, {70, "0"}, {73, std::to_string(dashes)}, {40, "1"}};
    for (int i = 0; i < 6; ++i) g.push_back({49, std::to_string(i + 1)});
    return g;
}

Groups Table(const char *name, const char *announced, const Groups &entries) {
    // Group 70 carries the announced entry count.
    return Concat({{{0, "TABLE"}, {2, name}, {70, announced}}, entries, {{0, "ENDTAB"}}});
}

// Newer writers leave BYBLOCK, BYLAYER and CONTINUOUS out of the count.
TEST(Tables, HoldMoreEntriesThanAnnouncedAndKeepThemAll) {
    // Each table announces fewer entries than it holds: LTYPE says 1 for 3, and LAYER says 2 for
    // 4. WALLS appears twice, and DOORS names a line type that is not in the table.
    const Groups tables = Concat({
        Table("LTYPE", "1", Concat({LineType("BYBLOCK", 0), LineType("CONTINUOUS", 0), LineType("DASHED", 2)})),
        Table("LAYER", "2", Concat({Layer("0", "7"), Layer("WALLS", "-3", "DASHED"), Layer("DOORS", "5", "NOPE"),
                                     Layer("WALLS", "1")})),
        Table("STYLE", "1", {{0, "STYLE"}, {2, "STANDARD"}}),
    });
    qztest::LeakCheck leaks;
    ParsedDrawing p(Dxf(Concat({Section("TABLES", tables),
                                Section("ENTITIES", {{0, "LINE"}, {8, "WALLS"}, {6, "DASHED"}, {62, "3"},
                                                     {0, "LINE"}, {8, "NONE"}, {6, "BYBLOCK"},
                                                     {0, "LINE"}, {6, "GONE"}}),
                                {{0, "EOF"}}})));
    ASSERT_EQ(p.result, 0);
    // All entries are kept despite the counts.
    ASSERT_EQ(p.drawing->lineTypeCount, 3);
    ASSERT_EQ(p.drawing->layerCount, 4);
    const qz::LineTypeEntry &dashed = p.drawing->lineTypes[2];
    EXPECT_EQ(dashed.dashCount, 2);
    // Lengths are stored past the dash count of 2: index 3 holds the fourth value, 4.
    EXPECT_EQ(dashed.dashLengths[3], 4) << "the first four 49s";
    // A negative layer colour is kept as read.
    EXPECT_EQ(p.drawing->layers[1].colour, -3);
    // A layer's group 6 resolves to the index of the matching line-type entry, which is 2 for
    // DASHED. An unmatched name gives kUnknownLineType.
    EXPECT_EQ(p.drawing->layers[1].lineType, 2);
    EXPECT_EQ(p.drawing->layers[2].lineType, qz::kUnknownLineType);
    // FindLayer returns the later WALLS entry, at index 3.
    EXPECT_EQ(qz::FindLayer(*p.drawing, p.NameId("WALLS")), 3) << "the later entry wins";
    const auto nodes = p.Entities();
    ASSERT_EQ(nodes.size(), 3u);
    // The first line resolves to the later WALLS layer and to DASHED, and it keeps its own colour,
    // 3.
    EXPECT_EQ(nodes[0]->layer, 3);
    EXPECT_EQ(nodes[0]->lineType, 2);
    EXPECT_EQ(nodes[0]->colour, 3);
    // An undefined layer gives kNoLayer. BYBLOCK maps to kLineTypeByBlock rather than to its table
    // entry at index 0, and an undefined line type gives kUnknownLineType.
    EXPECT_EQ(nodes[1]->layer, qz::kNoLayer);
    EXPECT_EQ(nodes[1]->lineType, qz::kLineTypeByBlock);
    EXPECT_EQ(nodes[2]->lineType, qz::kUnknownLineType);
}

TEST(Tables, CountsThatAreZeroNegativeOrHuge) {
    struct Case {
        const char *announced;
        int32_t layers;
    } cases[] = {{"0", 0}, {"-5", 0}, {"2000000000", 2}};
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(Dxf(Concat({Section("TABLES", Table("LAYER", c.announced, Concat({Layer("A", "1"), Layer("B", "2")}))),
                                    Section("ENTITIES", Line("0", "0", "1", "1")), {{0, "EOF"}}})));
        ASSERT_EQ(p.result, 0) << c.announced;
        // An announced count of 0 or -5 leaves no layers, even though two entries follow. A count
        // of 2000000000 keeps the two that are present.
        EXPECT_EQ(p.drawing->layerCount, c.layers) << c.announced;
        // The capacity stays at most 256 whatever count is announced.
        EXPECT_LE(p.drawing->layerCapacity, 256) << "no allocation sized by the file's count";
    }
}

TEST(Tables, KindIsTheFirstEntrysTypeAndLaterTablesReplace) {
    // The first table is named LAYER, but its first entry is an LTYPE, so it fills the line-type
    // table. Each later LAYER table replaces the one before, leaving only B.
    ParsedDrawing p(Dxf(Concat({Section("TABLES", Concat({Table("LAYER", "1", LineType("ODD", 3)),
                                                          Table("LAYER", "1", Layer("A", "1")),
                                                          Table("LAYER", "1", Layer("B", "2"))})),
                                Section("ENTITIES", Line("0", "0", "1", "1")), {{0, "EOF"}}})));
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.drawing->lineTypeCount, 1);
    EXPECT_EQ(p.drawing->lineTypes[0].dashCount, 3);
    ASSERT_EQ(p.drawing->layerCount, 1);
    EXPECT_EQ(p.drawing->layers[0].colour, 2);
}

// ---- blocks and inserts ----

Groups Block(const char *name, const char *baseX, const char *baseY, const Groups &entities) {
    // The block's base point is in groups 10/20, and its entities are placed relative to that
    // point.
    return Concat({{{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, baseX}, {20, baseY}},
                   entities, {{0, "ENDBLK"}}});
}

Groups Insert(const char *name, const char *x, const char *y, const Groups &more = {}) {
    // The insertion point is in groups 10/20; extra groups such as the 41/42 scales or the 50
    // rotation follow.
    return Concat({{{0, "INSERT"}, {2, name}, {10, x}, {20, y}}, more});
}

TEST(Blocks, InsertPlacementAndBoxes) {
    // EMPTY has no entities, HOLLOW holds only an insert of an undefined block, and TWICE is
    // defined twice.
    const Groups blocks = Concat({
        Block("SQ", "0", "0", Line("0", "0", "1", "1")),
        Block("BASE", "1", "1", Line("0", "0", "1", "1")),
        Block("EMPTY", "0", "0", {}),
        Block("HOLLOW", "0", "0", Insert("MISSING", "0", "0")),
        Block("TWICE", "0", "0", Line("0", "0", "1", "1")),
        Block("TWICE", "0", "0", Line("0", "0", "5", "5")),
    });
    // SQ, scaled by 2 at (100, 0), covers 100..102 by 0..2. BASE's base point (1, 1) shifts its
    // line to -1..0. The later TWICE wins, with 0..5.
    struct Case {
        const char *name;
        Groups insert;
        bool kept;
        Box box;
    } cases[] = {
        {"scaled", Insert("SQ", "100", "0", {{41, "2"}, {42, "2"}}), true, {100, 0, 102, 2}},
        {"base point", Insert("BASE", "0", "0"), true, {-1, -1, 0, 0}},
        {"undefined", Insert("NOWHERE", "0", "0"), false, {}},
        {"empty block", Insert("EMPTY", "0", "0"), false, {}},
        {"block of a dropped insert", Insert("HOLLOW", "0", "0"), false, {}},
        {"defined twice", Insert("TWICE", "0", "0"), true, {0, 0, 5, 5}},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        // The ATTRIB and SEQEND after each insert do not become nodes of their own, so a kept
        // insert is the only entity.
        ParsedDrawing p(Dxf(Concat({Section("BLOCKS", blocks),
                                    Section("ENTITIES", Concat({c.insert, {{0, "ATTRIB"}, {1, "x"}, {0, "SEQEND"}}})),
                                    {{0, "EOF"}}})));
        // Four blocks are counted: SQ, BASE and both TWICE definitions.
        EXPECT_EQ(p.drawing->blockCount, 4) << "EMPTY and HOLLOW are not counted";
        const auto nodes = p.Entities();
        // A dropped insert leaves no entities, so the parse ends with result 1.
        if (!c.kept) {
            EXPECT_EQ(nodes.size(), 0u) << c.name;
            EXPECT_EQ(p.result, 1) << c.name;
            continue;
        }
        ASSERT_EQ(p.result, 0) << c.name;
        ASSERT_EQ(nodes.size(), 1u) << c.name;
        ExpectBox(p.drawing->tightBox, c.box, c.name, 1e-9);
        ExpectBox(p.drawing->coarseBox, c.box, c.name, 1e-9);
    }
    // A rotation of 30 in group 50 sets kHasRotation on the insert's placement.
    ParsedDrawing p(Dxf(Concat({Section("BLOCKS", blocks), Section("ENTITIES", Insert("BASE", "0", "0", {{50, "30"}})),
                                {{0, "EOF"}}})));
    const qz::InsertBody &body = p.Entities().at(0)->body.insert;
    EXPECT_EQ(body.placement.flags, qz::kHasRotation);
    // FindBlock returns the later TWICE, at index 3. EMPTY was not kept, giving -1.
    EXPECT_EQ(qz::FindBlock(*p.drawing, p.NameId("TWICE")), 3);
    EXPECT_EQ(qz::FindBlock(*p.drawing, p.NameId("EMPTY")), -1);
}

TEST(Blocks, EntitiesBeforeBlocksGoToTheFirstBlock) {
    ParsedDrawing p(Dxf(Concat({Section("ENTITIES", Line("0", "0", "1", "1")),
                                Section("BLOCKS", Block("B", "0", "0", Line("10", "10", "11", "11"))),
                                {{0, "EOF"}}})));
    // ENTITIES comes before BLOCKS here, so the drawing's list ends up empty and the line goes
    // into the first block.
    EXPECT_EQ(p.result, 1) << "the drawing's list went into the block";
    ASSERT_EQ(p.drawing->blockCount, 1);
    const qz::BlockDef &b = p.drawing->blocks[0];
    // The block holds both lines, 0..1 and 10..11, so its box spans 0..11.
    ExpectBox(b.tightBox, {0, 0, 11, 11}, "block box");
    int n = 0;
    for (auto *e = b.entities; e; e = e->next) ++n;
    EXPECT_EQ(n, 2);
}

// Malformed input anywhere in a model with blocks, tables and polylines
// must fail cleanly, whatever point the input is cut at.
TEST(ParseResults, EveryTruncationReadsSafely) {
    const std::string full = Dxf(Concat({
        Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$ANGDIR"}, {70, "0"}}),
        Section("TABLES", Table("LAYER", "1", Concat({Layer("0", "7"), Layer("A", "1")}))),
        Section("BLOCKS", Block("B", "0", "0", Concat({Line("0", "0", "1", "1"),
                                                       {{0, "TEXT"}, {1, "hi"}, {10, "1"}}}))),
        Section("ENTITIES", Concat({Insert("B", "5", "5"), {{0, "POLYLINE"}, {0, "VERTEX"}, {10, "3"},
                                                             {0, "SEQEND"}},
                                    {{0, "ARC"}, {40, "2"}, {50, "10"}, {51, "300"}}})),
        {{0, "EOF"}},
    }));
    // Cuts at every third byte from 0 up to the full length, so some cuts fall inside a code, a
    // value or a line break.
    for (size_t cut = 0; cut <= full.size(); cut += 3) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(full.substr(0, cut));
        // Even truncated input yields a drawing object.
        ASSERT_NE(p.drawing, nullptr);
        // Only results 0, 1 and 2 are allowed at any cut.
        EXPECT_TRUE(p.result == 0 || p.result == 1 || p.result == 2) << cut << ": " << p.result;
        if (p.result == 0) {
            int32_t rect[4];
            // When the parse succeeds, the raster size must not be negative.
            qz::ComputeRasterSize(*p.drawing, rect);
            EXPECT_GE(rect[2], 0);
        }
    }
}

}  // namespace
