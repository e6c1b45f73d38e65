// The name table: keyword tokens and ids, dense ids for other names,
// growth, long names.
#include "dxfinput/name_table.h"

#include <string>
#include <vector>

#include "dxfinput/group_reader.h"
#include "support.h"

namespace {

using qz::DxfGroup;

class NameTableTest : public testing::Test {
protected:
    void SetUp() override { table = qz::CreateNameTable(); ASSERT_NE(table, nullptr); }
    void TearDown() override { qz::FreeNameTable(table); }

    // Interns the name from a group of the given kind; the group afterwards.
    DxfGroup Intern(const std::string &name, int32_t kind = qz::kKindName, int *result = nullptr) {
        DxfGroup g;
        g.kind = kind;
        g.value.nameId = -7;
        int r = qz::InternName(&table, name.data(), static_cast<int32_t>(name.size()), g);
        if (result) *result = r;
        return g;
    }

    qz::NameTable *table = nullptr;
};

TEST_F(NameTableTest, KeywordsCarryTheirTokensAndIdsFromTheLastRowFirst) {
    const std::vector<std::pair<const char *, int32_t>> rows = {
        {"ARC", 29},    {"EOF", 37},     {"UCS", 21},     {"LINE", 26},     {"TEXT", 36},
        {"VIEW", 22},   {"APPID", 16},   {"BLOCK", 24},   {"POINT", 27},    {"SOLID", 31},
        {"TABLE", 14},  {"TRACE", 30},   {"LTYPE", 17},   {"LAYER", 19},    {"STYLE", 20},
        {"VPORT", 23},  {"3DFACE", 30},  {"VERTEX", 33},  {"CIRCLE", 28},   {"ENDBLK", 25},
        {"ENDSEC", 8},  {"ENDTAB", 15},  {"HEADER", 9},   {"INSERT", 35},   {"TABLES", 10},
        {"BLOCKS", 11}, {"SEQEND", 34},  {"BYBLOCK", 18}, {"SECTION", 7},   {"POLYLINE", 32},
        {"ENTITIES", 12}, {"$ANGDIR", 13},
    };
    for (size_t row = 0; row < rows.size(); ++row) {
        DxfGroup g = Intern(rows[row].first, qz::kKindVariable);
        EXPECT_EQ(g.kind, rows[row].second) << rows[row].first;
        EXPECT_EQ(g.value.nameId, static_cast<int32_t>(31 - row)) << rows[row].first;
    }
}

TEST_F(NameTableTest, OrdinaryNamesGetDenseIdsAndKeepTheirFirstKind) {
    DxfGroup first = Intern("WALLS", qz::kKindName);
    EXPECT_EQ(first.kind, qz::kKindName);
    EXPECT_EQ(first.value.nameId, 32);
    EXPECT_EQ(Intern("$EXTMIN", qz::kKindVariable).value.nameId, 33);
    // Seen again from a group of another kind: the id and the first kind.
    DxfGroup again = Intern("WALLS", qz::kKindVariable);
    EXPECT_EQ(again.kind, qz::kKindName);
    EXPECT_EQ(again.value.nameId, 32);
    EXPECT_EQ(Intern("$EXTMIN", qz::kKindName).kind, qz::kKindVariable);
}

TEST_F(NameTableTest, NamesAreComparedByteForByteWithCase) {
    for (const char *name : {"section", "Section", "LAYER ", " LAYER", "LAYE"}) {
        DxfGroup g = Intern(name);
        EXPECT_EQ(g.kind, qz::kKindName) << '"' << name << '"';
        EXPECT_GE(g.value.nameId, 32) << '"' << name << '"';
    }
    EXPECT_EQ(Intern("LAYER").kind, qz::kTokenLayer);
}

TEST_F(NameTableTest, GrowthKeepsEveryIdAndLookup) {
    // 96 ordinary names fill the 128 entries; the 97th makes the table grow.
    std::vector<int32_t> ids;
    for (int i = 0; i < 300; ++i) ids.push_back(Intern("L" + std::to_string(i)).value.nameId);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(ids[i], 32 + i);
        EXPECT_EQ(Intern("L" + std::to_string(i), qz::kKindVariable).value.nameId, 32 + i);
    }
    EXPECT_EQ(Intern("ENDSEC").value.nameId, 11);
}

TEST_F(NameTableTest, NamesOf16BytesAndLongerKeepOneIdEach) {
    const std::string sixteen = "ABCDEFGHIJKLMNOP";
    const std::string seventeen = sixteen + "Q";
    const std::string otherSeventeen = sixteen + "R";  // same first 16 bytes
    const std::string long300(300, 'W');
    const std::string longNames[] = {sixteen, seventeen, otherSeventeen, long300};
    std::vector<int32_t> ids;
    for (const auto &name : longNames) ids.push_back(Intern(name).value.nameId);
    EXPECT_EQ(ids, (std::vector<int32_t>{32, 33, 34, 35}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Intern(longNames[i]).value.nameId, ids[i]);
        int32_t length = 0;
        const char *text = qz::NameOf(table, ids[i], &length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, size_t(length)), longNames[i]);
    }
    EXPECT_EQ(qz::NameOf(table, 36, nullptr), nullptr);
    EXPECT_EQ(qz::NameOf(table, -1, nullptr), nullptr);
}

// An empty name is not entered and names nothing: the group's id must not
// be what the group before it held, which a reader would take for a name.
TEST_F(NameTableTest, AnEmptyNameIsNotEnteredAndNamesNothing) {
    int result = 1;
    DxfGroup g = Intern("", qz::kKindName, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g.kind, qz::kKindName);
    EXPECT_EQ(g.value.nameId, qz::kNoNameId);
    EXPECT_EQ(Intern("NEXT").value.nameId, 32);
}

}  // namespace
