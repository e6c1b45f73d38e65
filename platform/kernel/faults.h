// Fault injection and live-object counts shared by the platform layer.
#pragma once

#include <atomic>

namespace qz::platform {

// True when the allocation being made now is the one a test asked to fail.
bool AllocationShouldFail();
// The same for GDI object creation.
bool GdiObjectShouldFail();

struct LiveCounts {
    std::atomic<long> globalBlocks{0};
    std::atomic<long> localBlocks{0};
    std::atomic<long> openFiles{0};
    std::atomic<long> gdiObjects{0};
    std::atomic<long> deviceContexts{0};
};
LiveCounts &Live();

}  // namespace qz::platform
