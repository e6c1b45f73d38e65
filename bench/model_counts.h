// Sizes the drawing benchmarks report their rates against: the bytes of
// the input file and the nodes of the parsed model (blocks included).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "drawing/drawing.h"

namespace benchcount {

inline size_t FileSize(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? size_t(in.tellg()) : 0;
}

inline int64_t CountList(const qz::EntityNode *n) {
    int64_t count = 0;
    for (; n; n = n->next) ++count;
    return count;
}

inline int64_t CountEntities(const qz::DxfDrawing &d) {
    int64_t count = CountList(d.entities);
    for (int32_t i = 0; i < d.blockCapacity; ++i) count += CountList(d.blocks[i].entities);
    return count;
}

}  // namespace benchcount
