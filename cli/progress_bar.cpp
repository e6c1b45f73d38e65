// Each drawing counts for an equal share of the bar: the bar shows the mean
// of the drawings' last reported percentages, redrawn only when its whole
// percentage changes so that a fast run does not flood the terminal.
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace qzcli {
namespace {

std::mutex barLock;
std::vector<int> percents;
size_t finished = 0;
int drawn = -1;
bool visible = false;
thread_local size_t currentDrawing = 0;

void DrawLocked() {
    long sum = 0;
    for (int p : percents) sum += p;
    const int whole = percents.empty() ? 100 : int(sum / long(percents.size()));
    if (whole == drawn) return;
    drawn = whole;
    const std::string filled(size_t(whole * 40 / 100), '#');
    std::fprintf(stderr, "\r[%-40s] %3d%% (%zu/%zu)", filled.c_str(), whole, finished,
                 percents.size());
    std::fflush(stderr);
}

void SetPercent(size_t index, int percent) {
    if (!visible) return;
    std::lock_guard<std::mutex> hold(barLock);
    if (index < percents.size()) percents[index] = std::clamp(percent, 0, 100);
    DrawLocked();
}

short __cdecl Report(int percent) {
    SetPercent(currentDrawing, percent);
    return 1;
}

}  // namespace

void StartProgress(size_t drawings, bool shown) {
    std::lock_guard<std::mutex> hold(barLock);
    percents.assign(drawings, 0);
    finished = 0;
    drawn = -1;
    visible = shown;
}

void BeginDrawing(size_t index) { currentDrawing = index; }

void EndDrawing(size_t index) {
    if (!visible) return;
    std::lock_guard<std::mutex> hold(barLock);
    ++finished;
    if (index < percents.size()) percents[index] = 100;
    drawn = -1;
    DrawLocked();
}

void StopProgress() {
    std::lock_guard<std::mutex> hold(barLock);
    if (visible) std::fputc('\n', stderr);
    visible = false;
}

ProgressCallback ProgressReporter() { return visible ? Report : nullptr; }

}  // namespace qzcli
