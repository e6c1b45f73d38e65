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
    uint16_t bytePos;    // position in byteBuffer; 512 means empty
    uint16_t byteCount;  // bytes the last byte-buffer refill delivered
    // memory kind
    const uint8_t *base;  // the caller's block while the source holds it locked
    uint32_t size;        // the block's allocated size
    uint32_t length;      // data bytes the caller declared; 0 = up to the block's end
    size_t position;      // offset of the next byte to read; may lie past the end
    HGLOBAL block;
    uint8_t byteBuffer[512];
};

constexpr uint32_t kSourceChunk = 0x8000;  // largest single platform read or write

int SetMemorySource(TDXF &job, HGLOBAL block, uint32_t declaredLength);
int OpenSource(TDXF &job, const char *name, uint32_t style, DxfSource **out);
int32_t ReadSource(TDXF &job, DxfSource *source, void *buffer, uint32_t count);
int32_t SeekSource(TDXF &job, DxfSource *source, int32_t offset, int origin);
int CloseSource(TDXF &job, DxfSource *source);

// Operations no conversion uses, kept for hosts that embed the reader.
int32_t WriteSource(TDXF &job, DxfSource *source, const void *buffer, uint32_t count);
int ReadSourceByte(TDXF &job, DxfSource *source);  // the byte, or -1 at the end
int32_t SourceErrorText(TDXF &job, DxfSource *source, char *buffer, size_t size);
bool SourceExists(TDXF &job, const char *name);
bool DeleteSourceFile(TDXF &job, const char *name);
uint16_t SwapBytes16(uint16_t v);
uint32_t SwapBytes32(uint32_t v);
void SwapBytes16Array(uint16_t *values, size_t count);
void SwapBytes32Array(uint32_t *values, size_t count);
uint32_t DecimalToInteger(const char *digits);
void CopyBytes(void *to, const void *from, size_t count);
void FillBytes(void *to, uint8_t value, size_t count);
const char *SourceVersion();

}  // namespace qz
