// HEADER and TABLES sections. From the header the classic set reads only
// $ANGDIR (the direction ARC angles are read in), the modern set a few more
// variables; of the tables only LTYPE and LAYER are kept. A table's kind is that of its first entry. The count a table
// announces in group 70 is only a hint for the first allocation: writers of
// newer drawings leave entries such as BYBLOCK, BYLAYER and CONTINUOUS out
// of it, so the arrays grow by doubling and every entry is kept.
#include <cstdlib>
#include <cstring>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/text_codes.h"
#include "dxfinput/name_table.h"

namespace qz {
namespace {

// First allocation for a table: the announced count, but never a huge block
// on the strength of one number in the file.
constexpr int32_t kLargestFirstAllocation = 256;

// Makes room for entry index `used`; false when memory runs out.
template <class T> bool GrowTable(T *&table, int32_t &capacity, int32_t used) {
    if (used < capacity) return true;
    const int64_t wanted = capacity < 8 ? 8 : int64_t(capacity) * 2;
    if (wanted > INT32_MAX / int64_t(sizeof(T))) return false;
    void *grown = std::realloc(table, size_t(wanted) * sizeof(T));
    if (!grown) return false;
    table = static_cast<T *>(grown);
    capacity = static_cast<int32_t>(wanted);
    return true;
}

template <class T> T *AllocateTable(int32_t announced, int32_t &capacity) {
    capacity = announced < kLargestFirstAllocation ? announced : kLargestFirstAllocation;
    if (capacity < 1) capacity = 8;  // a count of 0 or less that entries follow
    auto *table = static_cast<T *>(std::malloc(size_t(capacity) * sizeof(T)));
    if (!table) capacity = 0;
    return table;
}

// Walks LTYPE entries from the current (first entry's) group 0 to ENDTAB.
int ReadLineTypeTable(DxfDrawing &d, int32_t announced) {
    int32_t capacity = 0;
    auto *table = AllocateTable<LineTypeEntry>(announced, capacity);
    if (!table) return kNoMemory;
    std::free(d.lineTypes);  // a later table replaces an earlier one
    ClearNameIndex(d.lineTypeIndex);
    d.lineTypes = table;
    d.lineTypeCapacity = capacity;
    d.lineTypeCount = 0;
    int32_t dashesSeen = 0;
    LineTypeEntry *entry = nullptr;
    for (;;) {
        const DxfGroup &g = Group(d);
        if (g.kind == kTokenEndtab) {
            for (int32_t i = 0; i < d.lineTypeCount; ++i)
                IndexName(d.lineTypeIndex, d.lineTypes[i].name, i);
            return kParsed;
        }
        if (g.code == 0 && g.kind == kTokenLtype) {
            if (!GrowTable(d.lineTypes, d.lineTypeCapacity, d.lineTypeCount)) return kNoMemory;
            entry = &d.lineTypes[d.lineTypeCount++];
            *entry = LineTypeEntry{-1, 0, 0.0, {}, 0};
            dashesSeen = 0;
        } else if (entry) {
            switch (g.code) {
                case 2: entry->name = GroupNameId(g); break;
                case 40: entry->patternLength = g.value.real; break;
                case 73: entry->dashCount = g.value.integer; break;
                case 49:
                    if (dashesSeen < kMostDashes) entry->dashLengths[dashesSeen++] = g.value.real;
                    entry->dashesRead = dashesSeen;
                    break;
                default: break;
            }
        }
        if (int r = ReadGroup(d.reader)) return r;
    }
}

int ReadLayerTable(DxfDrawing &d, int32_t announced) {
    int32_t capacity = 0;
    auto *table = AllocateTable<LayerEntry>(announced, capacity);
    if (!table) return kNoMemory;
    std::free(d.layers);
    ClearNameIndex(d.layerIndex);
    d.layers = table;
    d.layerCapacity = capacity;
    d.layerCount = 0;
    LayerEntry *entry = nullptr;
    for (;;) {
        const DxfGroup &g = Group(d);
        if (g.kind == kTokenEndtab) {
            for (int32_t i = 0; i < d.layerCount; ++i)
                IndexName(d.layerIndex, d.layers[i].name, i);
            return kParsed;
        }
        if (g.code == 0 && g.kind == kTokenLayer) {
            if (!GrowTable(d.layers, d.layerCapacity, d.layerCount)) return kNoMemory;
            entry = &d.layers[d.layerCount++];
            *entry = LayerEntry{-1, 7, -1, 0, kNoTrueColour, -3};
        } else if (entry) {
            switch (g.code) {
                case 2: entry->name = GroupNameId(g); break;
                case 62: entry->colour = g.value.integer; break;
                case 6: entry->lineType = FindLineType(d, GroupNameId(g)); break;
                case 70: entry->flags = g.value.integer; break;
                case 370: entry->lineWeight = g.value.integer; break;
                case 420: entry->trueColour = static_cast<uint32_t>(g.value.integer) & 0xFFFFFF; break;
                default: break;
            }
        }
        if (int r = ReadGroup(d.reader)) return r;
    }
}

// One TABLE, from just after its TABLE group to just after its ENDTAB.
int ReadTable(DxfDrawing &d) {
    int32_t announced = 0;
    do {
        if (int r = ReadGroup(d.reader)) return r;
        if (Group(d).code == 70) announced = Group(d).value.integer;
    } while (Group(d).code != 0);
    if (Group(d).kind == kTokenEndtab) return kParsed;  // an empty table
    if (IsModern(d) && Group(d).kind == kTokenStyle) return ReadStyleTable(d);
    // The modern set reads every entry whatever the count says: newer
    // writers put 0 there.
    if (announced > 0 || IsModern(d)) {
        if (Group(d).kind == kTokenLtype) return ReadLineTypeTable(d, announced);
        if (Group(d).kind == kTokenLayer) return ReadLayerTable(d, announced);
    }
    return SkipGroups(d.reader, kTokenEndtab);
}

}  // namespace

namespace {

int32_t InternedId(DxfDrawing &d, const char *name) {
    DxfGroup g;
    g.kind = kKindVariable;
    return InternName(&d.reader.names, name, static_cast<int32_t>(std::strlen(name)), g)
               ? g.value.nameId
               : -1;
}

// The modern set's header: $ANGDIR, $LTSCALE (line type pattern scale),
// $LWDISPLAY (whether lineweights show), $DIMASZ times $DIMSCALE (the
// size of leader arrowheads), and $ACADVER and $DWGCODEPAGE (how text is
// encoded); each variable's value is the group after its group 9.
int ReadModernHeader(DxfDrawing &d) {
    const int32_t ltScale = InternedId(d, "$LTSCALE");
    const int32_t lwDisplay = InternedId(d, "$LWDISPLAY");
    const int32_t arrowSize = InternedId(d, "$DIMASZ");
    const int32_t dimScale = InternedId(d, "$DIMSCALE");
    const int32_t version = InternedId(d, "$ACADVER");
    const int32_t codePage = InternedId(d, "$DWGCODEPAGE");
    double arrow = 0.18, scale = 1.0;
    int32_t variable = -1;
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        const DxfGroup &g = Group(d);
        if (g.kind == kTokenEndsec) {
            d.arrowSize = arrow * scale;
            return kParsed;
        }
        if (g.code == 9) {
            variable = g.kind == kTokenAngdir ? -2 : g.value.nameId;
            continue;
        }
        if (variable == -2) {
            if (g.kind != kKindInteger) return kBadAngdir;
            d.counterClockwise = g.value.integer == 0 ? 1 : 0;
        } else if (variable == ltScale && g.kind == kKindReal && g.value.real > 0.0) {
            d.lineTypeScale = g.value.real;
        } else if (variable == arrowSize && g.kind == kKindReal && g.value.real >= 0.0) {
            arrow = g.value.real;
        } else if (variable == dimScale && g.kind == kKindReal && g.value.real > 0.0) {
            scale = g.value.real;
        } else if (variable == lwDisplay && g.kind == kKindInteger) {
            d.lineWeightDisplay = g.value.integer;
        } else if (variable == version && g.kind == kKindText && g.value.text) {
            d.utf8Text = VersionHoldsUtf8(g.value.text);
        } else if (variable == codePage && g.kind == kKindText && g.value.text) {
            d.codePage = CodePageNamed(g.value.text);
        }
        variable = -1;
    }
}

}  // namespace

int ReadHeaderSection(DxfDrawing &d) {
    if (IsModern(d)) return ReadModernHeader(d);
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        if (Group(d).kind == kTokenEndsec) return kParsed;
        if (Group(d).kind != kTokenAngdir) continue;
        if (int r = ReadGroup(d.reader)) return r;
        if (Group(d).kind != kKindInteger) return kBadAngdir;
        d.counterClockwise = Group(d).value.integer == 0 ? 1 : 0;
        return SkipGroups(d.reader, kTokenEndsec);
    }
}

int ReadTablesSection(DxfDrawing &d) {
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        if (Group(d).kind == kTokenEndsec) return kParsed;
        if (Group(d).kind != kTokenTable) continue;
        if (int r = ReadTable(d)) return r;
    }
}

int32_t FindLineType(const DxfDrawing &d, int32_t nameId) {
    if (IndexCovers(d.lineTypeIndex, d.lineTypeCount, nameId)) {
        const int32_t i = LookUpName(d.lineTypeIndex, nameId);
        return i >= 0 ? i : kUnknownLineType;
    }
    for (int32_t i = d.lineTypeCount - 1; i >= 0; --i)
        if (d.lineTypes[i].name == nameId) return i;
    return kUnknownLineType;
}

int32_t FindLayer(const DxfDrawing &d, int32_t nameId) {
    if (IndexCovers(d.layerIndex, d.layerCount, nameId)) {
        const int32_t i = LookUpName(d.layerIndex, nameId);
        return i >= 0 ? i : kNoLayer;
    }
    for (int32_t i = d.layerCount - 1; i >= 0; --i)
        if (d.layers[i].name == nameId) return i;
    return kNoLayer;
}

}  // namespace qz
