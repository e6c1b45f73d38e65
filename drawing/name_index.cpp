/*
 * Keeps a growable array that maps each name id to the last entry recorded under it, filled
 * strictly in entry order; when growth would overflow or memory fails, the array is freed and
 * entries set to -1, which halts later records and makes IndexCovers false.
 */
#include "drawing/name_index.h"

#include <cstdlib>

namespace qz {

NameIndex::~NameIndex() { std::free(slots); }

void ClearNameIndex(NameIndex &index) {
    std::free(index.slots);
    index.slots = nullptr;
    index.size = 0;
    index.entries = 0;
}

namespace {

void GiveUp(NameIndex &index) {
    ClearNameIndex(index);
    index.entries = -1;
}

}  // namespace

void IndexName(NameIndex &index, int32_t nameId, int32_t entry) {
    if (index.entries != entry) return;  // no longer covering the table
    if (nameId < 0) {
        index.entries = entry + 1;  // negative ids are searched for, never indexed
        return;
    }
    if (nameId >= index.size) {
        // Doubles from 64 until nameId fits: id 200 with size 0 gives 256.
        int64_t size = index.size ? index.size : 64;
        while (size <= nameId) size *= 2;
        if (size > INT32_MAX / int64_t(sizeof(int32_t))) return GiveUp(index);
        void *grown = std::realloc(index.slots, size_t(size) * sizeof(int32_t));
        if (!grown) return GiveUp(index);
        index.slots = static_cast<int32_t *>(grown);
        // New slots read -1, so ids not yet recorded look up as none.
        for (int64_t i = index.size; i < size; ++i) index.slots[i] = -1;
        index.size = static_cast<int32_t>(size);
    }
    index.slots[nameId] = entry;
    index.entries = entry + 1;
}

int32_t LookUpName(const NameIndex &index, int32_t nameId) {
    if (nameId < 0 || nameId >= index.size) return -1;
    return index.slots[nameId];
}

}  // namespace qz
