// Chunks come from LocalAlloc, as the library's other working memory does,
// so a failing allocation and a chunk left behind are seen like any other.
#include "drawing/model_arena.h"

#include "platform/win32.h"

namespace qz {
namespace {

unsigned char *AlignUp(unsigned char *p, size_t align) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    return p + ((align - address % align) % align);
}

// Under AddressSanitizer each piece is followed by poisoned bytes, so a
// write past a piece is caught even where the next piece is in use.
#ifdef QZ_ARENA_POISONS
constexpr size_t kRedzone = 16;
#else
constexpr size_t kRedzone = 0;
#endif

}  // namespace

void *ModelArena::Allocate(size_t bytes, size_t align) {
    if (bytes > SIZE_MAX - kRedzone) return nullptr;
    if (cursor_) {
        unsigned char *piece = AlignUp(cursor_, align);
        if (piece <= end_ && bytes + kRedzone <= size_t(end_ - piece)) {
            cursor_ = piece + bytes + kRedzone;
            MarkInUse(piece, bytes);
            return piece;
        }
    }
    return AllocateInNewChunk(bytes, align);
}

void *ModelArena::AllocateInNewChunk(size_t bytes, size_t align) {
    const size_t overhead = sizeof(Chunk) + align + kRedzone;
    if (bytes > SIZE_MAX - overhead) return nullptr;
    if (bytes > nextChunk_ / 4) {
        // A chunk of its own, kept behind the current one.
        Chunk *own = NewChunk(bytes + overhead);
        if (!own) return nullptr;
        unsigned char *piece = AlignUp(reinterpret_cast<unsigned char *>(own + 1), align);
        MarkInUse(piece, bytes);
        return piece;
    }
    Chunk *chunk = NewChunk(nextChunk_);
    if (!chunk) return nullptr;
    if (nextChunk_ < kLargestChunk) nextChunk_ *= 2;
    unsigned char *piece = AlignUp(reinterpret_cast<unsigned char *>(chunk + 1), align);
    end_ = reinterpret_cast<unsigned char *>(chunk) + chunk->size;
    cursor_ = piece + bytes + kRedzone;
    MarkInUse(piece, bytes);
    return piece;
}

ModelArena::Chunk *ModelArena::NewChunk(size_t bytes) {
    auto *chunk = static_cast<Chunk *>(static_cast<void *>(LocalAlloc(LMEM_FIXED, bytes)));
    if (!chunk) return nullptr;
    chunk->next = chunks_;
    chunk->size = bytes;
    MarkUnused(chunk + 1, bytes - sizeof(Chunk));
    chunks_ = chunk;
    reserved_ += bytes;
    return chunk;
}

void ModelArena::Release() {
    while (chunks_) {
        Chunk *next = chunks_->next;
        LocalFree(static_cast<HLOCAL>(static_cast<void *>(chunks_)));
        chunks_ = next;
    }
    cursor_ = end_ = nullptr;
    nextChunk_ = kFirstChunk;
    reserved_ = 0;
}

}  // namespace qz
