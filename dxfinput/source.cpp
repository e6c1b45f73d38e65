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
constexpr uint16_t kByteBufferSize = 512;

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
    record->bytePos = kByteBufferSize;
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
    source->bytePos = kByteBufferSize;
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

int32_t WriteSource(TDXF &job, DxfSource *source, const void *buffer, uint32_t count) {
    const auto *in = static_cast<const uint8_t *>(buffer);
    if (!job.memoryMode) {
        uint32_t total = 0;
        while (total < count) {
            uint32_t ask = std::min(count - total, kSourceChunk);
            auto put = static_cast<int32_t>(
                _lwrite(source->file, reinterpret_cast<const char *>(in + total), ask));
            if (put != static_cast<int32_t>(ask)) {
                source->status = 3;
                return static_cast<int32_t>(total) + std::max(put, 0);
            }
            total += ask;
        }
        return static_cast<int32_t>(total);
    }
    DxfSource &s = *job.memorySource;
    if (!s.block || !s.base) return 0;
    size_t needed = s.position + count + 1;
    if (needed > s.size) {
        size_t grown = s.size;
        while (grown < needed) grown += kSourceChunk;
        HGLOBAL block = grown <= UINT32_MAX ? GlobalReAlloc(s.block, grown, GMEM_MOVEABLE | GMEM_ZEROINIT)
                                            : nullptr;
        if (!block) {
            s = DxfSource{};
            return 0;
        }
        // The block may have moved; the source still holds one lock on it.
        s.block = block;
        s.base = static_cast<const uint8_t *>(GlobalLock(block));
        GlobalUnlock(block);
        s.size = static_cast<uint32_t>(grown);
    }
    auto *to = const_cast<uint8_t *>(s.base) + s.position;
    for (uint32_t done = 0; done < count;) {
        uint32_t piece = std::min<uint32_t>(count - done, 32000);
        std::memcpy(to + done, in + done, piece);
        done += piece;
    }
    s.position += count;
    if (s.position > s.length) s.length = static_cast<uint32_t>(s.position);
    return static_cast<int32_t>(count);
}

int ReadSourceByte(TDXF &job, DxfSource *source) {
    if (job.memoryMode) {
        DxfSource &s = *job.memorySource;
        if (!s.base || s.position >= MemoryEnd(s)) return -1;
        return s.base[s.position++];
    }
    if (source->bytePos >= source->byteCount || source->bytePos >= kByteBufferSize) {
        auto got = static_cast<int32_t>(_lread(source->file, source->byteBuffer, kByteBufferSize));
        if (got <= 0) {
            source->status = 3;
            source->bytePos = kByteBufferSize;
            return -1;
        }
        source->byteCount = static_cast<uint16_t>(got);
        source->bytePos = 0;
    }
    return source->byteBuffer[source->bytePos++];
}

int32_t SourceErrorText(TDXF &job, DxfSource *source, char *buffer, size_t size) {
    if (job.memoryMode || !source) return 0;
    if (buffer && size) {
        std::strncpy(buffer, "Error reading/writing to file.", size - 1);
        buffer[size - 1] = '\0';
    }
    return source->status;
}

bool SourceExists(TDXF &job, const char *name) {
    if (job.memoryMode) return job.memoryHasData != 0;
    OFSTRUCT info;
    return OpenFile(name, &info, OF_EXIST) != HFILE_ERROR;
}

bool DeleteSourceFile(TDXF &job, const char *name) {
    if (job.memoryMode) return job.memoryHasData != 0;
    OFSTRUCT info;
    return OpenFile(name, &info, OF_DELETE) != HFILE_ERROR;
}

uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t SwapBytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
void SwapBytes16Array(uint16_t *values, size_t count) {
    for (size_t i = 0; i < count; ++i) values[i] = SwapBytes16(values[i]);
}
void SwapBytes32Array(uint32_t *values, size_t count) {
    for (size_t i = 0; i < count; ++i) values[i] = SwapBytes32(values[i]);
}

uint32_t DecimalToInteger(const char *digits) {
    uint32_t v = 0;
    for (; *digits; ++digits) v = v * 10 + static_cast<uint32_t>(*digits - '0');
    return v;
}

void CopyBytes(void *to, const void *from, size_t count) {
    auto *d = static_cast<uint8_t *>(to);
    const auto *s = static_cast<const uint8_t *>(from);
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
}
void FillBytes(void *to, uint8_t value, size_t count) { std::memset(to, value, count); }
const char *SourceVersion() { return "1.00"; }

}  // namespace qz
