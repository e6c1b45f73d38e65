// Pouring one block's bytes into another under the other's handle. The
// owner's locks are let go for the resize (a locked movable block cannot
// move) and taken again, so the caller's bookkeeping stays as it was; only
// pointers it held into the old bytes are stale afterwards.
#include "dib/block_contents.h"

#include <cstring>

#include "core/global_block.h"

namespace qz {
namespace {

// Lets go of every lock on a movable block for a scope and takes them all
// again at its end.
class LocksSetAside {
public:
    explicit LocksSetAside(HGLOBAL block)
        : block_(block), locks_(GlobalFlags(block) & GMEM_LOCKCOUNT) {
        for (UINT i = 0; i < locks_; ++i) GlobalUnlock(block_);
    }
    ~LocksSetAside() {
        for (UINT i = 0; i < locks_; ++i) GlobalLock(block_);
    }
    LocksSetAside(const LocksSetAside &) = delete;
    LocksSetAside &operator=(const LocksSetAside &) = delete;

private:
    HGLOBAL block_;
    UINT locks_;
};

bool IsFixedBlock(HGLOBAL block) {
    GlobalLockGuard probe(block);
    // A fixed block's handle is its address.
    return probe && probe.get() == static_cast<void *>(block);
}

bool CopyInto(HGLOBAL owner, const void *bytes, SIZE_T size) {
    GlobalLockGuard target(owner);
    if (!target) return false;
    const SIZE_T ownerSize = GlobalSize(owner);
    std::memcpy(target.get(), bytes, size);
    std::memset(target.as<unsigned char>() + size, 0, ownerSize - size);
    return true;
}

}  // namespace

bool ReplaceBlockContents(HGLOBAL owner, HGLOBAL replacement) {
    if (!owner || !replacement || owner == replacement) return false;
    GlobalLockGuard source(replacement);
    if (!source) return false;
    const SIZE_T size = GlobalSize(replacement);
    if (IsFixedBlock(owner)) {
        // It cannot move, so it can only take a picture that fits.
        return GlobalSize(owner) >= size && CopyInto(owner, source.get(), size);
    }
    LocksSetAside aside(owner);
    if (GlobalReAlloc(owner, size, GMEM_MOVEABLE) != owner) return false;
    return CopyInto(owner, source.get(), size);
}

}  // namespace qz
