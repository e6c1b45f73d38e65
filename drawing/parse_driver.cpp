// The parse driver: the top-level loop over sections, the entity-list
// reader shared by ENTITIES and block bodies, the BLOCKS reader and the
// release of a drawing with all it owns.
//
// While a block is read its entities go into the drawing's current list and
// boxes; at ENDBLK they move into the block record and the drawing's list
// and boxes start afresh. A block is counted only once its entities are
// read, so an INSERT finds only blocks defined before it.
#include <cstdlib>
#include <cstring>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/modern_entities.h"
#include "dxfinput/name_table.h"
#include "core/job.h"

namespace qz {
namespace {

constexpr int32_t kBlockTableStep = 10;

// Grows the block table so that index blockCount exists; new slots are zero.
// It grows by half again (at least one step), so a drawing of a million
// blocks copies the table O(n) times in all, not once per ten blocks.
bool MakeRoomForBlock(DxfDrawing &d) {
    if (d.blockCount + 1 < d.blockCapacity) return true;
    const int64_t step = d.blockCapacity / 2 > kBlockTableStep ? d.blockCapacity / 2 : kBlockTableStep;
    if (int64_t(d.blockCapacity) + step > INT32_MAX / int64_t(sizeof(BlockDef))) return false;
    const auto capacity = static_cast<int32_t>(d.blockCapacity + step);
    void *grown = std::realloc(d.blocks, size_t(capacity) * sizeof(BlockDef));
    if (!grown) return false;  // the old table stays and is released with the drawing
    d.blocks = static_cast<BlockDef *>(grown);
    std::memset(d.blocks + d.blockCapacity, 0,
                size_t(capacity - d.blockCapacity) * sizeof(BlockDef));
    d.blockCapacity = capacity;
    return true;
}

// Reads the BLOCK's own groups up to its first group 0.
int ReadBlockHeader(DxfDrawing &d, BlockDef &def) {
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        const DxfGroup &g = Group(d);
        switch (g.code) {
            case 0: return kParsed;
            case 2: def.name = GroupNameId(g); break;
            case 8: def.layer = FindLayer(d, GroupNameId(g)); break;
            case 10: def.baseX = g.value.real; break;
            case 20: def.baseY = g.value.real; break;
            default: break;
        }
    }
}

// Moves the drawing's current list and boxes into the block record.
void TakeBlockEntities(DxfDrawing &d, BlockDef &def) {
    def.tightBox = d.tightBox;
    def.coarseBox = d.coarseBox;
    def.entities = d.entities;
    d.tightBox = kEmptyBox;
    d.coarseBox = kEmptyBox;
    d.entities = nullptr;
    d.lastEntity = nullptr;
}

// The block records of paper space layouts (*Paper_Space, *Paper_Space0,
// ... in any case): the modern set keeps model space only.
bool IsPaperSpaceBlock(const DxfDrawing &d, int32_t nameId) {
    int32_t length = 0;
    const char *name = NameOf(d.reader.names, nameId, &length);
    static constexpr char kPrefix[] = "*paper_space";
    constexpr int32_t kPrefixLength = sizeof kPrefix - 1;
    if (!name || length < kPrefixLength) return false;
    for (int32_t i = 0; i < kPrefixLength; ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kPrefix[i]) return false;
    }
    return true;
}

int ReadBlock(TDXF &job, DxfDrawing &d) {
    if (!MakeRoomForBlock(d)) return kNoMemory;
    BlockDef &def = d.blocks[d.blockCount];
    def = BlockDef{-1, -1, 0.0, 0.0, kEmptyBox, kEmptyBox, nullptr};
    if (int r = ReadBlockHeader(d, def)) return r;
    if (Group(d).kind == kTokenEndblk) return kParsed;  // empty: the slot is used again
    d.reader.pushedBack = 1;
    // A block's nodes are read by every INSERT of it, to the end. The block
    // takes the current list, so model space read before it is pinned too.
    if (d.entities) d.arena.PinAll();
    d.arena.SetPinning(true);
    const int r = ReadEntityList(job, d);
    d.arena.SetPinning(false);
    TakeBlockEntities(d, def);
    if (r) return r;
    if (IsModern(d) && IsPaperSpaceBlock(d, def.name)) {
        FreeEntityList(d, def.entities);  // the slot is used again
        def.entities = nullptr;
    }
    if (def.entities) {
        IndexName(d.blockIndex, def.name, d.blockCount);
        ++d.blockCount;
    }
    return kParsed;
}

EntityReader ClassicReaderFor(int32_t token) {
    switch (token) {
        case kTokenLine: return ReadLine;
        case kTokenPoint: return ReadPoint;
        case kTokenCircle: return ReadCircle;
        case kTokenArc: return ReadArc;
        case kTokenTrace:
        case kTokenSolid: return ReadFace;
        case kTokenPolyline: return ReadPolyline;
        case kTokenInsert: return ReadInsert;
        case kTokenText: return ReadText;
        default: return nullptr;
    }
}

// The reader of the entity whose group 0 is current, or null when the
// drawing's entity set does not keep it.
EntityReader ReaderFor(const DxfDrawing &d, const DxfGroup &g) {
    if (g.kind == kTokenPolyline && IsModern(d)) return ReadModernPolyline;
    if (EntityReader read = ClassicReaderFor(g.kind)) return read;
    if (IsModern(d) && g.code == 0 && g.kind == kKindName) return ModernReaderFor(d, g.value.nameId);
    return nullptr;
}

// The last refill's byte count: 0 when the data simply ended, negative
// after a read error.
int32_t LastRefillCount(const GroupReader &reader) { return reader.filled; }

}  // namespace

int ParseDrawing(TDXF &job, DxfDrawing &d) {
    int r;
    for (;;) {
        r = ReadGroup(d.reader);
        if (r) break;
        if (Group(d).kind == kTokenSection) {
            r = ReadSection(job, d);
            if (r) break;
        }
        if (Group(d).kind == kTokenEof) break;
    }
    // Input that ends without an EOF group loads with what was read.
    if (r == kEmptyOrEnded && Group(d).kind != kTokenEof && LastRefillCount(d.reader) == 0)
        return kParsed;
    if (r) return r;
    // Boxes that are not proper finite boxes (negative radii, coordinates
    // beyond float range) make the drawing count as empty.
    if (!d.entities || !IsProperBox(d.tightBox) || !IsProperBox(d.coarseBox))
        return kEmptyOrEnded;
    return kParsed;
}

int ReadSection(TDXF &job, DxfDrawing &d) {
    if (int r = ReadGroup(d.reader)) return r;
    switch (Group(d).kind) {
        case kTokenHeader: return ReadHeaderSection(d);
        case kTokenTables: return ReadTablesSection(d);
        case kTokenBlocks: return ReadBlocksSection(job, d);
        case kTokenEntities: return ReadEntityList(job, d);
        default: return kParsed;
    }
}

int ReadEntityList(TDXF &job, DxfDrawing &d) {
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        ++job.entityCount;
        const DxfGroup &g = Group(d);
        if (g.kind == kTokenEndsec || g.kind == kTokenEndblk) return kParsed;
        int r = kParsed;
        if (EntityReader read = ReaderFor(d, g))
            r = read(d);
        else if (g.code == 0)
            r = SkipGroups(d.reader, -1);  // a kind the model does not keep
        if (r) return r;
    }
}

int ReadBlocksSection(TDXF &job, DxfDrawing &d) {
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        if (Group(d).kind == kTokenEndsec) return kParsed;
        if (Group(d).kind != kTokenBlock) continue;
        if (int r = ReadBlock(job, d)) return r;
    }
}

int FreeDrawing(DxfDrawing *d) {
    if (!d) return 0;
    FreeNameTable(d->reader.names);
    std::free(d->lineTypes);
    std::free(d->layers);
    for (int32_t i = 0; i < d->blockCapacity; ++i) ReleaseOwnedList(d->blocks[i].entities);
    std::free(d->blocks);
    ReleaseOwnedList(d->entities);
    delete d;  // the arena, and every node with it
    return 0;
}

}  // namespace qz
