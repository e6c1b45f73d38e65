// Byte sources over a file or the caller's global memory block.
//
// File reads reach the platform in chunks of at most 32 KiB, so each of
// the read window's 64 KiB refills is two platform reads. A memory source reads
// the caller's block in place while it holds the block locked; it reads no
// further than the data the caller declared (or the block's end when the
// caller declared nothing), so bytes after the drawing are never taken for
// drawing data.
#include "dxfinput/source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/job.h"

namespace qz {

FileSource::~FileSource() { _lclose(file_); }

int32_t FileSource::Read(void *buffer, uint32_t count) {
    if (count == 0) return 0;
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t total = 0;
    while (total < count) {
        uint32_t ask = std::min(count - total, kSourceChunk);
        auto got = static_cast<int32_t>(_lread(file_, out + total, ask));
        if (got != static_cast<int32_t>(ask)) {
            status_ = 3;
            return static_cast<int32_t>(total) + got;  // -1 from the platform marks an error
        }
        total += ask;
    }
    return static_cast<int32_t>(total);
}

int32_t FileSource::Seek(int32_t offset, int origin) { return _llseek(file_, offset, origin); }

MemorySource::MemorySource(HGLOBAL block, uint32_t declaredLength)
    : block_(block), base_(static_cast<const uint8_t *>(GlobalLock(block))), end_(0), position_(0) {
    const size_t size = std::min<SIZE_T>(GlobalSize(block), UINT32_MAX);
    end_ = (declaredLength != 0 && declaredLength < size) ? declaredLength : size;
}

MemorySource::~MemorySource() {
    if (base_) GlobalUnlock(block_);
}

int32_t MemorySource::Read(void *buffer, uint32_t count) {
    const size_t remaining = (base_ && position_ < end_) ? end_ - position_ : 0;
    const size_t n = std::min<size_t>(count, remaining);
    if (n) std::memcpy(buffer, base_ + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
}

int32_t MemorySource::Seek(int32_t offset, int origin) {
    int64_t pos = origin == 1 ? int64_t(offset) + int64_t(position_) : int64_t(offset);
    if (pos < 0) pos = 0;
    position_ = static_cast<size_t>(pos);
    return static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX));
}

int SetMemorySource(TDXF &job, HGLOBAL block, uint32_t declaredLength) {
    if (!block) return -1;
    job.memoryBlock = block;
    job.memoryLength = declaredLength;
    return 1;
}

int OpenSource(const TDXF &job, const char *name, uint32_t style, DxfSource **out) {
    if (job.memoryBlock) {
        auto *memory = new (std::nothrow) MemorySource(job.memoryBlock, job.memoryLength);
        if (!memory) return 6;
        if (!memory->usable()) {
            delete memory;
            return 4;
        }
        *out = memory;
        return 1;
    }
    OFSTRUCT info;
    HFILE file = OpenFile(name, &info, style);
    if (file == HFILE_ERROR) return 4;
    if (style == OF_EXIST) {
        *out = nullptr;
        return 1;
    }
    auto *source = new (std::nothrow) FileSource(file);
    if (!source) {
        _lclose(file);
        return 6;
    }
    *out = source;
    return 1;
}

}  // namespace qz
