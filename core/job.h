// TDXF: the job of one exported DXF call. It lives from the call's entry to
// its return: the progress callback, the caller's block for the stream
// forms, and the drawing's raster description, which it owns; nothing of it
// survives the call.
#pragma once

#include <cstdint>

#include "qzdxf.h"

namespace qz {

struct TDXF {
    ProgressCallback progress = nullptr;
    HGLOBAL memoryBlock = nullptr;      // stream forms: the caller's block; null: a file
    uint32_t memoryLength = 0;          // the data bytes the caller declared; 0: the whole block
    BITMAPINFO *drawingInfo = nullptr;  // locked movable block: header + 256 colours
    int32_t entityCount = 0;
    bool modernEntities = false;        // read the modern entity set (drawing.h: EntitySet)

    TDXF() = default;
    TDXF(const TDXF &) = delete;
    TDXF &operator=(const TDXF &) = delete;
    ~TDXF();
};

// The source name the stream forms hand down; the memory source ignores it.
inline constexpr const char *kMemorySourceName = "<memory>";

}  // namespace qz
