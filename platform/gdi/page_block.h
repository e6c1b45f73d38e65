// A block of bytes that grows at its end without being copied: the bytes
// a metafile is recorded into, then handed whole to the metafile object.
//
// The block is a mapping of the system's zero-filled pages. Growing it asks
// the system to remap the same pages at a larger size (moving them, if need
// be, by rewriting page tables rather than bytes), so a metafile of many
// megabytes is never copied while it grows, and never touched twice: a
// heap vector doubling its storage copies every byte it holds at each
// step, and gathering chunks to join at the end writes every page twice.
// Room added at the end is new pages, hence already zero.
//
// Capacity doubles, so growing costs a logarithmic number of remappings;
// pages not yet written take no memory. A failed mapping throws
// std::bad_alloc, as a vector would.
//
// Under AddressSanitizer the capacity beyond the size is poisoned, so a
// read past the recorded bytes is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz::gdi {

class PageBlock {
public:
    PageBlock() = default;
    // A block holding a copy of `bytes`.
    explicit PageBlock(std::span<const uint8_t> bytes);
    ~PageBlock();
    PageBlock(PageBlock &&other) noexcept;
    PageBlock &operator=(PageBlock &&other) noexcept;
    PageBlock(const PageBlock &) = delete;
    PageBlock &operator=(const PageBlock &) = delete;

    // `bytes` more at the end, zero-filled; where they begin. Pointers into
    // the block are valid until the next Extend.
    uint8_t *Extend(size_t bytes);

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    void Reserve(size_t capacity);
    void Unmap();

    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace qz::gdi
