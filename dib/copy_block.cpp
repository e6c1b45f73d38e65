// Byte-for-byte copy of a global block, so a conversion that works in
// place can leave the caller's block untouched.
#include <cstring>

#include "dib/depth_conversions.h"
#include "dib/packed_dib.h"

namespace qz {

HGLOBAL CopyGlobalBlock(HGLOBAL block) {
    if (!block) return nullptr;
    SIZE_T size = GlobalSize(block);
    OwnedGlobal copy(AllocZeroedBlock(size));
    if (!copy) return nullptr;
    GlobalLockGuard from(block);
    GlobalLockGuard to(copy.get());
    if (!from || !to) return nullptr;
    std::memcpy(to.get(), from.get(), size);
    to.Release();
    return copy.Release();
}

}  // namespace qz
