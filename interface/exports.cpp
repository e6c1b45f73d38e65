// The exported DXF functions: each creates one job, points it at its
// source, runs one pipeline operation and destroys the job again.
#include <new>

#include "dxfinput/source.h"
#include "core/last_error.h"
#include "interface/pipeline.h"

namespace {

using qz::TDXF;

// Keeps the low 16 bits for the pipeline's short parameters; 70000 becomes 4464.
int16_t Low16(int v) { return static_cast<int16_t>(v); }

// The frame of every stream form: the job reads the caller's block, found
// from the address the caller locked. An address in no global block gives
// -1 before anything is read.
template <class Run> int WithMemoryJob(const void *data, DWORD length, Run run) {
    // Allocated without throwing, so a job that cannot be had answers -1 instead of an exception
    // crossing the C boundary.
    TDXF *job = new (std::nothrow) TDXF;
    if (!job) return -1;
    int result = -1;
    // GlobalHandle turns the locked address back into its block; a null address is not looked up.
    HGLOBAL block = data ? GlobalHandle(data) : nullptr;
    // If the source cannot be set, run is never called and the result stays -1.
    if (block && qz::SetMemorySource(*job, block, length) == 1) result = run(*job);
    // Deleted on every path; the job's destructor frees its memory-source record.
    delete job;
    return result;
}

// The file forms: run gets a bare job and passes the path to the pipeline itself.
template <class Run> int WithFileJob(Run run) {
    TDXF *job = new (std::nothrow) TDXF;
    if (!job) return -1;
    int result = run(*job);
    delete job;
    return result;
}

}  // namespace

extern "C" {

// Takes no action and reports 1 whatever its arguments.
QZDXF_API int WINAPI InitDLL(int, const char *) { return 1; }

// The final int is accepted but not used.
QZDXF_API int WINAPI readdxftowmf(const char *path, HMETAFILE *metafileOut,
                                  ProgressCallback progress, int) {
    return WithFileJob(
        [&](TDXF &job) { return qz::ConvertToMetafile(job, path, metafileOut, progress); });
}

// value1 and value2 reach the pipeline truncated to 16 bits; the palette handle is passed both in
// and out.
QZDXF_API int WINAPI readdxftoddb(const char *path, int value1, int value2, HBITMAP *bitmapOut,
                                  HPALETTE *paletteInOut, ProgressCallback progress, int) {
    return WithFileJob([&](TDXF &job) {
        return qz::ConvertToBitmap(job, path, Low16(value1), Low16(value2), bitmapOut,
                                   paletteInOut, progress);
    });
}

// bitsPerPixel, dither and showErrors are each narrowed to 16 bits before the pipeline sees them.
QZDXF_API int WINAPI readdxftodib(const char *path, int bitsPerPixel, int dither,
                                  HGLOBAL *dibOut, ProgressCallback progress, int showErrors) {
    return WithFileJob([&](TDXF &job) {
        return qz::ConvertToDib(job, path, Low16(bitsPerPixel), Low16(dither), dibOut, progress,
                                Low16(showErrors));
    });
}

QZDXF_API int WINAPI getdxfinfo(const char *path, short *widthOut, short *heightOut,
                                short *bitsOut) {
    return WithFileJob([&](TDXF &job) {
        return qz::QueryDrawingInfo(job, path, widthOut, heightOut, bitsOut);
    });
}

// Stream forms hand the pipeline kMemorySourceName in place of a path, so it reads the block set
// on the job.
QZDXF_API int WINAPI readdxftowmfstream(const void *data, DWORD length, HMETAFILE *metafileOut,
                                        ProgressCallback progress, int) {
    return WithMemoryJob(data, length, [&](TDXF &job) {
        return qz::ConvertToMetafile(job, qz::kMemorySourceName, metafileOut, progress);
    });
}

QZDXF_API int WINAPI readdxftoddbstream(const void *data, DWORD length, int value1, int value2,
                                        HBITMAP *bitmapOut, HPALETTE *paletteInOut,
                                        ProgressCallback progress, int) {
    return WithMemoryJob(data, length, [&](TDXF &job) {
        return qz::ConvertToBitmap(job, qz::kMemorySourceName, Low16(value1), Low16(value2),
                                   bitmapOut, paletteInOut, progress);
    });
}

QZDXF_API int WINAPI readdxftodibstream(const void *data, DWORD length, int bitsPerPixel,
                                        int dither, HGLOBAL *dibOut, ProgressCallback progress,
                                        int showErrors) {
    return WithMemoryJob(data, length, [&](TDXF &job) {
        return qz::ConvertToDib(job, qz::kMemorySourceName, Low16(bitsPerPixel), Low16(dither),
                                dibOut, progress, Low16(showErrors));
    });
}

// As getdxfinfo, but reading the caller's block.
QZDXF_API int WINAPI getdxfinfostream(const void *data, DWORD length, short *widthOut,
                                      short *heightOut, short *bitsOut) {
    return WithMemoryJob(data, length, [&](TDXF &job) {
        return qz::QueryDrawingInfo(job, qz::kMemorySourceName, widthOut, heightOut, bitsOut);
    });
}

// Reads the calling thread's last error as the exports recorded it.
QZDXF_API DWORD WINAPI GetDxfLastError(void) { return qz::ReadLastError(); }

// Writes the last error's text into the caller's buffer of the given size.
QZDXF_API int WINAPI FormatDxfLastError(char *buffer, int size) {
    return qz::FormatLastErrorInto(buffer, size);
}

}  // extern "C"
