// Byte sources over a file or the caller's global memory block.
//
// File reads reach the platform in chunks of at most 32 KiB, so the read
// window's 1 KiB refills are single platform reads. A memory source reads
// the caller's block in place while it holds the block locked; it reads no
// further than the data the caller declared (or the block's end when the
// caller declared nothing), so bytes after the drawing are never taken for
// drawing data.
#include "dxfinput/source.h"

#include <algorithm>
#include <cstring>

#include "core/job.h"
#include "core/global_block.h"

namespace qz {
namespace {

constexpr uint32_t kExistenceTest = OF_EXIST;

size_t MemoryEnd(const DxfSource &s) {
    return (s.length != 0 && s.length < s.size) ? s.length : s.size;
}

}  // namespace

int SetMemorySource(TDXF &job, HGLOBAL block, uint32_t declaredLength) {
    DxfSource *record = AllocLockedRecord<DxfSource>();
    if (!record) return -1;
    job.memorySource = record;
    record->size = static_cast<uint32_t>(std::min<SIZE_T>(GlobalSize(block), UINT32_MAX));
    record->length = declaredLength;
    record->base = nullptr;
    record->position = 0;
    record->block = block;
    job.memoryMode = 1;
    job.memoryHasData = declaredLength != 0 ? 1 : 0;
    return 1;
}

int OpenSource(TDXF &job, const char *name, uint32_t style, DxfSource **out) {
    if (job.memoryMode) {
        DxfSource *s = job.memorySource;
        if (style & kExistenceTest) return job.memoryHasData ? 1 : 0;
        auto *base = static_cast<const uint8_t *>(GlobalLock(s->block));
        if (!base) return 4;
        s->base = base;
        s->position = 0;
        job.memoryHasData = 1;
        *out = s;
        return 1;
    }
    DxfSource *record = AllocLockedRecord<DxfSource>();
    if (!record) return 6;
    OFSTRUCT info;
    HFILE file = OpenFile(name, &info, style);
    if (file == HFILE_ERROR) {
        FreeLockedRecord(record);
        return 4;
    }
    if (style == kExistenceTest) {
        FreeLockedRecord(record);
        *out = nullptr;
        return 1;
    }
    record->file = file;
    record->status = 1;
    *out = record;
    return 1;
}

int32_t ReadSource(TDXF &job, DxfSource *source, void *buffer, uint32_t count) {
    if (job.memoryMode) {
        DxfSource &s = *job.memorySource;
        size_t end = MemoryEnd(s);
        size_t remaining = (s.base && s.position < end) ? end - s.position : 0;
        size_t n = std::min<size_t>(count, remaining);
        if (n) std::memcpy(buffer, s.base + s.position, n);
        s.position += n;
        return static_cast<int32_t>(n);
    }
    if (count == 0) return 0;
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t total = 0;
    while (total < count) {
        uint32_t ask = std::min(count - total, kSourceChunk);
        auto got = static_cast<int32_t>(_lread(source->file, out + total, ask));
        if (got != static_cast<int32_t>(ask)) {
            source->status = 3;
            return static_cast<int32_t>(total) + got;
        }
        total += ask;
    }
    return static_cast<int32_t>(total);
}

int32_t SeekSource(TDXF &job, DxfSource *source, int32_t offset, int origin) {
    if (job.memoryMode) {
        DxfSource &s = *job.memorySource;
        int64_t pos = origin == 1 ? int64_t(offset) + int64_t(s.position) : int64_t(offset);
        if (pos < 0) pos = 0;
        s.position = static_cast<size_t>(pos);
        return static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX));
    }
    return _llseek(source->file, offset, origin);
}

int CloseSource(TDXF &job, DxfSource *source) {
    if (job.memoryMode) {
        DxfSource &s = *job.memorySource;
        if (s.block && s.base) {
            GlobalUnlock(s.block);
            s.base = nullptr;
        }
        return 1;
    }
    if (!source) return 1;
    _lclose(source->file);
    FreeLockedRecord(source);
    return 1;
}

}  // namespace qz
