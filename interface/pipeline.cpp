// The conversion pipeline. Each function stops at the stage whose output it
// returns and releases every intermediate object on every path, so a
// failure hands the caller nothing that needs releasing.
#include "interface/pipeline.h"

#include <array>

#include "render/stages.h"

namespace qz {

int ConvertToMetafile(TDXF &job, const char *sourceName, HMETAFILE *metafileOut,
                      ProgressCallback progress) {
    // The callback is stored on the job before any stage runs, so the parse and the render both
    // see it.
    job.progress = progress;
    HGLOBAL descriptor = CreateDescriptor(sourceName);
    if (!descriptor) return -1;
    // A failed parse releases the descriptor itself, so the caller gets no metafile and nothing to
    // free.
    if (ParseDescriptor(job, descriptor) != 1) {
        ReleaseDescriptor(descriptor);
        return -1;
    }
    // No extents are requested. Any render result other than 1 becomes -1, and the descriptor is
    // released on both outcomes; only the metafile in metafileOut survives.
    int result = RenderDescriptor(job, descriptor, metafileOut, nullptr) == 1 ? 1 : -1;
    ReleaseDescriptor(descriptor);
    return result;
}

int ConvertToBitmap(TDXF &job, const char *sourceName, int16_t value1, int16_t value2,
                    HBITMAP *bitmapOut, HPALETTE *paletteInOut, ProgressCallback progress) {
    HMETAFILE metafile = nullptr;
    // ConvertToMetafile answers only 1 or -1. On failure it has already freed its intermediates,
    // so there is nothing to delete here.
    if (ConvertToMetafile(job, sourceName, &metafile, progress) <= 0) return -1;
    // This is noted before MetafileToDdb, which may create a palette. On failure only a palette
    // created here is deleted; one the caller passed in is left alone.
    const bool paletteWasNull = *paletteInOut == nullptr;
    int result = MetafileToDdb(job, metafile, value1, value2, bitmapOut, paletteInOut);
    // The metafile is deleted whatever the result, because the bitmap is the output from here on.
    DeleteMetaFile(metafile);
    if (result != 1 && paletteWasNull && *paletteInOut) {
        DeleteObject(*paletteInOut);
        *paletteInOut = nullptr;
    }
    return result == 1 ? 1 : -1;
}

int ConvertToDib(TDXF &job, const char *sourceName, int16_t bitsPerPixel, int16_t dither,
                 HGLOBAL *dibOut, ProgressCallback progress, int16_t showErrors) {
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    if (ConvertToBitmap(job, sourceName, bitsPerPixel, dither, &bitmap, &palette, progress) < 0)
        return -1;
    // The 256 entries start zeroed, so without a palette, or with a smaller one, the unfilled
    // entries reach DdbToPackedDib as zeros.
    std::array<PALETTEENTRY, 256> entries{};
    if (palette) GetPaletteEntries(palette, 0, 256, entries.data());
    int result = DdbToPackedDib(bitmap, palette, bitsPerPixel, dither, dibOut, 256,
                                entries.data(), showErrors, progress);
    // The bitmap and palette are freed on every path; the packed DIB in dibOut is the only thing
    // handed back.
    if (bitmap) DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    // Only a negative stage result counts as failure; 0 is reported as success.
    return result < 0 ? -1 : 1;
}

int QueryDrawingInfo(TDXF &job, const char *sourceName, int16_t *widthOut, int16_t *heightOut,
                     int16_t *bitsOut) {
    HGLOBAL descriptor = CreateDescriptor(sourceName);
    if (!descriptor) return -1;
    if (ParseDescriptor(job, descriptor) != 1) {
        ReleaseDescriptor(descriptor);
        return -1;
    }
    // The drawing header is read from the job after a successful parse and narrowed to 16 bits
    // before the descriptor is released.
    const BITMAPINFOHEADER &info = job.drawingInfo->bmiHeader;
    *widthOut = static_cast<int16_t>(info.biWidth);
    *heightOut = static_cast<int16_t>(info.biHeight);
    *bitsOut = static_cast<int16_t>(info.biBitCount);
    ReleaseDescriptor(descriptor);
    return 1;
}

}  // namespace qz
