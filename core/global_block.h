// Global memory blocks held by scopes: records kept in locked, zero-filled
// movable blocks, a scoped lock (GlobalLockGuard) and a block owned until it
// is handed over (OwnedGlobal). A scope that makes and fills a block holds
// both: the owner outlives the lock, so the block is unlocked before it is
// freed or handed back.
#pragma once

#include <cstdint>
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

// A movable zero-filled block of the given size, unlocked, or null when the
// size is past what a 32-bit host could address or the allocation fails.
inline HGLOBAL AllocZeroedBlock(uint64_t bytes) {
    if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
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

// Owns a global block until it is handed over (Release) or the scope ends.
class OwnedGlobal {
public:
    OwnedGlobal() = default;
    explicit OwnedGlobal(HGLOBAL h) : handle_(h) {}
    ~OwnedGlobal() {
        if (handle_) GlobalFree(handle_);
    }
    OwnedGlobal(const OwnedGlobal &) = delete;
    OwnedGlobal &operator=(const OwnedGlobal &) = delete;
    HGLOBAL get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HGLOBAL Release() {
        HGLOBAL h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    HGLOBAL handle_ = nullptr;
};

}  // namespace qz
