// The drawing pass read back from the metafile it records: line chaining,
// pens, brushes and text colours and when they are selected, colour and
// line-style resolution through layers and inserts, arcs under mirroring,
// nested and runaway inserts, progress reports and stopping.
#include <string>
#include <vector>

#include "render_support.h"

namespace {

using qztest::Concat;
using qztest::Dxf;
using qztest::EntitiesDrawing;
using qztest::Figures;
using qztest::Groups;
using qztest::MetaCall;
using qztest::OnlyCalls;
using qztest::ParsedDrawing;
using qztest::RecordPass;
using qztest::Section;

std::string N(double v) { return std::to_string(v); }

Groups Line(double x1, double y1, double x2, double y2, const Groups &header = {}) {
    return Concat({{{0, "LINE"}}, header,
                   {{10, N(x1)}, {20, N(y1)}, {11, N(x2)}, {21, N(y2)}}});
}
Groups Colour(int c) { return {{62, std::to_string(c)}}; }
Groups Text(const char *text, int colour) {
    return {{0, "TEXT"}, {62, std::to_string(colour)}, {10, "5"}, {20, "5"}, {40, "2"}, {1, text}};
}
Groups Insert(const char *block, double x, double y, const Groups &more = {}) {
    return Concat({{{0, "INSERT"}, {2, block}, {10, N(x)}, {20, N(y)}}, more});
}
Groups Block(const char *name, const Groups &entities) {
    return Concat({{{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}}, entities, {{0, "ENDBLK"}}});
}
std::string Drawing(const Groups &tables, const Groups &blocks, const Groups &entities) {
    Groups all;
    if (!tables.empty()) all = Concat({all, Section("TABLES", tables)});
    if (!blocks.empty()) all = Concat({all, Section("BLOCKS", blocks)});
    return Dxf(Concat({all, Section("ENTITIES", entities), {{0, "EOF"}}}));
}

// "M x,y" and "L x,y" for the moves and lines of the calls.
std::string Moves(const std::vector<MetaCall> &calls) {
    std::string s;
    for (const auto &c : OnlyCalls(calls, {META_MOVETO, META_LINETO}))
        s += (c.function == META_MOVETO ? "M" : "L") + std::to_string(c.args[0]) + "," +
             std::to_string(c.args[1]) + " ";
    return s;
}

TEST(DrawPass, LinesThatMeetNeedNoMove) {
    struct Case {
        const char *name;
        Groups lines;
        const char *moves;
    } cases[] = {
        {"end to start", Concat({Line(0, 0, 10, 0), Line(10, 0, 10, 10)}), "M0,0 L10,0 L10,10 "},
        {"end to end, drawn backwards", Concat({Line(0, 0, 10, 0), Line(10, 10, 10, 0)}),
         "M0,0 L10,0 L10,10 "},
        {"apart", Concat({Line(0, 0, 10, 0), Line(20, 0, 30, 0)}), "M0,0 L10,0 M20,0 L30,0 "},
        {"the same line twice", Concat({Line(0, 0, 10, 0), Line(0, 0, 10, 0)}),
         "M0,0 L10,0 L0,0 "},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(EntitiesDrawing(c.lines));
        ASSERT_EQ(p.result, 0) << c.name;
        EXPECT_EQ(Moves(RecordPass(p)), c.moves) << c.name;
    }
}

TEST(DrawPass, TextColourIsSetOnlyWhenItChanges) {
    struct Case {
        std::vector<int> colours;
        std::vector<COLORREF> set;
    } cases[] = {
        {{1, 2, 1}, {RGB(255, 0, 0), RGB(255, 255, 0), RGB(255, 0, 0)}},
        {{1, 1, 2}, {RGB(255, 0, 0), RGB(255, 255, 0)}},
    };
    for (const Case &c : cases) {
        Groups texts;
        for (int colour : c.colours) texts = Concat({texts, Text("AB", colour)});
        ParsedDrawing p(EntitiesDrawing(texts));
        ASSERT_EQ(p.result, 0);
        const auto calls = RecordPass(p);
        std::vector<COLORREF> set;
        for (const auto &s : OnlyCalls(calls, {META_SETTEXTCOLOR})) set.push_back(s.textColour);
        EXPECT_EQ(set, c.set);
        const auto outs = OnlyCalls(calls, {META_TEXTOUT});
        ASSERT_EQ(outs.size(), c.colours.size());
        for (size_t i = 0; i < outs.size(); ++i) {
            EXPECT_EQ(outs[i].text, "AB");
            EXPECT_EQ(outs[i].textColour, qz::kAciColors[size_t(c.colours[i])]);
        }
    }
}

TEST(DrawPass, TextFontFollowsTheComposedTransform) {
    // Height 2, width factor 0.75, turned by 90 degrees, drawn 10 times
    // larger with y pointing down.
    ParsedDrawing p(EntitiesDrawing(
        {{0, "TEXT"}, {10, "5"}, {20, "7"}, {40, "2"}, {50, "90"}, {1, "Hi"}}));
    ASSERT_EQ(p.result, 0);
    const qz::PlaneTransform device{0, 10, 0, 0, -10, 0, 1000};
    const auto calls = RecordPass(p, &device);
    // The text's font, then the DC's own font selected back.
    const auto fonts = OnlyCalls(calls, {META_CREATEFONTINDIRECT});
    ASSERT_EQ(fonts.size(), 2u);
    const std::vector<int> &f = fonts[0].args;  // reversed: face name words first
    const int n = int(f.size());
    EXPECT_EQ(f[size_t(n - 1)], 20);   // height: a cell of 20 units
    EXPECT_EQ(f[size_t(n - 2)], 15);   // width
    EXPECT_EQ(f[size_t(n - 3)], 900);  // escapement: turned by 90 degrees
    EXPECT_EQ(f[size_t(n - 5)], FW_NORMAL);
    const auto outs = OnlyCalls(calls, {META_TEXTOUT});
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].args, (std::vector<int>{50, 930}));
    // The font is deleted after use; the text's pen never reached the DC.
    EXPECT_EQ(CountCalls(calls, META_DELETEOBJECT), 1u);
}

TEST(DrawPass, SolidIsFilledAndCircleHollow) {
    ParsedDrawing p(EntitiesDrawing(Concat({
        {{0, "SOLID"}, {62, "1"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}, {12, "10"},
         {22, "10"}, {13, "0"}, {23, "10"}},
        {{0, "CIRCLE"}, {62, "2"}, {10, "50"}, {20, "50"}, {40, "10"}},
        {{0, "SOLID"}, {62, "1"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}, {12, "10"},
         {22, "10"}},
    })));
    ASSERT_EQ(p.result, 0);
    const auto figures = Figures(RecordPass(p));
    ASSERT_EQ(figures.size(), 3u);
    const COLORREF red = RGB(255, 0, 0), yellow = RGB(255, 255, 0);
    EXPECT_EQ(figures[0].function, META_POLYGON);
    EXPECT_EQ(figures[0].points.size(), 4u);
    EXPECT_EQ(figures[0].penColour, red);
    EXPECT_EQ(figures[0].brushStyle, BS_SOLID);
    EXPECT_EQ(figures[0].brushColour, red);
    EXPECT_EQ(figures[1].function, META_ELLIPSE);
    EXPECT_EQ(figures[1].args, (std::vector<int>{40, 40, 61, 61}));
    EXPECT_EQ(figures[1].penColour, yellow);
    EXPECT_EQ(figures[1].brushStyle, BS_NULL);
    EXPECT_EQ(figures[2].function, META_POLYGON);
    EXPECT_EQ(figures[2].points.size(), 3u);  // no fourth corner: a triangle
    EXPECT_EQ(figures[2].brushColour, red);
    EXPECT_EQ(figures[2].brushStyle, BS_SOLID);
}

// SOLID and TRACE give their corners in "Z" order, 3DFACE in outline
// order: all three must come out as the same square, never a bow-tie.
TEST(DrawPass, FaceCornersBecomeAnOutline) {
    const struct {
        const char *keyword;
        const char *x2, *y2, *x3, *y3;
    } cases[] = {
        {"SOLID", "0", "10", "10", "10"},
        {"TRACE", "0", "10", "10", "10"},
        {"3DFACE", "10", "10", "0", "10"},
    };
    for (const auto &c : cases) {
        ParsedDrawing p(EntitiesDrawing({{0, c.keyword}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
                                         {12, c.x2}, {22, c.y2}, {13, c.x3}, {23, c.y3}}));
        ASSERT_EQ(p.result, 0) << c.keyword;
        const auto figures = Figures(RecordPass(p));
        ASSERT_EQ(figures.size(), 1u) << c.keyword;
        const auto &pts = figures[0].points;
        ASSERT_EQ(pts.size(), 4u) << c.keyword;
        // Consecutive corners of a square share an x or a y; the diagonal
        // of a bow-tie shares neither.
        for (size_t i = 0; i < 4; ++i) {
            const POINT a = pts[i], b = pts[(i + 1) % 4];
            EXPECT_TRUE(a.x == b.x || a.y == b.y) << c.keyword << " edge " << i;
        }
    }
}

TEST(DrawPass, TraceWhoseLastCornersMeetIsATriangle) {
    // The fourth corner differs in drawing units but not once truncated.
    ParsedDrawing p(EntitiesDrawing({{0, "TRACE"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
                                     {12, "10"}, {22, "10"}, {13, "10.5"}, {23, "10.25"}}));
    ASSERT_EQ(p.result, 0);
    const auto figures = Figures(RecordPass(p));
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].function, META_POLYGON);
    EXPECT_EQ(figures[0].points.size(), 3u);
    EXPECT_EQ(figures[0].brushStyle, -1);  // the caller's brush, never a cached one
}

// Pens, brushes and the text colour are selected once per change, and the
// pass ends with stock objects selected over the pens it deletes, also when
// a TEXT brought an entry back to the front while its pen was selected.
TEST(DrawPass, NoRedundantSelectionAndStockObjectsAtTheEnd) {
    ParsedDrawing p(EntitiesDrawing(Concat({Line(0, 0, 1, 0, Colour(1)), Line(1, 0, 2, 0, Colour(1)),
                                            Text("A", 2), Text("B", 1)})));
    ASSERT_EQ(p.result, 0);
    const auto calls = RecordPass(p);
    // Red and the stock black; the yellow entry's pen is never selected.
    EXPECT_EQ(CountCalls(calls, META_CREATEPENINDIRECT), 2u);
    size_t selects = 0;
    for (const auto &c : calls)
        if (c.function == META_SELECTOBJECT) ++selects;
    // Red pen; per text a font and the font back; stock pen at the end.
    EXPECT_EQ(selects, 1u + 4u + 1u);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().penColour, RGB(0, 0, 0));
    EXPECT_EQ(calls.back().penStyle, PS_SOLID);
}

TEST(DrawPass, ColourAndLineStyleResolution) {
    const Groups tables = Concat({
        {{0, "TABLE"}, {2, "LTYPE"}, {70, "2"}, {0, "LTYPE"}, {2, "CONT"}, {73, "1"},
         {0, "LTYPE"}, {2, "DOTTED"}, {73, "2"}, {0, "ENDTAB"}},
        {{0, "TABLE"}, {2, "LAYER"}, {70, "4"}, {0, "LAYER"}, {2, "L3"}, {62, "-3"},
         {0, "LAYER"}, {2, "L5"}, {62, "5"}, {6, "DOTTED"}, {0, "LAYER"}, {2, "BIG"},
         {62, "300"}, {0, "LAYER"}, {2, "OFFBIG"}, {62, "-1000"}, {0, "ENDTAB"}},
    });
    const Groups blocks = Concat({
        Block("INNER", Line(0, 0, 1, 0, {{8, "L5"}, {62, "0"}, {6, "BYBLOCK"}})),
        Block("OUTER", Insert("INNER", 0, 0, Colour(0))),
    });
    struct Case {
        const char *name;
        Groups entities;
        int colour;
        int style;
    } cases[] = {
        {"BYBLOCK outside any block", Line(0, 0, 1, 0, Colour(0)), 7, PS_SOLID},
        {"BYLAYER on a layer that is off", Line(0, 0, 1, 0, {{8, "L3"}, {62, "256"}}), 3,
         PS_SOLID},
        {"no colour, no line type", Line(0, 0, 1, 0, {{8, "L5"}}), 5, PS_DOT},
        {"own colour and dotted line type", Line(0, 0, 1, 0, {{62, "1"}, {6, "DOTTED"}}), 1,
         PS_DOT},
        {"own line type with one dash", Line(0, 0, 1, 0, {{8, "L5"}, {6, "CONT"}}), 5, PS_SOLID},
        {"negative own colour", Line(0, 0, 1, 0, Colour(-3)), 3, PS_SOLID},
        {"unknown layer", Line(0, 0, 1, 0, {{8, "NOPE"}}), 7, PS_SOLID},
        {"colour above 255", Line(0, 0, 1, 0, Colour(300)), 7, PS_SOLID},
        {"layer colour above 255", Line(0, 0, 1, 0, {{8, "BIG"}}), 7, PS_SOLID},
        {"layer off with colour above 255", Line(0, 0, 1, 0, {{8, "OFFBIG"}}), 7, PS_SOLID},
        {"BYBLOCK under a red dotted insert", Insert("INNER", 0, 0, {{62, "1"}, {6, "DOTTED"}}),
         1, PS_DOT},
        {"BYBLOCK under a BYLAYER insert takes its own layer",
         Insert("INNER", 0, 0, {{62, "256"}, {8, "L3"}}), 5, PS_DOT},
        {"BYBLOCK under an insert without colour", Insert("INNER", 0, 0, {{6, "CONT"}}), 5,
         PS_SOLID},
        {"BYBLOCK passes a BYBLOCK insert for the outer one", Insert("OUTER", 0, 0, Colour(4)),
         4, PS_DOT},
        {"BYBLOCK in BYBLOCK inserts only", Insert("OUTER", 0, 0, Colour(0)), 7, PS_DOT},
    };
    for (const Case &c : cases) {
        ParsedDrawing p(Drawing(tables, blocks, c.entities));
        ASSERT_EQ(p.result, 0) << c.name;
        const auto figures = Figures(RecordPass(p));
        ASSERT_EQ(figures.size(), 1u) << c.name;
        EXPECT_EQ(figures[0].penColour, qz::kAciColors[size_t(c.colour)]) << c.name;
        EXPECT_EQ(figures[0].penStyle, c.style) << c.name;
    }
}

// A later TABLES section replaces the tables that earlier entities point
// into; indices beyond the new tables read as no layer and no line type.
TEST(DrawPass, IndicesIntoReplacedTablesAreNotFollowed) {
    const Groups before = Concat({
        {{0, "TABLE"}, {2, "LTYPE"}, {70, "3"}, {0, "LTYPE"}, {2, "A"}, {0, "LTYPE"}, {2, "B"},
         {0, "LTYPE"}, {2, "DOTTED"}, {73, "2"}, {0, "ENDTAB"}},
        {{0, "TABLE"}, {2, "LAYER"}, {70, "3"}, {0, "LAYER"}, {2, "A"}, {0, "LAYER"}, {2, "B"},
         {0, "LAYER"}, {2, "L1"}, {62, "1"}, {6, "DOTTED"}, {0, "ENDTAB"}},
    });
    const Groups after = Concat({
        {{0, "TABLE"}, {2, "LTYPE"}, {70, "1"}, {0, "LTYPE"}, {2, "A"}, {0, "ENDTAB"}},
        {{0, "TABLE"}, {2, "LAYER"}, {70, "1"}, {0, "LAYER"}, {2, "A"}, {62, "2"}, {0, "ENDTAB"}},
    });
    qztest::LeakCheck leaks;
    ParsedDrawing p(Dxf(Concat({Section("TABLES", before),
                                Section("ENTITIES", Concat({Line(0, 0, 1, 0, {{8, "L1"}}),
                                                            Line(0, 1, 1, 1, {{6, "DOTTED"}})})),
                                Section("TABLES", after), {{0, "EOF"}}})));
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.drawing->layerCount, 1);
    const auto figures = Figures(RecordPass(p));
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].penColour, qz::kAciColors[7]);
    EXPECT_EQ(figures[0].penStyle, PS_SOLID);
    EXPECT_EQ(figures[1].penStyle, PS_SOLID);
}

TEST(DrawPass, MirroringInsertExchangesArcEnds) {
    // Counter-clockwise from 0 to 90 degrees: from (r, 0) to (0, r).
    const Groups arc = {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "10"}, {50, "0"}, {51, "90"}};
    const Groups plain = Concat({{{0, "ARC"}, {10, "50"}, {20, "50"}, {40, "10"}, {50, "0"},
                                  {51, "90"}}});
    ParsedDrawing p(Drawing({}, Block("ARCS", arc),
                            Concat({plain, Insert("ARCS", 50, 50, {{41, "-1"}})})));
    ASSERT_EQ(p.result, 0);
    const auto arcs = OnlyCalls(RecordPass(p), {META_ARC});
    ASSERT_EQ(arcs.size(), 2u);
    // Box, then start and end: outside, the orientation is kept, so GDI
    // starts at the second point.
    EXPECT_EQ(arcs[0].args, (std::vector<int>{40, 40, 61, 61, 50, 60, 60, 50}));
    // Mirrored: the first point (10, 0) lands on (40, 50) and is the start.
    EXPECT_EQ(arcs[1].args, (std::vector<int>{40, 40, 61, 61, 40, 50, 50, 60}));
}

TEST(DrawPass, NestedInsertsComposeAndContinueAfterwards) {
    const Groups blocks = Concat({
        Block("INNER", Line(0, 0, 1, 0)),
        Block("OUTER", Concat({Insert("INNER", 10, 0), Line(0, 5, 1, 5)})),
    });
    ParsedDrawing p(Drawing({}, blocks,
                            Concat({Insert("OUTER", 100, 0, {{41, "2"}, {42, "2"}}),
                                    {{0, "POINT"}, {10, "7"}, {20, "7"}}})));
    ASSERT_EQ(p.result, 0);
    const auto calls = RecordPass(p);
    EXPECT_EQ(Moves(calls), "M120,0 L122,0 M100,10 L102,10 ");
    const auto figures = Figures(calls);
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[2].function, META_SETPIXEL);
    EXPECT_EQ(figures[2].args[0], 7);
    EXPECT_EQ(figures[2].args[1], 7);
}

// Blocks that each insert the previous one twice, forty deep: 2^40 lines
// unless the work inside blocks is bounded.
TEST(DrawPass, DoublingInsertsStopAtTheWorkBound) {
    Groups blocks = Block("B0", Line(0, 0, 1, 0));
    for (int k = 1; k < 40; ++k) {
        const std::string prev = "B" + std::to_string(k - 1), name = "B" + std::to_string(k);
        blocks = Concat({blocks, Block(name.c_str(), Concat({Insert(prev.c_str(), 0, 0),
                                                             Insert(prev.c_str(), 0, 0)}))});
    }
    qztest::LeakCheck leaks;
    ParsedDrawing p(Drawing({}, blocks, Concat({Insert("B39", 0, 0), Line(5, 5, 6, 6)})));
    ASSERT_EQ(p.result, 0);
    qz::DrawLimits limits;
    limits.blockWork = 5000;
    const auto calls = RecordPass(p, nullptr, limits);
    const size_t lines = CountCalls(calls, META_LINETO);
    EXPECT_GT(lines, 1000u);
    EXPECT_LT(lines, 5000u);
    // The top-level line after the insert is still drawn.
    const std::string moves = Moves(calls);
    EXPECT_EQ(moves.substr(moves.size() - 10), "M5,5 L6,6 ");
}

// The model never lets a block insert itself; if it did, the depth bound
// ends the descent.
TEST(DrawPass, SelfInsertingBlockStopsAtTheDepthBound) {
    qztest::LeakCheck leaks;
    ParsedDrawing p(Drawing({}, Concat({Block("A", Line(0, 0, 1, 0)),
                                        Block("B", Concat({Line(0, 0, 1, 0), Insert("A", 0, 0)}))}),
                            Insert("B", 0, 0)));
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.drawing->blockCount, 2);
    qz::EntityNode *inner = p.drawing->blocks[1].entities->next;
    ASSERT_EQ(inner->kind, qz::kInsert);
    inner->body.insert.block = 1;  // B now inserts B
    const auto calls = RecordPass(p);
    EXPECT_EQ(CountCalls(calls, META_LINETO), size_t(qz::DrawLimits{}.insertDepth));
}

TEST(DrawPass, PolylineGoesThroughOneBufferAndIsSkippedWithoutOne) {
    Groups poly = {{0, "POLYLINE"}, {62, "3"}};
    for (int i = 0; i < 2500; ++i)
        poly = Concat({poly, {{0, "VERTEX"}, {10, std::to_string(i % 100)}, {20, std::to_string(i / 100)}}});
    poly = Concat({poly, {{0, "SEQEND"}}, Line(0, 0, 1, 1)});
    ParsedDrawing p(EntitiesDrawing(poly));
    ASSERT_EQ(p.result, 0);
    {
        const auto figures = Figures(RecordPass(p));
        ASSERT_EQ(figures.size(), 2u);
        ASSERT_EQ(figures[0].points.size(), 2500u);
        EXPECT_EQ(figures[0].points[1234].x, 34);
        EXPECT_EQ(figures[0].points[1234].y, 12);
        EXPECT_EQ(figures[0].penColour, RGB(0, 255, 0));
    }
    qztest::LeakCheck leaks;
    QzFailAllocationAfter(1);
    const auto figures = Figures(RecordPass(p));
    QzFailAllocationAfter(0);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].function, META_LINETO);
}

TEST(DrawPass, FarCoordinatesAreClamped) {
    ParsedDrawing p(EntitiesDrawing(Concat({
        Line(-1e6, 1e6, 1e6, -1e6),
        {{0, "CIRCLE"}, {10, "1e6"}, {20, "0"}, {40, "1e6"}},
        {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1e6"}, {50, "10"}, {51, "20"}},
        {{0, "SOLID"}, {10, "1e6"}, {20, "0"}, {11, "0"}, {21, "1e6"}, {12, "1"}, {22, "1"}},
        {{0, "POINT"}, {10, "-1e6"}, {20, "-1e6"}},
        {{0, "POLYLINE"}, {0, "VERTEX"}, {10, "1e6"}, {20, "1"}, {0, "VERTEX"}, {10, "-1e6"},
         {0, "SEQEND"}},
        {{0, "TEXT"}, {10, "1e6"}, {20, "1e6"}, {40, "1e6"}, {50, "33"}, {1, "far"}},
    })));
    ASSERT_EQ(p.result, 0);
    const qz::PlaneTransform huge{qz::kHasRotation, 1e30, 1e29, -1e29, -1e30, 0, 0};
    qztest::LeakCheck leaks;
    EXPECT_EQ(Figures(RecordPass(p, &huge)).size(), 7u);
}

// ---- progress ----

std::vector<int> g_reports;
int g_stopAt = 0;  // report number answered with 0; 0 never

short __cdecl RecordReport(int percent) {
    g_reports.push_back(percent);
    return short(int(g_reports.size()) == g_stopAt ? 0 : 1);
}

TEST(DrawPass, ProgressIsPacedByTheGroupCount) {
    struct Case {
        const char *name;
        int nodes;
        int32_t entityCount;  // -1: as the parse left it
        std::vector<int> reports;
    } cases[] = {
        {"three lines, four groups", 3, -1, {5, 10, 15, 100}},
        {"every second node", 5, 40, {5, 10, 100}},
        {"never above 100", 22, 0, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75,
                                     80, 85, 90, 95, 100, 100, 100, 100}},
        {"an empty list reports once", 0, -1, {100}},
    };
    for (const Case &c : cases) {
        Groups lines;
        for (int i = 0; i < c.nodes; ++i) lines = Concat({lines, Line(i, 0, i, 1)});
        // An empty list only loads when the input simply ends.
        ParsedDrawing p(c.nodes ? EntitiesDrawing(lines) : Dxf(Section("HEADER", {})));
        ASSERT_EQ(p.result, 0) << c.name;
        if (c.entityCount >= 0) p.job.entityCount = c.entityCount;
        g_reports.clear();
        g_stopAt = 0;
        p.job.progress = RecordReport;
        const auto calls = RecordPass(p);
        EXPECT_EQ(g_reports, c.reports) << c.name;
        if (!c.nodes) EXPECT_TRUE(calls.empty()) << c.name;
    }
}

// Stopping at the first report draws nothing; stopping inside nested
// inserts leaves no frame, pen or brush behind either.
TEST(DrawPass, StopEndsThePassAndReleasesEverything) {
    const Groups blocks = Concat({
        Block("INNER", Concat({Line(0, 0, 1, 0, Colour(1)), Line(5, 5, 6, 6, Colour(2))})),
        Block("OUTER", Concat({Insert("INNER", 10, 0), Insert("INNER", 20, 0)})),
    });
    const std::string drawing = Drawing({}, blocks, Concat({Insert("OUTER", 0, 0),
                                                            Line(9, 9, 8, 8, Colour(3))}));
    struct Case {
        int stopAt;
        size_t lines;
    } cases[] = {{1, 0}, {3, 2}};
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(drawing);
        ASSERT_EQ(p.result, 0);
        g_reports.clear();
        g_stopAt = c.stopAt;
        p.job.progress = RecordReport;
        const auto calls = RecordPass(p);
        EXPECT_EQ(g_reports.size(), size_t(c.stopAt)) << "no report after the stop";
        EXPECT_EQ(CountCalls(calls, META_LINETO), c.lines);
    }
    g_stopAt = 0;
}

}  // namespace
