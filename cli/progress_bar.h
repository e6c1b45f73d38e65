// One bar on stderr for a whole conversion run, fed by the library's
// progress reports from any number of worker threads.
#pragma once

#include <cstddef>

#include "qzdxf.h"

namespace qzcli {

// The callback carries no user data, so each worker names the drawing it is
// converting with BeginDrawing before calling the library on that thread.
void StartProgress(size_t drawings, bool shown);
void BeginDrawing(size_t index);
void EndDrawing(size_t index);
void StopProgress();
// The library's progress callback; null when the bar is not shown.
ProgressCallback ProgressReporter();

}  // namespace qzcli
