// A global memory block made from bytes, which is how the tool hands
// pictures and drawings to the library: the DIB exports take the block's
// handle, the stream forms its locked first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace qzcli {

// Owns a movable block holding a copy of the bytes (at least one byte, so
// an empty input still has a block) until the scope ends or Release().
class GlobalBytes {
public:
    GlobalBytes(const void *bytes, size_t size)
        : block_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1)), size_(size) {
        if (!block_ || size == 0) return;
        if (void *p = GlobalLock(block_)) {
            std::memcpy(p, bytes, size);
            GlobalUnlock(block_);
        }
    }
    explicit GlobalBytes(const std::string &bytes) : GlobalBytes(bytes.data(), bytes.size()) {}
    explicit GlobalBytes(const std::vector<uint8_t> &bytes)
        : GlobalBytes(bytes.data(), bytes.size()) {}
    ~GlobalBytes() {
        if (locked_) GlobalUnlock(block_);
        if (block_) GlobalFree(block_);
    }
    GlobalBytes(const GlobalBytes &) = delete;
    GlobalBytes &operator=(const GlobalBytes &) = delete;

    HGLOBAL get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }
    DWORD size() const { return static_cast<DWORD>(size_); }
    // The locked first byte, for the stream forms; locked once and let go
    // at the end of the scope.
    const void *Locked() {
        if (!locked_ && block_) locked_ = GlobalLock(block_);
        return locked_;
    }
    // Hands the block over, unlocked; the caller frees it.
    HGLOBAL Release() {
        if (locked_) GlobalUnlock(block_);
        locked_ = nullptr;
        HGLOBAL h = block_;
        block_ = nullptr;
        return h;
    }

private:
    HGLOBAL block_;
    size_t size_;
    void *locked_ = nullptr;
};

// The bytes of a block, its whole GlobalSize; empty when it cannot be read.
inline std::string BytesOfBlock(HGLOBAL block) {
    std::string bytes;
    if (const void *p = block ? GlobalLock(block) : nullptr) {
        bytes.assign(static_cast<const char *>(p), GlobalSize(block));
        GlobalUnlock(block);
    }
    return bytes;
}

}  // namespace qzcli
