// The drawing's table of interned names: dense ids in first-seen order,
// preloaded with the DXF keywords the readers act on, each with a token.
#pragma once

#include <cstdint>

namespace qz {

struct DxfGroup;
struct NameTable;  // defined in name_table.cpp

// Keyword tokens (the group kinds 7 to 37).
enum Token : int32_t {
    kTokenSection = 7,
    kTokenEndsec = 8,
    kTokenHeader = 9,
    kTokenTables = 10,
    kTokenBlocks = 11,
    kTokenEntities = 12,
    kTokenAngdir = 13,
    kTokenTable = 14,
    kTokenEndtab = 15,
    kTokenAppid = 16,
    kTokenLtype = 17,
    kTokenByblock = 18,
    kTokenLayer = 19,
    kTokenStyle = 20,
    kTokenUcs = 21,
    kTokenView = 22,
    kTokenVport = 23,
    kTokenBlock = 24,
    kTokenEndblk = 25,
    kTokenLine = 26,
    kTokenPoint = 27,
    kTokenCircle = 28,
    kTokenArc = 29,
    kTokenTrace = 30,  // TRACE and 3DFACE
    kTokenSolid = 31,
    kTokenPolyline = 32,
    kTokenVertex = 33,
    kTokenSeqend = 34,
    kTokenInsert = 35,
    kTokenText = 36,
    kTokenEof = 37,
};

// The id TRACE always has: keyword ids are fixed by the preloading order.
// TRACE shares its token with 3DFACE but not its corner order.
constexpr int32_t kNameIdTrace = 20;

NameTable *CreateNameTable();
// The id of a name that is empty or could not be kept: it names nothing.
constexpr int32_t kNoNameId = -1;

// Finds or enters the name; writes the group's kind and value. 1 when the
// name was found or entered; 0 for an empty name, a reader without a table
// (*table null) or a table that cannot grow, and the group's id is then
// kNoNameId (its kind is left as it was).
int InternName(NameTable **table, const char *text, int32_t length, DxfGroup &group);
void FreeNameTable(NameTable *table);

// The name behind an id (for messages and tests); null for an unknown id.
const char *NameOf(const NameTable *table, int32_t id, int32_t *length);

}  // namespace qz
