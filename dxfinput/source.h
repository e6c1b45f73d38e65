// Byte sources: the drawing's bytes from a file by name or from the
// caller's global memory block, behind one small interface (read and seek).
//
// Which kind a job reads is chosen once, by the export: a stream form sets
// the caller's block on the job (SetMemorySource), and OpenSource then opens
// that block whatever name it is given; otherwise it opens the named file.
// Everything after the opening works on the source object alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace qz {

struct TDXF;

class DxfSource {
public:
    DxfSource() = default;
    DxfSource(const DxfSource &) = delete;
    DxfSource &operator=(const DxfSource &) = delete;
    virtual ~DxfSource() = default;

    // Up to count bytes into buffer; fewer only at the end (or after a
    // platform read came up short). The count delivered.
    virtual int32_t Read(void *buffer, uint32_t count) = 0;
    // origin 0: from the start, 1: from the current position. The new
    // position.
    virtual int32_t Seek(int32_t offset, int origin) = 0;
};

// A file opened by name, read in platform chunks of at most kSourceChunk.
class FileSource final : public DxfSource {
public:
    explicit FileSource(HFILE file) : file_(file) {}
    ~FileSource() override;
    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int origin) override;
    // 1 while every platform read was whole; 3 once one came up short.
    int32_t status() const { return status_; }

private:
    HFILE file_;
    int32_t status_ = 1;
};

// The caller's block, locked for the source's life and read in place, no
// further than the length the caller declared (the block's end when it
// declared nothing), so bytes after the drawing are never taken for it.
class MemorySource final : public DxfSource {
public:
    MemorySource(HGLOBAL block, uint32_t declaredLength);
    ~MemorySource() override;
    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int origin) override;
    // False when the block could not be locked: nothing can be read.
    bool usable() const { return base_ != nullptr; }

private:
    HGLOBAL block_;
    const uint8_t *base_;
    size_t end_;       // the readable bytes
    size_t position_;  // offset of the next byte to read; may lie past the end
};

constexpr uint32_t kSourceChunk = 0x8000;  // largest single platform read

// Makes the job read the caller's block; 1, or -1 without a block.
int SetMemorySource(TDXF &job, HGLOBAL block, uint32_t declaredLength);
// Opens the job's source: its memory block when the export set one, else
// the named file (style OF_EXIST: only tests that it exists, *out = null).
// 1 with *out set; 4 when it cannot be opened, 6 without memory.
int OpenSource(const TDXF &job, const char *name, uint32_t style, DxfSource **out);
inline int32_t ReadSource(DxfSource *source, void *buffer, uint32_t count) {
    return source->Read(buffer, count);
}
inline int32_t SeekSource(DxfSource *source, int32_t offset, int origin) {
    return source->Seek(offset, origin);
}
// Closes and frees a source from OpenSource; null is allowed.
inline void CloseSource(DxfSource *source) { delete source; }

}  // namespace qz
