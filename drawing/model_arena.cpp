// Chunks come from LocalAlloc, as the library's other working memory does,
// so a failing allocation and a chunk left behind are seen like any other.
#include "drawing/model_arena.h"

#include "platform/win32.h"

namespace qz {
namespace {

// Rounds p up to the next multiple of align. The outer modulo leaves an aligned address unchanged.
// For example, with align 8, address 13 moves by (8 - 5) % 8 = 3 to 16, and address 16 moves by (8
// - 0) % 8 = 0.
unsigned char *AlignUp(unsigned char *p, size_t align) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    return p + ((align - address % align) % align);
}

// Under AddressSanitizer each piece is followed by poisoned bytes, so a
// write past a piece is caught even where the next piece is in use.
#ifdef QZ_POISONS
constexpr size_t kRedzone = 16;
#else
constexpr size_t kRedzone = 0;
#endif

}  // namespace

void *ModelArena::Allocate(size_t bytes, size_t align) {
    // Keeps bytes + kRedzone below from wrapping around.
    if (bytes > SIZE_MAX - kRedzone) return nullptr;
    if (cursor_) {
        unsigned char *piece = AlignUp(cursor_, align);
        // Aligning can carry piece past end_, so piece <= end_ is tested first; otherwise end_ -
        // piece would be negative and turn into a huge size_t.
        if (piece <= end_ && bytes + kRedzone <= size_t(end_ - piece)) {
            if (pinning_) current_->pinned = true;
            cursor_ = piece + bytes + kRedzone;
            MarkInUse(piece, bytes);
            return piece;
        }
    }
    return AllocateInNewChunk(bytes, align);
}

void *ModelArena::AllocateInNewChunk(size_t bytes, size_t align) {
    // Covers the chunk header, the worst alignment padding and the redzone, so the piece always
    // fits.
    const size_t overhead = sizeof(Chunk) + align + kRedzone;
    if (bytes > SIZE_MAX - overhead) return nullptr;
    // With nextChunk_ at 64 KiB the limit is 16 KiB, so a 20000-byte request gets its own chunk.
    // current_, cursor_ and end_ stay as they were, so carving goes on in the current chunk.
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
    // Sizes run 64, 128 and then 256 KiB, and stay there.
    if (nextChunk_ < kLargestChunk) nextChunk_ *= 2;
    current_ = chunk;
    unsigned char *piece = AlignUp(reinterpret_cast<unsigned char *>(chunk + 1), align);
    // chunk->size includes the header, so end_ is the chunk's last byte plus one.
    end_ = reinterpret_cast<unsigned char *>(chunk) + chunk->size;
    cursor_ = piece + bytes + kRedzone;
    MarkInUse(piece, bytes);
    return piece;
}

ModelArena::Chunk *ModelArena::NewChunk(size_t bytes) {
    auto *chunk = static_cast<Chunk *>(static_cast<void *>(LocalAlloc(LMEM_FIXED, bytes)));
    if (!chunk) return nullptr;
    chunk->next = nullptr;
    chunk->size = bytes;
    chunk->pinned = pinning_;
    MarkUnused(chunk + 1, bytes - sizeof(Chunk));
    (newest_ ? newest_->next : chunks_) = chunk;
    newest_ = chunk;
    reserved_ += bytes;
    return chunk;
}

void ModelArena::FreeChunk(Chunk *chunk) {
    // With cursor_ null, the next Allocate goes straight to a new chunk.
    if (chunk == current_) {
        current_ = nullptr;
        cursor_ = end_ = nullptr;
    }
    reserved_ -= chunk->size;
    // The chunk is not unlinked here; each caller removes it from chunks_ first.
    LocalFree(static_cast<HLOCAL>(static_cast<void *>(chunk)));
}

bool ModelArena::Holds(const Chunk *chunk, const void *piece) {
    const auto *begin = reinterpret_cast<const unsigned char *>(chunk);
    const auto *p = static_cast<const unsigned char *>(piece);
    return p >= begin + sizeof(Chunk) && p < begin + chunk->size;
}

ModelArena::Chunk *ModelArena::HolderOf(const void *piece) const {
    Chunk *holder = chunks_;
    while (holder && !Holds(holder, piece)) holder = holder->next;
    return holder;
}

void ModelArena::Pin(const void *piece) {
    if (Chunk *holder = HolderOf(piece)) holder->pinned = true;
}

void ModelArena::PinAll() {
    for (Chunk *chunk = chunks_; chunk; chunk = chunk->next) chunk->pinned = true;
}

bool ModelArena::GiveBackLast(void *piece, size_t bytes) {
    auto *p = static_cast<unsigned char *>(piece);
    // Only a piece whose bytes and redzone end exactly at cursor_ qualifies, which is the latest
    // piece carved from current_.
    if (!current_ || !Holds(current_, p) || size_t(cursor_ - p) != bytes + kRedzone) return false;
    cursor_ = p;
    MarkUnused(p, bytes);
    return true;
}

void ModelArena::ReleaseBefore(const void *piece) {
    // Pieces read in order mostly share the chunk of the piece before.
    if (lastHolder_ && Holds(lastHolder_, piece)) return;
    Chunk *holder = HolderOf(piece);
    if (!holder) return;
    lastHolder_ = holder;
    Chunk **link = &chunks_;
    // holder is known to be in the list, so the walk ends there.
    while (*link != holder) {
        Chunk *chunk = *link;
        if (chunk->pinned) {
            link = &chunk->next;
            continue;
        }
        *link = chunk->next;
        FreeChunk(chunk);
    }
}

void ModelArena::Release() {
    while (chunks_) {
        Chunk *next = chunks_->next;
        FreeChunk(chunks_);
        chunks_ = next;
    }
    newest_ = nullptr;
    lastHolder_ = nullptr;
    // Restarts the growth, so a reused arena begins with small chunks again.
    nextChunk_ = kFirstChunk;
}

}  // namespace qz
