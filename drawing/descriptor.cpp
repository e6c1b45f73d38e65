// The source descriptor: opens the source, has the drawing parsed, closes
// the source again and leaves the drawing's raster description (header and
// the 256 index colours) in the job. Failures record the calling thread's
// last error number: the DXF line above the low 8 bits, the error below.
#include <cstdint>

#include "drawing/descriptor.h"

#include "core/global_block.h"
#include "core/last_error.h"
#include "drawing/drawing.h"
#include "dxfinput/source.h"
#include "qzdxf/errors.h"

namespace qz {
namespace {

constexpr uint32_t kErrorCannotOpen = QZDXF_ERR_CANNOT_OPEN;
constexpr uint32_t kErrorCannotLock = QZDXF_ERR_DESCRIPTOR_LOCK;
constexpr uint32_t kErrorNoMemory = QZDXF_ERR_NO_MEMORY;

enum DescriptorResult : int {
    kDescriptorOk = 1,
    kDescriptorUnreadable = 3,
    kDescriptorNoMemory = 6,
    kDescriptorCannotLock = 8,
};

struct DrawingInfoBlock {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// The published error number of each way a parse can fail.
uint32_t ErrorOfParseResult(int parseResult) {
    switch (parseResult) {
    case kEmptyOrEnded: return QZDXF_ERR_EMPTY_OR_ENDED;
    case kMalformedGroup: return QZDXF_ERR_MALFORMED_GROUP;
    case kBadAngdir: return QZDXF_ERR_BAD_ANGDIR;
    case kNoMemory: return QZDXF_ERR_NO_MEMORY;
    case kTableOverflow: return QZDXF_ERR_TABLE_OVERFLOW;
    case kNoVertices: return QZDXF_ERR_NO_VERTICES;
    default: return QZDXF_ERR_UNEXPECTED;
    }
}

// The DXF line above the low 8 bits, the error below.
uint32_t ParseErrorNumber(int32_t line, int parseResult) {
    return (static_cast<uint32_t>(line) << 8) | ErrorOfParseResult(parseResult);
}

HGLOBAL AllocDescriptor() { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(SourceDescriptor)); }

BITMAPINFO *BuildDrawingInfo(const SourceDescriptor &desc) {
    auto *info = AllocLockedRecord<DrawingInfoBlock>();
    if (!info) return nullptr;
    BITMAPINFOHEADER &h = info->header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = desc.extents[2] - desc.extents[0];
    h.biHeight = desc.extents[3] - desc.extents[1];
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = 0;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = PixelsPerMetre(desc.scale);
    h.biClrUsed = 256;
    h.biClrImportant = 0;
    CopyAciPalette(info->colors);
    return reinterpret_cast<BITMAPINFO *>(info);
}

// Parses the drawing on an open source into desc and closes the source.
int ParseOpenSource(TDXF &job, SourceDescriptor &desc, DxfSource *source) {
    desc.drawing =
        OpenDrawing(source, job.modernEntities ? EntitySet::kModern : EntitySet::kClassic);
    if (!desc.drawing) {
        CloseSource(source);
        RecordLastError(kErrorNoMemory);
        return kDescriptorNoMemory;
    }
    const int r = ParseDrawing(job, *desc.drawing);
    // The source is needed no longer: rendering works from the model.
    CloseSource(source);
    if (r != 0) {
        const int32_t line = CurrentLine(desc.drawing);
        FreeDrawing(desc.drawing);
        desc.drawing = nullptr;
        RecordLastError(ParseErrorNumber(line, r));
        return kDescriptorUnreadable;
    }
    desc.scale = ComputeRasterSize(*desc.drawing, desc.extents);
    BITMAPINFO *info = BuildDrawingInfo(desc);
    if (!info) {
        RecordLastError(kErrorNoMemory);
        return kDescriptorNoMemory;  // the drawing stays until the release
    }
    FreeLockedRecord(job.drawingInfo);  // a second parse in the same job replaces the first
    job.drawingInfo = info;
    return kDescriptorOk;
}

}  // namespace

HGLOBAL CreateDescriptor(const char *sourceName) {
    HGLOBAL block = AllocDescriptor();
    if (!block) return nullptr;
    GlobalLockGuard lock(block);
    auto *desc = lock.as<SourceDescriptor>();
    if (!desc) {
        GlobalFree(block);
        return nullptr;
    }
    *desc = SourceDescriptor{sourceName, 0.0, {0, 0, 0, 0}, nullptr};
    return block;
}

int ParseDescriptor(TDXF &job, HGLOBAL descriptor) {
    GlobalLockGuard lock(descriptor);
    auto *desc = lock.as<SourceDescriptor>();
    if (!desc) {
        RecordLastError(kErrorCannotLock);
        return kDescriptorCannotLock;
    }
    DxfSource *source = nullptr;
    if (OpenSource(job, desc->name, 0, &source) != 1) {
        RecordLastError(kErrorCannotOpen);
        return kDescriptorUnreadable;
    }
    return ParseOpenSource(job, *desc, source);
}

int ReleaseDescriptor(HGLOBAL descriptor) {
    GlobalLockGuard lock(descriptor);
    auto *desc = lock.as<SourceDescriptor>();
    if (!desc) {
        RecordLastError(kErrorCannotLock);
        return kDescriptorCannotLock;
    }
    FreeDrawing(desc->drawing);
    desc->drawing = nullptr;
    lock.Release();
    GlobalFree(descriptor);
    return kDescriptorOk;
}

}  // namespace qz
