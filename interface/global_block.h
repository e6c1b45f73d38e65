// Small helpers over global memory blocks: records kept in locked,
// zero-filled movable blocks, and a scoped lock.
#pragma once

#include <type_traits>

#include "platform/win32.h"

namespace qz {

// A zero-filled movable block holding one T, locked for the record's life.
// T must be a plain record for which all-zero bytes are its initial value.
template <class T> T *AllocLockedRecord() {
    static_assert(std::is_trivially_copyable_v<T>);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(T));
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    return static_cast<T *>(p);
}

// Unlocks and frees a record made by AllocLockedRecord (null is allowed).
inline void FreeLockedRecord(void *record) {
    if (!record) return;
    HGLOBAL h = GlobalHandle(record);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// Holds one lock on a global block for a scope.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL block)
        : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    ~GlobalLockGuard() {
        if (data_) GlobalUnlock(block_);
    }
    GlobalLockGuard(const GlobalLockGuard &) = delete;
    GlobalLockGuard &operator=(const GlobalLockGuard &) = delete;

    void *get() const { return data_; }
    template <class T> T *as() const { return static_cast<T *>(data_); }
    explicit operator bool() const { return data_ != nullptr; }
    // Gives the lock up early, e.g. before the block is freed or handed over.
    void Release() {
        if (data_) GlobalUnlock(block_);
        data_ = nullptr;
    }

private:
    HGLOBAL block_;
    void *data_;
};

}  // namespace qz
