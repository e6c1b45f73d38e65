// Opening a drawing over a byte source: the binary sentinel decides the
// form, the name table and the read window are set up, and in the text
// form the first line's break tells how many bytes end every line.
#include <cstring>
#include <new>

#include "drawing/drawing.h"
#include "drawing/modern_entities.h"
#include "dxfinput/name_table.h"
#include "dxfinput/source.h"

namespace qz {

DxfDrawing *OpenDrawing(DxfSource *source, EntitySet set) {
    auto *drawing = new (std::nothrow) DxfDrawing{};
    if (!drawing) return nullptr;
    drawing->entitySet = set;
    drawing->reader.exactReals = set == EntitySet::kModern;
    drawing->reader.textOfCode3 = set == EntitySet::kModern;
    drawing->reader.names = CreateNameTable();
    if (!drawing->reader.names || (set == EntitySet::kModern && !InternModernNames(*drawing))) {
        FreeNameTable(drawing->reader.names);
        delete drawing;
        return nullptr;
    }
    char head[kBinarySentinelLength];
    const int32_t got = ReadSource(source, head, sizeof head);
    const bool binary = got == kBinarySentinelLength &&
                        std::memcmp(head, kBinarySentinel, kBinarySentinelLength) == 0;
    if (!binary && got > 0) SeekSource(source, -got, 1);
    InitWindow(drawing->reader, source, binary);
    drawing->coarseBox = kEmptyBox;
    drawing->tightBox = kEmptyBox;
    drawing->counterClockwise = 1;
    if (!binary) drawing->reader.terminatorWidth = MeasureTerminatorWidth(drawing->reader);
    return drawing;
}

int32_t CurrentLine(const DxfDrawing *drawing) {
    return drawing ? drawing->reader.group.line : 0;
}

}  // namespace qz
