// The bytes of one drawing as a loader gathers them: appended in whatever
// pieces the host hands over, kept in one movable global block so the
// library's memory source reads them in place, and bounded so that a host
// streaming endless bytes is refused instead of exhausting memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace qzpixbuf {

// Drawings larger than this are refused: the library's sources address
// at most 2 GiB, and a picture loader has no business holding more.
inline constexpr size_t kMaxGatheredBytes = size_t(1) << 30;

class GatheredBytes {
public:
    enum class Append { kOk, kTooLarge, kNoMemory };

    GatheredBytes() = default;
    ~GatheredBytes();
    GatheredBytes(const GatheredBytes &) = delete;
    GatheredBytes &operator=(const GatheredBytes &) = delete;

    Append Add(const void *data, size_t count);
    size_t size() const { return size_; }
    // The block holding size() bytes (larger than them); null while empty.
    HGLOBAL block() const { return block_; }
    // The first count bytes (at most size()) copied into out.
    size_t Peek(void *out, size_t count) const;

private:
    bool Reserve(size_t needed);

    HGLOBAL block_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace qzpixbuf
