// What the exports that take a request record share: reading a record
// that starts with its size, the host's progress callback with its user
// data, and the drawing parsed from a file or the caller's block in the
// entity set asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/job.h"
#include "drawing/drawing.h"

namespace qz {

// The caller's record with every field beyond the size it states read as
// 0 (an older caller knows fewer fields); false for a null record or one
// smaller than the first version. Records start with their size (a DWORD
// or an unsigned int).
template <class Record>
bool ReadSizedRecord(const Record *given, size_t firstVersionSize, Record &out) {
    if (!given) return false;
    const size_t size = given->size;
    if (size < firstVersionSize) return false;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, given, std::min(size, sizeof out));
    out.size = sizeof out;
    return true;
}

// Hands the stages, which call a plain ProgressCallback, the host's
// callback with its user data, for the life of one exported call on this
// thread (a callback that calls the library again gets a relay of its own
// and the outer one back afterwards). Remembers whether the host asked to
// stop.
class ProgressRelay {
public:
    ProgressRelay(QzdxfProgress hostCallback, void *userData);
    ~ProgressRelay();
    ProgressRelay(const ProgressRelay &) = delete;
    ProgressRelay &operator=(const ProgressRelay &) = delete;

    // What the job calls; null when the host gave no callback.
    ProgressCallback callback() const;
    bool stopped() const { return stopped_; }

private:
    static short __cdecl Relay(int percent);

    QzdxfProgress callback_;
    void *userData_;
    bool stopped_ = false;
    ProgressRelay *outer_;
};

// One job with its drawing: read from path, or when path is null from the
// locked global block at data (length bytes, 0 for all of it), in the
// modern or classic entity set. drawing() is null when the drawing could
// not be read (the calling thread's last error says why).
class ParsedDrawing {
public:
    ParsedDrawing(const char *path, const void *data, DWORD length, bool modern,
                  ProgressCallback progress);
    ~ParsedDrawing();
    ParsedDrawing(const ParsedDrawing &) = delete;
    ParsedDrawing &operator=(const ParsedDrawing &) = delete;

    TDXF &job() { return *job_; }
    const DxfDrawing *drawing() const { return drawing_; }
    // No job could be had at all.
    bool outOfMemory() const { return job_ == nullptr; }
    // Frees the drawing once what is made of it no longer needs it (a
    // recorded metafile stands alone); the job stays. drawing() is then
    // null.
    void ReleaseDrawing();
    // Records the drawing's metafile (RenderMetafile), in either entity set,
    // and frees the drawing, letting go of each entity as soon as it is
    // recorded; null when no metafile could be made. drawing() is then null.
    HMETAFILE RecordAndReleaseDrawing(bool whiteBackground);

private:
    TDXF *job_;
    HGLOBAL descriptor_ = nullptr;
    bool locked_ = false;
    DxfDrawing *drawing_ = nullptr;
};

}  // namespace qz
