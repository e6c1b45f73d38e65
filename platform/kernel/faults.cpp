// Fault injection for tests: arm a countdown, and the allocation or GDI
// object creation it reaches fails as if the system had run out.
#include "platform/kernel/faults.h"

#include "platform/win32.h"

namespace qz::platform {
namespace {

struct Countdown {
    std::atomic<long> remaining{0};  // 0: not armed
    std::atomic<long> counted{0};

    void Arm(long n) {
        counted = 0;
        remaining = n;
    }
    bool Tick() {
        counted.fetch_add(1, std::memory_order_relaxed);
        long r = remaining.load(std::memory_order_relaxed);
        while (r > 0) {
            if (remaining.compare_exchange_weak(r, r - 1, std::memory_order_relaxed))
                return r == 1;
        }
        return false;
    }
};

Countdown allocations;
Countdown gdiObjects;
LiveCounts live;

}  // namespace

bool AllocationShouldFail() { return allocations.Tick(); }
bool GdiObjectShouldFail() { return gdiObjects.Tick(); }
LiveCounts &Live() { return live; }

}  // namespace qz::platform

using qz::platform::Live;

extern "C" {

void QzFailAllocationAfter(long n) { qz::platform::allocations.Arm(n); }
void QzFailGdiObjectAfter(long n) { qz::platform::gdiObjects.Arm(n); }
long QzAllocationsCounted(void) { return qz::platform::allocations.counted; }
long QzGdiObjectsCounted(void) { return qz::platform::gdiObjects.counted; }

QzResourceCounts QzGetResourceCounts(void) {
    QzResourceCounts c;
    c.globalBlocks = Live().globalBlocks;
    c.localBlocks = Live().localBlocks;
    c.openFiles = Live().openFiles;
    c.gdiObjects = Live().gdiObjects;
    c.deviceContexts = Live().deviceContexts;
    return c;
}

}  // extern "C"
