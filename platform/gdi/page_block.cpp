/*
 * Keeps a growable byte block in anonymous mapped pages. Extend hands out room at the end and
 * calls Reserve when capacity runs short; Reserve maps or remaps the pages, and Unmap releases
 * them. The bytes past the size are marked unused between calls.
 */
#include "platform/gdi/page_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/kernel/poison.h"

namespace qz::gdi {
namespace {

// The first mapping's size, so small blocks do not remap on each Extend.
constexpr size_t kFirstCapacity = size_t(16) << 10;

size_t RoundToPages(size_t bytes) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    return (bytes + page - 1) / page * page;
}

}  // namespace

PageBlock::PageBlock(std::span<const uint8_t> bytes) {
    // An empty span leaves the block unmapped.
    if (bytes.empty()) return;
    std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
}

PageBlock::~PageBlock() { Unmap(); }

PageBlock::PageBlock(PageBlock &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBlock &PageBlock::operator=(PageBlock &&other) noexcept {
    // Without this check, a self-move would unmap the pages it then keeps.
    if (this != &other) {
        Unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

uint8_t *PageBlock::Extend(size_t bytes) {
    // Compared as a difference so that size_ + bytes cannot overflow; size_ never exceeds
    // capacity_.
    if (bytes > capacity_ - size_) {
        // Rejects sizes where doubling the capacity could overflow.
        if (bytes > SIZE_MAX / 2 - size_) throw std::bad_alloc();
        Reserve(std::max({size_ + bytes, 2 * capacity_, kFirstCapacity}));
    }
    uint8_t *room = data_ + size_;
    MarkInUse(room, bytes);
    size_ += bytes;
    return room;
}

// Maps or remaps the block to at least `capacity` bytes; the bytes held
// keep their values, the rest is fresh zero pages.
void PageBlock::Reserve(size_t capacity) {
    capacity = RoundToPages(capacity);
    void *moved;
    if (data_) {
        // If mremap moves or frees the old pages, this keeps marks from staying on that range.
        MarkInUse(data_, capacity_);  // the pages take their poison nowhere
        moved = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            // On failure the old mapping stays, so its unused tail is marked again.
            MarkUnused(data_ + size_, capacity_ - size_);
            throw std::bad_alloc();
        }
    } else {
        moved = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved == MAP_FAILED) throw std::bad_alloc();
    }
    data_ = static_cast<uint8_t *>(moved);
    capacity_ = capacity;
    MarkUnused(data_ + size_, capacity_ - size_);
}

void PageBlock::Unmap() {
    if (!data_) return;
    MarkInUse(data_, capacity_);
    munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace qz::gdi
