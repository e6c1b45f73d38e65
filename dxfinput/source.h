// Byte sources: the drawing's bytes from a file by name or from the
// caller's global memory block, behind open, read, seek and close.
//
// Which kind a job reads is decided once per job (its memoryMode), not by
// the record at hand: in memory mode every operation works on the job's
// one memory source and ignores the record and name it is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace qz {

struct TDXF;

struct DxfSource {
    // file kind
    HFILE file;
    int32_t status;      // 1 after opening; 3 once a platform read or write came up short
    // memory kind
    const uint8_t *base;  // the caller's block while the source holds it locked
    uint32_t size;        // the block's allocated size
    uint32_t length;      // data bytes the caller declared; 0 = up to the block's end
    size_t position;      // offset of the next byte to read; may lie past the end
    HGLOBAL block;
};

constexpr uint32_t kSourceChunk = 0x8000;  // largest single platform read or write

int SetMemorySource(TDXF &job, HGLOBAL block, uint32_t declaredLength);
int OpenSource(TDXF &job, const char *name, uint32_t style, DxfSource **out);
int32_t ReadSource(TDXF &job, DxfSource *source, void *buffer, uint32_t count);
int32_t SeekSource(TDXF &job, DxfSource *source, int32_t offset, int origin);
int CloseSource(TDXF &job, DxfSource *source);

}  // namespace qz
