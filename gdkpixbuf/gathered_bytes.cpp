// Gathering grows the block geometrically (doubling from 64 KiB, capped at
// the bound), so n bytes handed over in pieces of any size cost O(n) copies.
#include "gdkpixbuf/gathered_bytes.h"

#include <algorithm>
#include <cstring>

#include "core/global_block.h"

namespace qzpixbuf {
namespace {

constexpr size_t kFirstCapacity = size_t(64) << 10;

}  // namespace

GatheredBytes::~GatheredBytes() {
    if (block_) GlobalFree(block_);
}

bool GatheredBytes::Reserve(size_t needed) {
    if (needed <= capacity_) return true;
    size_t grown = std::max(kFirstCapacity, capacity_);
    while (grown < needed) grown = grown > kMaxGatheredBytes / 2 ? kMaxGatheredBytes : grown * 2;
    HGLOBAL h = block_ ? GlobalReAlloc(block_, grown, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, grown);
    if (!h) return false;
    block_ = h;
    capacity_ = grown;
    return true;
}

GatheredBytes::Append GatheredBytes::Add(const void *data, size_t count) {
    if (count == 0) return Append::kOk;
    if (count > kMaxGatheredBytes - size_) return Append::kTooLarge;
    if (!Reserve(size_ + count)) return Append::kNoMemory;
    qz::GlobalLockGuard lock(block_);
    if (!lock) return Append::kNoMemory;
    std::memcpy(lock.as<unsigned char>() + size_, data, count);
    size_ += count;
    return Append::kOk;
}

size_t GatheredBytes::Peek(void *out, size_t count) const {
    count = std::min(count, size_);
    if (count == 0) return 0;
    qz::GlobalLockGuard lock(block_);
    if (!lock) return 0;
    std::memcpy(out, lock.get(), count);
    return count;
}

}  // namespace qzpixbuf
