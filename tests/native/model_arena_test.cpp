// The drawing's arena: entities dropped while reading reuse their nodes, so
// a drawing that discards entities without end stays within one chunk; a
// parse whose memory runs out at any allocation, a chunk of the arena
// included, answers kNoMemory and leaves nothing behind; and a recording
// pass that lets go of its drawing as it goes gives chunks back behind it
// without touching one it still needs (AddressSanitizer builds see any
// such touch) and records the same metafile.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "render/raster_output.h"

namespace {

using qztest::Concat;
using qztest::Dxf;
using qztest::Groups;
using qztest::ParsedDrawing;
using qztest::Section;

Groups Repeated(const Groups &entity, int times) {
    Groups all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), entity.begin(), entity.end());
    return all;
}

TEST(ModelArena, DiscardedEntitiesReuseTheirNodes) {
    const Groups layers = {{0, "TABLE"}, {2, "LAYER"},  {70, "2"},  {0, "LAYER"}, {2, "FROZEN"},
                           {62, "3"},    {70, "1"},     {0, "LAYER"}, {2, "OFF"},   {62, "-3"},
                           {70, "0"},    {0, "ENDTAB"}};
    const Groups visible = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}};
    struct Case {
        const char *name;
        Groups dropped;
    } cases[] = {
        {"frozen line", {{0, "LINE"}, {8, "FROZEN"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}}},
        {"paper space circle", {{0, "CIRCLE"}, {8, "0"}, {67, "1"}, {10, "0"}, {20, "0"}, {40, "2"}}},
        // Nodes that own memory of their own: it is released on the way.
        {"layer off path",
         {{0, "LWPOLYLINE"}, {8, "OFF"}, {90, "2"}, {10, "0"}, {20, "0"}, {10, "3"}, {20, "4"}}},
        {"frozen text", {{0, "TEXT"}, {8, "FROZEN"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "dropped"}}},
    };
    // Enough nodes to fill many chunks were each of them kept.
    constexpr int kDropped = 5000;
    ASSERT_GT(kDropped * qz::EntityNodeBytes(qz::kLine), 4 * qz::ModelArena::kFirstChunk);
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        const std::string bytes = Dxf(Concat({Section("TABLES", layers),
                                              Section("ENTITIES", Concat({Repeated(c.dropped, kDropped), visible})),
                                              {{0, "EOF"}}}));
        ParsedDrawing p(bytes, qz::EntitySet::kModern);
        ASSERT_EQ(p.result, 0) << c.name;
        EXPECT_EQ(p.Entities().size(), 1u) << c.name;
        EXPECT_LE(p.drawing->arena.ReservedBytes(), qz::ModelArena::kFirstChunk) << c.name;
    }
}

// Sections needing several chunks: a block, many lines, texts, inserts and
// polylines longer than one vertex block.
Groups ManyChunksSections() {
    Groups polyline = {{0, "POLYLINE"}, {8, "0"}, {66, "1"}};
    for (int i = 0; i < 2500; ++i)
        polyline = Concat({polyline, {{0, "VERTEX"}, {10, std::to_string(i)}, {20, std::to_string(i % 7)}}});
    polyline.push_back({0, "SEQEND"});
    const Groups line = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "9"}, {21, "3"}};
    const Groups text = {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "2"}, {1, "text"}};
    const Groups insert = {{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "4"}, {20, "4"}};
    const Groups block = Concat({{{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}},
                                 Repeated(line, 100), polyline, {{0, "ENDBLK"}}});
    const Groups entities = Concat({Repeated(line, 3500), Repeated(text, 500), Repeated(insert, 500),
                                    polyline, Repeated(line, 3500), polyline});
    return Concat({Section("BLOCKS", block), Section("ENTITIES", entities)});
}

std::string ManyChunksDrawing() { return Dxf(Concat({ManyChunksSections(), {{0, "EOF"}}})); }

TEST(ModelArena, MemoryRunningOutAnywhereInTheParseIsReportedAndLeavesNothing) {
    const std::string bytes = ManyChunksDrawing();
    for (qz::EntitySet set : {qz::EntitySet::kClassic, qz::EntitySet::kModern}) {
        const char *setName = set == qz::EntitySet::kClassic ? "classic" : "modern";
        long counted = 0;
        {
            qztest::LeakCheck leaks;
            ParsedDrawing whole(bytes, set, [&](bool before) {
                if (before)
                    QzFailAllocationAfter(0);  // counts from here
                else
                    counted = QzAllocationsCounted();
            });
            ASSERT_EQ(whole.result, 0) << setName;
            EXPECT_GT(whole.drawing->arena.ReservedBytes(), 2 * qz::ModelArena::kLargestChunk) << setName;
        }
        ASSERT_GE(counted, 3) << setName << ": the walk would miss the later chunks";
        for (long failAt = 1; failAt <= counted; ++failAt) {
            qztest::LeakCheck leaks;
            ParsedDrawing failing(bytes, set, [&](bool before) { QzFailAllocationAfter(before ? failAt : 0); });
            EXPECT_EQ(failing.result, qz::kNoMemory) << setName << ", allocation " << failAt << " failing";
        }
    }
}

TEST(ModelArena, GivesBackOnlyTheLastPieceAndOnlyOlderUnpinnedChunks) {
    qz::ModelArena arena;
    arena.SetPinning(true);
    auto *kept = static_cast<unsigned char *>(arena.Allocate(64, 8));
    arena.SetPinning(false);
    std::vector<unsigned char *> pieces;
    for (int i = 0; i < 400; ++i) pieces.push_back(static_cast<unsigned char *>(arena.Allocate(4096, 8)));

    // Only the piece carved last is taken back, and the next takes its place.
    EXPECT_FALSE(arena.GiveBackLast(pieces[398], 4096));
    ASSERT_TRUE(arena.GiveBackLast(pieces[399], 4096));
    EXPECT_EQ(arena.Allocate(4096, 8), pieces[399]);

    arena.Pin(pieces[100]);
    const size_t before = arena.ReservedBytes();
    arena.ReleaseBefore(pieces[399]);
    EXPECT_LT(arena.ReservedBytes(), before / 2);
    // The pinned chunks and the one holding the piece are still there.
    kept[63] = 1;
    pieces[100][4095] = 1;
    pieces[399][4095] = 1;
    // A piece the arena does not hold releases nothing.
    const size_t after = arena.ReservedBytes();
    unsigned char stranger[16];
    arena.ReleaseBefore(stranger);
    EXPECT_EQ(arena.ReservedBytes(), after);
}

// Model space before and after blocks, polylines longer than a vertex
// block, array INSERTs and TEXTs dropped for having no characters (their
// nodes taken back and carved again).
std::string OrderedReleaseDrawing() {
    const Groups empty = {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "2"}, {1, ""}};
    const Groups array = {{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "40"}, {20, "4"}, {50, "30"},
                          {70, "3"}, {71, "2"}, {44, "5"}, {45, "7"}};
    const Groups text = {{0, "TEXT"}, {8, "0"}, {10, "3"}, {20, "9"}, {40, "2"}, {1, "kept"}};
    const Groups more = Concat({Repeated(Concat({empty, text, array}), 300)});
    const Groups late = {{0, "BLOCK"}, {2, "LATE"}, {10, "0"}, {20, "0"}, {0, "CIRCLE"}, {8, "0"},
                         {10, "1"}, {20, "1"}, {40, "3"}, {0, "ENDBLK"}};
    const Groups tail = {{0, "INSERT"}, {8, "0"}, {2, "LATE"}, {10, "9"}, {20, "9"}};
    // LATE takes the model space read before it, several chunks, as every
    // block does; it is inserted before the arrays spend the pass's block
    // work.
    return Dxf(Concat({Section("ENTITIES", Concat({more, Repeated(text, 1500)})),
                       Section("BLOCKS", late), ManyChunksSections(),
                       Section("ENTITIES", Concat({tail, more})), {{0, "EOF"}}}));
}

std::vector<uint8_t> MetafileBits(HMETAFILE metafile) {
    std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
    GetMetaFileBitsEx(metafile, UINT(bits.size()), bits.data());
    DeleteMetaFile(metafile);
    return bits;
}

TEST(ModelArena, RecordingThatLetsGoOfTheDrawingKeepsTheMetafileAndGivesChunksBack) {
    const std::string bytes = OrderedReleaseDrawing();
    for (qz::EntitySet set : {qz::EntitySet::kClassic, qz::EntitySet::kModern}) {
        for (bool white : {false, true}) {
            SCOPED_TRACE(std::string(set == qz::EntitySet::kClassic ? "classic" : "modern") +
                         (white ? ", white" : ", black"));
            qztest::LeakCheck leaks;
            ParsedDrawing kept(bytes, set), released(bytes, set);
            ASSERT_EQ(kept.result, 0);
            ASSERT_EQ(released.result, 0);
            const size_t reserved = released.drawing->arena.ReservedBytes();
            ASSERT_GT(reserved, 3 * qz::ModelArena::kLargestChunk);
            const auto expected = MetafileBits(qz::RenderMetafile(kept.job, *kept.drawing, white));
            const auto bits = MetafileBits(qz::RenderMetafileReleasing(released.job, *released.drawing, white));
            EXPECT_EQ(bits, expected);
            EXPECT_EQ(released.drawing->entities, nullptr);
            // Left: the blocks' chunks, and the last entity's.
            EXPECT_LT(released.drawing->arena.ReservedBytes(), reserved * 3 / 4);
        }
    }
}

}  // namespace
