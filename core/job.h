// TDXF: the job of one exported DXF call. It lives from the call's entry to
// its return and owns the memory source record and the drawing's raster
// description; nothing of it survives the call.
#pragma once

#include <cstdint>

#include "qzdxf.h"

namespace qz {

struct DxfSource;

struct TDXF {
    ProgressCallback progress = nullptr;
    DxfSource *memorySource = nullptr;  // locked movable block; null in file mode
    BITMAPINFO *drawingInfo = nullptr;  // locked movable block: header + 256 colours
    int16_t memoryMode = 0;
    int16_t memoryHasData = 0;
    int32_t entityCount = 0;

    TDXF() = default;
    TDXF(const TDXF &) = delete;
    TDXF &operator=(const TDXF &) = delete;
    ~TDXF();
};

// The source name the stream forms hand down; the memory source ignores it.
inline constexpr const char *kMemorySourceName = "<memory>";

}  // namespace qz
