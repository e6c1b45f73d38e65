// Marking memory the program owns but must not touch yet, so that
// AddressSanitizer reports a read or write of it as it would one past a
// heap block. Allocators that carve their own memory (the drawing's arena,
// a metafile's growing block) mark the room they have not handed out.
// Without AddressSanitizer the marks cost nothing.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_POISONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QZ_POISONS)
#define QZ_POISONS 1
#endif
#ifdef QZ_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace qz {

// Marks a piece that must not be touched until MarkInUse.
inline void MarkUnused([[maybe_unused]] void *piece, [[maybe_unused]] size_t bytes) {
#ifdef QZ_POISONS
    ASAN_POISON_MEMORY_REGION(piece, bytes);
#endif
}
inline void MarkInUse([[maybe_unused]] void *piece, [[maybe_unused]] size_t bytes) {
#ifdef QZ_POISONS
    ASAN_UNPOISON_MEMORY_REGION(piece, bytes);
#endif
}

}  // namespace qz
