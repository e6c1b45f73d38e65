// The name table: every name the group reader meets gets a dense id, the
// same bytes always the same id, so the readers compare integers.
//
// Method: a chained hash (FNV-1a over the name's bytes) whose bucket array
// doubles whenever the entries outnumber the buckets, so chains stay short
// however many distinct names a drawing carries (a file may define a
// million blocks). Chains are linked by entry index, so the entry array can
// grow by reallocation without touching the links, and a rehash only
// relinks. Entries hold up to 16 bytes inline; a longer name also keeps its
// whole text in a side pool, so it is compared and found again in full.
// The table is preloaded with the keywords the readers act on, last row
// first, which gives them the ids 0 to 31 and their tokens.
//
// Names come in a rhythm: an entity's type, then its layer, then the next
// entity's type, mostly the same two as before. The two entries found last
// are tried first, by length and bytes, before the name is hashed.
#include "dxfinput/name_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dxfinput/group_reader.h"

namespace qz {
namespace {

constexpr uint32_t kFirstBucketCount = 256;  // a power of two
constexpr int32_t kGrowthStep = 128;
constexpr int32_t kInlineText = 16;
constexpr int32_t kNoEntry = -1;

struct Keyword {
    const char *name;
    int32_t token;
};

// The order fixes the keyword ids: the last row is entered first (id 0).
constexpr Keyword kKeywords[] = {
    {"ARC", kTokenArc},          {"EOF", kTokenEof},         {"UCS", kTokenUcs},
    {"LINE", kTokenLine},        {"TEXT", kTokenText},       {"VIEW", kTokenView},
    {"APPID", kTokenAppid},      {"BLOCK", kTokenBlock},     {"POINT", kTokenPoint},
    {"SOLID", kTokenSolid},      {"TABLE", kTokenTable},     {"TRACE", kTokenTrace},
    {"LTYPE", kTokenLtype},      {"LAYER", kTokenLayer},     {"STYLE", kTokenStyle},
    {"VPORT", kTokenVport},      {"3DFACE", kTokenTrace},    {"VERTEX", kTokenVertex},
    {"CIRCLE", kTokenCircle},    {"ENDBLK", kTokenEndblk},   {"ENDSEC", kTokenEndsec},
    {"ENDTAB", kTokenEndtab},    {"HEADER", kTokenHeader},   {"INSERT", kTokenInsert},
    {"TABLES", kTokenTables},    {"BLOCKS", kTokenBlocks},   {"SEQEND", kTokenSeqend},
    {"BYBLOCK", kTokenByblock},  {"SECTION", kTokenSection}, {"POLYLINE", kTokenPolyline},
    {"ENTITIES", kTokenEntities}, {"$ANGDIR", kTokenAngdir},
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 32);
static_assert(std::string_view(kKeywords[31 - kNameIdTrace].name) == "TRACE");

struct NameEntry {
    int32_t length;
    char text[kInlineText];  // zero-filled after a shorter name
    int32_t id;
    int32_t token;           // keyword token, or the kind the name was first entered with
    int32_t next;            // next entry of the same bucket, or kNoEntry
    int32_t longText;        // offset of the whole name in the pool when longer than 16 bytes
};

}  // namespace

struct NameTable {
    int32_t *buckets;      // bucketCount chain heads
    uint32_t bucketCount;  // a power of two
    int32_t nextId;
    int32_t count;
    int32_t capacity;
    NameEntry *entries;
    char *pool;  // whole texts of the names longer than 16 bytes
    size_t poolUsed;
    size_t poolCapacity;
    int32_t recent[2];  // the entries found or added last, newest first; kNoEntry if none
};

namespace {

uint32_t HashName(const char *text, int32_t length) {
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return hash;
}

int32_t &BucketOf(NameTable &t, uint32_t hash) { return t.buckets[hash & (t.bucketCount - 1)]; }

const char *EntryText(const NameTable &t, const NameEntry &e) {
    return e.longText == kNoEntry ? e.text : t.pool + e.longText;
}

bool Holds(const NameTable &t, const NameEntry &e, const char *text, int32_t length) {
    if (e.length != length) return false;
    if (length > kInlineText) return std::memcmp(t.pool + e.longText, text, size_t(length)) == 0;
    for (int32_t i = 0; i < length; ++i)  // names are short: a call to memcmp would outweigh them
        if (e.text[i] != text[i]) return false;
    return true;
}

int32_t FindEntry(NameTable &t, uint32_t hash, const char *text, int32_t length) {
    for (int32_t i = BucketOf(t, hash); i != kNoEntry; i = t.entries[i].next)
        if (Holds(t, t.entries[i], text, length)) return i;
    return kNoEntry;
}

// One of the two entries met last, or kNoEntry.
int32_t FindRecent(NameTable &t, const char *text, int32_t length) {
    for (int32_t i : t.recent)
        if (i != kNoEntry && Holds(t, t.entries[i], text, length)) return i;
    return kNoEntry;
}

void NoteRecent(NameTable &t, int32_t index) {
    if (t.recent[0] == index) return;
    t.recent[1] = t.recent[0];
    t.recent[0] = index;
}

// Grows by half again (at least one step), so entering n names copies
// O(n) entries in all.
bool GrowEntries(NameTable &t) {
    size_t step = size_t(t.capacity) / 2 > size_t(kGrowthStep) ? size_t(t.capacity) / 2 : size_t(kGrowthStep);
    size_t grown = size_t(t.capacity) + step;
    if (grown > size_t(INT32_MAX)) return false;
    auto *entries = static_cast<NameEntry *>(std::realloc(t.entries, grown * sizeof(NameEntry)));
    if (!entries) return false;
    t.entries = entries;
    t.capacity = static_cast<int32_t>(grown);
    return true;
}

// Doubles the bucket array and relinks every entry. Without memory the
// table keeps its buckets: lookups stay correct, only slower.
void GrowBuckets(NameTable &t) {
    if (t.bucketCount > (UINT32_MAX >> 2)) return;
    const uint32_t count = t.bucketCount * 2;
    auto *buckets = static_cast<int32_t *>(std::malloc(count * sizeof(int32_t)));
    if (!buckets) return;
    std::free(t.buckets);
    t.buckets = buckets;
    t.bucketCount = count;
    for (uint32_t b = 0; b < count; ++b) t.buckets[b] = kNoEntry;
    for (int32_t i = 0; i < t.count; ++i) {
        NameEntry &e = t.entries[i];
        int32_t &head = BucketOf(t, HashName(EntryText(t, e), e.length));
        e.next = head;
        head = i;
    }
}

// Copies a long name into the pool; its offset, or kNoEntry without memory.
int64_t StoreLongText(NameTable &t, const char *text, int32_t length) {
    size_t needed = t.poolUsed + size_t(length);
    if (needed > size_t(INT32_MAX)) return kNoEntry;
    if (needed > t.poolCapacity) {
        size_t grown = t.poolCapacity ? t.poolCapacity : 1024;
        while (grown < needed) grown *= 2;
        auto *pool = static_cast<char *>(std::realloc(t.pool, grown));
        if (!pool) return kNoEntry;
        t.pool = pool;
        t.poolCapacity = grown;
    }
    std::memcpy(t.pool + t.poolUsed, text, size_t(length));
    int64_t offset = static_cast<int64_t>(t.poolUsed);
    t.poolUsed = needed;
    return offset;
}

}  // namespace

NameTable *CreateNameTable() {
    auto *t = static_cast<NameTable *>(std::calloc(1, sizeof(NameTable)));
    if (!t) return nullptr;
    t->entries = static_cast<NameEntry *>(std::malloc(kGrowthStep * sizeof(NameEntry)));
    t->buckets = static_cast<int32_t *>(std::malloc(kFirstBucketCount * sizeof(int32_t)));
    if (!t->entries || !t->buckets) {
        std::free(t->entries);
        std::free(t->buckets);
        std::free(t);
        return nullptr;
    }
    t->bucketCount = kFirstBucketCount;
    t->recent[0] = t->recent[1] = kNoEntry;
    for (uint32_t b = 0; b < kFirstBucketCount; ++b) t->buckets[b] = kNoEntry;
    t->capacity = kGrowthStep;
    for (int row = 31; row >= 0; --row) {
        DxfGroup group;
        group.kind = kKeywords[row].token;
        const char *name = kKeywords[row].name;
        InternName(&t, name, static_cast<int32_t>(std::strlen(name)), group);
    }
    return t;
}

int InternName(NameTable **table, const char *text, int32_t length, DxfGroup &group) {
    // Until found or entered, the group names nothing: its value must not
    // be whatever the group before it held.
    group.value.nameId = kNoNameId;
    if (length <= 0 || !*table) return 0;
    NameTable &t = **table;
    int32_t found = FindRecent(t, text, length);
    uint32_t hash = 0;  // needed only when the name is not one of the recent two
    if (found == kNoEntry) {
        hash = HashName(text, length);
        found = FindEntry(t, hash, text, length);
    }
    if (found != kNoEntry) {
        NoteRecent(t, found);
        group.kind = t.entries[found].token;
        group.value.nameId = t.entries[found].id;
        return 1;
    }
    if (t.count == t.capacity && !GrowEntries(t)) return 0;
    int64_t longText = kNoEntry;
    if (length > kInlineText) {
        longText = StoreLongText(t, text, length);
        if (longText == kNoEntry) return 0;
    }
    int32_t index = t.count++;
    NameEntry &e = t.entries[index];
    e.length = length;
    std::memset(e.text, 0, sizeof e.text);
    std::memcpy(e.text, text, size_t(length < kInlineText ? length : kInlineText));
    e.longText = static_cast<int32_t>(longText);
    e.token = group.kind & 0xFF;
    e.id = t.nextId++;
    int32_t &head = BucketOf(t, hash);
    e.next = head;
    head = index;
    group.value.nameId = e.id;
    NoteRecent(t, index);
    if (uint32_t(t.count) > t.bucketCount) GrowBuckets(t);
    return 1;
}

void FreeNameTable(NameTable *table) {
    if (!table) return;
    std::free(table->pool);
    std::free(table->buckets);
    std::free(table->entries);
    std::free(table);
}

const char *NameOf(const NameTable *table, int32_t id, int32_t *length) {
    // Ids equal entry indices: every entry gets the next id as it is added.
    if (!table || id < 0 || id >= table->count) return nullptr;
    const NameEntry &e = table->entries[id];
    if (length) *length = e.length;
    return EntryText(*table, e);
}

}  // namespace qz
