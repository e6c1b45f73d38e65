/*
 * Links the request-taking exports to the stages. ProgressRelay is the thread's current relay
 * while it lives and then restores the outer one. Its static Relay passes each percent to the host
 * along with the user data and remembers a request to stop. ParsedDrawing builds a job and points
 * it at a file or the caller's block. It then parses the descriptor and keeps it locked so the
 * drawing pointer stays valid until ReleaseDrawing unlocks and releases it.
 */
#include "interface/drawing_request.h"

#include <new>

#include "core/global_block.h"
#include "core/last_error.h"
#include "drawing/descriptor.h"
#include "dxfinput/source.h"
#include "render/raster_output.h"

namespace qz {
namespace {

// Read by Relay, since a plain ProgressCallback carries no user data.
thread_local ProgressRelay *currentRelay = nullptr;

}  // namespace

ProgressRelay::ProgressRelay(QzdxfProgress hostCallback, void *userData)
    : callback_(hostCallback), userData_(userData), outer_(currentRelay) {
    currentRelay = this;
}

ProgressRelay::~ProgressRelay() { currentRelay = outer_; }

ProgressCallback ProgressRelay::callback() const { return callback_ ? &Relay : nullptr; }

short __cdecl ProgressRelay::Relay(int percent) {
    ProgressRelay *relay = currentRelay;
    // With no relay or no host callback, the stage is told to go on (1).
    if (!relay || !relay->callback_) return 1;
    // Any nonzero host answer continues; zero marks the relay stopped and returns 0 to the stage.
    if (relay->callback_(percent, relay->userData_) != 0) return 1;
    relay->stopped_ = true;
    return 0;
}

ParsedDrawing::ParsedDrawing(const char *path, const void *data, DWORD length, bool modern,
                             ProgressCallback progress)
    : job_(new (std::nothrow) TDXF) {
    if (!job_) {
        RecordLastError(QZDXF_ERR_NO_MEMORY);
        return;
    }
    job_->modernEntities = modern;
    job_->progress = progress;
    const char *source = path;
    if (!path) {
        HGLOBAL block = data ? GlobalHandle(data) : nullptr;
        if (!block || SetMemorySource(*job_, block, length) != 1) {
            RecordLastError(QZDXF_ERR_CANNOT_OPEN);
            return;
        }
        source = kMemorySourceName;
    }
    descriptor_ = CreateDescriptor(source);
    if (!descriptor_) {
        RecordLastError(QZDXF_ERR_NO_MEMORY);
        return;
    }
    // On a failed parse drawing_ stays null, so drawing() reports the failure.
    if (ParseDescriptor(*job_, descriptor_) != 1) return;
    // The descriptor stays locked, so the drawing stays where it is.
    auto *desc = static_cast<SourceDescriptor *>(GlobalLock(descriptor_));
    locked_ = desc != nullptr;
    if (desc) drawing_ = desc->drawing;
    if (!drawing_) RecordLastError(QZDXF_ERR_DESCRIPTOR_LOCK);
}

// Every field is cleared, so a second call, as from the destructor, does nothing more.
void ParsedDrawing::ReleaseDrawing() {
    if (locked_) GlobalUnlock(descriptor_);
    if (descriptor_) ReleaseDescriptor(descriptor_);
    locked_ = false;
    descriptor_ = nullptr;
    drawing_ = nullptr;
}

HMETAFILE ParsedDrawing::RecordAndReleaseDrawing(bool whiteBackground) {
    HMETAFILE metafile = drawing_ ? RenderMetafileReleasing(*job_, *drawing_, whiteBackground) : nullptr;
    ReleaseDrawing();
    return metafile;
}

ParsedDrawing::~ParsedDrawing() {
    ReleaseDrawing();
    delete job_;
}

}  // namespace qz
