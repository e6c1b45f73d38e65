// Global and local memory blocks with handles, lock counts and the reverse
// lookup from any address inside a block to its handle.
//
// A movable block is named by a handle that is not a pointer: a serial
// number in a range no heap address reaches, so that a host which treats
// the handle as memory fails at once instead of scribbling. A fixed block's
// handle is its address, as on Windows. One registry, guarded by one mutex,
// maps handles to blocks and block addresses back to handles; the calls are
// rare next to the work done inside the blocks, so one lock costs nothing
// that shows.
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/kernel/faults.h"
#include "platform/win32.h"

namespace {

struct Block {
    unsigned char *data = nullptr;
    SIZE_T size = 0;
    unsigned lockCount = 0;
    bool movable = false;
};

constexpr uintptr_t kFirstMovableHandle = 0x10004;
constexpr uintptr_t kHandleStride = 16;

class GlobalRegistry {
public:
    HGLOBAL Allocate(UINT flags, SIZE_T bytes) {
        if (qz::platform::AllocationShouldFail()) return nullptr;
        Block block;
        block.movable = (flags & GMEM_MOVEABLE) != 0;
        if (bytes > 0 || !block.movable) {
            SIZE_T n = bytes ? bytes : 1;
            block.data = static_cast<unsigned char *>((flags & GMEM_ZEROINIT) ? std::calloc(n, 1)
                                                                              : std::malloc(n));
            if (!block.data) return nullptr;
            block.size = bytes;
        }
        std::lock_guard guard(mutex_);
        uintptr_t handle;
        if (block.movable) {
            handle = nextHandle_;
            nextHandle_ += kHandleStride;
        } else {
            handle = reinterpret_cast<uintptr_t>(block.data);
        }
        blocks_.emplace(handle, block);
        if (block.data) byAddress_.emplace(reinterpret_cast<uintptr_t>(block.data), handle);
        qz::platform::Live().globalBlocks++;
        return reinterpret_cast<HGLOBAL>(handle);
    }

    LPVOID Lock(HGLOBAL mem) {
        std::lock_guard guard(mutex_);
        Block *b = Find(mem);
        if (!b || !b->data) return nullptr;
        if (b->movable && b->lockCount < GMEM_LOCKCOUNT) b->lockCount++;
        return b->data;
    }

    BOOL Unlock(HGLOBAL mem) {
        std::lock_guard guard(mutex_);
        Block *b = Find(mem);
        if (!b || !b->movable || b->lockCount == 0) return FALSE;
        b->lockCount--;
        return b->lockCount > 0;
    }

    HGLOBAL Free(HGLOBAL mem) {
        unsigned char *data;
        {
            std::lock_guard guard(mutex_);
            auto it = blocks_.find(reinterpret_cast<uintptr_t>(mem));
            if (it == blocks_.end()) return mem;
            data = it->second.data;
            if (data) byAddress_.erase(reinterpret_cast<uintptr_t>(data));
            blocks_.erase(it);
        }
        std::free(data);
        qz::platform::Live().globalBlocks--;
        return nullptr;
    }

    SIZE_T Size(HGLOBAL mem) {
        std::lock_guard guard(mutex_);
        Block *b = Find(mem);
        return b ? b->size : 0;
    }

    UINT Flags(HGLOBAL mem) {
        std::lock_guard guard(mutex_);
        Block *b = Find(mem);
        return b ? b->lockCount : GMEM_INVALID_HANDLE;
    }

    HGLOBAL HandleOf(const void *address) {
        auto a = reinterpret_cast<uintptr_t>(address);
        std::lock_guard guard(mutex_);
        auto it = byAddress_.upper_bound(a);
        if (it == byAddress_.begin()) return nullptr;
        --it;
        Block *b = Find(reinterpret_cast<HGLOBAL>(it->second));
        if (!b || a - it->first >= b->size) return nullptr;
        return reinterpret_cast<HGLOBAL>(it->second);
    }

    HGLOBAL Resize(HGLOBAL mem, SIZE_T bytes, UINT flags) {
        if (qz::platform::AllocationShouldFail()) return nullptr;
        std::lock_guard guard(mutex_);
        Block *b = Find(mem);
        if (!b) return nullptr;
        // A locked block keeps its address unless the caller allows a move.
        if (b->lockCount > 0 && !(flags & GMEM_MOVEABLE) && bytes > b->size) return nullptr;
        if (!b->movable && !(flags & GMEM_MOVEABLE) && bytes > b->size) return nullptr;
        SIZE_T n = bytes ? bytes : 1;
        auto *data = static_cast<unsigned char *>(std::realloc(b->data, n));
        if (!data) return nullptr;
        if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(data + b->size, 0, bytes - b->size);
        if (b->data) byAddress_.erase(reinterpret_cast<uintptr_t>(b->data));
        b->data = data;
        b->size = bytes;
        auto handle = reinterpret_cast<uintptr_t>(mem);
        if (!b->movable && handle != reinterpret_cast<uintptr_t>(data)) {
            // A fixed block's handle is its address: it moves with it.
            Block moved = *b;
            blocks_.erase(handle);
            handle = reinterpret_cast<uintptr_t>(data);
            blocks_.emplace(handle, moved);
        }
        byAddress_.emplace(reinterpret_cast<uintptr_t>(data), handle);
        return reinterpret_cast<HGLOBAL>(handle);
    }

private:
    Block *Find(HGLOBAL mem) {
        auto it = blocks_.find(reinterpret_cast<uintptr_t>(mem));
        return it == blocks_.end() ? nullptr : &it->second;
    }

    std::mutex mutex_;
    std::unordered_map<uintptr_t, Block> blocks_;
    std::map<uintptr_t, uintptr_t> byAddress_;  // block address -> handle
    uintptr_t nextHandle_ = kFirstMovableHandle;
};

GlobalRegistry &Globals() {
    static GlobalRegistry *registry = new GlobalRegistry;  // outlives every static destructor
    return *registry;
}

class LocalRegistry {
public:
    HLOCAL Allocate(UINT flags, SIZE_T bytes) {
        if (qz::platform::AllocationShouldFail()) return nullptr;
        SIZE_T n = bytes ? bytes : 1;
        void *p = (flags & LMEM_ZEROINIT) ? std::calloc(n, 1) : std::malloc(n);
        if (!p) return nullptr;
        std::lock_guard guard(mutex_);
        live_.insert(p);
        qz::platform::Live().localBlocks++;
        return p;
    }
    HLOCAL Free(HLOCAL mem) {
        if (!mem) return nullptr;
        {
            std::lock_guard guard(mutex_);
            if (!live_.erase(mem)) return mem;
        }
        std::free(mem);
        qz::platform::Live().localBlocks--;
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::unordered_set<void *> live_;
};

LocalRegistry &Locals() {
    static LocalRegistry *registry = new LocalRegistry;
    return *registry;
}

// Asks the kernel to copy the bytes on our behalf: an unreadable address
// makes the copy fail with EFAULT instead of faulting this process.
bool KernelCanRead(const void *address, UINT_PTR bytes) {
    unsigned char scratch[4096];
    auto p = reinterpret_cast<uintptr_t>(address);
    while (bytes > 0) {
        size_t n = bytes < sizeof scratch ? size_t(bytes) : sizeof scratch;
        iovec local{scratch, n};
        iovec remote{reinterpret_cast<void *>(p), n};
        ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got != ssize_t(n)) return false;
        p += n;
        bytes -= n;
    }
    return true;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Globals().Allocate(flags, bytes); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    return Globals().Resize(mem, bytes, flags);
}
LPVOID GlobalLock(HGLOBAL mem) { return Globals().Lock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return Globals().Unlock(mem); }
HGLOBAL GlobalFree(HGLOBAL mem) { return mem ? Globals().Free(mem) : nullptr; }
SIZE_T GlobalSize(HGLOBAL mem) { return Globals().Size(mem); }
HGLOBAL GlobalHandle(LPCVOID address) { return address ? Globals().HandleOf(address) : nullptr; }
UINT GlobalFlags(HGLOBAL mem) { return Globals().Flags(mem); }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Locals().Allocate(flags, bytes); }
HLOCAL LocalFree(HLOCAL mem) { return Locals().Free(mem); }

BOOL IsBadReadPtr(const void *address, UINT_PTR bytes) {
    if (bytes == 0) return FALSE;
    if (!address) return TRUE;
    auto p = reinterpret_cast<uintptr_t>(address);
    if (p + bytes < p) return TRUE;
    return KernelCanRead(address, bytes) ? FALSE : TRUE;
}

}  // extern "C"
