// Lookups by name id in constant time. Name ids are dense (the name table
// hands them out in first-seen order), so an array indexed by id holding
// the last entry of that name answers "search from the last entry to the
// first" in one step, and its size is bounded by the number of names.
#pragma once

#include <cstdint>

namespace qz {

struct NameIndex {
    int32_t *slots = nullptr;  // entry index by name id, -1 for none
    int32_t size = 0;          // ids below size have a slot
    int32_t entries = 0;       // how many entries the index covers; -1 after running out of memory

    NameIndex() = default;
    NameIndex(const NameIndex &) = delete;
    NameIndex &operator=(const NameIndex &) = delete;
    ~NameIndex();
};

// Forgets every entry; the index then covers an empty table.
void ClearNameIndex(NameIndex &index);
// Records entry number `entry` (the next one: entries == entry) under nameId;
// a later entry wins. When memory runs out the index stops covering its
// table and lookups fall back to searching.
void IndexName(NameIndex &index, int32_t nameId, int32_t entry);
// Whether the index answers for a table of `count` entries and this id.
inline bool IndexCovers(const NameIndex &index, int32_t count, int32_t nameId) {
    return index.entries == count && nameId >= 0;
}
// The last entry named nameId, or -1.
int32_t LookUpName(const NameIndex &index, int32_t nameId);

}  // namespace qz
