// The platform layer's kernel half: the semantics the core relies on.
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support.h"

namespace {

// Tests the Win32-style calls the platform layer provides: global and local memory, read-pointer
// probing, thread storage, resources and message boxes. Each test calls the functions directly and
// checks their answers. Global blocks are checked for handle lookup from interior pointers, lock
// counts, reallocation and freeing. The QzFailAllocationAfter and QzGetResourceCounts hooks let a
// test force an allocation to fail or count live local blocks. Each test that arms the failure
// hook sets it back to 0 before checking results.
TEST(GlobalMemory, HandleFoundFromAnyAddressInsideALiveBlock) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(h, nullptr);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void *>(p), h) << "movable handles are not pointers";
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalHandle(p + 57), h);
    EXPECT_EQ(GlobalHandle(p + 99), h);
    // GlobalHandle matches only addresses in [p, p + 100). Offset 99 is the last byte of the
    // 100-byte block, and offset 100 is already outside it.
    EXPECT_EQ(GlobalHandle(p + 100), nullptr) << "one past the end is outside";
    int local = 0;
    EXPECT_EQ(GlobalHandle(&local), nullptr);
    EXPECT_EQ(GlobalHandle(nullptr), nullptr);
    GlobalUnlock(h);
    GlobalFree(h);
    // p is only compared here, never dereferenced, so asking after GlobalFree checks that freeing
    // removes the block from the lookup.
    EXPECT_EQ(GlobalHandle(p), nullptr) << "a freed block is found no more";
}

// The lock count is read from the GMEM_LOCKCOUNT bits of GlobalFlags. After two locks it reads 2,
// and GlobalUnlock returns nonzero while any lock remains.
TEST(GlobalMemory, LockCountsAndFlags) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    void *a = GlobalLock(h);
    void *b = GlobalLock(h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(h)) << "now unlocked";
    EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block changes nothing";
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(GlobalFree(h), nullptr);
    // After a successful free GlobalFree returns null and the handle is stale. A second free hands
    // the handle back as its failure value.
    EXPECT_EQ(GlobalSize(h), 0u) << "a stale handle has no size";
    EXPECT_EQ(GlobalFree(h), h) << "freeing twice fails";
}

TEST(GlobalMemory, ZeroInitReallocKeepsContentsAndFixedHandleIsAddress) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    // Growing from 4 to 100000 bytes with GMEM_ZEROINIT keeps the first 4 bytes and zero-fills the
    // new tail, which is checked at index 99999.
    HGLOBAL g = GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(g, h) << "a movable block keeps its handle";
    auto *p = static_cast<unsigned char *>(GlobalLock(g));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(p[99999], 0);
    GlobalUnlock(g);
    GlobalFree(g);

    // GPTR gives a fixed block whose handle is its address. GlobalLock therefore returns the
    // handle unchanged, and a pointer three bytes in maps back to it.
    HGLOBAL f = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(GlobalLock(f), static_cast<void *>(f));
    EXPECT_EQ(GlobalHandle(static_cast<char *>(static_cast<void *>(f)) + 3), f);
    GlobalFree(f);
}

// A movable block of size 0 can be allocated but has no storage, so locking it yields null.
TEST(GlobalMemory, ZeroSizedMovableBlockCannotBeLocked) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    GlobalFree(h);
}

TEST(IsBadReadPtr, NullAndUnmappedAreUnreadableAndAskingNeverCrashes) {
    int value = 7;
    EXPECT_FALSE(IsBadReadPtr(&value, sizeof value));
    EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
    EXPECT_FALSE(IsBadReadPtr(nullptr, 0)) << "nothing asked, nothing bad";
    // Two pages are mapped and then the second is unmapped. A 4097-byte probe therefore reaches
    // one byte into unmapped memory.
    void *page = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    munmap(static_cast<char *>(page) + 4096, 4096);
    EXPECT_FALSE(IsBadReadPtr(page, 4096));
    EXPECT_TRUE(IsBadReadPtr(page, 4097)) << "the range runs into an unmapped page";
    // PROT_NONE makes the still-mapped first page unreadable. The probe must report this without
    // faulting.
    mprotect(page, 4096, PROT_NONE);
    EXPECT_TRUE(IsBadReadPtr(page, 1));
    munmap(page, 4096);
}

TEST(LocalMemory, ZeroInitAndCounted) {
    // The count is compared as a delta, so blocks left by other tests do not matter.
    long before = QzGetResourceCounts().localBlocks;
    auto *p = static_cast<unsigned char *>(LocalAlloc(LPTR, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 0);
    EXPECT_EQ(QzGetResourceCounts().localBlocks, before + 1);
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(QzGetResourceCounts().localBlocks, before);
}

TEST(FaultInjection, NthAllocationFails) {
    // With the hook set to 2, the second allocation fails and the third succeeds again.
    QzFailAllocationAfter(2);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    HGLOBAL c = GlobalAlloc(GHND, 8);
    QzFailAllocationAfter(0);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    GlobalFree(a);
    GlobalFree(c);
}

TEST(ThreadStorage, ValuesArePerThreadAndFreshSlotsReadNull) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    TlsSetValue(slot, reinterpret_cast<void *>(uintptr_t{11}));
    // This starts at 99 rather than 0, so the check fails if the other thread never stores what it
    // read.
    std::atomic<uintptr_t> seenInOther{99};
    std::thread([&] {
        seenInOther = reinterpret_cast<uintptr_t>(TlsGetValue(slot));
        TlsSetValue(slot, reinterpret_cast<void *>(uintptr_t{22}));
    }).join();
    EXPECT_EQ(seenInOther, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(TlsGetValue(slot)), 11u);
    TlsFree(slot);
    // Whichever slot comes back, possibly the freed one, must read null rather than 11.
    DWORD again = TlsAlloc();
    EXPECT_EQ(TlsGetValue(again), nullptr) << "a reused slot starts empty";
    TlsFree(again);
}

TEST(Resources, ModulesByNameAndHostResourcesUnderNull) {
    HMODULE self = GetModuleHandleA("QZDXF32.DLL");
    ASSERT_NE(self, nullptr) << "the library registers itself at load";
    EXPECT_EQ(GetModuleHandleA("qzdxf32"), self) << "case and extension do not matter";
    char text[80];
    // static_cast<UINT>(-86) is 0xFFFFFFAA. Its low 16 bits give the id 65450.
    EXPECT_GT(LoadStringA(self, static_cast<UINT>(-86), text, sizeof text), 0)
        << "ids are read as their low 16 bits";
    EXPECT_EQ(LoadStringA(self, 12345, text, sizeof text), 0);

    const unsigned char bytes[3] = {1, 2, 3};
    // Resources added under a null module belong to the host, and the later lookups pass null as
    // the module to find them.
    ASSERT_TRUE(QzAddRawResource(nullptr, "TESTDATA", "RAWDATA", bytes, 3));
    HRSRC r = FindResourceA(nullptr, "testdata", "RAWDATA");
    ASSERT_NE(r, nullptr) << "names match without regard to case";
    EXPECT_EQ(SizeofResource(nullptr, r), 3u);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, r)), bytes, 3), 0);
    EXPECT_EQ(FindResourceA(nullptr, "NOSUCH", "RAWDATA"), nullptr);

    char small[4];
    QzAddStringResource(nullptr, 900, "longer than four");
    // A 4-byte buffer holds 3 characters plus the terminator, so the count is 3 and the text is
    // cut to "lon".
    EXPECT_EQ(LoadStringA(nullptr, 900, small, sizeof small), 3);
    EXPECT_STREQ(small, "lon");
}

TEST(MessageBox, RoutedToTheHostsHandler) {
    std::string seen;
    // The handler gets back the context pointer given here, the address of seen, and its return
    // value becomes MessageBoxA's result.
    QzSetMessageBoxHandler(
        [](const char *text, const char *caption, UINT, void *context) {
            *static_cast<std::string *>(context) = std::string(caption) + "|" + text;
            return IDOK;
        },
        &seen);
    EXPECT_EQ(MessageBoxA(nullptr, "body", "title", MB_OK), IDOK);
    // The handler is cleared so that no later MessageBoxA reaches a lambda whose context is this
    // test's local string.
    QzSetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(seen, "title|body");
}

}  // namespace
