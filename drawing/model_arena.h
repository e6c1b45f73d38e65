// The drawing's arena: where its entity nodes and polyline vertices live.
//
// A drawing is built once, read many times and released as a whole, so its
// many small pieces need no allocator of their own each. The arena takes
// memory from the system in large chunks and hands out pieces of a chunk by
// moving a cursor along it (a "bump" allocation: a few instructions, no
// header per piece, pieces of one drawing side by side in memory). Nothing
// is returned piece by piece: the chunks all go back when the arena ends.
//
// - Chunks start at kFirstChunk bytes and double up to kLargestChunk, so a
//   small drawing takes little memory and a big one few chunks.
// - A request larger than a quarter of the standard chunk gets a chunk of
//   its own, so the chunk in use is not abandoned with much room left.
// - A failed chunk allocation makes Allocate answer null, as a failed
//   malloc would; what was carved before stays valid.
// - Pieces that fall out of use stay carved until the end. Owners that can
//   discard pieces over and over (entity nodes of hidden layers) keep a
//   free list of them for reuse, so memory stays bounded by what is in use
//   at once (drawing/entity_list.cpp).
// - A reader that goes through the pieces once, in the order they were
//   carved, may give back the chunks behind it (ReleaseBefore), so a
//   drawing recorded into a metafile shrinks as the metafile grows. Chunks
//   holding pieces that are read to the end (blocks) are pinned and kept;
//   the last piece may be taken back (GiveBackLast), so a dropped node
//   leaves the order intact.
// - Under AddressSanitizer the room not yet handed out, a few bytes after
//   each piece, and pieces an owner marks unused, are poisoned, so reads and
//   writes past a piece or into a discarded one are still caught.
//
// What it buys, on a generated 51 MB R12 drawing of 136 576 entities and
// 509 712 polyline vertices (make_dxf.py --size 50M --seed 1): 92 chunks
// instead of a heap block per node and two per run of up to 1024 vertices
// (grown by realloc and shrunk to fit); peak RSS of `convert --classic` to
// BMP 54.8 -> 52.7 MiB. Instructions (callgrind), before -> after:
// `info --classic` 1633 M -> 1577 M, its binary twin 961 M -> 904 M, the
// BMP conversion 4169 M -> 4108 M. CPU seconds, medians of 15 to 25 runs in
// turn on a shared 2-core machine: 0.15-0.19 -> 0.13-0.17, 0.11-0.14 ->
// 0.10-0.12 and 0.46-0.53 -> 0.45-0.48.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/poison.h"

namespace qz {

class ModelArena {
public:
    static constexpr size_t kFirstChunk = size_t{64} << 10;
    static constexpr size_t kLargestChunk = size_t{256} << 10;

    ModelArena() = default;
    ~ModelArena() { Release(); }
    ModelArena(const ModelArena &) = delete;
    ModelArena &operator=(const ModelArena &) = delete;

    // `bytes` of uninitialised memory aligned to `align` (a power of two up
    // to alignof(std::max_align_t)), or null when no chunk could be had.
    void *Allocate(size_t bytes, size_t align);
    template <class T>
    T *AllocateArray(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) return nullptr;
        return static_cast<T *>(Allocate(count * sizeof(T), alignof(T)));
    }
    // Gives every chunk back; pieces handed out before become invalid.
    void Release();

    // While pinning, every chunk a piece is carved from is pinned: kept by
    // ReleaseBefore. Pieces read to the end (a drawing's blocks) are pinned;
    // pieces read once, in the order they were carved, are not.
    void SetPinning(bool on) { pinning_ = on; }
    // Pins the chunk holding `piece`: a piece handed out again after later
    // ones (a node taken from a spare list) is out of the carving order.
    void Pin(const void *piece);
    // Pins every chunk made so far.
    void PinAll();
    // Takes back the piece last carved, `bytes` long, so the next piece is
    // carved in its place; false, and nothing done, for any other piece.
    bool GiveBackLast(void *piece, size_t bytes);
    // Gives back the unpinned chunks made before the one holding `piece`,
    // whose pieces were all carved before it. A caller reading pieces in
    // the order they were carved calls it to drop what it has read; a piece
    // the arena does not hold releases nothing.
    void ReleaseBefore(const void *piece);
    // Bytes taken from the system and not yet given back.
    size_t ReservedBytes() const { return reserved_; }

private:
    struct Chunk {
        Chunk *next;  // the next one made
        size_t size;  // bytes, this header included
        bool pinned;
    };
    void *AllocateInNewChunk(size_t bytes, size_t align);
    Chunk *NewChunk(size_t bytes);
    void FreeChunk(Chunk *chunk);
    Chunk *HolderOf(const void *piece) const;
    static bool Holds(const Chunk *chunk, const void *piece);

    Chunk *chunks_ = nullptr;  // in the order they were made
    Chunk *newest_ = nullptr;
    Chunk *current_ = nullptr;         // the chunk pieces are carved from
    const Chunk *lastHolder_ = nullptr;  // of the piece ReleaseBefore was last given
    unsigned char *cursor_ = nullptr;  // free room of the current chunk
    unsigned char *end_ = nullptr;
    size_t nextChunk_ = kFirstChunk;
    size_t reserved_ = 0;
    bool pinning_ = false;
};

}  // namespace qz
