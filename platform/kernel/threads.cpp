// Thread-local storage slots and the thread's last system error.
//
// Slots are indices into a per-thread array; a slot index is handed out
// once and reused only after TlsFree, and a fresh allocation reads as null
// on every thread, as a new slot does on Windows.
#include <array>
#include <atomic>
#include <mutex>

#include "platform/win32.h"

namespace {

constexpr DWORD kSlots = 64;

struct SlotTable {
    std::mutex mutex;
    std::array<bool, kSlots> used{};
    std::array<unsigned, kSlots> generation{};
};

SlotTable &Slots() {
    static SlotTable *table = new SlotTable;
    return *table;
}

struct ThreadValues {
    std::array<void *, kSlots> value{};
    std::array<unsigned, kSlots> generation{};
};
thread_local ThreadValues threadValues;
thread_local DWORD lastError = 0;

unsigned GenerationOf(DWORD index) {
    std::lock_guard guard(Slots().mutex);
    return Slots().used[index] ? Slots().generation[index] : 0;
}

}  // namespace

extern "C" {

DWORD TlsAlloc(void) {
    auto &t = Slots();
    std::lock_guard guard(t.mutex);
    for (DWORD i = 0; i < kSlots; ++i) {
        if (!t.used[i]) {
            t.used[i] = true;
            t.generation[i]++;
            return i;
        }
    }
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
    if (index >= kSlots) return FALSE;
    auto &t = Slots();
    std::lock_guard guard(t.mutex);
    if (!t.used[index]) return FALSE;
    t.used[index] = false;
    return TRUE;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    if (index >= kSlots) return FALSE;
    unsigned g = GenerationOf(index);
    if (!g) return FALSE;
    threadValues.value[index] = value;
    threadValues.generation[index] = g;
    return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
    if (index >= kSlots) return nullptr;
    unsigned g = GenerationOf(index);
    // A value stored under an earlier owner of the slot is not this one's.
    if (!g || threadValues.generation[index] != g) return nullptr;
    return threadValues.value[index];
}

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

}  // extern "C"
